// Motor TF-IDF de n-gramas con índice invertido.
//
// La predicción no recorre todos los vectores: recorre, para cada término de la consulta en
// su orden, la lista de registros que lo contienen y acumula el producto en el puntaje de
// cada candidato. Para cada registro las sumas ocurren en el mismo orden que en un
// recorrido completo (términos de la consulta en su orden); los términos que el registro no
// tiene aportarían +0.0, y como todos los pesos son positivos la suma parcial nunca es
// -0.0, así que omitir esos sumandos no cambia ni un bit del resultado.
#include "clasificacion/motor_vectorial.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "texto/texto.h"

namespace velkor {

namespace {

bool es_caracter_de_palabra(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Redondea p a dos decimales con empate al par, decidido sobre el valor exacto del double.
// p = m · 2^e exactamente, con m entero de 53 bits; p · 100 = (m · 100) · 2^e, y m · 100 <
// 2^60 cabe en 64 bits, así que la parte entera y el resto salen con desplazamientos, sin
// ningún redondeo intermedio. El resultado es el double más cercano a q / 100: la división
// de dos enteros representables es correctamente redondeada. Exacto mientras q < 2^53, es
// decir |p| < 9·10^13; un porcentaje no pasa de 100.
double redondear_dos_decimales(double p) {
    if (!std::isfinite(p) || p == 0.0) return p;
    const bool negativo = p < 0.0;
    const double a = negativo ? -p : p;
    int exp2 = 0;
    const double frac = std::frexp(a, &exp2);  // a = frac · 2^exp2, frac en [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
    const int e = exp2 - 53;  // a = m · 2^e
    if (e >= 0) return p;     // ya es entero
    const std::uint64_t escalado = m * 100u;
    const int k = -e;
    std::uint64_t q = 0;
    if (k < 64) {
        q = escalado >> k;
        const std::uint64_t resto = escalado - (q << k);
        const std::uint64_t mitad = std::uint64_t{1} << (k - 1);
        if (resto > mitad || (resto == mitad && (q & 1u) != 0)) ++q;
    }
    // Con k ≥ 64 el valor es menor que 2^60 / 2^64: menos de media centésima, da 0.
    const double r = static_cast<double>(q) / 100.0;
    return negativo ? -r : r;
}

}  // namespace

double redondear_porcentaje(double p) {
    return redondear_dos_decimales(p);
}

std::vector<std::string> MotorVectorialRAG::_tokenizar_ngrama(std::string_view texto, int n_min,
                                                              int n_max) const {
    std::u32string u = texto::a_utf32(texto::a_mayusculas(texto));
    for (char32_t& c : u) {
        if (!es_caracter_de_palabra(c) && !texto::es_espacio(c)) c = U' ';
    }
    const std::vector<std::string> palabras =
        texto::dividir_espacios(texto::recortar(texto::desde_utf32(u)));
    std::vector<std::string> terminos;
    const auto w = static_cast<long>(palabras.size());
    for (long n = n_min; n <= n_max; ++n) {
        if (n <= 0) continue;
        for (long i = 0; i + n <= w; ++i) {
            std::string t = palabras[static_cast<std::size_t>(i)];
            for (long j = 1; j < n; ++j) {
                t += ' ';
                t += palabras[static_cast<std::size_t>(i + j)];
            }
            terminos.push_back(std::move(t));
        }
    }
    if (terminos.empty()) return palabras;
    return terminos;
}

void MotorVectorialRAG::entrenar(const std::vector<RegistroVector>& registros_rag) {
    idf.clear();
    metadata.clear();
    vectores_entrenados.clear();
    _indice.clear();
    if (registros_rag.empty()) return;

    const double n = static_cast<double>(registros_rag.size());
    std::vector<std::vector<std::string>> listas;
    listas.reserve(registros_rag.size());
    metadata.reserve(registros_rag.size());
    std::unordered_map<std::string, std::size_t> frecuencia;
    std::unordered_set<std::string_view> vistos;
    for (const RegistroVector& r : registros_rag) {
        listas.push_back(_tokenizar_ngrama(r.texto_completo));
        metadata.push_back(r);
        vistos.clear();
        for (const std::string& t : listas.back()) {
            if (vistos.insert(t).second) ++frecuencia[t];
        }
    }
    idf.reserve(frecuencia.size());
    for (const auto& [t, df] : frecuencia) {
        idf.emplace(t, std::log((1.0 + n) / (1.0 + static_cast<double>(df))) + 1.0);
    }
    vectores_entrenados.reserve(listas.size());
    _indice.reserve(frecuencia.size());
    for (std::size_t i = 0; i < listas.size(); ++i) {
        vectores_entrenados.push_back(_vectorizar(listas[i]));
        for (const auto& [t, peso] : vectores_entrenados.back()) _indice[t].emplace_back(i, peso);
    }
}

VectorDisperso MotorVectorialRAG::_vectorizar(const std::vector<std::string>& tokens) const {
    VectorDisperso v;
    std::unordered_map<std::string_view, std::size_t> posicion;
    std::vector<double> cuentas;
    for (const std::string& t : tokens) {
        auto [it, nuevo] = posicion.emplace(t, v.size());
        if (nuevo) {
            v.emplace_back(t, 0.0);
            cuentas.push_back(0.0);
        }
        cuentas[it->second] += 1.0;
    }
    double suma = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto f = idf.find(v[i].first);
        const double peso_idf = f == idf.end() ? 1.0 : f->second;
        v[i].second = cuentas[i] * peso_idf;
        suma += v[i].second * v[i].second;
    }
    const double largo = std::sqrt(suma);
    if (largo > 0.0) {
        for (auto& entrada : v) entrada.second /= largo;
    }
    return v;
}

std::pair<std::optional<RegistroVector>, double> MotorVectorialRAG::predecir(
    std::string_view query_texto, double umbral_confianza) const {
    if (!entrenado()) return {std::nullopt, 0.0};
    const VectorDisperso consulta = _vectorizar(_tokenizar_ngrama(query_texto));

    // Puntajes densos (uno por registro) y la lista de los tocados, en orden de aparición.
    std::vector<double> puntaje(vectores_entrenados.size(), 0.0);
    std::vector<std::size_t> tocados;
    for (const auto& [termino, peso_q] : consulta) {
        const auto lista = _indice.find(termino);
        if (lista == _indice.end()) continue;
        for (const auto& [registro, peso_r] : lista->second) {
            if (puntaje[registro] == 0.0) tocados.push_back(registro);
            puntaje[registro] += peso_q * peso_r;
        }
    }

    // El mayor puntaje estrictamente positivo; en empate, el registro más antiguo.
    double mejor = 0.0;
    std::optional<std::size_t> elegido;
    for (const std::size_t r : tocados) {
        const double s = puntaje[r];
        if (s > mejor || (elegido && s == mejor && r < *elegido)) {
            mejor = s;
            elegido = r;
        }
    }
    const double porcentaje = redondear_dos_decimales(mejor * 100.0);
    if (elegido && mejor >= umbral_confianza) return {metadata[*elegido], porcentaje};
    return {std::nullopt, porcentaje};
}

}  // namespace velkor

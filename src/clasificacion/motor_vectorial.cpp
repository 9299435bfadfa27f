// Motor TF-IDF de n-gramas con índice invertido.
//
// La predicción no recorre todos los vectores: recorre, para cada término de la consulta en
// su orden, la lista de registros que lo contienen y acumula el producto en el puntaje de
// cada candidato. Para cada registro las sumas ocurren en el mismo orden que en un
// recorrido completo (términos de la consulta en su orden); los términos que el registro no
// tiene aportarían +0.0, y como todos los pesos son positivos la suma parcial nunca es
// -0.0, así que omitir esos sumandos no cambia ni un bit del resultado.
#include "clasificacion/motor_vectorial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    metadata.clear();
    vectores_entrenados.clear();
    _terminos.clear();
    _idf.clear();
    _inicio.clear();
    _postings.clear();
    if (registros_rag.empty()) return;

    // Cada término distinto recibe un número al aparecer por primera vez.
    const std::size_t n = registros_rag.size();
    std::vector<std::vector<std::uint32_t>> listas(n);
    std::vector<const std::string*> texto_de;
    std::vector<std::size_t> df;
    std::vector<std::size_t> ultimo_registro;  // registro + 1 que ya contó el término
    metadata.reserve(n);
    _terminos.reserve(n * 8);
    for (std::size_t i = 0; i < n; ++i) {
        metadata.push_back(registros_rag[i]);
        std::vector<std::string> terminos = _tokenizar_ngrama(registros_rag[i].texto_completo);
        listas[i].reserve(terminos.size());
        for (std::string& t : terminos) {
            const auto [it, nuevo] =
                _terminos.try_emplace(std::move(t), static_cast<std::uint32_t>(texto_de.size()));
            if (nuevo) {
                texto_de.push_back(&it->first);
                df.push_back(0);
                ultimo_registro.push_back(0);
            }
            const std::uint32_t id = it->second;
            if (ultimo_registro[id] != i + 1) {
                ultimo_registro[id] = i + 1;
                ++df[id];
            }
            listas[i].push_back(id);
        }
    }

    // idf, y el lugar de cada término en el índice plano: df registros lo contienen.
    const double total = static_cast<double>(n);
    const std::size_t terminos = texto_de.size();
    _idf.resize(terminos);
    _inicio.resize(terminos + 1);
    for (std::size_t id = 0; id < terminos; ++id) {
        _idf[id] = std::log((1.0 + total) / (1.0 + static_cast<double>(df[id]))) + 1.0;
        _inicio[id + 1] = _inicio[id] + df[id];
    }
    _postings.resize(_inicio[terminos]);
    std::vector<std::size_t> siguiente(_inicio.begin(), _inicio.end() - 1);

    // Vectorizado por números con la misma aritmética que _vectorizar: cuentas en orden de
    // primera aparición, suma de cuadrados en ese orden, división por la raíz.
    vectores_entrenados.reserve(n);
    std::vector<std::uint32_t> posicion(terminos);
    std::fill(ultimo_registro.begin(), ultimo_registro.end(), 0);
    std::vector<std::uint32_t> unicos;
    std::vector<double> pesos;
    for (std::size_t i = 0; i < n; ++i) {
        unicos.clear();
        pesos.clear();
        for (const std::uint32_t id : listas[i]) {
            if (ultimo_registro[id] != i + 1) {
                ultimo_registro[id] = i + 1;
                posicion[id] = static_cast<std::uint32_t>(unicos.size());
                unicos.push_back(id);
                pesos.push_back(0.0);
            }
            pesos[posicion[id]] += 1.0;
        }
        double suma = 0.0;
        for (std::size_t k = 0; k < unicos.size(); ++k) {
            pesos[k] = pesos[k] * _idf[unicos[k]];
            suma += pesos[k] * pesos[k];
        }
        const double largo = std::sqrt(suma);
        VectorDisperso v;
        v.reserve(unicos.size());
        for (std::size_t k = 0; k < unicos.size(); ++k) {
            const double peso = largo > 0.0 ? pesos[k] / largo : pesos[k];
            v.emplace_back(*texto_de[unicos[k]], peso);
            _postings[siguiente[unicos[k]]++] = {static_cast<std::uint32_t>(i), peso};
        }
        vectores_entrenados.push_back(std::move(v));
    }
}

std::optional<double> MotorVectorialRAG::idf(std::string_view termino) const {
    const auto it = _terminos.find(termino);
    if (it == _terminos.end()) return std::nullopt;
    return _idf[it->second];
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
        // Un término que el entrenamiento no vio pesa como uno presente en todos los registros.
        const double peso_idf = idf(v[i].first).value_or(1.0);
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

    // Puntajes densos (uno por registro) y la lista de los tocados. Cada registro recibe sus
    // sumandos en el orden de los términos de la consulta, como en el recorrido completo.
    std::vector<double> puntaje(vectores_entrenados.size(), 0.0);
    std::vector<std::uint32_t> tocados;
    for (const auto& [termino, peso_q] : consulta) {
        const auto it = _terminos.find(termino);
        if (it == _terminos.end()) continue;
        const std::uint32_t t = it->second;
        for (std::size_t k = _inicio[t]; k < _inicio[t + 1]; ++k) {
            const Posting& p = _postings[k];
            if (puntaje[p.registro] == 0.0) tocados.push_back(p.registro);
            puntaje[p.registro] += peso_q * p.peso;
        }
    }

    // El mayor puntaje estrictamente positivo; en empate, el registro más antiguo.
    double mejor = 0.0;
    std::optional<std::uint32_t> elegido;
    for (const std::uint32_t r : tocados) {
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

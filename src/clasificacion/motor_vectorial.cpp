// Motor TF-IDF de n-gramas con índice invertido y búsqueda exacta del mejor con poda.
//
// Exactitud. El recorrido completo suma, para cada registro, el producto de cada término de
// la consulta (en su orden) por el peso del registro, 0.0 si no lo tiene. Todos los pesos
// son positivos, así que omitir los sumandos 0.0 no cambia ni un bit, y la suma en el orden
// de la consulta es la que se hace al final para cada candidato que sobrevive a la poda. Su
// peso en cada término sale de los términos guardados del registro con la misma aritmética
// con la que se armó la lista (cuenta × idf / largo del registro): los mismos bits.
//
// Poda. Cada término t de la consulta aporta a lo sumo w_t · (mayor peso de su lista), y el
// conjunto de términos que faltan a lo sumo el largo de esa parte de la consulta por el largo
// de lo que aún no se vio del registro (los vectores tienen largo 1); de los términos comunes
// que faltan, a lo sumo el largo de la consulta en ellos por el del registro en los comunes,
// que se guarda por registro. Los términos se recorren del de mayor aporte posible al de
// menor, acumulando sumas parciales (en otro orden: solo sirven de cotas). El umbral es el
// mejor puntaje completo conocido: el de cada registro tocado mientras son pocos y, después,
// el del líder de los parciales.
// Cuando lo que pueden aportar los términos que faltan queda por debajo del umbral, ningún
// registro aún no visto puede ganar; esos términos se buscan solo para los candidatos, que
// se descartan en cuanto su cota no llega. Las comparaciones llevan una holgura relativa muy
// superior al error de redondeo de estas sumas, así que solo se descarta lo que con
// seguridad queda estrictamente por debajo del ganador: el empate sigue resolviéndose por el
// registro más antiguo.
#include "clasificacion/motor_vectorial.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "texto/texto.h"

namespace velkor::clasificacion {

namespace {

constexpr std::uint32_t kVacio = std::numeric_limits<std::uint32_t>::max();
// En los términos de cada registro, el bit alto marca un término que aparece más de una vez:
// la palabra siguiente es su cuenta. Casi todos aparecen una vez y ocupan una sola palabra.
constexpr std::uint32_t kConCuenta = std::uint32_t{1} << 31;
// El índice se arma en hasta 4 hilos, uno por cada millón de entradas de sus listas: por
// debajo, arrancar un hilo cuesta más que lo que reparte.
constexpr std::size_t kMaxHilosIndice = 4;
std::atomic<std::size_t> listas_por_hilo{std::size_t{1} << 20};
// Textos propios de cada registro, seguidos: el texto que se aprende y la procedencia
// (consecutivo, tercero y detalle).
constexpr std::size_t kPiezas = 4;
// Mayor que el error relativo de sumar miles de productos positivos (~1e-13).
constexpr double kHolgura = 1e-9;

// Un término es común si lo tiene al menos uno de cada 256 registros. Cada registro guarda la
// suma de los cuadrados de sus pesos en términos comunes: lo que le queda por sumar en los
// términos comunes de la consulta no pasa de su largo ahí, que en un registro con nombre
// propio (términos raros de mucho peso) es bastante menos que 1.
bool es_comun(std::size_t df, std::size_t n) {
    return df * 256 >= n;
}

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

// Palabras del texto unidas por un espacio en `unidas`, con [inicio, fin) de cada una en
// `limites`. Tras pasar a mayúsculas, todo lo que no es A–Z ni 0–9 es espacio o se vuelve
// espacio, así que las palabras son los tramos máximos de A–Z y 0–9. Un n-grama es entonces
// un trozo de `unidas`: no hace falta construir un texto por término. Un texto solo ASCII
// pasa a mayúsculas sin ICU (la correspondencia completa de ASCII es la de a–z).
struct Palabras {
    std::string unidas;
    std::vector<std::uint32_t> limites;  // inicio y fin de cada palabra, alternados

    std::size_t cuantas() const { return limites.size() / 2; }
    // Las n palabras desde la i, unidas por espacios.
    std::string_view ngrama(std::size_t i, std::size_t n) const {
        const std::uint32_t a = limites[2 * i], b = limites[2 * (i + n - 1) + 1];
        return std::string_view(unidas).substr(a, b - a);
    }

    void leer(std::string_view texto) {
        unidas.clear();
        limites.clear();
        const bool ascii = std::all_of(texto.begin(), texto.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        bool dentro = false;
        auto agregar = [&](char32_t c) {
            if (es_caracter_de_palabra(c)) {
                if (!dentro) {
                    if (!unidas.empty()) unidas += ' ';
                    limites.push_back(static_cast<std::uint32_t>(unidas.size()));
                    dentro = true;
                }
                unidas += static_cast<char>(c);
            } else if (dentro) {
                limites.push_back(static_cast<std::uint32_t>(unidas.size()));
                dentro = false;
            }
        };
        if (ascii) {
            for (const char c : texto) {
                agregar(c >= 'a' && c <= 'z' ? static_cast<char32_t>(c - 'a' + 'A')
                                             : static_cast<char32_t>(c));
            }
        } else {
            // Tras las mayúsculas, todo punto de código no ASCII corta palabras, y cada uno de
            // sus bytes es ≥ 0x80 (un byte ASCII nunca es parte de otro): basta mirar byte a
            // byte, sin decodificar.
            for (const char c : texto::a_mayusculas(texto)) {
                const auto b = static_cast<unsigned char>(c);
                agregar(b < 0x80 ? static_cast<char32_t>(b) : U' ');
            }
        }
        if (dentro) limites.push_back(static_cast<std::uint32_t>(unidas.size()));
    }

    // Llama f(término) con los términos de 1 a 3 palabras en el orden del separador.
    template <class F>
    void por_termino(F&& f) const {
        const std::size_t w = cuantas();
        for (std::size_t n = 1; n <= 3; ++n) {
            for (std::size_t i = 0; i + n <= w; ++i) f(ngrama(i, n));
        }
    }
};

// f(término, cuenta) para cada término guardado en [p, fin): un término que aparece más de
// una vez lleva el bit alto y su cuenta en la palabra siguiente.
template <class F>
void por_termino_en(const std::uint32_t* p, const std::uint32_t* fin, F&& f) {
    for (; p < fin; ++p) {
        if ((*p & kConCuenta) == 0) {
            f(*p, 1u);
        } else {
            const std::uint32_t id = *p & ~kConCuenta;
            f(id, *++p);
        }
    }
}

// Lugar para `mas` elementos más. Si no caben, crece a la medida más 1/64 de holgura (no el
// doble del crecimiento habitual): agregar unos pocos registros a una base grande no la copia
// entera cada vez, y lo que sobra son unos bytes por registro.
template <class V>
void reservar(V& v, std::size_t mas) {
    const std::size_t n = v.size() + mas;
    if (v.capacity() < n) v.reserve(n + n / 64);
}

void reservar(std::string& s, std::size_t mas) {
    const std::size_t n = s.size() + mas;
    if (s.capacity() >= n) return;
    // reserve de std::string puede doblar la capacidad: se arma uno nuevo a la medida.
    std::string nuevo;
    nuevo.reserve(n + n / 64);
    nuevo.append(s);
    s.swap(nuevo);
}

std::size_t hash_de(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

// Búfers de una consulta: el arreglo de puntajes (siempre en cero entre
// consultas) y las listas de trabajo, que conservan su capacidad.
struct Trabajo {
    Palabras palabras;
    struct Distinto {
        std::string_view texto;
        std::uint32_t primera;  // posición de la primera aparición
        std::uint32_t cuenta;
    };
    std::vector<Distinto> vistas;
    // Por registro: la suma parcial y la suma de los cuadrados de sus pesos ya vistos.
    struct Acumulado {
        double puntaje = 0.0;
        double cuadrado = 0.0;
    };
    std::vector<Acumulado> acumulado;
    std::vector<std::uint32_t> tocados;
    std::vector<std::uint64_t> marcas;  // un bit por registro tocado, cuando son muchos
    std::vector<std::uint32_t> candidatos;
    struct Parcial {
        double puntaje = 0.0;
        double cuadrado = 0.0;
        double comun = 0.0;  // suma de cuadrados del registro en términos comunes
    };
    std::vector<Parcial> parciales;  // los de cada candidato, a su lado
    struct Termino {
        std::uint32_t id;
        double peso;  // en la consulta
        double cota;  // peso · mayor peso de la lista
        double idf;
    };
    std::vector<Termino> consulta;  // términos conocidos, en el orden de la consulta
    // Tabla abierta de los términos de la consulta: número de término → lugar en consulta.
    struct EnConsulta {
        std::uint32_t id;
        std::uint32_t q;
    };
    std::vector<EnConsulta> en_consulta;
    std::vector<double> valor;  // peso del registro que se puntúa en cada término
    struct Hallado {
        std::uint32_t q;  // lugar en la consulta
        double x;         // peso del registro en ese término
    };
    std::vector<Hallado> hallados;
    // Dónde están los términos de un registro y el largo de su vector.
    struct Cabeza {
        const std::uint32_t* desde;
        const std::uint32_t* hasta;
        double largo;
    };
    std::vector<Cabeza> cabezas;
    struct Acierto {
        std::uint32_t k;    // candidato
        std::size_t lugar;  // en la lista
    };
    std::vector<Acierto> aciertos;
    std::vector<std::uint32_t> orden;
    std::vector<double> resto;
    std::vector<double> norma;
    std::vector<double> resto_raro;
    std::vector<double> norma_comun;
};

// Los búfers de consulta que no está usando nadie. Cada consulta toma uno y lo devuelve al
// terminar, así cada hilo que consulta a la vez tiene el suyo y se reutilizan entre una
// clasificación y la siguiente. No son thread_local: en Windows (TLS emulada de MinGW) el
// destructor de un objeto thread_local puede correr después de que la TLS del hilo se
// liberó, y el programa cae al terminar cada hilo de la clasificación.
class Deposito {
  public:
    std::unique_ptr<Trabajo> tomar() {
        {
            const std::lock_guard<std::mutex> cerrojo(_m);
            if (!_libres.empty()) {
                std::unique_ptr<Trabajo> t = std::move(_libres.back());
                _libres.pop_back();
                return t;
            }
        }
        return std::make_unique<Trabajo>();
    }
    void devolver(std::unique_ptr<Trabajo> t) noexcept {
        try {
            const std::lock_guard<std::mutex> cerrojo(_m);
            _libres.push_back(std::move(t));
        } catch (...) {
            // Sin memoria para guardarlo: se libera y la próxima consulta arma otro.
        }
    }

  private:
    std::mutex _m;
    std::vector<std::unique_ptr<Trabajo>> _libres;
};

Deposito& deposito() {
    static Deposito d;
    return d;
}

// El búfer de una consulta, tomado del depósito y devuelto al salir (también con excepción).
class TrabajoPrestado {
  public:
    TrabajoPrestado() : _t(deposito().tomar()) {}
    ~TrabajoPrestado() { deposito().devolver(std::move(_t)); }
    TrabajoPrestado(const TrabajoPrestado&) = delete;
    TrabajoPrestado& operator=(const TrabajoPrestado&) = delete;
    Trabajo& operator*() const { return *_t; }

  private:
    std::unique_ptr<Trabajo> _t;
};

// Lo que el motor guarda de un registro, venga de una lista de registros o de los conceptos
// de una carga de la base.
const conocimiento::Procedencia& procedencia_de(const RegistroVector& r) {
    return r.procedencia;
}
const conocimiento::Procedencia& procedencia_de(const conocimiento::ConceptoRag& c) {
    return c.entrada.procedencia;
}
struct Ensenanza {
    const std::string& doc;
    const std::string& grupo;
    const std::string& subgrupo;
};
Ensenanza ensenanza_de(const RegistroVector& r) {
    return {r.doc, r.grupo, r.subgrupo};
}
Ensenanza ensenanza_de(const conocimiento::ConceptoRag& c) {
    return {c.entrada.doc, c.entrada.grupo, c.entrada.subgrupo};
}

}  // namespace

void fijar_listas_por_hilo(std::size_t entradas) {
    listas_por_hilo = entradas;
}

double redondear_porcentaje(double p) {
    return redondear_dos_decimales(p);
}

std::vector<std::string> MotorVectorialRAG::tokenizar_ngrama(std::string_view texto, int n_min,
                                                             int n_max) const {
    Palabras p;
    p.leer(texto);
    std::vector<std::string> terminos;
    const auto w = static_cast<long>(p.cuantas());
    for (long n = n_min; n <= n_max; ++n) {
        if (n <= 0) continue;
        for (long i = 0; i + n <= w; ++i) {
            terminos.emplace_back(
                p.ngrama(static_cast<std::size_t>(i), static_cast<std::size_t>(n)));
        }
    }
    if (!terminos.empty()) return terminos;
    for (std::size_t i = 0; i < p.cuantas(); ++i) terminos.emplace_back(p.ngrama(i, 1));
    return terminos;
}

std::string_view MotorVectorialRAG::_texto_termino(std::uint32_t t) const {
    const std::size_t a = t == 0 ? 0 : _fin_termino[t - 1];
    return std::string_view(_texto_terminos).substr(a, _fin_termino[t] - a);
}

std::optional<std::uint32_t> MotorVectorialRAG::_buscar_termino(std::string_view termino) const {
    if (_tabla.empty()) return std::nullopt;
    const std::size_t mascara = _tabla.size() - 1;
    for (std::size_t k = hash_de(termino) & mascara;; k = (k + 1) & mascara) {
        const std::uint32_t t = _tabla[k];
        if (t == kVacio) return std::nullopt;
        if (_texto_termino(t) == termino) return t;
    }
}

double MotorVectorialRAG::_idf_de(std::uint32_t t) const {
    const auto df = static_cast<double>(_inicio[t + 1] - _inicio[t]);
    return std::log((1.0 + static_cast<double>(_numero_registros)) / (1.0 + df)) + 1.0;
}

void MotorVectorialRAG::entrenar(const std::vector<RegistroVector>& registros_rag) {
    *this = MotorVectorialRAG();
    agregar(registros_rag);
}

void MotorVectorialRAG::entrenar(std::vector<RegistroVector>&& registros_rag) {
    *this = MotorVectorialRAG();
    agregar(std::move(registros_rag));
}

void MotorVectorialRAG::agregar(const std::vector<RegistroVector>& nuevos) {
    _sello = 0;
    if (nuevos.empty()) return;
    try {
        _agregar<RegistroVector>(nuevos, nullptr);
    } catch (...) {
        // A medio agregar el índice no corresponde a ningún entrenamiento: queda vacío.
        *this = MotorVectorialRAG();
        throw;
    }
}

void MotorVectorialRAG::agregar(std::vector<RegistroVector>&& nuevos) {
    _sello = 0;
    if (nuevos.empty()) return;
    try {
        _agregar(nuevos, &nuevos);
    } catch (...) {
        *this = MotorVectorialRAG();
        throw;
    }
}

void MotorVectorialRAG::entrenar_con_conceptos(std::vector<conocimiento::ConceptoRag>&& conceptos) {
    *this = MotorVectorialRAG();
    agregar_conceptos(std::move(conceptos));
}

void MotorVectorialRAG::agregar_conceptos(std::vector<conocimiento::ConceptoRag>&& conceptos) {
    _sello = 0;
    if (conceptos.empty()) return;
    try {
        _agregar(conceptos, &conceptos);
    } catch (...) {
        *this = MotorVectorialRAG();
        throw;
    }
}

template <class R>
void MotorVectorialRAG::_agregar(const std::vector<R>& nuevos, std::vector<R>* soltar) {
    const std::size_t previos = _numero_registros;
    const std::size_t n = previos + nuevos.size();
    if (n >= kVacio) throw std::length_error("demasiados registros para el motor");

    // Número de cada término distinto al aparecer por primera vez, en el orden de los
    // registros: agregar al final da los mismos números que entrenar con todos.
    if (_tabla.empty()) _tabla.assign(1024, kVacio);
    auto buscar_o_agregar = [&](std::string_view termino) {
        std::size_t mascara = _tabla.size() - 1;
        std::size_t k = hash_de(termino) & mascara;
        for (;; k = (k + 1) & mascara) {
            const std::uint32_t t = _tabla[k];
            if (t == kVacio) break;
            if (_texto_termino(t) == termino) return t;
        }
        if (_fin_termino.size() >= kConCuenta) throw std::length_error("demasiados términos");
        const auto t = static_cast<std::uint32_t>(_fin_termino.size());
        _texto_terminos += termino;
        _fin_termino.push_back(_texto_terminos.size());
        _tabla[k] = t;
        if (2 * _fin_termino.size() > _tabla.size()) {  // carga máxima 1/2: sondeos cortos
            std::vector<std::uint32_t> nueva(_tabla.size() * 2, kVacio);
            mascara = nueva.size() - 1;
            for (std::uint32_t u = 0; u <= t; ++u) {
                std::size_t j = hash_de(_texto_termino(u)) & mascara;
                while (nueva[j] != kVacio) j = (j + 1) & mascara;
                nueva[j] = u;
            }
            _tabla = std::move(nueva);
        }
        return t;
    };
    std::unordered_map<std::string, std::uint32_t> repetidos;
    for (std::uint32_t k = 0; k < _textos_repetidos.size(); ++k)
        repetidos.emplace(_textos_repetidos[k], k);
    auto interno = [&](const std::string& s) {
        const auto [it, nuevo] =
            repetidos.try_emplace(s, static_cast<std::uint32_t>(_textos_repetidos.size()));
        if (nuevo) _textos_repetidos.push_back(s);
        return it->second;
    };
    // Cada arreglo crece de una vez (ver reservar): con el crecimiento habitual, la base
    // entera ocuparía hasta el doble tras agregarle unos pocos registros.
    const std::size_t cuantos = nuevos.size();
    std::size_t mas_texto = 0, mas_aprender = 0;
    for (const R& r : nuevos) {
        const conocimiento::Procedencia& p = procedencia_de(r);
        mas_texto +=
            r.texto_completo.size() + p.consecutivo.size() + p.tercero.size() + p.detalle.size();
        mas_aprender += r.texto_completo.size();
    }
    reservar(_texto_registros, mas_texto);
    reservar(_fin_texto, kPiezas * cuantos);
    reservar(_doc, cuantos);
    reservar(_grupo, cuantos);
    reservar(_subgrupo, cuantos);
    reservar(_fin_terminos_de, cuantos);
    if (previos > 0) {
        // Los términos nuevos de unos pocos registros: a lo sumo unas tres veces su texto.
        reservar(_texto_terminos, 3 * mas_aprender);
        reservar(_fin_termino, 3 * mas_aprender);
    }
    Palabras palabras;
    std::vector<std::uint32_t> ocurrencias;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unicos;  // término, cuenta
    std::vector<std::pair<std::uint32_t, std::uint32_t>> orden;
    std::vector<std::uint32_t> terminos_de;  // los de los registros nuevos
    // Crece de una vez: al doblarse, la lista vieja y la nueva coexistirían en el punto más
    // alto de la carga. Un registro de w palabras da a lo sumo 3w - 3 apariciones (w si
    // tiene menos de tres), y cada término distinto ocupa a lo sumo tantas palabras como
    // apariciones tiene. Las palabras se cuentan por los tramos ASCII de A–Z, a–z y 0–9: un
    // texto cuyas mayúsculas crean letras nuevas (ß) puede pasar de la cuenta, y la lista
    // crece entonces como siempre.
    {
        std::size_t apariciones = 0;
        for (const R& r : nuevos) {
            std::size_t w = 0;
            bool dentro = false;
            for (const char c : r.texto_completo) {
                const bool letra =
                    (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                w += letra && !dentro;
                dentro = letra;
            }
            apariciones += w >= 3 ? 3 * w - 3 : (w == 2 ? 3 : w);
        }
        terminos_de.reserve(apariciones);
    }
    const std::size_t terminos_previos = _terminos_de.size();
    for (std::size_t k_registro = 0; k_registro < cuantos; ++k_registro) {
        const R& r = nuevos[k_registro];
        const conocimiento::Procedencia& p = procedencia_de(r);
        for (const std::string* pieza :
             {&r.texto_completo, &p.consecutivo, &p.tercero, &p.detalle}) {
            _texto_registros += *pieza;
            _fin_texto.push_back(_texto_registros.size());
        }
        const auto& [doc, grupo, subgrupo] = ensenanza_de(r);
        _doc.push_back(interno(doc));
        _grupo.push_back(interno(grupo));
        _subgrupo.push_back(interno(subgrupo));
        ocurrencias.clear();
        palabras.leer(r.texto_completo);
        palabras.por_termino(
            [&](std::string_view termino) { ocurrencias.push_back(buscar_o_agregar(termino)); });
        // Términos distintos en orden de primera aparición, con su cuenta.
        unicos.clear();
        if (ocurrencias.size() <= 64) {
            for (const std::uint32_t id : ocurrencias) {
                const auto it = std::find_if(unicos.begin(), unicos.end(),
                                             [&](const auto& u) { return u.first == id; });
                if (it == unicos.end()) {
                    unicos.emplace_back(id, 1);
                } else {
                    ++it->second;
                }
            }
        } else {
            // Un texto largo: se agrupan ordenando (término, posición) y se vuelve al orden de
            // la primera aparición.
            orden.clear();
            for (std::uint32_t k = 0; k < ocurrencias.size(); ++k)
                orden.emplace_back(ocurrencias[k], k);
            std::sort(orden.begin(), orden.end());
            std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> grupos;
            for (std::size_t k = 0; k < orden.size();) {
                std::size_t fin = k + 1;
                while (fin < orden.size() && orden[fin].first == orden[k].first) ++fin;
                grupos.push_back(
                    {orden[k].second, {orden[k].first, static_cast<std::uint32_t>(fin - k)}});
                k = fin;
            }
            std::sort(grupos.begin(), grupos.end());
            for (const auto& g : grupos) unicos.push_back(g.second);
        }
        for (const auto& [id, cuenta] : unicos) {
            if (cuenta == 1) {
                terminos_de.push_back(id);
            } else {
                terminos_de.push_back(id | kConCuenta);
                terminos_de.push_back(cuenta);
            }
        }
        _fin_terminos_de.push_back(terminos_previos + terminos_de.size());
        // Ya copiado: lo que se entregó para soltar no espera al final de la carga.
        if (soltar) (*soltar)[k_registro] = R();
    }
    if (soltar) std::vector<R>().swap(*soltar);
    if (_terminos_de.empty()) {
        _terminos_de = std::move(terminos_de);
        // Con la reserva de arriba sobra poco: ajustarla copiaría la lista entera.
        if (_terminos_de.capacity() - _terminos_de.size() > _terminos_de.size() / 64)
            _terminos_de.shrink_to_fit();
    } else {
        reservar(_terminos_de, terminos_de.size());
        _terminos_de.insert(_terminos_de.end(), terminos_de.begin(), terminos_de.end());
    }
    _numero_registros = n;
    if (previos == 0) {
        // En el entrenamiento completo los términos crecieron al doble: se ajustan antes de
        // armar el índice, no después, así la copia del ajuste no se suma a sus listas.
        _texto_terminos.shrink_to_fit();
        _fin_termino.shrink_to_fit();
    }
    _textos_repetidos.shrink_to_fit();
    _indexar(previos);
}

template <class F>
void MotorVectorialRAG::_por_termino_de(std::size_t i, F&& f) const {
    const std::size_t a = i == 0 ? 0 : _fin_terminos_de[i - 1];
    por_termino_en(_terminos_de.data() + a, _terminos_de.data() + _fin_terminos_de[i], f);
}

void MotorVectorialRAG::_indexar(std::size_t previos) {
    const std::size_t n = _numero_registros;
    const std::size_t terminos = _fin_termino.size();
    // df: el de los registros ya indexados es el largo de su lista; cada registro guarda
    // cada uno de sus términos una vez.
    std::vector<std::uint32_t> df(terminos, 0);
    std::size_t total_listas = previos == 0 ? 0 : _inicio.back();
    if (previos > 0) {
        for (std::size_t id = 0; id + 1 < _inicio.size(); ++id)
            df[id] = _inicio[id + 1] - _inicio[id];
    }
    for (std::size_t i = previos; i < n; ++i) {
        _por_termino_de(i, [&](std::uint32_t id, std::uint32_t) {
            ++df[id];
            ++total_listas;
        });
    }
    if (total_listas >= kVacio) throw std::length_error("índice demasiado grande para el motor");

    // El idf solo depende del df (con N fijo): una tabla por df, pequeña y caliente, en lugar
    // de un logaritmo y un double por término.
    const double total = static_cast<double>(n);
    const std::uint32_t df_maximo = df.empty() ? 0 : *std::max_element(df.begin(), df.end());
    std::vector<double> idf_de_df(std::size_t{df_maximo} + 1);
    for (std::size_t d = 1; d <= df_maximo; ++d)
        idf_de_df[d] = std::log((1.0 + total) / (1.0 + static_cast<double>(d))) + 1.0;

    // El lugar de cada término en el índice plano: df registros lo contienen. El índice nuevo
    // se escribe encima del anterior (cada lugar se escribe una vez y nada lee lo anterior):
    // no conviven dos índices, y con la holgura de reservar unos pocos registros agregados no
    // piden memoria nueva.
    auto preparar = [](auto& v, std::size_t largo) {
        if (v.capacity() < largo) {
            // Lo anterior no hace falta: se suelta antes de pedir lo nuevo.
            v.clear();
            v.shrink_to_fit();
            v.reserve(largo + largo / 64);
        }
        v.resize(largo);
    };
    preparar(_inicio, terminos + 1);
    preparar(_registros, total_listas);
    preparar(_pesos, total_listas);
    preparar(_peso_maximo, terminos);
    preparar(_largo, n);
    preparar(_masa_comun, n);
    _inicio[0] = 0;
    for (std::size_t id = 0; id < terminos; ++id) _inicio[id + 1] = _inicio[id] + df[id];

    // Los registros se reparten en tramos consecutivos, uno por hilo: cada tramo escribe en
    // cada lista a partir del lugar que le dejan los anteriores, así el índice es el mismo
    // con uno o varios hilos. Repartir las escrituras dispersas es lo que acorta el armado
    // (y la recarga, que rehace todos los pesos).
    const std::size_t hilos = std::min<std::size_t>(
        {kMaxHilosIndice, std::max(1u, std::thread::hardware_concurrency()),
         total_listas / std::max<std::size_t>(1, listas_por_hilo.load()) + 1});
    std::vector<std::size_t> desde(hilos + 1);
    for (std::size_t k = 0; k <= hilos; ++k) desde[k] = n * k / hilos;
    // lugar[k · terminos + id]: el siguiente lugar libre del tramo k en la lista de id.
    std::vector<std::uint32_t> lugar(hilos * terminos, 0);
    auto en_hilos = [&](auto&& f) {
        if (hilos == 1) {
            f(0);
            return;
        }
        std::vector<std::thread> trabajadores;
        for (std::size_t k = 1; k < hilos; ++k) {
            try {
                trabajadores.emplace_back(f, k);
            } catch (const std::system_error&) {
                f(k);  // sin hilos disponibles: el tramo se hace aquí
            }
        }
        f(0);
        for (std::thread& h : trabajadores) h.join();
    };
    if (hilos == 1) {
        std::copy(_inicio.begin(), _inicio.end() - 1, lugar.begin());
    } else {
        en_hilos([&](std::size_t k) {
            std::uint32_t* propio = lugar.data() + k * terminos;
            for (std::size_t i = desde[k]; i < desde[k + 1]; ++i)
                _por_termino_de(i, [&](std::uint32_t id, std::uint32_t) { ++propio[id]; });
        });
        for (std::size_t id = 0; id < terminos; ++id) {
            std::uint32_t p = _inicio[id];
            for (std::size_t k = 0; k < hilos; ++k) {
                const std::uint32_t c = lugar[k * terminos + id];
                lugar[k * terminos + id] = p;
                p += c;
            }
        }
    }

    // Vectorizado por números con la misma aritmética que vectorizar: cuenta × idf en orden
    // de primera aparición, suma de cuadrados en ese orden, división por la raíz. Dentro de
    // cada tramo los registros van en orden, así cada lista queda en orden creciente.
    en_hilos([&](std::size_t k) {
        std::uint32_t* siguiente = lugar.data() + k * terminos;
        std::vector<std::pair<std::uint32_t, double>> vector;
        for (std::size_t i = desde[k]; i < desde[k + 1]; ++i) {
            vector.clear();
            double suma = 0.0;
            _por_termino_de(i, [&](std::uint32_t id, std::uint32_t cuenta) {
                const double p = static_cast<double>(cuenta) * idf_de_df[df[id]];
                suma += p * p;
                vector.emplace_back(id, p);
            });
            const double largo = std::sqrt(suma);
            _largo[i] = largo;
            double comun = 0.0;
            for (const auto& [id, p] : vector) {
                const std::uint32_t l = siguiente[id]++;
                _registros[l] = static_cast<std::uint32_t>(i);
                const double peso = largo > 0.0 ? p / largo : p;
                _pesos[l] = peso;
                if (es_comun(df[id], n)) comun += peso * peso;
            }
            _masa_comun[i] = comun;
        }
    });
    // El mayor peso de cada lista, recorriéndolas en orden.
    for (std::size_t id = 0; id < terminos; ++id) {
        double maximo = 0.0;
        for (std::uint32_t k = _inicio[id]; k < _inicio[id + 1]; ++k)
            maximo = std::max(maximo, _pesos[k]);
        _peso_maximo[id] = maximo;
    }
}

RegistroVector MotorVectorialRAG::registro(std::size_t i) const {
    auto pieza = [&](std::size_t k) {
        const std::size_t j = kPiezas * i + k;
        const std::size_t a = j == 0 ? 0 : _fin_texto[j - 1];
        return _texto_registros.substr(a, _fin_texto[j] - a);
    };
    return {pieza(0), _textos_repetidos[_doc[i]], _textos_repetidos[_grupo[i]],
            _textos_repetidos[_subgrupo[i]],
            conocimiento::Procedencia{pieza(1), pieza(2), pieza(3)}};
}

std::optional<MotorVectorialRAG::Lista> MotorVectorialRAG::lista(std::string_view termino) const {
    const auto t = _buscar_termino(termino);
    if (!t) return std::nullopt;
    const std::size_t a = _inicio[*t], largo = _inicio[*t + 1] - a;
    return Lista{std::span(_registros).subspan(a, largo), std::span(_pesos).subspan(a, largo)};
}

VectorDisperso MotorVectorialRAG::vector_entrenado(std::size_t i) const {
    VectorDisperso v;
    for (const std::string& termino : tokenizar_ngrama(registro(i).texto_completo)) {
        if (std::any_of(v.begin(), v.end(), [&](const auto& e) { return e.first == termino; }))
            continue;
        const Lista l = *lista(termino);
        const auto it = std::lower_bound(l.registros.begin(), l.registros.end(), i);
        v.emplace_back(termino, l.pesos[static_cast<std::size_t>(it - l.registros.begin())]);
    }
    return v;
}

std::optional<double> MotorVectorialRAG::idf(std::string_view termino) const {
    const auto t = _buscar_termino(termino);
    if (!t) return std::nullopt;
    return _idf_de(*t);
}

std::size_t MotorVectorialRAG::bytes_en_uso() const {
    auto de = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    std::size_t b = _texto_terminos.capacity() + _texto_registros.capacity() + de(_fin_termino) +
                    de(_tabla) + de(_inicio) + de(_registros) + de(_pesos) + de(_peso_maximo) +
                    de(_largo) + de(_masa_comun) + de(_fin_texto) + de(_doc) + de(_grupo) +
                    de(_subgrupo) + de(_textos_repetidos) + de(_terminos_de) + de(_fin_terminos_de);
    for (const std::string& s : _textos_repetidos) {
        if (s.capacity() > 15) b += s.capacity() + 1;
    }
    return b;
}

VectorDisperso MotorVectorialRAG::vectorizar(const std::vector<std::string>& tokens) const {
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
    const TrabajoPrestado prestado;
    Trabajo& w = *prestado;
    const std::size_t n = _numero_registros;
    if (w.acumulado.size() < n) w.acumulado.resize(n);
    if (w.marcas.size() < (n + 63) / 64) w.marcas.resize((n + 63) / 64);

    // Vector de la consulta como vectorizar: términos distintos en orden de primera
    // aparición, cuenta × idf (1.0 si no se vio), suma de cuadrados en ese orden. Se agrupan
    // ordenando las apariciones, sin mapa ni textos nuevos.
    w.palabras.leer(query_texto);
    w.vistas.clear();
    w.palabras.por_termino([&](std::string_view t) {
        w.vistas.push_back({t, static_cast<std::uint32_t>(w.vistas.size()), 0});
    });
    std::sort(w.vistas.begin(), w.vistas.end(), [](const auto& a, const auto& b) {
        return a.texto != b.texto ? a.texto < b.texto : a.primera < b.primera;
    });
    std::size_t distintos = 0;
    for (std::size_t k = 0; k < w.vistas.size();) {
        std::size_t fin = k + 1;
        while (fin < w.vistas.size() && w.vistas[fin].texto == w.vistas[k].texto) ++fin;
        w.vistas[distintos++] = {w.vistas[k].texto, w.vistas[k].primera,
                                 static_cast<std::uint32_t>(fin - k)};
        k = fin;
    }
    w.vistas.resize(distintos);
    std::sort(w.vistas.begin(), w.vistas.end(),
              [](const auto& a, const auto& b) { return a.primera < b.primera; });
    w.consulta.clear();
    double suma = 0.0;
    for (const auto& d : w.vistas) {
        const auto t = _buscar_termino(d.texto);
        const double idf = t ? _idf_de(*t) : 1.0;
        const double peso = static_cast<double>(d.cuenta) * idf;
        suma += peso * peso;
        if (t) w.consulta.push_back({*t, peso, 0.0, idf});
    }
    const double largo = std::sqrt(suma);
    std::size_t suma_df = 0;
    for (auto& c : w.consulta) {
        if (largo > 0.0) c.peso /= largo;
        c.cota = c.peso * _peso_maximo[c.id];
        suma_df += _inicio[c.id + 1] - _inicio[c.id];
    }
    const std::size_t m = w.consulta.size();

    // Tabla de los términos de la consulta (número de término → lugar en la consulta) para
    // puntuar un registro recorriendo sus propios términos.
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * m) ++bits;
    w.en_consulta.assign(std::size_t{1} << bits, {kVacio, 0});
    const std::size_t mascara = w.en_consulta.size() - 1;
    auto ranura = [&](std::uint32_t id) {
        return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> (64 - bits));
    };
    for (std::uint32_t q = 0; q < m; ++q) {
        std::size_t k = ranura(w.consulta[q].id);
        while (w.en_consulta[k].id != kVacio) k = (k + 1) & mascara;
        w.en_consulta[k] = {w.consulta[q].id, q};
    }
    if (w.valor.size() < m) w.valor.resize(m);
    // Puntaje completo de un registro: su peso en cada término de la consulta sale de sus
    // términos guardados con la misma cuenta: cuenta × idf / largo, los mismos bits que el
    // peso de la lista. Se suma en el orden de la consulta, como el recorrido completo.
    auto puntaje_en = [&](const Trabajo::Cabeza& c) {
        auto por_hallado = [&](auto&& f) {
            por_termino_en(c.desde, c.hasta, [&](std::uint32_t id, std::uint32_t cuenta) {
                for (std::size_t k = ranura(id);; k = (k + 1) & mascara) {
                    const Trabajo::EnConsulta e = w.en_consulta[k];
                    if (e.id == id) {
                        const double p = static_cast<double>(cuenta) * w.consulta[e.q].idf;
                        f(e.q, c.largo > 0.0 ? p / c.largo : p);
                        return;
                    }
                    if (e.id == kVacio) return;
                }
            });
        };
        double s = 0.0;
        if (m <= 64) {
            // Los hallados como bits: salen en el orden de la consulta sin ordenarlos.
            std::uint64_t hallados = 0;
            por_hallado([&](std::uint32_t q, double x) {
                w.valor[q] = x;
                hallados |= std::uint64_t{1} << q;
            });
            for (; hallados != 0; hallados &= hallados - 1) {
                const auto q = static_cast<unsigned>(std::countr_zero(hallados));
                s += w.consulta[q].peso * w.valor[q];
            }
        } else {
            w.hallados.clear();
            por_hallado([&](std::uint32_t q, double x) { w.hallados.push_back({q, x}); });
            std::sort(w.hallados.begin(), w.hallados.end(),
                      [](const auto& a, const auto& b) { return a.q < b.q; });
            for (const auto& h : w.hallados) s += w.consulta[h.q].peso * h.x;
        }
        return s;
    };
    auto cabeza = [&](std::uint32_t r) {
        const std::uint32_t* t = _terminos_de.data();
        return Trabajo::Cabeza{t + (r == 0 ? 0 : _fin_terminos_de[r - 1]), t + _fin_terminos_de[r],
                               _largo[r]};
    };
    auto puntaje_de = [&](std::uint32_t r) { return puntaje_en(cabeza(r)); };
    // Puntúa los registros de la lista en orden y da f(k, puntaje) por cada uno. Primero se
    // leen dónde están los términos de todos y sus largos (lecturas independientes, que la
    // memoria atiende a la vez); después, mientras se puntúa uno, se piden los términos de
    // los siguientes.
    auto puntuar = [&](std::span<const std::uint32_t> regs, auto&& f) {
        w.cabezas.resize(regs.size());
        for (std::size_t k = 0; k < regs.size(); ++k) w.cabezas[k] = cabeza(regs[k]);
        constexpr std::size_t kAntes = 4;
        auto anticipar = [&](std::size_t k) {
            if (k < regs.size()) {
                __builtin_prefetch(w.cabezas[k].desde);
                __builtin_prefetch(w.cabezas[k].desde + 16);
            }
        };
        for (std::size_t k = 0; k < kAntes; ++k) anticipar(k);
        for (std::size_t k = 0; k < regs.size(); ++k) {
            anticipar(k + kAntes);
            f(k, puntaje_en(w.cabezas[k]));
        }
    };

    // Los registros tocados van en una lista mientras sean pocos; si pasan de ella, en un
    // mapa de bits, que da los tocados en orden sin ordenarlos y los limpia sin recorrer el
    // arreglo entero.
    const std::size_t limite_tocados = std::max<std::size_t>(n / 1024, 64);
    bool denso = false;
    w.tocados.clear();
    auto marcar = [&](std::uint32_t r) { w.marcas[r >> 6] |= std::uint64_t{1} << (r & 63); };
    auto por_marca = [&](auto&& f) {
        for (std::size_t p = 0; p < (n + 63) / 64; ++p) {
            for (std::uint64_t b = w.marcas[p]; b != 0; b &= b - 1)
                f(static_cast<std::uint32_t>(64 * p + static_cast<unsigned>(std::countr_zero(b))));
        }
    };
    struct AlSalir {
        Trabajo& w;
        bool& denso;
        std::size_t n;
        // El arreglo queda en cero para la próxima consulta aunque esta termine con una
        // excepción (falta de memoria al crecer una lista).
        ~AlSalir() { limpiar(); }
        void limpiar() const {
            if (denso) {
                for (std::size_t p = 0; p < (n + 63) / 64; ++p) {
                    for (std::uint64_t b = w.marcas[p]; b != 0; b &= b - 1)
                        w.acumulado[64 * p + static_cast<unsigned>(std::countr_zero(b))] = {};
                    w.marcas[p] = 0;
                }
            } else {
                for (const std::uint32_t r : w.tocados) w.acumulado[r] = {};
            }
            w.tocados.clear();
            denso = false;
        }
    };
    const AlSalir al_salir{w, denso, n};
    std::uint32_t lider = kVacio;  // el registro del mejor parcial
    auto sumar = [&](std::uint32_t c_id, double peso_q, double& mejor) {
        for (std::uint32_t k = _inicio[c_id]; k < _inicio[c_id + 1]; ++k) {
            const std::uint32_t r = _registros[k];
            Trabajo::Acumulado& a = w.acumulado[r];
            double& s = a.puntaje;
            if (s == 0.0) {
                if (denso) {
                    marcar(r);
                } else if (w.tocados.size() < limite_tocados) {
                    w.tocados.push_back(r);
                } else {
                    denso = true;
                    for (const std::uint32_t t : w.tocados) marcar(t);
                    marcar(r);
                }
            }
            s += peso_q * _pesos[k];
            a.cuadrado += _pesos[k] * _pesos[k];
            if (s > mejor) {
                mejor = s;
                lider = r;
            }
        }
    };
    auto por_tocado = [&](auto&& f) {
        if (denso) {
            por_marca(f);
        } else {
            for (const std::uint32_t r : w.tocados) f(r);
        }
    };
    auto limpiar = [&] { al_salir.limpiar(); };

    // Poda: términos de mayor a menor aporte posible; resto[i] es la suma de los aportes
    // máximos de los términos desde el i-ésimo de ese orden.
    w.orden.resize(m);
    for (std::uint32_t i = 0; i < m; ++i) w.orden[i] = i;
    std::sort(w.orden.begin(), w.orden.end(), [&](std::uint32_t a, std::uint32_t b) {
        return w.consulta[a].cota != w.consulta[b].cota ? w.consulta[a].cota > w.consulta[b].cota
                                                        : a < b;
    });
    // resto[i]: suma de los aportes máximos de los términos desde el i-ésimo de ese orden;
    // norma[i]: largo de la parte de la consulta en esos términos. Como cada registro tiene
    // largo 1, lo que esos términos pueden aportarle es a lo sumo norma[i] por el largo de
    // la parte de su vector que aún no se vio (Cauchy-Schwarz): una cota mucho más ceñida
    // cuando lo que falta son muchos términos comunes de poco peso.
    // Lo mismo separado: resto_raro[i], la suma de los aportes máximos de los términos no
    // comunes desde el i-ésimo; norma_comun[i], el largo de la consulta en los comunes.
    w.resto.assign(m + 1, 0.0);
    w.norma.assign(m + 1, 0.0);
    w.resto_raro.assign(m + 1, 0.0);
    w.norma_comun.assign(m + 1, 0.0);
    for (std::size_t i = m; i-- > 0;) {
        const auto& c = w.consulta[w.orden[i]];
        const bool comun = es_comun(_inicio[c.id + 1] - _inicio[c.id], n);
        w.resto[i] = w.resto[i + 1] + c.cota;
        w.norma[i] = w.norma[i + 1] + c.peso * c.peso;
        w.resto_raro[i] = w.resto_raro[i + 1] + (comun ? 0.0 : c.cota);
        w.norma_comun[i] = w.norma_comun[i + 1] + (comun ? c.peso * c.peso : 0.0);
    }
    for (double& x : w.norma) x = std::sqrt(x);
    for (double& x : w.norma_comun) x = std::sqrt(x);
    // Cota de lo que los términos desde el j-ésimo pueden sumar a un registro del que ya se
    // vio `cuadrado` y cuya suma de cuadrados en términos comunes es `comun` (1.0 y 1.0 sin
    // saber nada: registro no tocado). Los raros aportan a lo sumo sus aportes máximos; los
    // comunes, el largo de la consulta en ellos por el del registro en ellos que aún no se
    // vio, que no pasa de `comun` ni de lo que falta ver.
    auto cota_resto = [&](std::size_t j, double cuadrado, double comun) {
        const double falta = std::max(0.0, 1.0 - cuadrado);
        const double sin_ver = std::sqrt(falta + kHolgura);
        const double comun_sin_ver = std::sqrt(std::min(falta, comun) + kHolgura);
        return std::min({w.resto[j], w.norma[j] * sin_ver,
                         w.resto_raro[j] + w.norma_comun[j] * comun_sin_ver}) *
               (1.0 + kHolgura);
    };
    // El umbral de poda es el puntaje completo del líder de los parciales, que se calcula
    // cada vez que el líder cambia: sube mucho antes que el parcial y corta antes las listas
    // largas de los términos comunes.
    //
    // Mientras los tocados son pocos (los registros de los términos raros de la consulta,
    // casi siempre entre ellos el ganador), cada uno se puntúa completo apenas aparece y el
    // umbral es el mejor de todos: la poda corta entonces con el puntaje del ganador y no con
    // el de un líder cualquiera. Si al terminar todos los tocados están puntuados, el mejor
    // de ellos es el ganador: un registro no tocado no llega al umbral.
    constexpr std::size_t kPuntuarTocados = 64;
    double mejor = 0.0;
    std::optional<std::uint32_t> elegido;
    auto ver = [&](std::uint32_t r, double s) {
        if (s > mejor || (elegido && s == mejor && r < *elegido)) {
            mejor = s;
            elegido = r;
        }
    };
    std::size_t puntuados = 0;  // los tocados[0, puntuados) ya se vieron con su puntaje
    double mejor_parcial = 0.0;
    double umbral = 0.0;
    std::uint32_t lider_medido = kVacio;
    std::size_t i = 0;
    for (; i < m; ++i) {
        if (cota_resto(i, 0.0, 1.0) < umbral * (1.0 - kHolgura)) break;
        const auto& c = w.consulta[w.orden[i]];
        sumar(c.id, c.peso, mejor_parcial);
        if (!denso && w.tocados.size() <= kPuntuarTocados) {
            puntuar(std::span(w.tocados).subspan(puntuados),
                    [&](std::size_t k, double s) { ver(w.tocados[puntuados + k], s); });
            puntuados = w.tocados.size();
            lider_medido = lider;
            umbral = std::max({umbral, mejor_parcial, mejor});
        } else if (lider != lider_medido) {
            lider_medido = lider;
            umbral = std::max({umbral, mejor_parcial, puntaje_de(lider)});
        }
    }
    auto resultado = [&]() -> std::pair<std::optional<RegistroVector>, double> {
        const double porcentaje = redondear_dos_decimales(mejor * 100.0);
        if (elegido && mejor >= umbral_confianza) return {registro(*elegido), porcentaje};
        return {std::nullopt, porcentaje};
    };
    if (!denso && puntuados == w.tocados.size()) return resultado();

    // Quedan tocados sin puntuar: los candidatos salen de la poda.
    mejor = 0.0;
    elegido.reset();
    const double piso = std::max(umbral, mejor_parcial) * (1.0 - kHolgura);
    auto alcanza = [&](const Trabajo::Parcial& a, std::size_t j) {
        return a.puntaje * (1.0 + kHolgura) + cota_resto(j, a.cuadrado, a.comun) >= piso;
    };
    // Los candidatos en orden creciente, con sus parciales al lado.
    w.candidatos.clear();
    por_tocado([&](std::uint32_t r) {
        const Trabajo::Acumulado& a = w.acumulado[r];
        if (alcanza({a.puntaje, a.cuadrado, _masa_comun[r]}, i)) w.candidatos.push_back(r);
    });
    if (!denso) std::sort(w.candidatos.begin(), w.candidatos.end());
    w.parciales.resize(w.candidatos.size());
    for (std::size_t k = 0; k < w.candidatos.size(); ++k)
        w.parciales[k] = {w.acumulado[w.candidatos[k]].puntaje,
                          w.acumulado[w.candidatos[k]].cuadrado, _masa_comun[w.candidatos[k]]};
    limpiar();

    // f(k, peso) para cada candidato k (en orden creciente) que está en la lista del término:
    // avance con saltos crecientes, así una lista larga no se recorre entera.
    auto en_lista = [&](std::uint32_t termino, auto&& f) {
        std::size_t p = _inicio[termino];
        const std::size_t fin = _inicio[termino + 1];
        const auto base = _registros.begin();
        for (std::size_t k = 0; k < w.candidatos.size() && p < fin; ++k) {
            const std::uint32_t r = w.candidatos[k];
            std::size_t desde = p, paso = 1;
            while (paso < fin - p && _registros[p + paso] < r) {
                desde = p + paso;
                paso *= 2;
            }
            p = static_cast<std::size_t>(
                std::lower_bound(base + static_cast<std::ptrdiff_t>(desde),
                                 base + static_cast<std::ptrdiff_t>(std::min(p + paso + 1, fin)),
                                 r) -
                base);
            if (p < fin && _registros[p] == r)
                w.aciertos.push_back({static_cast<std::uint32_t>(k), p});
        }
        // Los pesos se leen después, todos seguidos: son lecturas independientes que la
        // memoria atiende a la vez, no una espera por candidato en medio de la búsqueda.
        for (const auto& [k, lugar] : w.aciertos) f(k, _pesos[lugar]);
        w.aciertos.clear();
    };
    // Los términos que faltan se buscan solo para los candidatos, y cada uno descarta a los
    // que ni con lo que aún falta llegan al piso. Buscar un candidato en una lista larga
    // cuesta unos log2(largo / candidatos) pasos por término; puntuarlo por sus propios
    // términos cuesta lo mismo con cualquier base, unas kPuntuarDirecto veces un paso.
    // Mientras los candidatos son muchos, cada lista los descarta de a cientos y conviene
    // seguir; cuando quedan pocos (kCandidatosDirecto) y lo que falta de las listas cuesta
    // más, se puntúan directamente.
    constexpr double kPuntuarDirecto = 20.0;
    constexpr std::size_t kCandidatosDirecto = 32;
    for (std::size_t j = i; j < m && w.candidatos.size() > 1; ++j) {
        if (w.candidatos.size() <= kCandidatosDirecto) {
            const double c = static_cast<double>(w.candidatos.size());
            double pasos = 0.0;
            for (std::size_t jj = j; jj < m && pasos < kPuntuarDirecto; ++jj) {
                const std::uint32_t id = w.consulta[w.orden[jj]].id;
                const double l = static_cast<double>(_inicio[id + 1] - _inicio[id]);
                pasos += std::log2(l / c + 1.0) + 1.0;
            }
            if (pasos >= kPuntuarDirecto) break;
        }
        const auto& t = w.consulta[w.orden[j]];
        en_lista(t.id, [&](std::size_t k, double x) {
            w.parciales[k].puntaje += t.peso * x;
            w.parciales[k].cuadrado += x * x;
        });
        std::size_t quedan = 0;
        for (std::size_t k = 0; k < w.candidatos.size(); ++k) {
            if (alcanza(w.parciales[k], j + 1)) {
                w.candidatos[quedan] = w.candidatos[k];
                w.parciales[quedan] = w.parciales[k];
                ++quedan;
            }
        }
        w.candidatos.resize(quedan);
        w.parciales.resize(quedan);
    }

    // Puntuar los candidatos por sus términos, salvo que sean tantos que leer sus términos
    // cueste más que sumar las listas de la consulta enteras.
    const std::size_t palabras_de_candidatos = w.candidatos.size() * (_terminos_de.size() / n + 1);
    if (palabras_de_candidatos < suma_df) {
        puntuar(w.candidatos, [&](std::size_t k, double s) { ver(w.candidatos[k], s); });
    } else {
        // Muchos candidatos: el índice completo en el orden de la consulta.
        double ignorado = 0.0;
        for (const auto& c : w.consulta) sumar(c.id, c.peso, ignorado);
        por_tocado([&](std::uint32_t r) { ver(r, w.acumulado[r].puntaje); });
        limpiar();
    }
    return resultado();
}

}  // namespace velkor::clasificacion

// Motor vectorial: términos, pesos, el ejemplo de referencia con sus puntajes exactos, el
// redondeo y la igualdad bit a bit entre el índice invertido y el recorrido completo.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "apoyo_motor.h"
#include "clasificacion/motor_vectorial.h"

namespace velkor {
namespace {

using Terminos = std::vector<std::string>;

clasificacion::RegistroVector reg(std::string texto, std::string doc = "") {
    return {std::move(texto), std::move(doc), "G", "S"};
}

struct CasoTerminos {
    const char* texto;
    Terminos esperado;
};

TEST(TokenizarNgrama, PalabrasYOrdenDeLosTerminos) {
    const clasificacion::MotorVectorialRAG m;
    const CasoTerminos casos[] = {
        {"PENSIÓN VOLUNTARIA",
         {"PENSI", "N", "VOLUNTARIA", "PENSI N", "N VOLUNTARIA", "PENSI N VOLUNTARIA"}},
        // Ñ, Í y los puntos cortan palabras.
        {"COMPAÑÍA S.A.S.",
         {"COMPA", "A", "S", "A", "S", "COMPA A", "A S", "S A", "A S", "COMPA A S", "A S A",
          "S A S"}},
        {"Straße", {"STRASSE"}},
        {"retención 5004", {"RETENCI", "N", "5004", "RETENCI N", "N 5004", "RETENCI N 5004"}},
        {"a-b", {"A", "B", "A B"}},
        // Tab, NBSP y salto de línea son espacio en blanco: separan sin dejar palabras vacías.
        {"\tuno\xC2\xA0 dos\nTRES  ",
         {"UNO", "DOS", "TRES", "UNO DOS", "DOS TRES", "UNO DOS TRES"}},
        {"", {}},
        {" ¿¡ - ., ", {}},
        {"uno", {"UNO"}},
        // Dígitos de otras escrituras (árabe-índicos) quedan fuera de 0–9.
        {"x\xD9\xA3y", {"X", "Y", "X Y"}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(m.tokenizar_ngrama(c.texto), c.esperado) << c.texto;
    }
}

TEST(TokenizarNgrama, TresWMenosTresTerminosYRangoPropio) {
    const clasificacion::MotorVectorialRAG m;
    EXPECT_EQ(m.tokenizar_ngrama("a b c d e").size(), 12u);
    EXPECT_EQ(m.tokenizar_ngrama("a b c d", 2, 2), (Terminos{"A B", "B C", "C D"}));
    // Si el rango no emite nada vuelven las palabras mismas.
    EXPECT_EQ(m.tokenizar_ngrama("a b", 3, 3), (Terminos{"A", "B"}));
}

TEST(Entrenar, IdfYVectoresEnOrdenDePrimeraAparicion) {
    clasificacion::MotorVectorialRAG m;
    m.entrenar({reg("SALDO SALDO"), reg("saldo a favor"), reg("")});
    // N = 3, también el registro sin palabras.
    EXPECT_EQ(m.idf("SALDO").value(), std::log(4.0 / 3.0) + 1.0);
    EXPECT_EQ(m.idf("FAVOR").value(), std::log(4.0 / 2.0) + 1.0);
    EXPECT_FALSE(m.idf(""));
    EXPECT_EQ(m.numero_terminos(), 7u);
    ASSERT_EQ(m.numero_registros(), 3u);
    const clasificacion::VectorDisperso v = m.vector_entrenado(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].first, "SALDO");
    EXPECT_EQ(v[1].first, "SALDO SALDO");
    // SALDO cuenta dos veces.
    const double a = 2.0 * m.idf("SALDO").value(), b = m.idf("SALDO SALDO").value();
    const double largo = std::sqrt(a * a + b * b);
    EXPECT_EQ(v[0].second, a / largo);
    EXPECT_EQ(v[1].second, b / largo);
    EXPECT_TRUE(m.vector_entrenado(2).empty());
    EXPECT_EQ(m.numero_registros(), 3u);
}

TEST(Entrenar, ListaVaciaDejaSinEntrenarYReemplazaLoAnterior) {
    clasificacion::MotorVectorialRAG m;
    EXPECT_FALSE(m.entrenado());
    m.entrenar({reg("banco uno")});
    EXPECT_TRUE(m.entrenado());
    EXPECT_TRUE(m.predecir("banco uno").first.has_value());
    m.entrenar({});
    EXPECT_FALSE(m.entrenado());
    EXPECT_EQ(m.numero_terminos(), 0u);
    const auto [r, p] = m.predecir("banco uno");
    EXPECT_FALSE(r);
    EXPECT_EQ(p, 0.0);
    // Un nuevo entrenamiento no conserva términos del anterior.
    m.entrenar({reg("otro")});
    EXPECT_FALSE(m.idf("BANCO"));
    EXPECT_FALSE(m.predecir("banco uno").first);
}

// Puntaje de un registro por recorrido directo: suma sobre los términos de la consulta en su
// orden, 0.0 cuando el registro no tiene el término.
double puntaje_directo(const clasificacion::VectorDisperso& q,
                       const clasificacion::VectorDisperso& r) {
    double s = 0.0;
    for (const auto& [t, w] : q) {
        double wr = 0.0;
        for (const auto& [tr, x] : r) {
            if (tr == t) wr = x;
        }
        s += w * wr;
    }
    return s;
}

TEST(Predecir, EjemploDeReferencia) {
    clasificacion::MotorVectorialRAG m;
    m.entrenar({reg("BANCO UNO Saldo", "R1"), reg("SALDO A FAVOR", "R2")});
    EXPECT_EQ(m.idf("SALDO").value(), 1.0);
    EXPECT_EQ(m.idf("BANCO UNO").value(), std::log(1.5) + 1.0);

    struct Caso {
        const char* consulta;
        double r1, r2;
        const char* gana;  // nullptr: ningún registro
        double puntaje;
    };
    const Caso casos[] = {
        {"Banco Uno - saldo ahorros", 88.53, 8.14, "R1", 88.53},
        {"banco uno saldo", 100.0, 9.19, "R1", 100.0},
        {"saldo", 30.32, 30.32, "R1", 30.32},  // empate: el más antiguo
        {"saldo ahorros", 17.51, 17.51, nullptr, 17.51},
        {"Pensión", 0.0, 0.0, nullptr, 0.0},
    };
    for (const auto& c : casos) {
        const clasificacion::VectorDisperso q = m.vectorizar(m.tokenizar_ngrama(c.consulta));
        EXPECT_EQ(
            clasificacion::redondear_porcentaje(100.0 * puntaje_directo(q, m.vector_entrenado(0))),
            c.r1)
            << c.consulta;
        EXPECT_EQ(
            clasificacion::redondear_porcentaje(100.0 * puntaje_directo(q, m.vector_entrenado(1))),
            c.r2)
            << c.consulta;
        const auto [r, p] = m.predecir(c.consulta, 0.25);
        EXPECT_EQ(p, c.puntaje) << c.consulta;
        if (c.gana) {
            ASSERT_TRUE(r) << c.consulta;
            EXPECT_EQ(r->doc, c.gana) << c.consulta;
            EXPECT_EQ(*r, m.registro(r->doc == "R1" ? 0 : 1));
        } else {
            EXPECT_FALSE(r) << c.consulta;
        }
    }
    // Los términos que el entrenamiento no vio pesan 1.0 antes de normalizar.
    const clasificacion::VectorDisperso q = m.vectorizar(m.tokenizar_ngrama("saldo ahorros"));
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].second, q[1].second);
}

TEST(Predecir, UmbralSobreLaSimilitudSinRedondear) {
    // "D A C C D": D y C cuentan 2, seis términos más cuentan 1, idf 1.0 en todos (un solo
    // registro): largo 4, y el peso de A es exactamente 0.25.
    clasificacion::MotorVectorialRAG m;
    m.entrenar({reg("D A C C D", "x")});
    const auto [r, p] = m.predecir("a", 0.25);
    ASSERT_TRUE(r);
    EXPECT_EQ(p, 25.0);
    const auto [r2, p2] = m.predecir("a", std::nextafter(0.25, 1.0));
    EXPECT_FALSE(r2);
    EXPECT_EQ(p2, 25.0);
    // 88.53 redondeado pasa de 0.8853, pero el umbral mira el valor sin redondear.
    clasificacion::MotorVectorialRAG e;
    e.entrenar({reg("BANCO UNO Saldo"), reg("SALDO A FAVOR")});
    EXPECT_FALSE(e.predecir("Banco Uno - saldo ahorros", 0.8853302558766093).first);
    EXPECT_TRUE(e.predecir("Banco Uno - saldo ahorros", 0.8853302558766092).first);
}

TEST(Predecir, CasosLimite) {
    clasificacion::MotorVectorialRAG m;
    m.entrenar({reg("", "vacio"), reg("Intereses CDT", "primero"), reg("intereses cdt", "segundo"),
                reg("GMF 4 X 1000", "gmf")});
    // El registro sin palabras nunca se elige; los textos idénticos dan vectores idénticos
    // y gana el anterior.
    EXPECT_EQ(m.vector_entrenado(1), m.vector_entrenado(2));
    const auto [r, p] = m.predecir("INTERESES CDT");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->doc, "primero");
    EXPECT_EQ(p, 100.0);
    // Un código de cuenta es un término propio.
    EXPECT_EQ(m.predecir("gmf 4 x 1000").first->doc, "gmf");
    // Consulta vacía o sin palabras: ningún registro y 0.0, aun con umbral 0.
    for (const char* q : {"", "  ", "¿?", "ÑÑ"}) {
        const auto [rq, pq] = m.predecir(q, 0.0);
        EXPECT_FALSE(rq) << q;
        EXPECT_EQ(pq, 0.0) << q;
    }
    // Nada en común: ningún registro aunque el umbral sea 0.
    EXPECT_FALSE(m.predecir("pensión voluntaria", 0.0).first);
}

TEST(RedondearPorcentaje, MitadExactaAlParYValorExactoDelDouble) {
    struct Caso {
        double p, esperado;
    };
    const Caso casos[] = {
        {0.125, 0.12},     {0.375, 0.38},   {0.625, 0.62},   {0.875, 0.88},
        {100.125, 100.12}, {1.005, 1.0},  // el double está por debajo de 1.005
        {2.675, 2.67},     {0.045, 0.04},   {0.015, 0.01},   {0.025, 0.03},
        {0.005, 0.01},     {88.525, 88.53}, {99.995, 100.0}, {12.345, 12.35},
        {1e-300, 0.0},     {0.0, 0.0},      {25.0, 25.0},    {-0.125, -0.12},
    };
    for (const auto& c : casos)
        EXPECT_EQ(clasificacion::redondear_porcentaje(c.p), c.esperado) << c.p;
}

// Oráculo independiente: to_chars con precisión fija redondea el valor binario exacto
// (como printf "%.2f" en la configuración regional "C").
double redondeo_oraculo(double p) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 2);
    double x = 0.0;
    std::from_chars(buf, r.ptr, x);
    return x;
}

TEST(RedondearPorcentaje, CoincideConElOraculoEnValoresAlAzarYMitades) {
    std::mt19937_64 gen(20250101);
    std::uniform_real_distribution<double> d(0.0, 100.0);
    for (int i = 0; i < 200000; ++i) {
        const double p = d(gen);
        ASSERT_EQ(clasificacion::redondear_porcentaje(p), redondeo_oraculo(p)) << p;
    }
    // Mitades exactas y sus vecinos inmediatos.
    for (int k = 0; k <= 800; ++k) {
        const double p = k / 8.0;
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, 200.0)}) {
            ASSERT_EQ(clasificacion::redondear_porcentaje(x), redondeo_oraculo(x)) << x;
        }
    }
}

// Recorrido completo escrito aquí, a la letra: cada vector en orden de entrenamiento,
// puntaje por términos de la consulta en su orden (0.0 si el registro no tiene el término),
// el estrictamente mayor gana. Los vectores se pasan a mapas una vez, solo por velocidad.
struct Directo {
    long registro = -1;
    double mejor = 0.0;
};

class Recorrido {
  public:
    explicit Recorrido(const clasificacion::MotorVectorialRAG& m) : _m(m) {
        for (std::size_t i = 0; i < m.numero_registros(); ++i) {
            const clasificacion::VectorDisperso v = m.vector_entrenado(i);
            _mapas.emplace_back(v.begin(), v.end());
        }
    }
    Directo mejor(const std::string& consulta) const {
        const clasificacion::VectorDisperso q = _m.vectorizar(_m.tokenizar_ngrama(consulta));
        Directo d;
        for (std::size_t i = 0; i < _mapas.size(); ++i) {
            double s = 0.0;
            for (const auto& [t, w] : q) {
                const auto it = _mapas[i].find(t);
                s += w * (it == _mapas[i].end() ? 0.0 : it->second);
            }
            if (s > d.mejor) {
                d.mejor = s;
                d.registro = static_cast<long>(i);
            }
        }
        return d;
    }

  private:
    const clasificacion::MotorVectorialRAG& _m;
    std::vector<std::unordered_map<std::string, double>> _mapas;
};

std::string texto_al_azar(std::mt19937& gen) {
    static const std::vector<std::string> palabras = {
        "banco",    "BANCO", "saldo", "Saldo",     "cuenta", "ahorros", "cdt",    "intereses",
        "5004",     "2276",  "1315",  "pensión",   "salud",  "eps",     "x",      "a",
        "de",       "la",    "en",    "retención", "-",      "S.A.S.",  "Straße", "ñandú",
        "bogotá",   "uno",   "dos",   "tres",      "1.000",  "GMF",     "4x1000", "  ",
        "\xC2\xA0", "ß",     "ÉXITO", "mov"};
    std::uniform_int_distribution<int> largo(0, 9);
    std::uniform_int_distribution<std::size_t> cual(0, palabras.size() - 1);
    std::string t;
    const int n = largo(gen);
    for (int i = 0; i < n; ++i) {
        if (i) t += ' ';
        t += palabras[cual(gen)];
    }
    return t;
}

// Textos con la forma de una base real: pocas palabras muy comunes (SALDO, DE, CUENTA) y
// muchas raras (nombres de terceros, números de cuenta), para que la poda descarte listas.
std::string texto_con_nombres(std::mt19937& gen) {
    static const std::vector<std::string> comunes = {"saldo",     "cuenta", "de",    "ahorros",
                                                     "intereses", "banco",  "pagos", "cdt"};
    std::uniform_int_distribution<int> largo(1, 7);
    std::uniform_int_distribution<std::size_t> comun(0, comunes.size() - 1);
    std::uniform_int_distribution<int> raro(0, 400);
    std::uniform_int_distribution<int> moneda(0, 2);
    std::string t;
    const int n = largo(gen);
    for (int i = 0; i < n; ++i) {
        if (i) t += ' ';
        if (moneda(gen) == 0) {
            t += 'N';
            t += std::to_string(raro(gen));
        } else {
            t += comunes[comun(gen)];
        }
    }
    return t;
}

// Textos largos: decenas de palabras, más de 64 términos distintos por consulta.
std::string texto_largo(std::mt19937& gen) {
    std::string t = texto_con_nombres(gen);
    const int piezas = std::uniform_int_distribution<int>(3, 9)(gen);
    for (int i = 0; i < piezas; ++i) t += " " + texto_con_nombres(gen);
    return t;
}

// Como una base aprendida de reportes: tercero (pocos registros cada uno) y concepto (miles
// comparten sus palabras), a veces con un número, y algunos conceptos sin tercero. Una
// consulta toca todos los registros de su concepto y pocos llegan a candidatos.
std::string texto_de_lote(std::mt19937& gen) {
    static const std::vector<std::string> conceptos = {"Saldo cuenta de ahorros",
                                                       "Retención en la fuente practicada",
                                                       "Intereses pagados crédito de vivienda",
                                                       "Aportes obligatorios a pensión",
                                                       "Cesantías consignadas al fondo",
                                                       "Saldo tarjeta de crédito"};
    std::string t = conceptos[gen() % conceptos.size()];
    if (gen() % 3 != 0) t += " " + std::to_string(gen() % 30);
    if (gen() % 40 == 0) return t;
    return "COMERCIALIZADORA " + std::to_string(gen() % 300) + " S.A.S. " + t;
}

struct CasoPropiedad {
    const char* que;
    std::size_t registros;
    std::string (*texto)(std::mt19937&);
    int repetidos;  // cada cuántos registros se repite el texto de uno anterior (0: nunca)
    int consultas;
    // Si no es nulo, la mitad de las consultas salen de aquí.
    std::string (*consulta)(std::mt19937&) = nullptr;
};

// La búsqueda con poda da el mismo registro y el mismo double que el recorrido completo de
// los vectores, también con empates (textos repetidos), con muchos registros tocados (el
// arreglo denso) y con consultas de solo términos comunes o de términos que no se vieron.
TEST(Predecir, IndiceConPodaIgualAlRecorridoCompleto) {
    const CasoPropiedad casos[] = {
        {"vocabulario corto", 1, texto_al_azar, 0, 1500},
        {"vocabulario corto", 7, texto_al_azar, 0, 1500},
        {"vocabulario corto", 300, texto_al_azar, 0, 1500},
        {"vocabulario corto", 3000, texto_al_azar, 0, 1500},
        {"nombres raros", 2000, texto_con_nombres, 0, 400},
        {"nombres raros con repetidos", 2000, texto_con_nombres, 3, 400},
        {"vocabulario corto con repetidos", 1500, texto_al_azar, 2, 400},
        {"textos largos", 600, texto_largo, 0, 300, texto_largo},
        {"terceros por concepto", 3000, texto_de_lote, 0, 250, texto_de_lote},
        {"terceros por concepto con repetidos", 2000, texto_de_lote, 5, 200, texto_de_lote},
    };
    std::mt19937 gen(7);
    for (const CasoPropiedad& caso : casos) {
        SCOPED_TRACE(std::string(caso.que) + " " + std::to_string(caso.registros));
        std::vector<clasificacion::RegistroVector> regs;
        for (std::size_t i = 0; i < caso.registros; ++i) {
            const bool repite = caso.repetidos > 0 && i > 0 && i % caso.repetidos == 0;
            regs.push_back(
                reg(repite ? regs[gen() % i].texto_completo : caso.texto(gen), std::to_string(i)));
        }
        clasificacion::MotorVectorialRAG m;
        m.entrenar(regs);
        // Los vectores guardados en el índice son los que vectorizar da para cada texto.
        for (std::size_t i = 0; i < caso.registros; ++i) {
            ASSERT_EQ(m.vector_entrenado(i),
                      m.vectorizar(m.tokenizar_ngrama(regs[i].texto_completo)))
                << regs[i].texto_completo;
        }
        const Recorrido recorrido(m);
        for (int k = 0; k < caso.consultas; ++k) {
            // Consultas de los dos vocabularios y textos de la base con una palabra más.
            std::string q = caso.consulta && k % 2 == 0 ? caso.consulta(gen)
                            : k % 3 == 0                ? texto_al_azar(gen)
                            : k % 3 == 1                ? texto_con_nombres(gen)
                                         : regs[gen() % regs.size()].texto_completo + " saldo";
            const Directo d = recorrido.mejor(q);
            // Con umbral 0 el índice devuelve su mejor registro si hay alguno.
            const auto [r, p] = m.predecir(q, 0.0);
            ASSERT_EQ(p, clasificacion::redondear_porcentaje(d.mejor * 100.0)) << q;
            if (d.registro < 0) {
                ASSERT_FALSE(r) << q;
                continue;
            }
            ASSERT_TRUE(r) << q;
            ASSERT_EQ(*r, regs[static_cast<std::size_t>(d.registro)]) << q;
            // Mismo double sin redondear: el umbral igual al mejor acepta, el siguiente
            // double hacia arriba rechaza.
            ASSERT_TRUE(m.predecir(q, d.mejor).first) << q;
            ASSERT_FALSE(
                m.predecir(q, std::nextafter(d.mejor, std::numeric_limits<double>::infinity()))
                    .first)
                << q;
        }
    }
}

using prueba::esperar_mismo_indice;

// Un texto con palabras que la base no tiene.
std::string texto_nuevo(std::mt19937& gen) {
    return texto_con_nombres(gen) + " NUEVO" + std::to_string(gen() % 50) + " saldo";
}

// Agregar registros al final deja el motor igual, bit a bit, que entrenarlo con todos: los
// idf de todos los términos y el peso de cada registro cambian con N. La búsqueda con poda
// del motor agregado sigue dando el double del recorrido completo (el mayor peso de cada
// lista también se rehace).
TEST(Agregar, IgualBitABitQueEntrenarConTodos) {
    struct Caso {
        const char* que;
        std::size_t base;
        std::vector<std::size_t> tramos;         // registros de cada agregado, en orden
        std::string (*texto)(std::mt19937&);     // textos de la base
        std::string (*agregado)(std::mt19937&);  // textos agregados; nullptr: copias de la base
    };
    const Caso casos[] = {
        {"a un motor vacío", 0, {40}, texto_al_azar, texto_al_azar},
        {"uno", 300, {1}, texto_con_nombres, texto_nuevo},
        {"uno tras otro", 300, {1, 1, 1}, texto_con_nombres, texto_nuevo},
        {"muchos con términos nuevos", 2000, {250}, texto_con_nombres, texto_nuevo},
        {"solo términos ya vistos", 1500, {10, 3}, texto_al_azar, nullptr},
        {"nada", 200, {0}, texto_al_azar, texto_al_azar},
    };
    std::mt19937 gen(11);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        std::vector<clasificacion::RegistroVector> todos;
        for (std::size_t i = 0; i < c.base; ++i) todos.push_back(reg(c.texto(gen), "base"));
        clasificacion::MotorVectorialRAG agregado;
        agregado.entrenar(todos);
        for (const std::size_t k : c.tramos) {
            std::vector<clasificacion::RegistroVector> nuevos;
            for (std::size_t i = 0; i < k; ++i) {
                nuevos.push_back(
                    reg(c.agregado ? c.agregado(gen) : todos[gen() % todos.size()].texto_completo,
                        "nuevo " + std::to_string(i)));
            }
            agregado.agregar(nuevos);
            todos.insert(todos.end(), nuevos.begin(), nuevos.end());
        }
        clasificacion::MotorVectorialRAG completo;
        completo.entrenar(todos);
        esperar_mismo_indice(agregado, completo);

        const Recorrido recorrido(completo);
        for (int k = 0; k < 300; ++k) {
            const std::string q =
                k % 2 ? texto_nuevo(gen) : todos[gen() % todos.size()].texto_completo;
            const Directo d = recorrido.mejor(q);
            const auto [r, p] = agregado.predecir(q, 0.0);
            ASSERT_EQ(p, clasificacion::redondear_porcentaje(d.mejor * 100.0)) << q;
            ASSERT_EQ(r.has_value(), d.registro >= 0) << q;
            if (!r) continue;
            ASSERT_EQ(*r, todos[static_cast<std::size_t>(d.registro)]) << q;
            ASSERT_TRUE(agregado.predecir(q, d.mejor).first) << q;
            ASSERT_FALSE(
                agregado
                    .predecir(q, std::nextafter(d.mejor, std::numeric_limits<double>::infinity()))
                    .first)
                << q;
        }
    }
}

// El índice armado en varios hilos (cada uno un tramo de registros) es el mismo que en uno,
// al entrenar y al agregar.
TEST(Entrenar, ConUnoOVariosHilosElIndiceEsElMismo) {
    std::mt19937 gen(3);
    std::vector<clasificacion::RegistroVector> regs;
    for (int i = 0; i < 3001; ++i)
        regs.push_back(reg(i % 2 ? texto_con_nombres(gen) : texto_al_azar(gen)));
    const std::vector<clasificacion::RegistroVector> base(regs.begin(), regs.begin() + 2500);
    const std::vector<clasificacion::RegistroVector> nuevos(regs.begin() + 2500, regs.end());
    clasificacion::MotorVectorialRAG uno, uno_agregado;
    uno.entrenar(regs);
    uno_agregado.entrenar(base);
    uno_agregado.agregar(nuevos);
    // Unas mil entradas por hilo: los cuatro hilos, con tramos de tamaños distintos.
    clasificacion::fijar_listas_por_hilo(997);
    clasificacion::MotorVectorialRAG varios, varios_agregado;
    varios.entrenar(regs);
    varios_agregado.entrenar(base);
    varios_agregado.agregar(nuevos);
    clasificacion::fijar_listas_por_hilo(std::size_t{1} << 20);
    esperar_mismo_indice(varios, uno);
    esperar_mismo_indice(varios_agregado, uno);
    esperar_mismo_indice(uno_agregado, uno);
}

// Un texto largo (más de 64 apariciones de términos) cuenta sus repetidos igual al agregarse
// que al entrenar: cuentas mayores que 1 y el orden de primera aparición.
TEST(Agregar, TextoLargoConTerminosRepetidos) {
    std::string largo;
    for (int i = 0; i < 60; ++i)
        largo += (i % 7 == 0 ? "saldo " : "N") + std::to_string(i % 9) + " ";
    const std::vector<clasificacion::RegistroVector> base = {reg("saldo N1"), reg("N2 N3 saldo")};
    clasificacion::MotorVectorialRAG agregado;
    agregado.entrenar(base);
    agregado.agregar({reg(largo), reg("saldo saldo saldo")});
    clasificacion::MotorVectorialRAG completo;
    completo.entrenar({base[0], base[1], reg(largo), reg("saldo saldo saldo")});
    esperar_mismo_indice(agregado, completo);
    EXPECT_EQ(agregado.vector_entrenado(2), completo.vectorizar(completo.tokenizar_ngrama(largo)));
}

// Documentos, grupos y subgrupos repetidos se guardan una vez, pero cada registro vuelve
// tal como entró, con su procedencia; un motor reentrenado no conserva nada del anterior.
TEST(Entrenar, RegistrosVuelvenTalComoEntraron) {
    const std::vector<clasificacion::RegistroVector> regs = {
        {"BANCO UNO saldo",
         "Certificado Tributario [A.G]",
         "Activos",
         "Bancos",
         {"7", "Banco Uno", "saldo"}},
        {"banco dos saldo",
         "Certificado Tributario [A.G]",
         "Activos",
         "Bancos",
         {"8", "banco dos ", "saldo"}},
        {"", "", "", ""},
        {"Straße Ñandú", "N/A", "Activos", "N/A"},
    };
    clasificacion::MotorVectorialRAG m;
    m.entrenar({reg("otro texto", "otro")});
    m.entrenar(regs);
    ASSERT_EQ(m.numero_registros(), regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i) EXPECT_EQ(m.registro(i), regs[i]) << i;
    EXPECT_FALSE(m.idf("OTRO"));
    EXPECT_EQ(*m.predecir("banco dos saldo").first, regs[1]);
}

}  // namespace
}  // namespace velkor

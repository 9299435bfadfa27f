// Motor vectorial: entrenamiento con 1.000, 10.000 y 100.000 registros (tiempo y bytes por
// registro), y la predicción con bases de 5.000, 20.000 y 80.000 registros de tres maneras
// medidas en la misma corrida: la búsqueda con poda del motor, el índice invertido que suma
// todas las listas de la consulta (la búsqueda anterior) y el recorrido completo de todos
// los vectores. Antes de medir se comprueba que las tres dan el mismo registro y la misma
// similitud (el mismo double) en todas las consultas.
//
// Al final imprime las aceleraciones, cuánto crece la predicción de 20.000 a 80.000
// registros y el tiempo y la memoria de entrenamiento por registro.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "apoyo_bench.h"
#include "clasificacion/motor_vectorial.h"

namespace {

using velkor::clasificacion::MotorVectorialRAG;
using velkor::clasificacion::RegistroVector;
using velkor::clasificacion::VectorDisperso;

// Nombres y conceptos con la forma de un reporte de exógena: palabras muy comunes (DE,
// SALDO, CUENTA), muchas raras (nombres de terceros, números de cuenta).
const std::vector<std::string> kConceptos = {
    "Saldo cuenta de ahorros",
    "Saldo cuenta corriente",
    "Intereses pagados cuenta de ahorros",
    "Retención en la fuente por rendimientos financieros",
    "Gravamen a los movimientos financieros - GMF",
    "Saldo tarjeta de crédito",
    "Saldo CDT a 31 de diciembre",
    "Intereses pagados por CDT",
    "Saldo crédito hipotecario",
    "Intereses pagados crédito de vivienda",
    "Aportes obligatorios a pensión",
    "Aportes voluntarios a pensión",
    "Aportes obligatorios a salud",
    "Pagos por salarios - formato 2276",
    "Pagos por honorarios",
    "Pagos por servicios",
    "Retención en la fuente por rentas de trabajo",
    "Avalúo catastral del predio",
    "Avalúo comercial del vehículo",
    "Enajenación de bienes inmuebles",
    "Compra de inmueble según escritura pública",
    "Pagos por medicina prepagada",
    "Dividendos y participaciones pagados",
    "Pagos por arrendamiento de bienes inmuebles",
    "Consumos con tarjeta de crédito",
    "Valor de consignaciones en efectivo",
    "Saldo de cesantías a 31 de diciembre",
    "Saldo en fondo de inversión colectiva",
    "Aportes sociales a 31 de diciembre",
    "Saldo crédito de libre inversión",
};
const std::vector<std::string> kPrefijos = {
    "BANCO",       "COOPERATIVA",      "FIDUCIARIA",         "EPS",          "NOTARIA",
    "INVERSIONES", "COMERCIALIZADORA", "FONDO DE EMPLEADOS", "CONSTRUCTORA", "CLINICA"};
const std::vector<std::string> kSufijos = {"S.A.", "S.A.S.", "LTDA", "E.S.P.", "", "Y CIA"};
const std::vector<std::string> kSilabas = {"AL", "BE",  "CO", "DA",  "FE", "GRA", "LU", "MA",
                                           "NO", "PRI", "RO", "SAN", "TA", "VI",  "ZU", "QUI"};

std::string nombre_al_azar(std::mt19937& g) {
    auto de = [&g](const std::vector<std::string>& v) {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(g)];
    };
    std::string nombre = de(kPrefijos) + " ";
    const int silabas = std::uniform_int_distribution<int>(2, 4)(g);
    for (int i = 0; i < silabas; ++i) nombre += de(kSilabas);
    const std::string sufijo = de(kSufijos);
    if (!sufijo.empty()) nombre += " " + sufijo;
    return nombre;
}

std::string concepto_al_azar(std::mt19937& g) {
    std::string c =
        kConceptos[std::uniform_int_distribution<std::size_t>(0, kConceptos.size() - 1)(g)];
    if (std::uniform_int_distribution<int>(0, 2)(g) == 0) {
        c += " No. " + std::to_string(std::uniform_int_distribution<int>(1000, 99999)(g));
    }
    return c;
}

// Recorrido completo, a la letra: cada vector (como mapa disperso) en orden de entrenamiento,
// suma sobre los términos de la consulta en su orden, el estrictamente mayor gana.
class Recorrido {
  public:
    explicit Recorrido(const MotorVectorialRAG& m) : _m(m) {
        _mapas.reserve(m.numero_registros());
        for (std::size_t i = 0; i < m.numero_registros(); ++i) {
            const VectorDisperso v = m.vector_entrenado(i);
            _mapas.emplace_back(v.begin(), v.end());
        }
    }
    std::pair<long, double> mejor(const std::string& consulta) const {
        const VectorDisperso q = _m.vectorizar(_m.tokenizar_ngrama(consulta));
        long elegido = -1;
        double mejor = 0.0;
        for (std::size_t i = 0; i < _mapas.size(); ++i) {
            double s = 0.0;
            for (const auto& [t, w] : q) {
                const auto it = _mapas[i].find(t);
                s += w * (it == _mapas[i].end() ? 0.0 : it->second);
            }
            if (s > mejor) {
                mejor = s;
                elegido = static_cast<long>(i);
            }
        }
        return {elegido, mejor};
    }

  private:
    const MotorVectorialRAG& _m;
    std::vector<std::unordered_map<std::string, double>> _mapas;
};

// La búsqueda anterior por índice invertido: cada lista de los términos de la consulta, en
// su orden, se suma entera en un arreglo de puntajes nuevo por consulta, con la lista de
// registros tocados; gana el mayor, y en empate el más antiguo.
std::pair<long, double> indice_anterior(const MotorVectorialRAG& m, const std::string& consulta) {
    const VectorDisperso q = m.vectorizar(m.tokenizar_ngrama(consulta));
    std::vector<double> puntaje(m.numero_registros(), 0.0);
    std::vector<std::uint32_t> tocados;
    for (const auto& [termino, peso_q] : q) {
        const auto l = m.lista(termino);
        if (!l) continue;
        for (std::size_t k = 0; k < l->registros.size(); ++k) {
            const std::uint32_t r = l->registros[k];
            if (puntaje[r] == 0.0) tocados.push_back(r);
            puntaje[r] += peso_q * l->pesos[k];
        }
    }
    double mejor = 0.0;
    long elegido = -1;
    for (const std::uint32_t r : tocados) {
        const double s = puntaje[r];
        if (s > mejor || (elegido >= 0 && s == mejor && r < elegido)) {
            mejor = s;
            elegido = static_cast<long>(r);
        }
    }
    return {elegido, mejor};
}

struct Escenario {
    std::vector<RegistroVector> registros;
    MotorVectorialRAG motor;
    std::unique_ptr<Recorrido> recorrido;
    std::vector<std::string> consultas;
    bool iguales = false;
};

std::vector<RegistroVector> registros_al_azar(std::size_t n, unsigned semilla) {
    std::mt19937 g(semilla);
    std::vector<RegistroVector> r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        r.push_back({nombre_al_azar(g) + " " + concepto_al_azar(g), std::to_string(i), "G", "S"});
    }
    return r;
}

// Base como la de bench_lote: tercero × concepto con un número, y algunos comodines que
// entrenan solo con el detalle.
std::vector<RegistroVector> base_de_lote(std::size_t n, unsigned semilla) {
    std::mt19937_64 azar(semilla);
    std::vector<RegistroVector> r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const velkor::bench::Concepto& c =
            velkor::bench::kConceptos[azar() % velkor::bench::kNumConceptos];
        std::string detalle = c.detalle;
        const bool comodin = i % 50 == 0;
        if (!comodin) detalle += " " + std::to_string(azar() % 30);
        r.push_back({comodin ? detalle : velkor::bench::tercero(azar() % 4000) + " " + detalle,
                     c.doc, c.grupo, c.subgrupo});
    }
    return r;
}

// Comprueba en todas las consultas el mismo registro y la misma similitud sin redondear en
// las tres búsquedas (el umbral igual al mejor acepta; el double siguiente rechaza).
bool comparar(const Escenario& e) {
    for (const std::string& q : e.consultas) {
        const auto [registro, mejor] = e.recorrido->mejor(q);
        if (indice_anterior(e.motor, q) != std::pair(registro, mejor)) return false;
        const auto [r, p] = e.motor.predecir(q, 0.0);
        if (p != velkor::clasificacion::redondear_porcentaje(mejor * 100.0)) return false;
        if (registro < 0) {
            if (r) return false;
            continue;
        }
        if (!r || *r != e.registros[static_cast<std::size_t>(registro)]) return false;
        if (!e.motor.predecir(q, mejor).first) return false;
        if (e.motor.predecir(q, std::nextafter(mejor, std::numeric_limits<double>::infinity()))
                .first) {
            return false;
        }
    }
    return true;
}

// Consultas como las filas de bench_lote: tercero y detalle de la base, parecidos (otro
// período) o nuevos.
Escenario& escenario(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Escenario>> cache;
    auto& e = cache[n];
    if (!e) {
        e = std::make_unique<Escenario>();
        e->registros = base_de_lote(n, 11);
        e->motor.entrenar(e->registros);
        e->recorrido = std::make_unique<Recorrido>(e->motor);
        std::mt19937_64 azar(29);
        for (int i = 0; i < 300; ++i) {
            const velkor::bench::Concepto& c =
                velkor::bench::kConceptos[azar() % velkor::bench::kNumConceptos];
            const std::uint64_t clase = azar() % 100;
            std::string t = velkor::bench::tercero(azar() % 4000);
            std::string detalle = c.detalle;
            if (clase < 60) {
                detalle += " " + std::to_string(azar() % 30);
            } else if (clase < 90) {
                detalle += " periodo " + std::to_string(azar() % 12 + 1);
            } else {
                t = "PERSONA NATURAL " + std::to_string(azar() % 20000);
                detalle = "Concepto " + std::to_string(azar() % 5000) + " reportado";
            }
            e->consultas.push_back(t + " " + detalle);
        }
        e->iguales = comparar(*e);
    }
    return *e;
}

void BM_Entrenar(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<RegistroVector> regs = registros_al_azar(n, 11);
    for (auto _ : state) {
        auto m = std::make_unique<MotorVectorialRAG>();
        m->entrenar(regs);
        benchmark::DoNotOptimize(m->numero_registros());
        // Liberar el motor no es parte del entrenamiento.
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.counters["por_registro"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    MotorVectorialRAG m;
    m.entrenar(regs);
    state.counters["bytes_por_registro"] =
        static_cast<double>(m.bytes_en_uso()) / static_cast<double>(n);
}

void BM_Predecir_Indice(benchmark::State& state) {
    const Escenario& e = escenario(static_cast<std::size_t>(state.range(0)));
    if (!e.iguales) {
        state.SkipWithError("el índice y el recorrido no dan los mismos resultados");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.motor.predecir(e.consultas[i++ % e.consultas.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Predecir_IndiceAnterior(benchmark::State& state) {
    const Escenario& e = escenario(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(indice_anterior(e.motor, e.consultas[i++ % e.consultas.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Predecir_Recorrido(benchmark::State& state) {
    const Escenario& e = escenario(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.recorrido->mejor(e.consultas[i++ % e.consultas.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_Entrenar)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predecir_Indice)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Predecir_IndiceAnterior)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Predecir_Recorrido)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMicrosecond);

// Guarda los tiempos para imprimir las razones al final.
class Informe : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                tiempos[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> tiempos;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Informe informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    std::printf("\n");
    for (const char* n : {"5000", "20000", "80000"}) {
        const std::string sufijo = std::string("/") + n;
        const auto ind = informe.tiempos.find("BM_Predecir_Indice" + sufijo);
        const auto ant = informe.tiempos.find("BM_Predecir_IndiceAnterior" + sufijo);
        const auto rec = informe.tiempos.find("BM_Predecir_Recorrido" + sufijo);
        if (ind != informe.tiempos.end() && ant != informe.tiempos.end() &&
            rec != informe.tiempos.end()) {
            std::printf(
                "Predicción con %s registros: con poda %.1f µs, índice anterior %.1f µs (%.1f×), "
                "recorrido %.1f µs (%.1f×)\n",
                n, ind->second, ant->second, ant->second / ind->second, rec->second,
                rec->second / ind->second);
        }
    }
    for (const char* prefijo : {"BM_Predecir_Indice", "BM_Predecir_IndiceAnterior"}) {
        const auto a = informe.tiempos.find(std::string(prefijo) + "/20000");
        const auto b = informe.tiempos.find(std::string(prefijo) + "/80000");
        if (a != informe.tiempos.end() && b != informe.tiempos.end()) {
            std::printf("%s: 80.000 registros frente a 20.000: %.2f×\n", prefijo,
                        b->second / a->second);
        }
    }
    for (const char* n : {"1000", "10000", "100000"}) {
        const auto ent = informe.tiempos.find(std::string("BM_Entrenar/") + n);
        if (ent != informe.tiempos.end()) {
            std::printf("Entrenamiento con %s registros: %.2f ms, %.2f µs por registro\n", n,
                        ent->second, ent->second * 1000.0 / std::stod(n));
        }
    }
    benchmark::Shutdown();
    return 0;
}

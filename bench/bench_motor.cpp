// Motor vectorial: entrenamiento y predicción con 1.000, 10.000 y 100.000 registros, y la
// predicción por índice invertido frente al recorrido completo de todos los vectores, medidos
// en la misma corrida. Antes de medir se comprueba que ambos dan el mismo registro y la
// misma similitud (el mismo double) en todas las consultas.
//
// Al final imprime la aceleración del índice sobre el recorrido y el tiempo de entrenamiento
// por registro en cada tamaño.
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

#include "clasificacion/motor_vectorial.h"

namespace {

using velkor::MotorVectorialRAG;
using velkor::RegistroVector;
using velkor::VectorDisperso;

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
        _mapas.reserve(m.vectores_entrenados.size());
        for (const VectorDisperso& v : m.vectores_entrenados)
            _mapas.emplace_back(v.begin(), v.end());
    }
    std::pair<long, double> mejor(const std::string& consulta) const {
        const VectorDisperso q = _m._vectorizar(_m._tokenizar_ngrama(consulta));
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

// Comprueba en todas las consultas el mismo registro y la misma similitud sin redondear (el
// umbral igual al mejor acepta; el double siguiente rechaza).
bool comparar(const Escenario& e) {
    for (const std::string& q : e.consultas) {
        const auto [registro, mejor] = e.recorrido->mejor(q);
        const auto [r, p] = e.motor.predecir(q, 0.0);
        if (p != velkor::redondear_porcentaje(mejor * 100.0)) return false;
        if (registro < 0) {
            if (r) return false;
            continue;
        }
        if (!r || r->doc != std::to_string(registro)) return false;
        if (!e.motor.predecir(q, mejor).first) return false;
        if (e.motor.predecir(q, std::nextafter(mejor, std::numeric_limits<double>::infinity()))
                .first) {
            return false;
        }
    }
    return true;
}

Escenario& escenario(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Escenario>> cache;
    auto& e = cache[n];
    if (!e) {
        e = std::make_unique<Escenario>();
        e->registros = registros_al_azar(n, 11);
        e->motor.entrenar(e->registros);
        e->recorrido = std::make_unique<Recorrido>(e->motor);
        // Consultas: filas de un reporte, la mitad de terceros ya vistos.
        std::mt19937 g(29);
        for (int i = 0; i < 200; ++i) {
            const std::string tercero =
                i % 2 == 0 ? e->registros[g() % n].texto_completo.substr(0, 20) : nombre_al_azar(g);
            e->consultas.push_back(tercero + " " + concepto_al_azar(g));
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
        benchmark::DoNotOptimize(m->vectores_entrenados.data());
        // Liberar el motor no es parte del entrenamiento.
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.counters["por_registro"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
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

void BM_Predecir_Recorrido(benchmark::State& state) {
    const Escenario& e = escenario(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.recorrido->mejor(e.consultas[i++ % e.consultas.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_Entrenar)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predecir_Indice)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Predecir_Recorrido)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
    for (const char* n : {"1000", "10000", "100000"}) {
        const std::string sufijo = std::string("/") + n;
        const auto ind = informe.tiempos.find("BM_Predecir_Indice" + sufijo);
        const auto rec = informe.tiempos.find("BM_Predecir_Recorrido" + sufijo);
        if (ind != informe.tiempos.end() && rec != informe.tiempos.end()) {
            std::printf("Predicción con %s registros: índice %.1f µs, recorrido %.1f µs, %.1f×\n",
                        n, ind->second, rec->second, rec->second / ind->second);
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

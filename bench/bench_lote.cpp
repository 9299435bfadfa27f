// velkor-lote sobre reportes generados: 100.000 filas con bases de 5.000, 20.000 y 80.000
// registros y 10.000 filas con 20.000, en los hilos disponibles y en uno (--hilos 1), frente
// a leer el mismo reporte y escribir el mismo libro sin clasificar; un lote de 500 reportes
// pequeños (60 a 300 filas) y otro de 500 de 200 filas en una sola llamada, con el tiempo por
// reporte; y --comparar de dos reportes de 100.000 filas frente a procesar uno. El pico de
// memoria se mide en el propio proceso de velkor-lote (wait4 da su ru_maxrss).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_bench.h"
#include "clasificacion/en_paralelo.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"
#include "conocimiento/ruta_recurso.h"
#include "libro/libro.h"
#include "proceso/proceso.h"
#include "reporte/reporte.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace velkor;

namespace {

constexpr int ano = 2024;

using bench::kConceptos;
using bench::kNumConceptos;
using bench::tercero;

const reporte::InfoContribuyente kTitular{"GRUPO EMPRESARIAL DE PRUEBA S.A.S.", "900123456", ano};

// Revisor que no contesta: lo nuevo queda como lo dejó la cascada.
struct SinRespuesta final : proceso::Revisor {
    std::optional<proceso::ResultadoRevision> revisar(const reporte::FilaExogena&,
                                                      const clasificacion::Clasificacion&, int,
                                                      const proceso::ServiciosRevision&) override {
        return std::nullopt;
    }
};

struct Datos {
    fs::path dir;
    fs::path base;
    fs::path reporte;
    std::vector<clasificacion::RegistroProcesado>
        registros;  // los del lote, para escribir el mismo libro
    double segundos_sin_clasificar = 0.0;
};

// Base de `registros` conceptos aprendidos, tercero × detalle, con algunos comodines.
void escribir_base(const fs::path& ruta, std::size_t registros, std::mt19937_64& azar) {
    std::string csv =
        conocimiento::formatear_registro_csv({"Consecutivo", "Nombre / Razón Social", "Detalle",
                                              "Documento Requerido", "Grupo", "Subgrupo"});
    for (std::size_t i = 0; i < registros; ++i) {
        const bench::Concepto& c = kConceptos[azar() % kNumConceptos];
        const bool comodin = i % 50 == 0;
        csv += conocimiento::formatear_registro_csv(
            {std::to_string(i + 1), comodin ? "GLOBAL" : tercero(azar() % 4000),
             std::string(c.detalle) + (comodin ? "" : " " + std::to_string(azar() % 30)), c.doc,
             c.grupo, c.subgrupo});
    }
    std::ofstream(ruta, std::ios::binary) << csv;
}

// Reporte: filas que la base conoce tal cual, otras que solo se parecen (predicción) y otras
// nuevas (inferencia), como en un reporte real con clientes nuevos.
void escribir_reporte_de(const fs::path& ruta, std::size_t filas, std::mt19937_64& azar) {
    bench::escribir_reporte(
        ruta.string(), kTitular, filas,
        [&](lxw_worksheet* ws, lxw_row_t fila, std::size_t i) {
            const bench::Concepto& c = kConceptos[azar() % kNumConceptos];
            const std::uint64_t clase = azar() % 100;
            std::string t = tercero(azar() % 4000);
            std::string detalle = c.detalle;
            if (clase < 60) {
                detalle += " " + std::to_string(azar() % 30);  // como en la base
            } else if (clase < 90) {
                detalle += " periodo " + std::to_string(azar() % 12 + 1);  // parecido
            } else {
                t = "PERSONA NATURAL " + std::to_string(azar() % 20000);
                detalle = "Concepto " + std::to_string(azar() % 5000) + " reportado";
            }
            worksheet_write_string(ws, fila, 1, t.c_str(), nullptr);
            worksheet_write_string(ws, fila, 4, detalle.c_str(), nullptr);
            worksheet_write_number(ws, fila, 5, static_cast<double>(azar() % 100'000'000), nullptr);
            worksheet_write_string(ws, fila, 6, "Uso", nullptr);
            worksheet_write_string(ws, fila, 7, std::to_string(i).c_str(), nullptr);
        },
        // Con VELKOR_BENCH_TEXTOS_COMPARTIDOS, los textos van en sharedStrings.xml, como en
        // los reportes de la DIAN (en memoria constante libxlsxwriter los escribe en línea).
        std::getenv("VELKOR_BENCH_TEXTOS_COMPARTIDOS") == nullptr);
}

std::vector<fs::path> carpetas_generadas;

fs::path carpeta_nueva(const std::string& nombre) {
    const fs::path dir = fs::temp_directory_path() /
                         ("velkor_bench_lote_" + std::to_string(::getpid()) + "_" + nombre);
    fs::create_directories(dir);
    carpetas_generadas.push_back(dir);
    return dir;
}

// Escenario de `filas_reporte` filas con una base de `registros_base` registros, generado
// una vez por corrida del benchmark.
Datos& datos(std::size_t filas_reporte = 100'000, std::size_t registros_base = 20'000) {
    static std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<Datos>> cache;
    auto& d = cache[{filas_reporte, registros_base}];
    if (d) return *d;
    d = std::make_unique<Datos>([&] {
        Datos n;
        n.dir = carpeta_nueva(std::to_string(filas_reporte) + "_" + std::to_string(registros_base));
        n.base = n.dir / "RAG.csv";
        n.reporte = n.dir / "reporte.xlsx";
        std::mt19937_64 azar(20240601);

        escribir_base(n.base, registros_base, azar);
        escribir_reporte_de(n.reporte, filas_reporte, azar);

        // Los registros que el lote produce: el libro sin clasificar escribe los mismos.
        SinRespuesta revisor;
        auto [info, filas] = reporte::parsear_reporte(n.reporte.string());
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(n.base.string());
        n.registros = proceso::procesar_filas(info, filas, rag, motor, revisor, n.base.string());
        return n;
    }());
    return *d;
}

using Medida = bench::MedidaProceso;

Medida ejecutar_lote(const std::vector<std::string>& argumentos, const std::string& programa = "") {
    return bench::ejecutar_velkor_lote(argumentos, programa);
}

// Referencia: leer el reporte y escribir el mismo libro, sin base ni clasificación. Como en
// velkor-lote, una sola lectura da las partidas y la copia de la tercera hoja.
// VELKOR_BENCH_FILAS y VELKOR_BENCH_REGISTROS cambian su tamaño, para que los scripts de
// comparación generen otros escenarios con los mismos datos.
std::size_t tamano_de(const char* variable, std::size_t por_omision) {
    const char* v = std::getenv(variable);
    return v && *v ? static_cast<std::size_t>(std::stoull(v)) : por_omision;
}

void BM_SinClasificacion(benchmark::State& state) {
    const std::size_t filas = tamano_de("VELKOR_BENCH_FILAS", 100'000);
    Datos& d = datos(filas, tamano_de("VELKOR_BENCH_REGISTROS", 20'000));
    const std::string salida = (d.dir / "sin_clasificar.xlsx").string();
    double total = 0.0;
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        const reporte::LecturaReporte leido = reporte::leer_reporte(d.reporte.string());
        benchmark::DoNotOptimize(leido.filas.data());
        libro::generar_excel_maestro(d.reporte.string(), leido.info, d.registros, salida,
                                     &leido.copia);
        const std::chrono::duration<double> s = std::chrono::steady_clock::now() - inicio;
        total += s.count();
    }
    d.segundos_sin_clasificar = total / static_cast<double>(state.iterations());
    state.counters["filas"] = static_cast<double>(filas);
}
BENCHMARK(BM_SinClasificacion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// velkor-lote completo como proceso: carga y entrenamiento de la base, lectura,
// clasificación de cada fila y escritura del libro.
// Argumentos: filas del reporte, registros de la base e hilos (0: los disponibles).
void BM_VelkorLote(benchmark::State& state) {
    Datos& d =
        datos(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    const std::string salida = (d.dir / "lote.xlsx").string();
    double total = 0.0;
    long pico = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {"--base", d.base.string(), "-o", salida,
                                         d.reporte.string()};
        if (state.range(2) > 0) args.push_back("--hilos=" + std::to_string(state.range(2)));
        const Medida m = ejecutar_lote(args);
        state.SetIterationTime(m.segundos);
        total += m.segundos;
        pico = std::max(pico, m.pico_kb);
    }
    state.counters["pico_MB"] = static_cast<double>(pico) / 1024.0;
    if (d.segundos_sin_clasificar > 0)
        state.counters["veces_sin_clasificar"] =
            total / static_cast<double>(state.iterations()) / d.segundos_sin_clasificar;
}
BENCHMARK(BM_VelkorLote)
    ->ArgNames({"filas", "base", "hilos"})
    ->Args({100'000, 20'000, 0})
    ->Args({100'000, 5'000, 0})
    ->Args({100'000, 80'000, 0})
    ->Args({10'000, 20'000, 0})
    ->Args({100'000, 5'000, 1})
    ->Args({100'000, 20'000, 1})
    ->Args({100'000, 80'000, 1})
    ->Args({10'000, 20'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// Solo la clasificación de las 100.000 filas (clasificar_filas, sin leer ni escribir), con
// cada tamaño de base, en los hilos disponibles (hilos 0) o en uno: la meta es que la base
// de 80.000 cueste a lo sumo 1,5 veces la de 20.000.
void BM_Clasificar(benchmark::State& state) {
    Datos& d = datos(100'000, static_cast<std::size_t>(state.range(0)));
    auto [rag, motor] = clasificacion::cargar_rag_y_motor(d.base.string());
    auto [info, filas] = reporte::parsear_reporte(d.reporte.string());
    for (auto _ : state) {
        benchmark::DoNotOptimize(clasificacion::clasificar_filas(
            info, filas, rag, motor, static_cast<unsigned>(state.range(1))));
    }
}
BENCHMARK(BM_Clasificar)
    ->ArgNames({"base", "hilos"})
    ->Args({5'000, 1})
    ->Args({20'000, 1})
    ->Args({80'000, 1})
    ->Args({5'000, 0})
    ->Args({20'000, 0})
    ->Args({80'000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// 500 reportes pequeños (60 a 300 filas) en una sola llamada con la base de 20.000: el costo
// fijo de cada libro domina. El contador por_reporte es el tiempo de la llamada entre 500.
void BM_Lote500Pequenos(benchmark::State& state) {
    static const fs::path dir = [] {
        const fs::path c = carpeta_nueva("pequenos");
        std::mt19937_64 azar(777);
        escribir_base(c / "RAG.csv", 20'000, azar);
        for (int i = 0; i < 500; ++i) {
            const fs::path r = c / "reportes" / ("reporte_" + std::to_string(i) + ".xlsx");
            fs::create_directories(r.parent_path());
            escribir_reporte_de(r, 60 + azar() % 241, azar);
        }
        return c;
    }();
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    std::vector<std::string> args = {"--base", (dir / "RAG.csv").string(), "-o",
                                     (dir / "salida").string()};
    for (const auto& e : fs::directory_iterator(dir / "reportes"))
        args.push_back(e.path().string());
    double total = 0.0;
    for (auto _ : state) {
        fs::remove_all(dir / "salida");
        const Medida m = ejecutar_lote(args);
        state.SetIterationTime(m.segundos);
        total += m.segundos;
    }
    state.counters["por_reporte_ms"] =
        total / static_cast<double>(state.iterations()) / 500.0 * 1000.0;
}
BENCHMARK(BM_Lote500Pequenos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Carga media del último minuto (/proc/loadavg): con la máquina ocupada las cifras valen poco.
double carga_media() {
    double c = -1.0;
    std::ifstream("/proc/loadavg") >> c;
    return c;
}

// 500 reportes de 200 filas cada uno en una sola llamada, con la base de 20.000. Con
// VELKOR_BENCH_LOTE_ANTES=RUTA corre también ese velkor-lote (el de antes de un cambio), por
// turnos con el de ahora en cada repetición, así las dos cifras salen con la misma carga:
// por_reporte_ms (reloj) y cpu_por_reporte_ms son del de ahora, antes_… del otro, y carga es
// la carga media al empezar.
void BM_Lote500De200(benchmark::State& state) {
    static const fs::path dir = [] {
        const fs::path c = carpeta_nueva("de200");
        std::mt19937_64 azar(200);
        escribir_base(c / "RAG.csv", 20'000, azar);
        for (int i = 0; i < 500; ++i) {
            const fs::path r = c / "reportes" / ("reporte_" + std::to_string(i) + ".xlsx");
            fs::create_directories(r.parent_path());
            escribir_reporte_de(r, 200, azar);
        }
        return c;
    }();
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    const char* antes = std::getenv("VELKOR_BENCH_LOTE_ANTES");
    if (antes && !fs::exists(antes)) {
        state.SkipWithError("VELKOR_BENCH_LOTE_ANTES no es un programa");
        return;
    }
    std::vector<std::string> args = {"--base", (dir / "RAG.csv").string(), "-o",
                                     (dir / "salida").string()};
    std::vector<std::string> reportes;
    for (const auto& e : fs::directory_iterator(dir / "reportes"))
        reportes.push_back(e.path().string());
    std::sort(reportes.begin(), reportes.end());
    args.insert(args.end(), reportes.begin(), reportes.end());
    const double carga = carga_media();
    double total = 0.0, cpu = 0.0;
    double total_antes = 0.0, cpu_antes = 0.0;
    for (auto _ : state) {
        if (antes) {
            fs::remove_all(dir / "salida");
            const Medida m = ejecutar_lote(args, antes);
            total_antes += m.segundos;
            cpu_antes += m.cpu_segundos;
        }
        fs::remove_all(dir / "salida");
        const Medida m = ejecutar_lote(args);
        state.SetIterationTime(m.segundos);
        total += m.segundos;
        cpu += m.cpu_segundos;
    }
    const double n = static_cast<double>(state.iterations()) * 500.0;
    state.counters["por_reporte_ms"] = total / n * 1000.0;
    state.counters["cpu_por_reporte_ms"] = cpu / n * 1000.0;
    if (antes) {
        state.counters["antes_por_reporte_ms"] = total_antes / n * 1000.0;
        state.counters["antes_cpu_por_reporte_ms"] = cpu_antes / n * 1000.0;
    }
    state.counters["carga"] = carga;
}
BENCHMARK(BM_Lote500De200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// La misma corrida dentro del proceso y en un solo hilo, como la haría el programa de
// escritorio: muestra cuánto debe el lote al reparto de la clasificación entre hilos.
void BM_CorridaEnUnHilo(benchmark::State& state) {
    Datos& d = datos();
    const std::string salida = (d.dir / "un_hilo.xlsx").string();
    SinRespuesta revisor;
    double total = 0.0;
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(d.base.string());
        const reporte::LecturaReporte leido = reporte::leer_reporte(d.reporte.string());
        const auto& info = leido.info;
        const auto& filas = leido.filas;
        const auto& copia = leido.copia;
        proceso::OpcionesCorrida opciones;
        opciones.ruta_rag = d.base.string();
        opciones.revisor = &revisor;
        opciones.recargar_base = false;  // una carga, como en las cifras anteriores
        opciones.copia = &copia;
        opciones.elegir_destino = [&](const std::string&) {
            return std::optional<std::string>(salida);
        };
        proceso::ejecutar_corrida(d.reporte.string(), info, filas, rag, motor, opciones);
        const std::chrono::duration<double> s = std::chrono::steady_clock::now() - inicio;
        total += s.count();
    }
    if (d.segundos_sin_clasificar > 0)
        state.counters["veces_sin_clasificar"] =
            total / static_cast<double>(state.iterations()) / d.segundos_sin_clasificar;
}
BENCHMARK(BM_CorridaEnUnHilo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Lo que va de la clasificación al libro, sin leer ni escribir: ejecutar_corrida sin destino
// sobre las 100.000 filas y la base de 20.000, como el lote (clasificadas antes en los hilos
// disponibles, en_turno 0) o como el escritorio (cada fila en su turno, en_turno 1).
void BM_CorridaSinLibro(benchmark::State& state) {
    Datos& d = datos();
    auto [rag, motor] = clasificacion::cargar_rag_y_motor(d.base.string());
    auto [info, filas] = reporte::parsear_reporte(d.reporte.string());
    SinRespuesta revisor;
    proceso::OpcionesCorrida opciones;
    opciones.ruta_rag = d.base.string();
    opciones.revisor = &revisor;
    opciones.recargar_base = false;
    if (state.range(0) == 0) opciones.hilos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            proceso::ejecutar_corrida(d.reporte.string(), info, filas, rag, motor, opciones));
    }
}
BENCHMARK(BM_CorridaSinLibro)
    ->ArgName("en_turno")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// El mismo cliente un año después, para --comparar: de cada 100 conceptos del reporte, 85
// siguen iguales, 10 cambian de valor y 5 dejan su lugar a conceptos nuevos. También 100.000
// filas.
const fs::path& reporte_del_ano_siguiente() {
    static const fs::path ruta = [] {
        Datos& d = datos();
        const fs::path r = d.dir / "reporte_siguiente.xlsx";
        const auto [info, filas] = reporte::parsear_reporte(d.reporte.string());
        const reporte::InfoContribuyente titular{info.nombre, info.nit, info.ano_gravable + 1};
        bench::escribir_reporte(
            r.string(), titular, filas.size(),
            [&](lxw_worksheet* ws, lxw_row_t fila, std::size_t i) {
                const reporte::FilaExogena& f = filas[i];
                const std::size_t clase = i % 100;
                const std::string t = clase < 5 ? "CLIENTE NUEVO " + std::to_string(i) : f.tercero;
                const std::string detalle =
                    clase < 5 ? "Concepto nuevo " + std::to_string(i) : f.detalle;
                worksheet_write_string(ws, fila, 1, t.c_str(), nullptr);
                worksheet_write_string(ws, fila, 4, detalle.c_str(), nullptr);
                worksheet_write_number(ws, fila, 5, clase < 15 ? f.valor * 1.1 : f.valor, nullptr);
                worksheet_write_string(ws, fila, 6, f.uso.c_str(), nullptr);
                worksheet_write_string(ws, fila, 7, f.info_adic.c_str(), nullptr);
            });
        return r;
    }();
    return ruta;
}

// velkor-lote --comparar de dos reportes de 100.000 filas frente a velkor-lote sobre uno de
// ellos, los dos como proceso y alternados en cada iteración. La meta: veces_lote a lo sumo
// 1,5. El tiempo informado es el de la comparación.
void BM_Comparar(benchmark::State& state) {
    Datos& d = datos();
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    const fs::path& siguiente = reporte_del_ano_siguiente();
    const std::string libro = (d.dir / "lote_comparar.xlsx").string();
    const std::string comparacion = (d.dir / "comparacion.xlsx").string();
    double total_lote = 0.0, total_comparar = 0.0;
    long pico = 0;
    for (auto _ : state) {
        total_lote +=
            ejecutar_lote({"--base", d.base.string(), "-o", libro, d.reporte.string()}).segundos;
        const Medida m = ejecutar_lote({"--base", d.base.string(), "--comparar", d.reporte.string(),
                                        siguiente.string(), "-o", comparacion});
        state.SetIterationTime(m.segundos);
        total_comparar += m.segundos;
        pico = std::max(pico, m.pico_kb);
    }
    state.counters["pico_MB"] = static_cast<double>(pico) / 1024.0;
    state.counters["veces_lote"] = total_comparar / total_lote;
}
BENCHMARK(BM_Comparar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Con VELKOR_BENCH_CONSERVAR los datos quedan (para comparar con otros lectores).
    if (std::getenv("VELKOR_BENCH_CONSERVAR")) {
        for (const fs::path& c : carpetas_generadas) std::printf("datos: %s\n", c.c_str());
    } else {
        for (const fs::path& c : carpetas_generadas) {
            std::error_code ec;
            fs::remove_all(c, ec);
        }
    }
    return 0;
}

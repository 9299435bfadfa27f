// Lo que el resumen de clientes (--resumen) agrega a un lote de 500 reportes pequeños: el
// velkor-lote compilado (leer, clasificar, escribir cada Libro Maestro) sin resumen y con él
// (indicadores de cada reporte y el archivo del resumen al final), en .csv y en .xlsx.
// La meta: menos del 2 % de más. Se mide tiempo de CPU del proceso, en un hilo, que una
// máquina compartida perturba menos que el reloj de pared. Las tres variantes se alternan
// en cada iteración (cambiando el orden) y se compara el mejor tiempo de cada una; como ese
// margen aún puede quedar dentro del ruido, también se mide aparte el trabajo que el
// resumen agrega (los indicadores de los 500 reportes y escribir el archivo).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apoyo_bench.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/ruta_recurso.h"
#include "proceso/proceso.h"
#include "reporte/reporte.h"
#include "resumen/indicadores.h"
#include "resumen/resumen.h"

namespace fs = std::filesystem;
using namespace velkor;

namespace {

// En la corrida corta de las pruebas (VELKOR_BENCH_RAPIDO), 20 reportes: basta para ver que
// corre.
const std::size_t kReportes = std::getenv("VELKOR_BENCH_RAPIDO") ? 20 : 500;
constexpr std::size_t kFilasPorReporte = 30;

struct SinRespuesta final : proceso::Revisor {
    std::optional<proceso::ResultadoRevision> revisar(const reporte::FilaExogena&,
                                                      const clasificacion::Clasificacion&, int,
                                                      const proceso::ServiciosRevision&) override {
        return std::nullopt;
    }
};

struct Datos {
    fs::path dir, base;
    std::vector<std::string> reportes;
    // Lo que cada corrida entrega al resumen, para medir su trabajo aparte.
    std::vector<
        std::pair<reporte::InfoContribuyente, std::vector<clasificacion::RegistroProcesado>>>
        clasificados;
};

Datos& datos() {
    static Datos d = [] {
        Datos n;
        n.dir = fs::temp_directory_path() / ("velkor_bench_resumen_" + std::to_string(::getpid()));
        fs::create_directories(n.dir / "salida");
        n.base = n.dir / "RAG.csv";
        std::mt19937_64 azar(20250301);
        std::string csv =
            conocimiento::formatear_registro_csv({"Consecutivo", "Nombre / Razón Social", "Detalle",
                                                  "Documento Requerido", "Grupo", "Subgrupo"});
        for (std::size_t i = 0; i < 2000; ++i) {
            const bench::Concepto& c = bench::kConceptos[i % bench::kNumConceptos];
            csv += conocimiento::formatear_registro_csv({std::to_string(i + 1),
                                                         bench::tercero(i % 200), c.detalle, c.doc,
                                                         c.grupo, c.subgrupo});
        }
        std::ofstream(n.base, std::ios::binary) << csv;
        for (std::size_t r = 0; r < kReportes; ++r) {
            const std::string ruta = (n.dir / ("reporte_" + std::to_string(r) + ".xlsx")).string();
            const reporte::InfoContribuyente titular{"CLIENTE " + std::to_string(r),
                                                     std::to_string(r), 2024};
            bench::escribir_reporte(
                ruta, titular, kFilasPorReporte,
                [&](lxw_worksheet* ws, lxw_row_t fila, std::size_t) {
                    const std::size_t k = azar() % 2000;
                    const bench::Concepto& c = bench::kConceptos[k % bench::kNumConceptos];
                    worksheet_write_string(ws, fila, 1, bench::tercero(k % 200).c_str(), nullptr);
                    worksheet_write_string(ws, fila, 4, c.detalle, nullptr);
                    worksheet_write_number(ws, fila, 5, static_cast<double>(azar() % 900'000'000),
                                           nullptr);
                    worksheet_write_string(ws, fila, 6, "Uso", nullptr);
                    worksheet_write_string(ws, fila, 7, "", nullptr);
                });
            n.reportes.push_back(ruta);
        }
        SinRespuesta revisor;
        auto [rag_db, motor] = clasificacion::cargar_rag_y_motor(n.base.string());
        for (const std::string& reporte : n.reportes) {
            auto [info, filas] = reporte::parsear_reporte(reporte);
            n.clasificados.emplace_back(info, proceso::procesar_filas(info, filas, rag_db, motor,
                                                                      revisor, n.base.string()));
        }
        return n;
    }();
    return d;
}

// El lote real: velkor-lote en un hilo sobre los 500 reportes, con --resumen o sin él. Se
// mide la CPU del proceso (todo lo que hace: carga de la base, cada reporte y el resumen).
double correr_lote(const Datos& d, const std::optional<std::string>& resumen) {
    fs::remove_all(d.dir / "salida");
    fs::create_directories(d.dir / "salida");
    std::vector<std::string> args = {"--hilos",       "1",  "--base",
                                     d.base.string(), "-o", (d.dir / "salida").string()};
    if (resumen) {
        fs::remove(*resumen);
        args.insert(args.end(), {"--resumen", *resumen});
    }
    args.insert(args.end(), d.reportes.begin(), d.reportes.end());
    return bench::ejecutar_velkor_lote(args).cpu_segundos;
}

// Solo lo que --resumen agrega: los indicadores de cada reporte y el archivo.
double trabajo_del_resumen(const Datos& d, const std::string& ruta) {
    const std::clock_t inicio = std::clock();
    const resumen::TablaUvt tabla =
        resumen::leer_tabla_uvt(conocimiento::obtener_ruta_recurso("UVT.csv"));
    std::vector<resumen::FilaResumen> filas;
    for (std::size_t i = 0; i < d.reportes.size(); ++i) {
        const auto& [info, registros] = d.clasificados[i];
        resumen::FilaResumen f;
        f.reporte = d.reportes[i];
        f.info = info;
        f.filas = registros.size();
        f.indicadores = resumen::calcular_indicadores(registros, info.ano_gravable, tabla);
        filas.push_back(std::move(f));
    }
    resumen::escribir_resumen(ruta, filas);
    return static_cast<double>(std::clock() - inicio) / CLOCKS_PER_SEC;
}

void BM_LoteConResumen(benchmark::State& state) {
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    const Datos& d = datos();
    const std::string csv = (d.dir / "resumen.csv").string();
    const std::string xlsx = (d.dir / "resumen.xlsx").string();
    const double nada = std::numeric_limits<double>::max();
    double sin = nada, con_csv = nada, con_xlsx = nada, solo_csv = nada, solo_xlsx = nada;
    int vuelta = 0;
    for (auto _ : state) {
        auto correr = [&](int k) {
            if (k == 0) sin = std::min(sin, correr_lote(d, std::nullopt));
            if (k == 1) con_csv = std::min(con_csv, correr_lote(d, csv));
            if (k == 2) con_xlsx = std::min(con_xlsx, correr_lote(d, xlsx));
        };
        for (int k = 0; k < 3; ++k) correr((k + vuelta) % 3);
        ++vuelta;
        solo_csv = std::min(solo_csv, trabajo_del_resumen(d, csv));
        solo_xlsx = std::min(solo_xlsx, trabajo_del_resumen(d, xlsx));
    }
    state.counters["reportes"] = static_cast<double>(kReportes);
    state.counters["sin_resumen_cpu_s"] = sin;
    state.counters["extra_csv_pct"] = (con_csv / sin - 1.0) * 100.0;
    state.counters["extra_xlsx_pct"] = (con_xlsx / sin - 1.0) * 100.0;
    state.counters["trabajo_csv_pct"] = solo_csv / sin * 100.0;
    state.counters["trabajo_xlsx_pct"] = solo_xlsx / sin * 100.0;
}
BENCHMARK(BM_LoteConResumen)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(datos().dir, ec);
    return 0;
}

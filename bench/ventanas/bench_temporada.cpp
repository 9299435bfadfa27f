// La ventana de temporada con 200 reportes pequeños (60 a 300 filas) y una base de 5.000
// registros, frente a velkor-lote sobre los mismos. Mientras procesa, un reloj de 10 ms en
// el bucle de eventos de la ventana mide cuánto llega tarde cada tic: retraso_max_ms es el
// peor (la meta: nunca más de 100 ms). proporcion es el tiempo de la ventana entre el de
// velkor-lote (la meta: a lo sumo 1,10); proporcion_mediana, la mediana de las vueltas;
// proporcion_resumen_mediana, la misma frente a velkor-lote --resumen; y carga_1min, la carga
// de la máquina al terminar.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_bench.h"
#include "conocimiento/csv.h"
#include "conocimiento/ruta_recurso.h"
#include "ventanas/estilo.h"
#include "ventanas/temporada.h"

namespace fs = std::filesystem;
using namespace velkor;

namespace {

// En la corrida corta de las pruebas (VELKOR_BENCH_RAPIDO), 10 reportes: basta para ver que
// el benchmark corre; sus cifras no valen.
const int kReportes = std::getenv("VELKOR_BENCH_RAPIDO") ? 10 : 200;

fs::path carpeta() {
    static const fs::path dir = [] {
        const fs::path c =
            fs::temp_directory_path() / ("velkor_bench_temporada_" + std::to_string(::getpid()));
        fs::create_directories(c / "reportes");
        std::mt19937_64 azar(4242);
        std::string csv =
            conocimiento::formatear_registro_csv({"Consecutivo", "Nombre / Razón Social", "Detalle",
                                                  "Documento Requerido", "Grupo", "Subgrupo"});
        for (std::size_t i = 0; i < 5000; ++i) {
            const bench::Concepto& k = bench::kConceptos[azar() % bench::kNumConceptos];
            csv += conocimiento::formatear_registro_csv(
                {std::to_string(i + 1), bench::tercero(azar() % 4000),
                 std::string(k.detalle) + " " + std::to_string(azar() % 30), k.doc, k.grupo,
                 k.subgrupo});
        }
        std::ofstream(c / "RAG.csv", std::ios::binary) << csv;
        std::ifstream uvt(conocimiento::directorio_programa() + "/UVT.csv", std::ios::binary);
        std::ofstream(c / "UVT.csv", std::ios::binary) << uvt.rdbuf();
        for (int i = 0; i < kReportes; ++i) {
            const reporte::InfoContribuyente titular{"CLIENTE DE PRUEBA " + std::to_string(i),
                                                     std::to_string(10'000'000 + i), 2024};
            char nombre[32];
            std::snprintf(nombre, sizeof nombre, "reporte_%03d.xlsx", i);
            bench::escribir_reporte(
                (c / "reportes" / nombre).string(), titular, 60 + azar() % 241,
                [&](lxw_worksheet* ws, lxw_row_t fila, std::size_t j) {
                    const bench::Concepto& k = bench::kConceptos[azar() % bench::kNumConceptos];
                    std::string t = bench::tercero(azar() % 4000);
                    std::string detalle = k.detalle;
                    const std::uint64_t clase = azar() % 100;
                    if (clase < 60) {
                        detalle += " " + std::to_string(azar() % 30);
                    } else if (clase < 90) {
                        detalle += " periodo " + std::to_string(azar() % 12 + 1);
                    } else {
                        t = "PERSONA NATURAL " + std::to_string(azar() % 20000);
                        detalle = "Concepto " + std::to_string(azar() % 5000) + " reportado";
                    }
                    worksheet_write_string(ws, fila, 1, t.c_str(), nullptr);
                    worksheet_write_string(ws, fila, 4, detalle.c_str(), nullptr);
                    worksheet_write_number(ws, fila, 5, static_cast<double>(azar() % 100'000'000),
                                           nullptr);
                    worksheet_write_string(ws, fila, 6, "Uso", nullptr);
                    worksheet_write_string(ws, fila, 7, std::to_string(j).c_str(), nullptr);
                });
        }
        return c;
    }();
    return dir;
}

// velkor-lote sobre los mismos reportes; con `resumen`, también el resumen de clientes, que la
// ventana calcula siempre (sus columnas de cifras e indicación).
double segundos_lote(bool resumen) {
    const fs::path c = carpeta();
    fs::remove_all(c / "salida_lote");
    std::vector<std::string> args = {"--base", (c / "RAG.csv").string(), "-o",
                                     (c / "salida_lote").string()};
    if (resumen) {
        args.push_back("--resumen");
        args.push_back((c / "salida_lote" / "resumen.csv").string());
    }
    std::vector<std::string> reportes;
    for (const auto& e : fs::directory_iterator(c / "reportes"))
        if (e.is_regular_file() && e.path().extension() == ".xlsx")
            reportes.push_back(e.path().string());
    std::sort(reportes.begin(), reportes.end());
    args.insert(args.end(), reportes.begin(), reportes.end());
    return bench::ejecutar_velkor_lote(args).segundos;
}

struct MedidaVentana {
    double segundos = 0.0;
    double retraso_max_ms = 0.0;
};

MedidaVentana medir_ventana() {
    const fs::path c = carpeta();
    fs::remove_all(c / "reportes" / "Libros Maestros");
    const std::string dir = c.string();
    ventanas::VentanaTemporada v([dir](const std::string& nombre) { return dir + "/" + nombre; });
    v.show();
    MedidaVentana m;
    QElapsedTimer entre_tics;
    QTimer reloj;
    reloj.setTimerType(Qt::PreciseTimer);
    reloj.setInterval(10);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        const double ms = static_cast<double>(entre_tics.nsecsElapsed()) / 1e6;
        m.retraso_max_ms = std::max(m.retraso_max_ms, ms - 10.0);
        entre_tics.restart();
    });
    QEventLoop bucle;
    QTimer mirar;
    mirar.setInterval(5);
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        if (!v.procesando()) bucle.quit();
    });
    const auto inicio = std::chrono::steady_clock::now();
    v.agregar_carpeta(estilo::q((c / "reportes").string()));
    entre_tics.start();
    reloj.start();
    mirar.start();
    bucle.exec();
    // Lo que la ventana hace al terminar (la pestaña de conceptos) también cuenta.
    QApplication::processEvents();
    m.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const double ms = static_cast<double>(entre_tics.nsecsElapsed()) / 1e6;
    m.retraso_max_ms = std::max(m.retraso_max_ms, ms - 10.0);
    return m;
}

void BM_Temporada200Pequenos(benchmark::State& state) {
    if (!fs::exists(conocimiento::directorio_programa() + "/velkor-lote")) {
        state.SkipWithError("falta velkor-lote junto al benchmark");
        return;
    }
    carpeta();
    double lote = 0.0, ventana = 0.0, retraso = 0.0;
    // En una máquina compartida la carga cambia de una vuelta a otra: cada vuelta mide el lote y
    // la ventana seguidos, y la mediana de esas proporciones pesa menos que el promedio de las
    // vueltas con mucha carga.
    std::vector<double> proporciones, con_resumen;
    for (auto _ : state) {
        const double l = segundos_lote(false);
        const MedidaVentana m = medir_ventana();
        const double lr = segundos_lote(true);
        lote += l;
        ventana += m.segundos;
        proporciones.push_back(m.segundos / l);
        con_resumen.push_back(m.segundos / lr);
        retraso = std::max(retraso, m.retraso_max_ms);
        state.SetIterationTime(m.segundos);
    }
    const double n = static_cast<double>(state.iterations());
    auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t k = v.size();
        return k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
    };
    state.counters["lote_s"] = lote / n;
    state.counters["ventana_s"] = ventana / n;
    state.counters["proporcion"] = ventana / lote;
    state.counters["proporcion_mediana"] = mediana(proporciones);
    // La misma frente a velkor-lote --resumen: cuánto es trabajo de más y cuánto de la ventana.
    state.counters["proporcion_resumen_mediana"] = mediana(con_resumen);
    state.counters["retraso_max_ms"] = retraso;
    double carga[1] = {0.0};
    if (::getloadavg(carga, 1) == 1) state.counters["carga_1min"] = carga[0];
}
BENCHMARK(BM_Temporada200Pequenos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    // Las carpetas recientes del benchmark no van a la configuración del usuario.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((bench::carpeta_de_corrida() / "ajustes").string()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(carpeta(), ec);
    return 0;
}

// Escritura del Libro Maestro con 10.000 a 100.000 registros, copiando además un reporte de
// origen del mismo tamaño; con 200, el costo fijo de cada libro (el de un lote de reportes
// pequeños). Metas: tiempo por registro casi constante en todo el rango y
// memoria que no crece con los registros más allá de ellos mismos. La memoria se mide en un
// proceso nuevo por tamaño: ru_maxrss antes de escribir (con los registros ya armados) y
// después; la diferencia es lo que agrega el escritor.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_bench.h"
#include "conocimiento/anos.h"
#include "escritura/guardado.h"
#include "libro/interno.h"
#include "libro/libro.h"
#include "reporte/reporte.h"

namespace fs = std::filesystem;
namespace bench = velkor::bench;
using velkor::clasificacion::RegistroProcesado;

namespace {

const velkor::reporte::InfoContribuyente kTitular{"ANA MARIA PEREZ", "52123456", 2024};

std::vector<RegistroProcesado> armar_registros(std::size_t n) {
    std::mt19937 azar(42);
    std::vector<RegistroProcesado> r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bench::Concepto& c = bench::kConceptos[azar() % bench::kNumConceptos];
        RegistroProcesado x;
        x.tercero = bench::tercero(azar() % bench::kNumEntidades);
        x.detalle = std::string(c.detalle) + " " + std::to_string(i % 997);
        x.valor = static_cast<double>(azar() % 100'000'000) / 100.0;
        // Como los deja la corrida: con el año ya resuelto.
        x.doc = velkor::conocimiento::resolver_ano_relativo(c.doc, kTitular.ano_gravable);
        x.grupo = c.grupo;
        x.subgrupo = c.subgrupo;
        x.info_adic = (i % 7 == 0) ? "Matrícula " + std::to_string(i % 50) : "";
        r.push_back(std::move(x));
    }
    return r;
}

// Reporte de origen con una partida por registro.
std::string escribir_reporte(const std::vector<RegistroProcesado>& regs) {
    const std::string ruta =
        (bench::carpeta_de_corrida() / ("reporte-" + std::to_string(regs.size()) + ".xlsx"))
            .string();
    bench::escribir_reporte(
        ruta, kTitular, regs.size(), [&](lxw_worksheet* ws, lxw_row_t f, std::size_t i) {
            worksheet_write_number(ws, f, 0, 800000000 + static_cast<double>(i % 1000), nullptr);
            worksheet_write_string(ws, f, 1, regs[i].tercero.c_str(), nullptr);
            worksheet_write_string(ws, f, 4, regs[i].detalle.c_str(), nullptr);
            worksheet_write_number(ws, f, 5, regs[i].valor, nullptr);
            worksheet_write_string(ws, f, 6, "Renta", nullptr);
            if (!regs[i].info_adic.empty())
                worksheet_write_string(ws, f, 7, regs[i].info_adic.c_str(), nullptr);
        });
    return ruta;
}

std::string ruta_salida(std::size_t n) {
    return (bench::carpeta_de_corrida() / ("salida-" + std::to_string(n) + ".xlsx")).string();
}

void BM_EscribirLibro(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto regs = armar_registros(n);
    const std::string reporte = escribir_reporte(regs);
    const std::string salida = ruta_salida(n);
    for (auto _ : state) velkor::libro::generar_excel_maestro(reporte, kTitular, regs, salida);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["us_por_registro"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(n),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["MiB_archivo"] = static_cast<double>(fs::file_size(salida)) / (1024.0 * 1024.0);
    fs::remove(reporte);
    fs::remove(salida);
}
BENCHMARK(BM_EscribirLibro)
    ->Arg(200)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// Como lo escribe una corrida: la copia de la tercera hoja sale de la lectura que dio las
// partidas, sin volver a abrir el reporte. Segundo argumento 1: la copia se llena en otro hilo
// mientras se llenan las hojas 1 y 2 (lo que hace generar_excel_maestro); 0: las tres en orden,
// para comparar en el mismo binario.
void BM_EscribirLibroConLectura(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool aparte = state.range(1) != 0;
    const auto regs = armar_registros(n);
    const std::string reporte = escribir_reporte(regs);
    const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(reporte);
    const std::string salida = ruta_salida(n);
    for (auto _ : state) {
        velkor::escritura::guardar_libro(salida, true, [&](lxw_workbook* w) {
            velkor::libro::llenar_libro_maestro(w, reporte, kTitular, regs, &leido.copia, aparte);
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["en_otro_hilo"] =
        velkor::libro::CopiaEnOtroHilo::posible(&leido.copia) && aparte ? 1 : 0;
    fs::remove(reporte);
    fs::remove(salida);
}
BENCHMARK(BM_EscribirLibroConLectura)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

// Solo el llenado de las hojas 1 y 2 en el hilo que escribe (sin la copia ni el guardado, que
// quedan fuera del tiempo medido): lo que cuesta nuestro código por registro más lo que cobra
// libxlsxwriter por celda.
void BM_LlenarHojasUnoYDos(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto regs = armar_registros(n);
    const std::string salida = ruta_salida(n);
    for (auto _ : state) {
        velkor::escritura::guardar_libro(salida, true, [&](lxw_workbook* w) {
            const velkor::escritura::Estilos estilos = velkor::escritura::crear_estilos(w);
            lxw_worksheet* documentos =
                velkor::libro::agregar_hoja(w, velkor::libro::kHojaDocumentos);
            lxw_worksheet* grupos = velkor::libro::agregar_hoja(w, velkor::libro::kHojaGrupos);
            const auto inicio = std::chrono::steady_clock::now();
            velkor::libro::escribir_hoja_documentos(documentos, estilos, kTitular, regs);
            velkor::libro::escribir_hoja_grupos(grupos, estilos, kTitular, regs);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
        });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    fs::remove(salida);
}
BENCHMARK(BM_LlenarHojasUnoYDos)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);

long pico_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Picos {
    long inicial, con_registros, final;  // KiB
};

// Corre en un proceso nuevo (el mismo ejecutable con --medir-memoria N), para que ningún
// pico anterior del proceso del benchmark se cuele en ru_maxrss: toma el pico, arma los
// registros y el reporte, lo toma otra vez, escribe el libro y lo toma por última vez.
int medir_memoria(std::size_t n) {
    Picos p{pico_kib(), 0, 0};
    const auto regs = armar_registros(n);
    const std::string reporte = escribir_reporte(regs);
    const std::string salida = ruta_salida(n);
    p.con_registros = pico_kib();
    velkor::libro::generar_excel_maestro(reporte, {}, regs, salida);
    p.final = pico_kib();
    fs::remove(reporte);
    fs::remove(salida);
    std::cout << p.inicial << ' ' << p.con_registros << ' ' << p.final << '\n';
    return 0;
}

Picos medir_en_proceso_nuevo(std::size_t n) {
    // popen pasa por el intérprete de órdenes: la ruta del ejecutable se resuelve antes.
    const std::string orden = "'" + fs::read_symlink("/proc/self/exe").string() +
                              "' --medir-memoria " + std::to_string(n);
    FILE* tubo = popen(orden.c_str(), "r");
    if (!tubo) throw std::runtime_error("popen");
    Picos p{};
    const int leidos = std::fscanf(tubo, "%ld %ld %ld", &p.inicial, &p.con_registros, &p.final);
    pclose(tubo);
    if (leidos != 3) throw std::runtime_error("el proceso de medida no respondió");
    return p;
}

void BM_MemoriaPico(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Picos p{};
    for (auto _ : state) p = medir_en_proceso_nuevo(n);
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
    state.counters["MiB_pico"] = mib(p.final);
    state.counters["MiB_registros"] = mib(p.con_registros - p.inicial);
    state.counters["MiB_del_escritor"] = mib(p.final - p.con_registros);
}
BENCHMARK(BM_MemoriaPico)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--medir-memoria")
        return medir_memoria(static_cast<std::size_t>(std::stoul(argv[2])));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// parsear_reporte sobre un reporte generado de 100.000 partidas, medido en la misma
// corrida que una pasada desnuda (solo inflar y analizar con expat la hoja y los textos
// compartidos, sin armar celdas). Meta: a lo sumo 1,5 veces la pasada desnuda, y memoria
// que no crece con las filas más allá de las filas devueltas.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "apoyo_bench.h"
#include "reporte/reporte.h"

// Conteo de memoria dinámica en uso y su pico, para ver si crece con las filas.
namespace {
std::atomic<long long> g_en_uso{0};
std::atomic<long long> g_pico{0};

void* reservar(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long ahora = g_en_uso += static_cast<long long>(malloc_usable_size(p));
    long long pico = g_pico.load();
    while (ahora > pico && !g_pico.compare_exchange_weak(pico, ahora)) {
    }
    return p;
}
void liberar(void* p) noexcept {
    if (!p) return;
    g_en_uso -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    return reservar(n);
}
void* operator new[](std::size_t n) {
    return reservar(n);
}
void operator delete(void* p) noexcept {
    liberar(p);
}
void operator delete[](void* p) noexcept {
    liberar(p);
}
void operator delete(void* p, std::size_t) noexcept {
    liberar(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    liberar(p);
}

namespace {

const char* const kTerceros[] = {"BANCOLOMBIA S.A.",
                                 "BANCO DAVIVIENDA S.A.",
                                 "BANCO DE BOGOTÁ S.A.",
                                 "BBVA COLOMBIA S.A.",
                                 "BANCO DE OCCIDENTE S.A.",
                                 "BANCO POPULAR S.A.",
                                 "SCOTIABANK COLPATRIA S.A.",
                                 "COLPENSIONES",
                                 "FONDO DE PENSIONES PORVENIR S.A.",
                                 "NUEVA EPS S.A.",
                                 "EPS SANITAS S.A.S.",
                                 "INVERSIONES ANDINAS DEL CARIBE S.A.S.",
                                 "NOTARÍA 12 DEL CÍRCULO DE BOGOTÁ",
                                 "SECRETARÍA DE HACIENDA DE BOGOTÁ",
                                 ""};
const char* const kDetalles[] = {"Saldo de cuentas de ahorro a 31 de diciembre",
                                 "Intereses y rendimientos financieros",
                                 "Gravamen a los movimientos financieros (GMF)",
                                 "Consumos con tarjeta de crédito",
                                 "Pagos por salarios",
                                 "Retenciones en la fuente a título de renta",
                                 "Aportes obligatorios a pensión",
                                 "Aportes obligatorios a salud",
                                 "Avalúo catastral del predio",
                                 "Enajenación de bienes inmuebles",
                                 "TOPE DE INGRESOS",
                                 "Consumos con FACTURACIÓN ELECTRÓNICA",
                                 "SALDO A FAVOR DEL PERIODO ANTERIOR"};

std::string generar(std::size_t filas) {
    const std::string ruta =
        (velkor::bench::carpeta_de_corrida() / ("reporte-" + std::to_string(filas) + ".xlsx"))
            .string();
    // Con textos compartidos, como los reportes que se descargan de la DIAN.
    velkor::bench::escribir_reporte(
        ruta, {"MARTÍNEZ ROJAS LAURA", "1020304050", 2024}, filas,
        [](lxw_worksheet* ws, lxw_row_t f, std::size_t i) {
            worksheet_write_number(ws, f, 0, static_cast<double>(i + 1), nullptr);
            const char* t = kTerceros[i % std::size(kTerceros)];
            if (*t) worksheet_write_string(ws, f, 1, t, nullptr);
            worksheet_write_string(ws, f, 3, "CC", nullptr);
            worksheet_write_string(ws, f, 4, kDetalles[(i * 7) % std::size(kDetalles)], nullptr);
            if (i % 3 == 0)
                worksheet_write_string(
                    ws, f, 5, ("$ " + std::to_string(1000 + (i % 200) * 37) + ".250,50").c_str(),
                    nullptr);
            else
                worksheet_write_number(ws, f, 5, 1500000.25 + static_cast<double>(i), nullptr);
            worksheet_write_string(ws, f, 6, i % 2 ? "Patrimonio" : "Ingresos", nullptr);
            worksheet_write_string(ws, f, 7, ("Cuenta " + std::to_string(i % 500)).c_str(),
                                   nullptr);
        },
        false);
    return ruta;
}

const std::string& reporte(std::size_t filas) {
    static std::map<std::size_t, std::string> rutas;
    auto& r = rutas[filas];
    if (r.empty()) r = generar(filas);
    return r;
}

// Pasada desnuda: inflar con libzip y analizar con expat, con manejadores vacíos.
void XMLCALL nada_inicio(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL nada_fin(void*, const XML_Char*) {}
void XMLCALL nada_texto(void*, const XML_Char*, int) {}

std::size_t pasada_desnuda(const std::string& ruta) {
    int err = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
    if (!z) throw std::runtime_error("zip_open");
    std::size_t bytes = 0;
    for (const char* parte : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        zip_file_t* f = zip_fopen(z, parte, 0);
        if (!f) throw std::runtime_error(parte);
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, nada_inicio, nada_fin);
        XML_SetCharacterDataHandler(p, nada_texto);
        for (;;) {
            void* b = XML_GetBuffer(p, 64 * 1024);
            const zip_int64_t n = zip_fread(f, b, 64 * 1024);
            if (n < 0) throw std::runtime_error("zip_fread");
            bytes += static_cast<std::size_t>(n);
            if (XML_ParseBuffer(p, static_cast<int>(n), n == 0) != XML_STATUS_OK)
                throw std::runtime_error("expat");
            if (n == 0) break;
        }
        XML_ParserFree(p);
        zip_fclose(f);
    }
    zip_discard(z);
    return bytes;
}

void contar_memoria(benchmark::State& estado, long long antes) {
    estado.counters["pico_MiB"] = static_cast<double>(g_pico.load() - antes) / (1 << 20);
}

void BM_pasada_desnuda(benchmark::State& estado) {
    const auto& ruta = reporte(static_cast<std::size_t>(estado.range(0)));
    const long long antes = g_en_uso.load();
    g_pico = antes;
    for (auto _ : estado) benchmark::DoNotOptimize(pasada_desnuda(ruta));
    contar_memoria(estado, antes);
}

void BM_recorrer_hoja(benchmark::State& estado) {
    const auto& ruta = reporte(static_cast<std::size_t>(estado.range(0)));
    const long long antes = g_en_uso.load();
    g_pico = antes;
    std::size_t celdas = 0;
    for (auto _ : estado) {
        const auto libro = velkor::xlsx::LibroXlsx::abrir(ruta);
        libro.recorrer_hoja(libro.hoja_activa(), [&](const velkor::xlsx::Celda&) { ++celdas; });
    }
    benchmark::DoNotOptimize(celdas);
    contar_memoria(estado, antes);
}

// Una lectura del reporte entera por iteración: `leer(ruta)` da lo leído y `filas(r)` cuántas
// partidas trae. resultado_MiB es lo que queda en memoria con lo leído.
template <class Leer, class Filas>
void medir_lectura(benchmark::State& estado, Leer&& leer, Filas&& filas_de) {
    const auto& ruta = reporte(static_cast<std::size_t>(estado.range(0)));
    const long long antes = g_en_uso.load();
    g_pico = antes;
    std::size_t filas = 0;
    long long resultado = 0;
    for (auto _ : estado) {
        const long long inicio = g_en_uso.load();
        auto r = leer(ruta);
        resultado = g_en_uso.load() - inicio;
        filas = filas_de(r);
        benchmark::DoNotOptimize(r);
    }
    contar_memoria(estado, antes);
    estado.counters["filas"] = static_cast<double>(filas);
    estado.counters["resultado_MiB"] = static_cast<double>(resultado) / (1 << 20);
}

void BM_parsear_reporte(benchmark::State& estado) {
    medir_lectura(
        estado, [](const std::string& ruta) { return velkor::reporte::parsear_reporte(ruta); },
        [](const auto& r) { return r.second.size(); });
}

// La lectura de un trabajo: las partidas y, en la misma pasada, la copia de la tercera hoja
// (sus valores guardados en memoria). Reemplaza a parsear_reporte más la lectura propia del
// escritor; resultado_MiB incluye lo que la copia guarda.
void BM_leer_reporte(benchmark::State& estado) {
    medir_lectura(
        estado, [](const std::string& ruta) { return velkor::reporte::leer_reporte(ruta); },
        [](const auto& r) { return r.filas.size(); });
}

// El reporte que nombra VELKOR_BENCH_REPORTE (por ejemplo el de 100.000 partidas en línea que
// bench_lote deja con VELKOR_BENCH_CONSERVAR=1): la lectura de un trabajo sobre un archivo dado.
void BM_leer_reporte_archivo(benchmark::State& estado, const std::string& ruta) {
    std::size_t filas = 0;
    for (auto _ : estado) {
        auto r = velkor::reporte::leer_reporte(ruta);
        filas = r.filas.size();
        benchmark::DoNotOptimize(r);
    }
    estado.counters["filas"] = static_cast<double>(filas);
}

BENCHMARK(BM_pasada_desnuda)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recorrer_hoja)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parsear_reporte)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_leer_reporte)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Informe de consola que además anota los tiempos para dar las proporciones al final.
class Informe : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& corridas) override {
        // Con repeticiones cuenta la mediana; sin ellas, la única corrida.
        for (const auto& r : corridas)
            if (r.run_type == Run::RT_Iteration ? !tiempos.count(r.run_name.str())
                                                : r.aggregate_name == "median")
                tiempos[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(corridas);
    }
    std::map<std::string, double> tiempos;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* ruta = std::getenv("VELKOR_BENCH_REPORTE"))
        benchmark::RegisterBenchmark("BM_leer_reporte_archivo", BM_leer_reporte_archivo,
                                     std::string(ruta))
            ->Unit(benchmark::kMillisecond);
    Informe informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    for (const char* n : {"10000", "100000"}) {
        const auto desnuda = informe.tiempos.find(std::string("BM_pasada_desnuda/") + n);
        const auto parsear = informe.tiempos.find(std::string("BM_parsear_reporte/") + n);
        if (desnuda != informe.tiempos.end() && parsear != informe.tiempos.end())
            std::printf("parsear_reporte / pasada desnuda, %s filas: %.2f (meta ≤ 1,50)\n", n,
                        parsear->second / desnuda->second);
    }
    benchmark::Shutdown();
    return 0;
}

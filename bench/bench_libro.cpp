// Escritura del Libro Maestro con 10.000 a 100.000 registros, copiando además un reporte de
// origen del mismo tamaño. Metas: tiempo por registro casi constante en todo el rango y
// memoria que no crece con los registros más allá de ellos mismos. La memoria se mide en un
// proceso nuevo por tamaño: ru_maxrss antes de escribir (con los registros ya armados) y
// después; la diferencia es lo que agrega el escritor.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "libro/libro.h"

namespace fs = std::filesystem;
using velkor::RegistroProcesado;

namespace {

struct Concepto {
    const char* detalle;
    const char* doc;
    const char* grupo;
    const char* subgrupo;
};

const Concepto kConceptos[] = {
    {"Saldo cuenta de ahorros", "Certificado Tributario 2024", "Activos", "Bancos"},
    {"Saldo cuenta corriente", "Certificado Tributario 2024", "Activos", "Bancos"},
    {"Intereses cuenta de ahorros", "Certificado Tributario 2024", "Ingresos", "Rentas de Capital"},
    {"Saldo inversión CDT", "Certificado Tributario 2024", "Activos", "Inversiones"},
    {"Saldo tarjeta de crédito", "Extracto tarjeta de crédito 2024", "Pasivos",
     "Deudas Financieras"},
    {"Crédito hipotecario", "Certificado crédito hipotecario 2024", "Pasivos",
     "Obligaciones Financieras"},
    {"Pagos laborales", "Certificado de Ingresos y Retenciones 2024", "Ingresos",
     "Rentas Laborales"},
    {"Retención en la fuente", "Certificado de Ingresos y Retenciones 2024", "Activos",
     "Retenciones"},
    {"Honorarios", "Certificado de Ingresos y Retenciones 2024", "Ingresos",
     "Ingresos por Honorarios / Servicios"},
    {"Aportes obligatorios salud", "Certificado de aportes a seguridad social 2024", "INCRNGO",
     "Aportes Salud"},
    {"Aportes obligatorios pensión", "Certificado de aportes a seguridad social 2024", "INCRNGO",
     "Aportes Pensión"},
    {"Avalúo catastral", "Recibo Impuesto Predial 2025", "Activos", "Activos Fijos"},
    {"Avalúo vehículo", "Recibo Impuesto Vehicular 2025", "Activos", "Activos Fijos"},
    {"Intereses de vivienda", "Certificado de intereses de vivienda 2024", "Gastos",
     "Intereses de Vivienda"},
    {"Medicina prepagada", "Certificado de medicina prepagada 2024", "Gastos",
     "Medicina Prepagada"},
    {"GMF", "Certificado Tributario 2024", "Gastos", "GMF Deducible"},
    {"Compra de bienes", "N/A", "N/A", "Informativo"},
    {"Consignaciones", "N/A", "N/A", "N/A"},
    {"Dividendos", "Certificado de dividendos 2024", "Ingresos", "Rentas no Laborales"},
    {"Arrendamientos", "Contrato de arrendamiento", "Ingresos", "Rentas no Laborales"},
};

const char* const kTerceros[] = {"BANCOLOMBIA S.A.",
                                 "BANCO DAVIVIENDA S.A.",
                                 "BANCO DE BOGOTA",
                                 "BBVA COLOMBIA",
                                 "BANCO DE OCCIDENTE",
                                 "BANCO POPULAR",
                                 "SCOTIABANK COLPATRIA",
                                 "PORVENIR S.A.",
                                 "PROTECCION S.A.",
                                 "COLPENSIONES",
                                 "NUEVA EPS",
                                 "EPS SANITAS",
                                 "EPS SURA",
                                 "COMPENSAR",
                                 "ALCALDIA DE BOGOTA",
                                 "SECRETARIA DE HACIENDA",
                                 "NOTARIA 12 DE BOGOTA",
                                 "EMPRESA XYZ S.A.S."};

std::vector<RegistroProcesado> armar_registros(std::size_t n) {
    std::mt19937 azar(42);
    std::vector<RegistroProcesado> r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Concepto& c = kConceptos[azar() % std::size(kConceptos)];
        RegistroProcesado x;
        x.tercero = kTerceros[azar() % std::size(kTerceros)];
        x.detalle = std::string(c.detalle) + " " + std::to_string(i % 997);
        x.valor = static_cast<double>(azar() % 100'000'000) / 100.0;
        x.doc = c.doc;
        x.grupo = c.grupo;
        x.subgrupo = c.subgrupo;
        x.info_adic = (i % 7 == 0) ? "Matrícula " + std::to_string(i % 50) : "";
        r.push_back(std::move(x));
    }
    return r;
}

// Reporte de origen con el diseño de la DIAN: encabezado, títulos en la fila 14 y una
// partida por fila desde la 15.
std::string escribir_reporte(const std::vector<RegistroProcesado>& regs) {
    const std::string ruta = (fs::temp_directory_path() /
                              ("bench-libro-reporte-" + std::to_string(regs.size()) + ".xlsx"))
                                 .string();
    lxw_workbook_options op{};
    op.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(ruta.c_str(), &op);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
    worksheet_write_string(ws, 2, 0, "Año al que se refiere la consulta:", nullptr);
    worksheet_write_number(ws, 2, 2, 2024, nullptr);
    worksheet_write_string(ws, 4, 0, "Identificación:", nullptr);
    worksheet_write_string(ws, 4, 2, "52123456", nullptr);
    worksheet_write_string(ws, 5, 0, "Nombres / Razón social", nullptr);
    worksheet_write_string(ws, 5, 2, "ANA MARIA PEREZ", nullptr);
    const char* titulos[] = {"NIT", "Informante", "", "", "Concepto", "Valor", "Uso", "Info"};
    for (lxw_col_t c = 0; c < 8; ++c) worksheet_write_string(ws, 13, c, titulos[c], nullptr);
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const auto f = static_cast<lxw_row_t>(14 + i);
        worksheet_write_number(ws, f, 0, 800000000 + static_cast<double>(i % 1000), nullptr);
        worksheet_write_string(ws, f, 1, regs[i].tercero.c_str(), nullptr);
        worksheet_write_string(ws, f, 4, regs[i].detalle.c_str(), nullptr);
        worksheet_write_number(ws, f, 5, regs[i].valor, nullptr);
        worksheet_write_string(ws, f, 6, "Renta", nullptr);
        if (!regs[i].info_adic.empty())
            worksheet_write_string(ws, f, 7, regs[i].info_adic.c_str(), nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("no se escribió el reporte");
    return ruta;
}

std::string ruta_salida(std::size_t n) {
    return (fs::temp_directory_path() / ("bench-libro-salida-" + std::to_string(n) + ".xlsx"))
        .string();
}

void BM_EscribirLibro(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto regs = armar_registros(n);
    const std::string reporte = escribir_reporte(regs);
    const std::string salida = ruta_salida(n);
    const velkor::InfoContribuyente info{"ANA MARIA PEREZ", "52123456", 2024};
    for (auto _ : state) velkor::generar_excel_maestro(reporte, info, regs, salida);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["us_por_registro"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(n),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["MiB_archivo"] = static_cast<double>(fs::file_size(salida)) / (1024.0 * 1024.0);
    fs::remove(reporte);
    fs::remove(salida);
}
BENCHMARK(BM_EscribirLibro)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
    velkor::generar_excel_maestro(reporte, {}, regs, salida);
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

/*
 * Supplies the benchmarks with repeatable tax data, a spreadsheet to read, a scratch folder and a
 * way to time the batch program from outside. The concept table and the numbered third parties are
 * picked by index, so a caller with a fixed random seed gets the same data on each run. The report
 * writer lays down the fixed heading cells itself and hands each item row to the caller's
 * function. The folder and the child process measurement stand apart from that data and share no
 * state with it.
 */
#include "apoyo_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <stdexcept>

#include "conocimiento/ruta_recurso.h"

// POSIX leaves this declaration to the program; it is passed to the spawn below so the child
// inherits the current environment.
extern char** environ;

namespace velkor::bench {

// Callers choose entries with a random number modulo the count, so adding, removing or reordering
// rows changes the data that a given seed produces.
const Concepto kConceptos[] = {
    {"Saldo cuenta de ahorros", "Certificado Tributario [A.G]", "Activos", "Bancos"},
    {"Saldo cuenta corriente", "Certificado Tributario [A.G]", "Activos", "Bancos"},
    {"Intereses cuenta de ahorros", "Certificado Tributario [A.G]", "Ingresos",
     "Rentas de Capital"},
    {"Rendimientos financieros CDT", "Certificado Tributario [A.G]", "Ingresos",
     "Rentas de Capital"},
    {"Saldo inversión CDT", "Certificado Tributario [A.G]", "Activos", "Inversiones"},
    {"Saldo tarjeta de crédito", "Certificado Tributario [A.G]", "Pasivos", "Deudas Financieras"},
    {"Saldo crédito hipotecario", "Certificado Tributario [A.G]", "Pasivos",
     "Obligaciones Financieras"},
    {"Intereses pagados crédito de vivienda", "Certificado Tributario [A.G]", "Gastos",
     "Intereses de Vivienda"},
    {"Pagos por salarios", "Certificado de Ingresos y Retenciones Laborales [A.G]", "Ingresos",
     "Rentas Laborales"},
    {"Pagos por honorarios", "Certificado de Ingresos y Retenciones [A.G]", "Ingresos",
     "Ingresos por Honorarios / Servicios"},
    {"Pagos por servicios", "Certificado de Ingresos y Retenciones [A.G]", "Ingresos",
     "Ingresos por Honorarios / Servicios"},
    {"Aportes obligatorios a pensión", "Certificado de aportes a seguridad social [A.G]", "INCRNGO",
     "Aportes Pensión"},
    {"Aportes obligatorios a salud", "Certificado de aportes a seguridad social [A.G]", "INCRNGO",
     "Aportes Salud"},
    {"Aportes voluntarios pensión", "Certificado Tributario [A.G]", "INCRNGO", "Otros INCRNGO"},
    {"Cesantías consignadas al fondo", "Certificado Tributario [A.G]", "INCRNGO",
     "Aportes Cesantías"},
    {"Avalúo catastral", "Recibo Impuesto Predial [A.G. + 1]", "Activos", "Activos Fijos"},
    {"Avalúo vehículo automotor", "Recibo Impuesto Vehicular [A.G. + 1]", "Activos",
     "Activos Fijos"},
    {"Pagos medicina prepagada", "Certificado Tributario [A.G]", "Gastos", "Medicina Prepagada"},
    {"Gravamen a los movimientos financieros", "Certificado Tributario [A.G]", "Gastos",
     "GMF Deducible"},
    {"Dividendos y participaciones", "Certificado Tributario [A.G]", "Ingresos",
     "Rentas de Capital"},
    {"Arrendamientos recibidos", "Certificado de Ingresos y Retenciones [A.G]", "Ingresos",
     "Rentas no Laborales"},
    {"Cuentas por cobrar a clientes", "Certificado de Saldo de Cartera / Cuentas por Cobrar [A.G]",
     "Activos", "CXC (Cuentas por Cobrar)"},
    {"Compras de bienes y servicios", "Certificado de Ingresos y Retenciones [A.G]", "Costos",
     "Costos Procedentes"},
    {"Retención en la fuente practicada", "Certificado de Ingresos y Retenciones [A.G]", "Activos",
     "Retenciones"},
};
// The size has to be taken here, where the initializer is visible: the header declares the array
// without a bound.
const std::size_t kNumConceptos = std::size(kConceptos);

namespace {

const char* const kEntidades[] = {"BANCOLOMBIA S.A.",   "BANCO DAVIVIENDA S.A.",
                                  "BANCO DE BOGOTA",    "BBVA COLOMBIA",
                                  "BANCO DE OCCIDENTE", "BANCO POPULAR",
                                  "BANCO AV VILLAS",    "SCOTIABANK COLPATRIA",
                                  "BANCO FALABELLA",    "BANCO PICHINCHA",
                                  "COLPENSIONES",       "PORVENIR S.A.",
                                  "PROTECCION S.A.",    "COLFONDOS S.A.",
                                  "SKANDIA PENSIONES",  "NUEVA EPS",
                                  "EPS SANITAS",        "EPS SURA",
                                  "COMPENSAR EPS",      "SECRETARIA DE HACIENDA DE CALI"};

}  // namespace

const std::size_t kNumEntidades = std::size(kEntidades);

// Splits at the table size: with 20 entities, k = 19 gives the last table entry and k = 20 gives
// "COMERCIALIZADORA 20 S.A.S.". Keeping k in the generated name makes those names distinct.
std::string tercero(std::size_t k) {
    if (k < kNumEntidades) return kEntidades[k];
    return "COMERCIALIZADORA " + std::to_string(k) + " S.A.S.";
}

// Library rows and columns count from 0, so row 2 here is row 3 of the sheet. In constant memory
// mode a row is flushed once a later one begins, which is why everything is written top to bottom
// and the callback should write only in the row it receives.
void escribir_reporte(
    const std::string& ruta, const reporte::InfoContribuyente& titular, std::size_t partidas,
    const std::function<void(lxw_worksheet*, lxw_row_t, std::size_t)>& escribir_partida,
    bool memoria_constante) {
    lxw_workbook_options op{};
    op.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(ruta.c_str(), &op);
    if (!wb) throw std::runtime_error("no se pudo crear el reporte " + ruta);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
    worksheet_write_string(ws, 2, 0, "Año al que se refiere la consulta:", nullptr);
    worksheet_write_number(ws, 2, 2, titular.ano_gravable, nullptr);
    worksheet_write_string(ws, 4, 0, "Número de Identificación:", nullptr);
    worksheet_write_string(ws, 4, 2, titular.nit.c_str(), nullptr);
    worksheet_write_string(ws, 5, 0, "Nombres / Razón Social:", nullptr);
    worksheet_write_string(ws, 5, 2, titular.nombre.c_str(), nullptr);
    const char* titulos[] = {"NIT",     "Tercero", "",    "Tipo",
                             "Detalle", "Valor",   "Uso", "Información"};
    // The empty title leaves column C without a heading while keeping the later titles in their
    // columns.
    for (lxw_col_t c = 0; c < std::size(titulos); ++c)
        if (*titulos[c]) worksheet_write_string(ws, 13, c, titulos[c], nullptr);
    // Item 0 lands on index 14, sheet row 15, directly under the titles; with zero items the
    // report ends at its headings.
    for (std::size_t i = 0; i < partidas; ++i)
        escribir_partida(ws, static_cast<lxw_row_t>(14 + i), i);
    // Closing is what assembles the file on disk, so write failures surface here. It also frees
    // the workbook, even on error, so neither pointer may be used afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw std::runtime_error("no se pudo escribir el reporte " + ruta);
}

namespace {

// Borra la carpeta al destruirse, cuando el programa termina.
struct CarpetaDeCorrida {
    std::filesystem::path ruta =
        std::filesystem::temp_directory_path() / ("velkor-bench-" + std::to_string(::getpid()));
    CarpetaDeCorrida() { std::filesystem::create_directories(ruta); }
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would terminate the program.
    ~CarpetaDeCorrida() {
        std::error_code ec;
        std::filesystem::remove_all(ruta, ec);
    }
};

}  // namespace

const std::filesystem::path& carpeta_de_corrida() {
    // Built on the first call, even with several threads, and destroyed at normal exit. A process
    // that leaves through _exit or a signal skips the removal.
    static const CarpetaDeCorrida carpeta;
    return carpeta.ruta;
}

// Spawns the program, waits for it and takes its costs from the kernel's accounting for that
// child.
MedidaProceso ejecutar_velkor_lote(const std::vector<std::string>& argumentos,
                                   const std::string& otro_programa) {
    std::vector<std::string> copia = argumentos;
    const std::string programa = otro_programa.empty()
                                     ? conocimiento::directorio_programa() + "/velkor-lote"
                                     : otro_programa;
    // The program name becomes argv[0]. It must go in before the pointers are collected, since
    // inserting can move the strings they point to.
    copia.insert(copia.begin(), programa);
    std::vector<char*> argv;
    for (std::string& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // Only descriptor 1 is redirected, so the child's error messages still reach the benchmark's
    // stderr.
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    // Started before the spawn, so the wall time includes process creation and loading.
    const auto inicio = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int r = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) throw std::runtime_error("no se pudo lanzar " + programa);
    int estado = 0;
    rusage uso{};
    // Reports usage for this child alone, whereas RUSAGE_CHILDREN would mix in earlier runs.
    wait4(pid, &estado, 0, &uso);
    const std::chrono::duration<double> s = std::chrono::steady_clock::now() - inicio;
    // The exit code is meaningful only after a normal exit, hence the order; death by signal also
    // counts as failure.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("velkor-lote terminó con error");
    // Joins both fields into seconds: 2 s and 500000 us give 2.5.
    auto segundos = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    // User plus system time can exceed wall time when several threads run. On Linux ru_maxrss is
    // already in KiB, so it needs no conversion.
    return {s.count(), segundos(uso.ru_utime) + segundos(uso.ru_stime), uso.ru_maxrss};
}

}  // namespace velkor::bench

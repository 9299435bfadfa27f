// Seguridad de los datos: dos copias del programa agregando a la vez a RAG.csv o Logica.csv
// no mezclan registros ni pierden lo anterior, y un guardado del Libro Maestro que falla deja
// el libro anterior intacto, byte por byte, sin temporales sueltos.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "apoyo_endurecimiento.h"
#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "conocimiento/rag.h"
#include "libro/libro.h"

namespace fs = std::filesystem;
using namespace velkor;
using namespace velkor::pruebas;

namespace {

// Runs the CSV appenders and the workbook writer under stress, then compares the resulting files
// with bytes captured beforehand. For the CSV files, two forked children append to one path, and
// the parent waits for both before rereading it and accounting for the rows. For the workbook, a
// fixture makes one good save and keeps its bytes; each test then tries another save and compares
// the bytes and the folder listing. The fork helper also serves the size-limit test, where the
// limit must apply to a child and not to the test process.
const std::string kEncabezadoRag =
    "Consecutivo;Nombre / Razón Social;Detalle;Documento Requerido;Grupo;Subgrupo\r\n";
const std::string kEncabezadoLogica =
    "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar\r\n";

// Corre `trabajo` en un proceso hijo que espera a que el padre cierre la tubería para
// empezar. El hijo sale con 0 si terminó, 3 si lanzó.
pid_t bifurcar(const int (&tubo)[2], const std::function<void()>& trabajo) {
    // The child never returns from here. It leaves through _exit, so the test framework, static
    // destructors and stdio buffers inherited from the parent don't run a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(600);  // un hijo atascado muere en vez de colgar la prueba
        ::close(tubo[1]);
        char b;
        // Nothing is ever written to the pipe, so read blocks until the last write end is closed,
        // then returns 0 and ends the loop. The child has to close its own copy first, or it would
        // wait for itself. A first child also stays held while a later sibling still has its
        // inherited copy open.
        while (::read(tubo[0], &b, 1) > 0) {
        }
        try {
            trabajo();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    return pid;
}

int esperar(pid_t pid) {
    int estado = 0;
    if (::waitpid(pid, &estado, 0) != pid) return -1;
    // A signal death maps above 128 so it can't pass for an ordinary small exit code: the alarm,
    // SIGALRM (14), comes out as 142.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

struct Agregador {
    const char* nombre;
    std::string previo;
    // Cells per row, which also tells the two formats apart: 6 means a row that opens with a
    // running number, 4 a row that opens with the name.
    std::size_t celdas;
    // The process and iteration numbers both go into the row, so each appended row has a unique
    // name and detail pair that can be looked for afterwards.
    std::function<void(const std::string& ruta, int proceso, int i)> agregar;
};

TEST(SeguridadDatos, DosProcesosAgregandoALaVezNoMezclanNiPierdenRegistros) {
    const std::vector<Agregador> agregadores = {
        {"RAG.csv",
         kEncabezadoRag + "1;BANCOLOMBIA;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n" +
             "2;GLOBAL;\"Intereses; rendimientos\";Certificado [A.G];Ingresos;Rentas de "
             "Capital\r\n",
         6,
         [](const std::string& ruta, int p, int i) {
             // The detail holds the file's own separator, so it comes back as one cell only if it
             // was quoted on writing.
             conocimiento::guardar_en_rag(ruta, "PROCESO " + std::to_string(p),
                                          "Detalle " + std::to_string(i) + "; con punto y coma",
                                          "Certificado Tributario [A.G]", "Activos", "Bancos");
         }},
        {"Logica.csv", kEncabezadoLogica + "CESANTIAS;Detalle;Fondo;Certificado [A.G]\r\n", 4,
         [](const std::string& ruta, int p, int i) {
             // Here the third cell also carries double quotes, which have to be escaped inside a
             // quoted cell or the row would split wrongly.
             conocimiento::guardar_regla_logica(
                 ruta, "PROCESO " + std::to_string(p),
                 "Detalle " + std::to_string(i) + "; con punto y coma", "razón \"fiscal\"",
                 "Certificado [A.G]");
         }},
    };
    constexpr int kPorProceso = 1000;
    for (const Agregador& a : agregadores) {
        SCOPED_TRACE(a.nombre);
        CarpetaTemporal c;
        const std::string ruta = c.archivo(a.nombre);
        escribir_archivo(ruta, a.previo);
        int tubo[2];
        ASSERT_EQ(::pipe(tubo), 0);
        std::vector<pid_t> hijos;
        for (int p = 0; p < 2; ++p) {
            hijos.push_back(bifurcar(tubo, [&, p] {
                for (int i = 0; i < kPorProceso; ++i) a.agregar(ruta, p, i);
            }));
        }
        ::close(tubo[0]);
        ::close(tubo[1]);  // los dos empiezan a la vez
        // Both write ends in the parent must be closed by now, or the children would never start
        // and this wait would last until their alarm.
        for (const pid_t h : hijos) EXPECT_EQ(esperar(h), 0);
        informar_medida(a.nombre);

        const std::string despues = leer_archivo(ruta);
        EXPECT_EQ(despues.substr(0, a.previo.size()), a.previo);
        // The earlier content is parsed alone, by the same reader, to learn how many rows it
        // gives. The header counts as a row: RAG.csv starts with 3, so 3 + 2 * 1000 = 2003 are
        // expected, and Logica.csv with 2, so 2002.
        const conocimiento::TablaCsv previa = [&] {
            escribir_archivo(c.archivo("previo.csv"), a.previo);
            return conocimiento::leer_csv_universal(c.archivo("previo.csv"));
        }();
        const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
        ASSERT_EQ(t.size(), previa.size() + 2 * kPorProceso);
        EXPECT_TRUE(std::equal(previa.begin(), previa.end(), t.begin()));
        std::set<std::pair<std::string, std::string>> vistos;
        for (std::size_t k = previa.size(); k < t.size(); ++k) {
            const conocimiento::FilaCsv& f = t[k];
            // This has to stop the test, because the checks below index into the row and a short
            // one would be read out of bounds.
            ASSERT_EQ(f.size(), a.celdas) << "registro " << k << " partido o mezclado";
            // In the six-cell format cell 0 is the running number, so the name sits in cell 1;
            // otherwise it is in cell 0.
            const std::size_t base = a.celdas == 6 ? 1 : 0;
            EXPECT_TRUE(f[base] == "PROCESO 0" || f[base] == "PROCESO 1") << f[base];
            EXPECT_TRUE(vistos.insert({f[base], f[base + 1]}).second)
                << "repetido: " << f[base + 1];
            EXPECT_EQ(f.back(), a.celdas == 6 ? "Bancos" : "Certificado [A.G]");
        }
        // With the row count already checked, 2000 distinct pairs mean that neither process lost
        // or repeated a row.
        EXPECT_EQ(vistos.size(), 2u * kPorProceso);
        if (a.celdas == 6) {
            // El consecutivo se cuenta bajo el cierre: cada registro lleva el suyo, sin
            // repetidos ni huecos, a continuación de los que ya había.
            std::set<std::string> numeros;
            // The header takes index 0, so a row's index equals its number: after records 1 and 2
            // the new ones must be 3 to 2002. Sets are compared because the order in which the
            // processes interleave is free.
            for (std::size_t k = previa.size(); k < t.size(); ++k) numeros.insert(t[k][0]);
            std::set<std::string> esperados;
            for (std::size_t k = previa.size(); k < t.size(); ++k)
                esperados.insert(std::to_string(k));
            EXPECT_EQ(numeros, esperados);
        }
    }
}

TEST(SeguridadDatos, AgregarTrasUnaUltimaLineaSinSaltoDejaAmbosRegistrosEnteros) {
    const std::string ultimo = "1;BANCOLOMBIA;Saldo;Certificado [A.G];Activos;Bancos";
    CarpetaTemporal c;
    // The endings go from no line break at all to trailing blank lines made of spaces and tabs. In
    // each case the new row must start on its own line and the blanks must not count as rows.
    for (const std::string fin : {"", "\r", "\n", "\r\n", "\r\n  \r\n\t"}) {
        SCOPED_TRACE(testing::PrintToString(fin));
        const std::string ruta = c.archivo("RAG.csv");
        const std::string previo = kEncabezadoRag + ultimo + fin;
        escribir_archivo(ruta, previo);
        conocimiento::guardar_en_rag(ruta, "DAVIVIENDA", "Intereses", "Certificado [A.G]",
                                     "Ingresos", "Rentas de Capital");
        // The old bytes must survive as an exact prefix, so a missing line break may only be added
        // after them, not by rewriting the file.
        EXPECT_EQ(leer_archivo(ruta).substr(0, previo.size()), previo);
        const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[1], (conocimiento::FilaCsv{"1", "BANCOLOMBIA", "Saldo", "Certificado [A.G]",
                                               "Activos", "Bancos"}));
        EXPECT_EQ(t[2], (conocimiento::FilaCsv{"2", "DAVIVIENDA", "Intereses", "Certificado [A.G]",
                                               "Ingresos", "Rentas de Capital"}));
    }
}

TEST(SeguridadDatos, AgregarAUnArchivoConComasSinSaltoFinalSeLeeDeVuelta) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("RAG.csv");
    const std::string previo =
        "Consecutivo,Nombre,Detalle,Documento,Grupo,Subgrupo\r\n1,BANCO,Saldo,Doc,Activos,Bancos";
    escribir_archivo(ruta, previo);
    // One cell contains a comma and another a semicolon, so whichever of the two separates the
    // cells, one value needs quoting to come back whole.
    conocimiento::guardar_en_rag(ruta, "BANCO, S.A.", "Saldo; ahorros", "Certificado [A.G]",
                                 "Activos", "Bancos");
    EXPECT_EQ(leer_archivo(ruta).substr(0, previo.size()), previo);
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], (conocimiento::FilaCsv{"1", "BANCO", "Saldo", "Doc", "Activos", "Bancos"}));
    EXPECT_EQ(t[2], (conocimiento::FilaCsv{"2", "BANCO, S.A.", "Saldo; ahorros",
                                           "Certificado [A.G]", "Activos", "Bancos"}));

    const std::string logica = c.archivo("Logica.csv");
    escribir_archivo(logica, kEncabezadoLogica + "CESANTIAS;Detalle;Fondo;Certificado [A.G]");
    conocimiento::guardar_regla_logica(logica, "PRIMA", "Detalle", "", "Desprendible");
    const auto reglas = conocimiento::cargar_logica_reglas(logica);
    // Unlike the raw table, the loaded rules leave out the header, so one old rule and one new one
    // give 2.
    ASSERT_EQ(reglas.size(), 2u);
    EXPECT_EQ(reglas[0].documento, "Certificado [A.G]");
    // The empty third cell must stay in its place; if it were dropped, the document would shift
    // one position to the left.
    EXPECT_EQ(reglas[1], (conocimiento::ReglaLogica{"PRIMA", "Detalle", "", "Desprendible"}));
}

// ---- Libro Maestro -------------------------------------------------------------------

const std::vector<clasificacion::RegistroProcesado> kRegistros = {
    {"BANCOLOMBIA", "Saldo", 1500.5, "Certificado Tributario 2024", "Activos", "Bancos", ""},
    {"DAVIVIENDA", "Intereses", 20.25, "Certificado Tributario 2024", "Ingresos",
     "Rentas de Capital", ""}};

// Members are initialised in declaration order and each path is built from the ones above it, so
// the temporary folder must stay first. It is also destroyed last.
struct Escenario {
    CarpetaTemporal c;
    std::string origen = c.archivo("reporte.xlsx");
    std::string carpeta = c.archivo("salida");
    std::string destino = carpeta + "/Libro_Maestro.xlsx";
    std::string anterior;
    Escenario() {
        escribir_reporte_real(origen);
        fs::create_directories(carpeta);
        libro::generar_excel_maestro(origen, reporte::InfoContribuyente{}, kRegistros, destino);
        // Taken after the good save, this is the reference that later attempts are compared with
        // byte for byte.
        anterior = leer_archivo(destino);
    }
};

std::string mensaje_al_guardar(const std::string& origen, const std::string& destino) {
    try {
        libro::generar_excel_maestro(origen, reporte::InfoContribuyente{}, kRegistros, destino);
    } catch (const std::runtime_error& e) {
        // Filesystem errors derive from runtime_error too, so their text also ends up here and has
        // to pass the callers' check for a Spanish sentence. Other exception types go through to
        // the caller.
        return e.what();
    }
    return "(guardado)";
}

TEST(SeguridadDatos, UnGuardadoQueFallaAMitadDeEscribirDejaElLibroAnteriorIntacto) {
    // Sin espacio para el archivo (límite de tamaño del proceso): falla también para root.
    Escenario e;
    const auto antes = archivos_de(e.carpeta);
    ASSERT_EQ(antes, (std::vector<std::string>{"Libro_Maestro.xlsx"}));
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = bifurcar(tubo, [&] {
        // By default SIGXFSZ kills a process that exceeds its file size limit. Ignored, the write
        // fails with an error instead, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both 2048 bytes, so any file the save writes is cut at 2 KiB.
        const struct rlimit limite { 2048, 2048 };
        ::setrlimit(RLIMIT_FSIZE, &limite);
        // The job exits with its own code, so the helper's plain 0 is not reached; a 3 would mean
        // an exception other than runtime_error.
        const std::string m = mensaje_al_guardar(e.origen, e.destino);
        ::_exit(m == "(guardado)" ? 2 : (es_mensaje_en_espanol(m) ? 0 : 4));
    });
    ::close(tubo[0]);
    ::close(tubo[1]);
    EXPECT_EQ(esperar(hijo), 0) << "2: no falló; 4: mensaje que no es una frase en español";
    EXPECT_EQ(leer_archivo(e.destino), e.anterior);
    EXPECT_EQ(archivos_de(e.carpeta), antes);
}

TEST(SeguridadDatos, UnDestinoImposibleFallaSinTocarNada) {
    Escenario e;
    // Una carpeta en la ruta del libro, un archivo donde debería haber una carpeta, una
    // carpeta que no existe.
    fs::create_directories(e.carpeta + "/Carpeta.xlsx");
    // The file inside keeps the folder from being empty, so a plain remove can't delete it to make
    // room for the book.
    escribir_archivo(e.carpeta + "/Carpeta.xlsx/dentro.txt", "algo");
    escribir_archivo(e.carpeta + "/archivo", "contenido");
    // Listed after adding the obstacles, so they belong to the expected state.
    const auto antes = archivos_de(e.carpeta);
    // Besides the cases named above, the list tries a trailing slash, /proc, where not even root
    // can create a file, and an empty path.
    for (const std::string& destino : std::vector<std::string>{
             e.carpeta + "/Carpeta.xlsx", e.carpeta + "/Carpeta.xlsx/",
             e.carpeta + "/archivo/Libro.xlsx", e.carpeta + "/no_existe/Libro.xlsx",
             std::string("/proc/Libro_Maestro.xlsx"), std::string("")}) {
        SCOPED_TRACE(destino);
        const std::string m = mensaje_al_guardar(e.origen, destino);
        EXPECT_NE(m, "(guardado)");
        EXPECT_TRUE(es_mensaje_en_espanol(m)) << m;
        EXPECT_EQ(archivos_de(e.carpeta), antes);
        EXPECT_EQ(archivos_de(e.carpeta + "/Carpeta.xlsx"),
                  (std::vector<std::string>{"dentro.txt"}));
        EXPECT_EQ(leer_archivo(e.carpeta + "/archivo"), "contenido");
        EXPECT_EQ(leer_archivo(e.destino), e.anterior);
    }
}

TEST(SeguridadDatos, UnaCarpetaDeSoloLecturaDejaElLibroAnteriorIntacto) {
    Escenario e;
    // Root bypasses permission bits, so the folder mode only has an effect for an unprivileged
    // user.
    como_usuario_sin_privilegios(e.c, [&] {
        // Read and execute still allow listing the folder and opening the book, but not creating,
        // renaming or deleting entries in it.
        fs::permissions(e.carpeta, fs::perms::owner_read | fs::perms::owner_exec);
        const std::string m = mensaje_al_guardar(e.origen, e.destino);
        // Write permission comes back before the checks, since without it the folder's contents
        // couldn't be deleted afterwards.
        fs::permissions(e.carpeta, fs::perms::owner_all);
        EXPECT_NE(m, "(guardado)");
        EXPECT_TRUE(es_mensaje_en_espanol(m)) << m;
        EXPECT_EQ(leer_archivo(e.destino), e.anterior);
        EXPECT_EQ(archivos_de(e.carpeta), (std::vector<std::string>{"Libro_Maestro.xlsx"}));
    });
}

TEST(SeguridadDatos, UnLibroAnteriorDeSoloLecturaNoSeReemplaza) {
    // Un libro que el asesor protegió contra escritura (o que otro programa tiene abierto en
    // Windows) no se pisa: el guardado falla y el libro queda como estaba.
    Escenario e;
    como_usuario_sin_privilegios(e.c, [&] {
        // The folder stays writable, and on POSIX a rename over the book depends on the folder's
        // permissions, not the file's. The refusal therefore has to come from the save looking at
        // the book itself.
        fs::permissions(e.destino, fs::perms::owner_read | fs::perms::group_read);
        const std::string m = mensaje_al_guardar(e.origen, e.destino);
        EXPECT_NE(m, "(guardado)");
        EXPECT_TRUE(es_mensaje_en_espanol(m)) << m;
        EXPECT_EQ(leer_archivo(e.destino), e.anterior);
        EXPECT_EQ(archivos_de(e.carpeta), (std::vector<std::string>{"Libro_Maestro.xlsx"}));
    });
}

TEST(SeguridadDatos, UnGuardadoQueSaleBienReemplazaElLibroSinDejarTemporales) {
    Escenario e;
    // One different record instead of two, so the new book can't have the same content as the
    // earlier one.
    const std::vector<clasificacion::RegistroProcesado> otros = {{"BANCO DE BOGOTÁ", "CDT", 9e6,
                                                                  "Certificado Tributario 2024",
                                                                  "Activos", "Inversiones", ""}};
    libro::generar_excel_maestro(e.origen, reporte::InfoContribuyente{}, otros, e.destino);
    EXPECT_NE(leer_archivo(e.destino), e.anterior);
    EXPECT_EQ(archivos_de(e.carpeta), (std::vector<std::string>{"Libro_Maestro.xlsx"}));
}

}  // namespace

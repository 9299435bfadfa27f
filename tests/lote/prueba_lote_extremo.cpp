// velkor-lote de punta a punta, como proceso: libros escritos, nombres, fallos, uso,
// archivo de revisión y base de conocimiento intacta.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"
#include "clasificacion/cascada.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/rag.h"
#include "libro/libro.h"
#include "proceso/proceso.h"
#include "reporte/reporte.h"
#include "sistema/version.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Googletest builds a new fixture for each test, so every test starts with its own folder, its own
// two-record knowledge base and no reports. The tests then write reports with reporte(), run
// velkor-lote as a process and judge it by its exit code, its two output streams and the files it
// leaves behind.
class LoteExtremo : public ::testing::Test {
  protected:
    void SetUp() override {
        base = dir / "RAG.csv";
        // The first record belongs to one third party, BANCO ALFA. The second is filed under
        // GLOBAL, and the tests expect it to apply to other third parties, such as MUNICIPIO DE
        // CALI. Its "[A.G. + 1]" mark is resolved from the taxable year of the report: for 2024
        // the book must say "Recibo Predial Unificado 2025". Several tests look for exactly that
        // text, so changing these records breaks them.
        escribir_archivo(base, kEncabezadoRag +
                                   "1;BANCO ALFA;Intereses ahorros;Certificado Tributario "
                                   "[A.G];Ingresos;Rentas de Capital\r\n"
                                   "2;GLOBAL;Avaluo catastral;Recibo Predial Unificado [A.G. + "
                                   "1];Activos;Activos Fijos\r\n");
    }
    // Writes a report under the test folder and returns its full path. Missing parent folders are
    // created, so a name such as "otra/a.xlsx" works. The default year of 2024 is what gives the
    // "AG2024" ending in the book names that the tests expect; a test passing another year must
    // expect another ending.
    fs::path reporte(const std::string& nombre_archivo, const std::string& contribuyente,
                     std::vector<Partida> partidas, int ano = 2024) {
        const fs::path ruta = dir / nombre_archivo;
        fs::create_directories(ruta.parent_path());
        escribir_reporte(ruta, contribuyente, ano, partidas);
        return ruta;
    }

    CarpetaTemporal carpeta;
    // Members are initialized in the order they are declared, so carpeta must stay above dir: dir
    // reads the path from it. base is filled in later, by SetUp().
    const fs::path dir{carpeta.ruta()};
    fs::path base;
};

// Compares whole texts, not fragments. A marker such as "      • Marca A" has to match a complete
// text of the sheet, including the leading spaces and the bullet.
bool contiene_texto(const std::vector<std::string>& textos, const std::string& t) {
    return std::find(textos.begin(), textos.end(), t) != textos.end();
}

TEST_F(LoteExtremo, ReporteDeEjemploDelRepositorio) {
    std::vector<fs::path> ejemplos;
    // The examples folder may be absent or empty. In that case the test is skipped instead of
    // failing.
    const fs::path carpeta_ejemplos = fs::path(VELKOR_DIR_FUENTE) / "ejemplos";
    if (fs::is_directory(carpeta_ejemplos))
        for (const auto& e : fs::directory_iterator(carpeta_ejemplos))
            if (e.path().extension() == ".xlsx") ejemplos.push_back(e.path());
    if (ejemplos.empty()) GTEST_SKIP() << "ejemplos/ aún no tiene un reporte";
    // directory_iterator gives no fixed order, so the paths are sorted to make ejemplos[0] the
    // same report on every run.
    std::sort(ejemplos.begin(), ejemplos.end());

    const fs::path rag_repo = fs::path(VELKOR_DIR_FUENTE) / "recursos" / "RAG.csv";
    // When the repository has its own base, it takes the place of the two-record one. The run
    // works on this copy, and the check at the end compares the copy with what it held before the
    // run.
    if (fs::exists(rag_repo)) fs::copy_file(rag_repo, base, fs::copy_options::overwrite_existing);
    const std::string antes = leer_archivo(base);

    const fs::path salida = dir / "salida";
    const auto r =
        ejecutar_lote({"--base", base.string(), "-o", salida.string(), ejemplos[0].string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, IsEmpty());
    const auto ls = lineas(r.salida);
    ASSERT_EQ(ls.size(), 1u) << r.salida;
    // The expected row count and book name come from the program's own parser and naming function
    // rather than from literals. The example report can therefore be replaced without touching
    // this test. The exit code, the sheet names and the arrow line are still checked against fixed
    // text.
    const auto [info, filas] = reporte::parsear_reporte(ejemplos[0].string());
    ASSERT_FALSE(filas.empty());
    const fs::path libro = salida / libro::sugerir_nombre_archivo(info);
    EXPECT_THAT(ls[0], AllOf(HasSubstr(ejemplos[0].string() + " → " + libro.string()),
                             HasSubstr("filas: " + std::to_string(filas.size()))));
    EXPECT_THAT(hojas(libro), ElementsAre("Documentos a solicitar", "Grupos y Subgrupos",
                                          "Reporte Original DIAN"));
    EXPECT_EQ(leer_archivo(base), antes);
}

// Three reports of one client compete for the same book name while a fourth client's book already
// exists on disk. The three must be numbered in command-line order even with --reemplazar, and the
// old file must give way to the new book.
TEST_F(LoteExtremo, VariosReportesEnUnaCarpetaConChoqueDeNombres) {
    const auto a = reporte("a.xlsx", "ANA PÉREZ", {{"BANCO UNO", "Marca A", 1}});
    const auto b = reporte("b.xlsx", "ANA PÉREZ", {{"BANCO UNO", "Marca B", 2}});
    // This report shares its file name with the first one but lives in another folder, so the file
    // name cannot tell them apart. The different "Marca" details are what show later which report
    // ended up in which book.
    const auto c = reporte("otra/a.xlsx", "ANA PÉREZ", {{"BANCO UNO", "Marca C", 3}});
    const auto d = reporte("d.xlsx", "LUIS GÓMEZ", {{"BANCO UNO", "Marca D", 4}});
    const fs::path salida = dir / "salida" / "nueva";
    // Con --reemplazar, un libro de un lote anterior se reemplaza; uno del mismo lote nunca.
    fs::create_directories(salida);
    escribir_archivo(salida / "Exogena_Renta_LUIS_G_MEZ_AG2024.xlsx", "viejo");

    const auto r = ejecutar_lote({"--base", base.string(), "--salida", salida.string(),
                                  "--reemplazar", a.string(), b.string(), c.string(), d.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    // The list follows byte order: a space (0x20) sorts before a dot (0x2E), so the names with "
    // (2)" and " (3)" come before the plain one. In the names, a space and an accented letter each
    // become one underscore: "ANA PÉREZ" gives "ANA_P_REZ".
    EXPECT_THAT(archivos_de(salida), ElementsAre("Exogena_Renta_ANA_P_REZ_AG2024 (2).xlsx",
                                                 "Exogena_Renta_ANA_P_REZ_AG2024 (3).xlsx",
                                                 "Exogena_Renta_ANA_P_REZ_AG2024.xlsx",
                                                 "Exogena_Renta_LUIS_G_MEZ_AG2024.xlsx"));
    const struct {
        fs::path reporte;
        std::string libro, marca;
    } esperados[] = {{a, "Exogena_Renta_ANA_P_REZ_AG2024.xlsx", "Marca A"},
                     {b, "Exogena_Renta_ANA_P_REZ_AG2024 (2).xlsx", "Marca B"},
                     {c, "Exogena_Renta_ANA_P_REZ_AG2024 (3).xlsx", "Marca C"},
                     {d, "Exogena_Renta_LUIS_G_MEZ_AG2024.xlsx", "Marca D"}};
    const auto ls = lineas(r.salida);
    ASSERT_EQ(ls.size(), 4u) << r.salida;
    // Output line i must belong to report i, and the book it names must hold that report's marker.
    // Checking both catches a swap that the list of file names alone would not show.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& e = esperados[i];
        EXPECT_THAT(ls[i], HasSubstr(e.reporte.string() + " → " + (salida / e.libro).string()));
        EXPECT_TRUE(contiene_texto(textos_hoja(salida / e.libro, "Grupos y Subgrupos"),
                                   "      \u2022 " + e.marca))
            << e.libro;
    }
}

// Muchos libros del mismo cliente siguen numerándose en orden sin reutilizar un número,
// y el número que ya ocupa un reporte del lote se salta.
TEST_F(LoteExtremo, NombresRepetidosSiguenLaNumeracionYSaltanLosReservados) {
    // The output folder is also where one of the input reports lives, and that report already has
    // the name that the third ANA book would take. The five ANA reports must therefore get the
    // plain name, (2), (4), (5) and (6).
    const fs::path libros = dir / "carpeta";
    const auto ocupado =
        reporte("carpeta/Exogena_Renta_ANA_AG2024 (3).xlsx", "LUIS", {{"BANCO UNO", "Saldo", 1}});
    std::vector<std::string> args = {"--base", base.string(), "-o", libros.string()};
    for (int i = 0; i < 5; ++i) {
        args.push_back(
            reporte("ana" + std::to_string(i) + ".xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}})
                .string());
    }
    // The report that occupies "(3)" goes last on the command line, so its number has to be
    // skipped well before its own turn comes.
    args.push_back(ocupado.string());
    const auto r = ejecutar_lote(args);
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(
        archivos_de(libros),
        ElementsAre("Exogena_Renta_ANA_AG2024 (2).xlsx", "Exogena_Renta_ANA_AG2024 (3).xlsx",
                    "Exogena_Renta_ANA_AG2024 (4).xlsx", "Exogena_Renta_ANA_AG2024 (5).xlsx",
                    "Exogena_Renta_ANA_AG2024 (6).xlsx", "Exogena_Renta_ANA_AG2024.xlsx",
                    "Exogena_Renta_LUIS_AG2024.xlsx"));
    // El reporte que ocupaba "(3)" sigue siendo el reporte de LUIS.
    EXPECT_EQ(leer_archivo(ocupado).substr(0, 2), "PK");
    // Index 2 is the third ANA report, the first one affected by the taken number: it must go from
    // (3) to (4).
    EXPECT_THAT(lineas(r.salida)[2], HasSubstr("Exogena_Renta_ANA_AG2024 (4).xlsx"));
}

// Both reports have the same client, year and file name, but they sit in different folders. Names
// clash only inside one folder, so neither book is numbered.
TEST_F(LoteExtremo, SinSalidaElLibroQuedaJuntoACadaReporte) {
    const auto a = reporte("uno/r.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto b = reporte("dos/r.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto r = ejecutar_lote({"--base", base.string(), a.string(), b.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(archivos_de(dir / "uno"), ElementsAre("Exogena_Renta_ANA_AG2024.xlsx", "r.xlsx"));
    EXPECT_THAT(archivos_de(dir / "dos"), ElementsAre("Exogena_Renta_ANA_AG2024.xlsx", "r.xlsx"));
}

TEST_F(LoteExtremo, SalidaXlsxConUnSoloReporteEsElArchivo) {
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto b = reporte("b.xlsx", "LUIS", {{"BANCO UNO", "Saldo", 1}});
    {
        // The extension is in capitals on purpose: ".XLSX" must also be taken as a file path and
        // not as a folder.
        const fs::path libro = dir / "mi libro.XLSX";
        escribir_archivo(libro, "anterior");
        const auto r = ejecutar_lote(
            {"--base", base.string(), "-o", libro.string(), "--reemplazar", a.string()});
        ASSERT_EQ(r.codigo, 0) << r.error;
        // The file held the plain text "anterior", so finding three sheets proves that a real
        // workbook took its place.
        EXPECT_EQ(hojas(libro).size(), 3u);
    }
    {
        // Con varios reportes la ruta es una carpeta, aunque termine en .xlsx.
        const fs::path salida = dir / "varios.xlsx";
        const auto r =
            ejecutar_lote({"--base", base.string(), "-o", salida.string(), a.string(), b.string()});
        ASSERT_EQ(r.codigo, 0) << r.error;
        EXPECT_THAT(archivos_de(salida),
                    ElementsAre("Exogena_Renta_ANA_AG2024.xlsx", "Exogena_Renta_LUIS_AG2024.xlsx"));
    }
}

// Sin --reemplazar, un archivo que ya existe nunca se pisa: el libro nuevo se numera y la
// salida de errores dice dónde quedó. Así no se pierde el libro que el asesor guardó desde el
// escritorio junto al reporte, ni el de otro cliente cuyo nombre sugerido coincide (padre e
// hijo con los mismos 30 primeros caracteres) en otra corrida sobre la misma carpeta.
TEST_F(LoteExtremo, UnLibroQueYaExisteNoSeReemplazaSinPedirlo) {
    struct Caso {
        const char* que;
        std::vector<std::string> opciones;    // antes del reporte; "{dir}" es la carpeta
        std::vector<std::string> existentes;  // relativos a la carpeta; el primero es el pedido
        std::string nuevo;                    // donde queda el libro nuevo
    };
    const std::string ana = "Exogena_Renta_ANA_AG2024";
    // The number goes between the name and the extension, for a suggested name as well as for one
    // given with -o: "mío.xlsx" becomes "mío (2).xlsx". The last case puts both the plain name and
    // "(2)" in place, so the first free number is 3.
    const std::vector<Caso> casos = {
        {"junto al reporte", {}, {ana + ".xlsx"}, ana + " (2).xlsx"},
        {"carpeta de salida",
         {"-o", "{dir}/libros"},
         {"libros/" + ana + ".xlsx"},
         "libros/" + ana + " (2).xlsx"},
        {"archivo de salida", {"-o", "{dir}/mío.xlsx"}, {"mío.xlsx"}, "mío (2).xlsx"},
        {"también un número ya usado", {}, {ana + ".xlsx", ana + " (2).xlsx"}, ana + " (3).xlsx"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        // Each case needs an empty folder of its own. The first and last cases use the same book
        // names, and files left by one would change the number the other expects.
        CarpetaTemporal c;
        const fs::path d = c.ruta();
        const fs::path rep = d / "r.xlsx";
        escribir_reporte(rep, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
        for (const std::string& e : caso.existentes) {
            fs::create_directories((d / e).parent_path());
            escribir_archivo(d / e, "con respuestas del asesor");
        }
        std::vector<std::string> args = {"--base", base.string()};
        for (std::string o : caso.opciones) {
            // The option is copied in the loop so that the table stays unchanged. The 5 is the
            // length of "{dir}", and just the first occurrence is replaced. The real folder is not
            // known until the case runs, which is why the table cannot hold it.
            if (const auto p = o.find("{dir}"); p != std::string::npos) o.replace(p, 5, d.string());
            args.push_back(o);
        }
        args.push_back(rep.string());
        const auto r = ejecutar_lote(args);
        ASSERT_EQ(r.codigo, 0) << r.error;
        // The earlier files hold plain text, so any rewrite, even with the same data, would change
        // their contents and be noticed here.
        for (const std::string& e : caso.existentes)
            EXPECT_EQ(leer_archivo(d / e), "con respuestas del asesor") << e;
        EXPECT_EQ(hojas(d / caso.nuevo).size(), 3u);
        EXPECT_THAT(r.salida, HasSubstr(" → " + (d / caso.nuevo).string()));
        // The notice must name the path that was asked for, the path actually used and the option
        // that would have replaced the file. In the last case the asked path is still the plain
        // name, not "(2)".
        EXPECT_THAT(
            r.error,
            AllOf(HasSubstr("«" + (d / caso.existentes[0]).string() + "» ya existe"),
                  HasSubstr("«" + (d / caso.nuevo).string() + "»"), HasSubstr("--reemplazar")));
    }

    // Padre e hijo en corridas distintas sobre la misma carpeta: los dos libros quedan.
    const auto padre =
        reporte("padre.xlsx", "GONZÁLEZ RODRÍGUEZ JUAN CARLOS", {{"BANCO UNO", "Marca padre", 1}});
    // The father's name is exactly 30 characters long (8 + 1 + 9 + 1 + 4 + 1 + 6), so the son's
    // name, cut at 30, gives the same suggested book name.
    const auto hijo = reporte("hijo.xlsx", "GONZÁLEZ RODRÍGUEZ JUAN CARLOS ANDRÉS",
                              {{"BANCO UNO", "Marca hijo", 1}});
    const fs::path libros = dir / "libros";
    ASSERT_EQ(
        ejecutar_lote({"--base", base.string(), "-o", libros.string(), padre.string()}).codigo, 0);
    ASSERT_EQ(ejecutar_lote({"--base", base.string(), "-o", libros.string(), hijo.string()}).codigo,
              0);
    const auto libros_escritos = archivos_de(libros);
    // Two files must be there before they are indexed. Position 0 is the "(2)" book and position 1
    // the plain one, since a space sorts before a dot; that is why the first report written is
    // looked up at index 1.
    ASSERT_EQ(libros_escritos.size(), 2u);
    EXPECT_TRUE(contiene_texto(textos_hoja(libros / libros_escritos[1], "Grupos y Subgrupos"),
                               "      \u2022 Marca padre"));
    EXPECT_TRUE(contiene_texto(textos_hoja(libros / libros_escritos[0], "Grupos y Subgrupos"),
                               "      \u2022 Marca hijo"));

    // Con --reemplazar, sí.
    const auto r = ejecutar_lote(
        {"--base", base.string(), "-o", libros.string(), "--reemplazar", hijo.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, IsEmpty());
    // With --reemplazar the son's book takes the plain name, which until now held the father's.
    // The option replaces whatever has that name, without regard to whose book it is.
    EXPECT_TRUE(contiene_texto(textos_hoja(libros / libros_escritos[1], "Grupos y Subgrupos"),
                               "      \u2022 Marca hijo"));
}

// Two bad reports, one damaged and one missing, stand between two good ones. The good ones must
// still give their books, the bad ones must give one error line each in command-line order, and
// the exit code must be 1.
TEST_F(LoteExtremo, ReporteIlegibleEntreBuenosNoDetieneElLote) {
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const fs::path roto = dir / "roto.xlsx";
    escribir_archivo(roto, "esto no es un libro");
    const auto c = reporte("c.xlsx", "CARLOS", {{"BANCO UNO", "Saldo", 1}});
    const fs::path falta = dir / "no_existe.xlsx";
    std::string descripcion;
    try {
        reporte::parsear_reporte(roto.string());
    } catch (const std::exception& e) {
        descripcion = e.what();
    }
    // The parser's own message is read first so that the error line can be required to contain it.
    // It must not be empty: HasSubstr with an empty text matches anything, and the check would
    // prove nothing.
    ASSERT_FALSE(descripcion.empty());

    const fs::path salida = dir / "salida";
    const auto r = ejecutar_lote({"--base", base.string(), "-o", salida.string(), a.string(),
                                  roto.string(), falta.string(), c.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(archivos_de(salida),
                ElementsAre("Exogena_Renta_ANA_AG2024.xlsx", "Exogena_Renta_CARLOS_AG2024.xlsx"));
    const auto errores = lineas(r.error);
    ASSERT_EQ(errores.size(), 2u) << r.error;
    EXPECT_THAT(errores[0], AllOf(HasSubstr("«" + roto.string() + "»"), HasSubstr(descripcion)));
    EXPECT_THAT(errores[1], HasSubstr("«" + falta.string() + "»"));
    EXPECT_EQ(lineas(r.salida).size(), 2u) << r.salida;
}

// Un "&G" en el nombre del contribuyente (va al encabezado de página) hacía caer el proceso
// entero: el resumen no se escribía y los reportes siguientes no se procesaban.
TEST_F(LoteExtremo, NombreConMarcaDeImagenNoDetieneElLote) {
    const auto a = reporte("a.xlsx", "P&G COLOMBIA LTDA", {{"BANCO UNO", "Saldo", 1}});
    // This name covers two more forms: "&G" followed directly by other letters, and the bracketed
    // "&[Picture]".
    const auto b = reporte("b.xlsx", "H&GUTIERREZ &[Picture]", {{"BANCO UNO", "Saldo", 2}});
    const fs::path salida = dir / "salida";
    const fs::path resumen = dir / "resumen.xlsx";
    const auto r = ejecutar_lote({"--base", base.string(), "-o", salida.string(), "--resumen",
                                  resumen.string(), a.string(), b.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    // A zero exit code would not reveal a warning printed along the way, so the error stream is
    // searched as well.
    EXPECT_THAT(r.error, Not(HasSubstr("WARNING")));
    EXPECT_EQ(archivos_de(salida).size(), 2u);
    EXPECT_TRUE(contiene_texto(textos_hoja(resumen, "Resumen de Clientes"), "P&G COLOMBIA LTDA"));

    // Comparison mode writes another kind of workbook, so it is tried with the same name. The
    // report stands on both sides because the test looks at whether the file gets written, not at
    // the differences found.
    const fs::path comparacion = dir / "comparacion.xlsx";
    const auto c = ejecutar_lote({"--base", base.string(), "--comparar", a.string(), a.string(),
                                  "-o", comparacion.string()});
    ASSERT_EQ(c.codigo, 0) << c.error;
    EXPECT_EQ(hojas(comparacion), std::vector<std::string>{"Comparación"});
}

TEST_F(LoteExtremo, ReporteIlegibleNoTocaLaSalidaExistente) {
    const fs::path roto = dir / "roto.xlsx";
    // These are the first four bytes of a zip file, the container of .xlsx, followed by text. The
    // file looks right at its start and can only fail on a deeper read. The space after \x04
    // matters: without it, the "da" that follows would be taken as more hexadecimal digits.
    escribir_archivo(roto, "PK\x03\x04 dañado");
    const fs::path libro = dir / "salida" / "libro.xlsx";
    fs::create_directories(libro.parent_path());
    escribir_archivo(libro, "libro anterior");
    const auto r = ejecutar_lote({"--base", base.string(), "-o", libro.string(), roto.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(leer_archivo(libro), "libro anterior");
    // Nothing may be added beside the old book either: no numbered "libro (2).xlsx" and no
    // half-written file.
    EXPECT_THAT(archivos_de(libro.parent_path()), ElementsAre("libro.xlsx"));
    EXPECT_THAT(r.salida, IsEmpty());
}

// With one report and a path ending in .xlsx, the path is the book itself, and its missing parent
// folders are not created. That counts as a failed report, with exit code 1, not as a usage error,
// which gives 2.
TEST_F(LoteExtremo, LibroQueNoSePuedeEscribirEsUnFallo) {
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const fs::path libro = dir / "no" / "hay" / "carpeta.xlsx";
    const auto r = ejecutar_lote({"--base", base.string(), "-o", libro.string(), a.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, AllOf(HasSubstr("«" + a.string() + "»"), HasSubstr(libro.string())));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// The second argument of ejecutar_lote asks for the run to see a terminal. The progress line needs
// both conditions, so the test tries two reports with a terminal, one report with a terminal, and
// two reports without one.
TEST_F(LoteExtremo, LineaDeAvanceSoloConVariosReportesYTerminal) {
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto b = reporte("b.xlsx", "LUIS", {{"BANCO UNO", "Saldo", 1}});
    const std::string salida = (dir / "salida").string();
    const auto varios =
        ejecutar_lote({"--base", base.string(), "-o", salida, a.string(), b.string()}, true);
    ASSERT_EQ(varios.codigo, 0) << varios.error;
    EXPECT_THAT(varios.error, AllOf(HasSubstr("[1/2] Procesando " + a.string()),
                                    HasSubstr("[2/2] Procesando " + b.string())));
    // La línea se borra al final: no queda texto de avance tras el último borrado.
    const auto borrado = varios.error.rfind("\r\x1b[K");
    // The sequence is a carriage return plus the terminal code that erases to the end of the line.
    // Taking the text from its last occurrence must give the sequence and nothing more. The
    // assertion comes first because substr throws when it is given npos.
    ASSERT_NE(borrado, std::string::npos);
    EXPECT_EQ(varios.error.substr(borrado), "\r\x1b[K");
    EXPECT_EQ(lineas(varios.salida).size(), 2u);

    // --reemplazar: los libros de la primera corrida no se numeran ni se avisan.
    const auto uno =
        ejecutar_lote({"--base", base.string(), "-o", salida, "--reemplazar", a.string()}, true);
    ASSERT_EQ(uno.codigo, 0);
    EXPECT_THAT(uno.error, IsEmpty());
    // Sin terminal, nada de avance (las demás pruebas lo confirman con la salida vacía).
    const auto sin_terminal = ejecutar_lote(
        {"--base", base.string(), "-o", salida, "--reemplazar", a.string(), b.string()});
    EXPECT_THAT(sin_terminal.error, IsEmpty());
}

// An empty report is a normal outcome: exit code 0, an empty error stream and no book. It still
// gets its line on standard output, in its place, saying why there is no book.
TEST_F(LoteExtremo, ReporteSinPartidasNoEscribeLibroYNoEsFallo) {
    const auto vacio = reporte("vacio.xlsx", "ANA", {});
    const auto lleno = reporte("lleno.xlsx", "LUIS", {{"BANCO UNO", "Saldo", 1}});
    const fs::path salida = dir / "salida";
    const auto r = ejecutar_lote(
        {"--base", base.string(), "-o", salida.string(), vacio.string(), lleno.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(archivos_de(salida), ElementsAre("Exogena_Renta_LUIS_AG2024.xlsx"));
    const auto ls = lineas(r.salida);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_THAT(ls[0], AllOf(HasSubstr(vacio.string()), HasSubstr("sin libro"),
                             HasSubstr("no tiene partidas")));
    EXPECT_THAT(r.error, IsEmpty());
}

TEST_F(LoteExtremo, ErroresDeUsoSalenConDosSinEscribirNada) {
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const std::string antes = leer_archivo(base);
    // The folder listing and the base are recorded before the bad calls. After the whole table has
    // run, both must be unchanged.
    const auto contenido_antes = archivos_de(dir);
    // The table covers calls with no report, unknown options, options with no value, outputs that
    // would overwrite an input, and bad thread counts. One case writes the report's path with an
    // extra "/./", so comparing paths as plain text would not detect that both are the same file.
    // "4x" must fail too, although it begins with a valid number.
    const std::vector<std::vector<std::string>> casos = {
        {},
        {"--base", base.string()},
        {"--desconocida", a.string()},
        {"-x", a.string()},
        {a.string(), "-o"},
        {a.string(), "--base"},
        {"--base=", a.string()},
        {"--revision", base.string(), "--base", base.string(), a.string()},
        {"--revision", a.string(), "--base", base.string(), a.string()},
        {"--base", base.string(), a.string(), "-o", a.string()},
        {"--base", base.string(), a.string(), "-o",
         (a.parent_path() / "." / a.filename()).string()},
        {"--hilos", "0", a.string()},
        {"--hilos", "dos", a.string()},
        {"--hilos=-1", a.string()},
        {"--hilos=", a.string()},
        {"--hilos", "4x", a.string()},
        {a.string(), "--hilos"},
    };
    for (const auto& args : casos) {
        const auto r = ejecutar_lote(args);
        // The arguments are joined just to label a failure; for the first case, with no arguments,
        // the label is empty.
        std::string todo;
        for (const auto& s : args) todo += s + " ";
        EXPECT_EQ(r.codigo, 2) << todo;
        EXPECT_THAT(r.error, HasSubstr("velkor-lote --help")) << todo;
        EXPECT_THAT(r.salida, IsEmpty()) << todo;
    }
    EXPECT_EQ(archivos_de(dir), contenido_antes);
    EXPECT_EQ(leer_archivo(base), antes);

    // Help that was asked for goes to standard output with code 0 and leaves the error stream
    // empty, the reverse of a usage error.
    const auto ayuda = ejecutar_lote({"--help"});
    EXPECT_EQ(ayuda.codigo, 0);
    EXPECT_THAT(ayuda.salida, AllOf(HasSubstr("Uso: velkor-lote [--base RUTA] [-o|--salida RUTA] "
                                              "[--revision RUTA.csv]\n"),
                                    HasSubstr("Estado de salida")));
    EXPECT_THAT(ayuda.error, IsEmpty());

    // La versión es la del proyecto, la misma que muestra «Acerca de».
    const auto version = ejecutar_lote({"--version"});
    EXPECT_EQ(version.codigo, 0);
    EXPECT_EQ(version.salida, std::string("velkor-lote ") + kVersionPrograma + "\n");
    EXPECT_THAT(version.error, IsEmpty());
}

// El número de hilos no cambia nada de lo que se escribe: las mismas líneas de revisión,
// también con filas repetidas que se clasifican una sola vez.
TEST_F(LoteExtremo, ConUnoOVariosHilosLaRevisionEsLaMisma) {
    std::vector<Partida> partidas;
    // Rows whose index is a multiple of 3 go to one of 17 people, the rest to BANCO ALFA, with 23
    // details in rotation. Row 3 is "PEREZ JUAN 3" with "Intereses ahorros 3"; row 4 is BANCO ALFA
    // with "Intereses ahorros 4". The 1200 rows hold 414 different pairs, 391 of people and 23 of
    // the bank, so many rows repeat a pair seen earlier.
    for (int i = 0; i < 1200; ++i) {
        std::string tercero = "BANCO ALFA";
        if (i % 3 == 0) tercero = "PEREZ JUAN " + std::to_string(i % 17);
        std::string detalle = "Intereses ahorros ";
        detalle += std::to_string(i % 23);
        partidas.push_back({tercero, detalle, static_cast<double>(i)});
    }
    const auto a = reporte("a.xlsx", "ANA", partidas);
    std::vector<std::string> revisiones;
    // Both runs share the output folder without --reemplazar, so the book name is already taken in
    // the second run. The revision must be the same regardless. Each run writes its own revision
    // file, named after the option.
    for (const char* hilos : {"--hilos=1", "--hilos=4"}) {
        const fs::path revision = dir / (std::string("revision") + hilos + ".csv");
        const auto r =
            ejecutar_lote({"--base", base.string(), hilos, "--revision", revision.string(), "-o",
                           (dir / "salida").string(), a.string()});
        ASSERT_EQ(r.codigo, 0) << r.error;
        revisiones.push_back(leer_archivo(revision));
    }
    // More than two lines are required so that the comparison below cannot pass with two files
    // that hold little more than a header.
    EXPECT_GT(lineas(revisiones[0]).size(), 2u);
    EXPECT_EQ(revisiones[1], revisiones[0]);
}

// La confianza como la escribe la revisión: la forma más corta, con coma decimal.
std::string texto_confianza(double v) {
    char buf[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // value, for example "0.85", which then becomes "0,85". It adds no terminating null, so the
    // string is built from the start of the buffer to the returned end pointer.
    std::string t(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

// Checks the revision file byte by byte against proposals worked out in the test itself. The first
// report has seven rows and must give three records, and the second must give one.
TEST_F(LoteExtremo, RevisionUnRegistroPorConceptoYReporte) {
    // The first three rows make one concept: case is ignored in the third party's name. It does
    // count in the detail, so the two PEREZ JUAN rows are separate concepts. The row found in the
    // base and the informative one need no revision. That leaves three concepts from seven rows.
    const std::vector<Partida> partidas1 = {
        {"BANCO ALFA", "Intereses ahorros 2024", 10},
        {"BANCO ALFA", "Intereses ahorros 2024", 20},
        {"Banco Alfa", "Intereses ahorros 2024", 30},  // mismo concepto
        {"PEREZ JUAN", "Honorarios; servicios", 40},
        {"PEREZ JUAN", "HONORARIOS; SERVICIOS", 50},                    // otro concepto
        {"MUNICIPIO DE CALI", "Avaluo catastral", 60, "", "Predio 7"},  // en la base
        {"", "TOPE DE INGRESOS", 70},                                   // informativo
    };
    const auto r1 = reporte("r1.xlsx", "ANA", partidas1);
    // Otro año: cada registro lleva el año gravable de su reporte.
    const auto r2 = reporte("r2.xlsx", "LUIS", {{"PEREZ JUAN", "Honorarios; servicios", 1}}, 2023);
    const fs::path revision = dir / "revision.csv";
    const std::string antes = leer_archivo(base);

    const auto r = ejecutar_lote({"--base", base.string(), "-o", (dir / "salida").string(),
                                  "--revision", revision.string(), r1.string(), r2.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_EQ(leer_archivo(base), antes);

    // Lo propuesto es lo que la cascada da con la misma base.
    auto [rag, motor] = clasificacion::cargar_rag_y_motor(base.string());
    // Builds the last six columns of a record, from the document to the reason, by calling the
    // classifier with the same base. The parts are joined without CSV quoting, so this expectation
    // holds only while the proposed texts contain no semicolon or quote.
    auto propuesta = [&](const std::string& t, const std::string& d, int ag = 2024) {
        const clasificacion::Clasificacion c =
            clasificacion::clasificar_con_capa_dinamica(t, d, "", "", ag, rag, motor);
        return c.doc + ";" + c.grupo + ";" + c.subgrupo + ";" +
               std::string(clasificacion::texto_origen(c.origen)) + ";" +
               texto_confianza(c.confianza) + ";" + clasificacion::describir_motivo(c);
    };
    // Makes sure that this sample really is solved by the vector prediction. The "Basado en" text
    // and the count of 3 checked below depend on it.
    ASSERT_EQ(clasificacion::texto_origen(
                  clasificacion::clasificar_con_capa_dinamica(
                      "BANCO ALFA", "Intereses ahorros 2024", "", "", 2024, rag, motor)
                      .origen),
              "PREDICCION_VECTORIAL");
    // The file starts with the UTF-8 byte order mark and ends its lines with CRLF. A detail that
    // contains the separator is quoted. The merged concept keeps the spelling of its first row,
    // "BANCO ALFA" and not "Banco Alfa".
    const std::string esperado =
        "\xEF\xBB\xBF"
        "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento "
        "Propuesto;Grupo;Subgrupo;Origen;"
        "Confianza;Motivo\r\n"
        "r1.xlsx;2024;BANCO ALFA;Intereses ahorros 2024;" +
        propuesta("BANCO ALFA", "Intereses ahorros 2024") +
        "\r\n"
        "r1.xlsx;2024;PEREZ JUAN;\"Honorarios; servicios\";" +
        propuesta("PEREZ JUAN", "Honorarios; servicios") +
        "\r\n"
        "r1.xlsx;2024;PEREZ JUAN;\"HONORARIOS; SERVICIOS\";" +
        propuesta("PEREZ JUAN", "HONORARIOS; SERVICIOS") +
        "\r\n"
        "r2.xlsx;2023;PEREZ JUAN;\"Honorarios; servicios\";" +
        propuesta("PEREZ JUAN", "Honorarios; servicios", 2023) + "\r\n";
    EXPECT_EQ(leer_archivo(revision), esperado);
    // La última columna dice en qué registro de la base se basó la predicción.
    EXPECT_THAT(leer_archivo(revision),
                HasSubstr(";Basado en: BANCO ALFA \u2014 Intereses ahorros ("));

    const auto ls = lineas(r.salida);
    // The counts by origin are of rows, while the pending ones are of concepts: the three BANCO
    // ALFA rows add 3 to PREDICCION_VECTORIAL but just 1 to "conceptos por revisar".
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_THAT(
        ls[0], AllOf(HasSubstr("filas: 7"), HasSubstr("PREDICCION_VECTORIAL 3"), HasSubstr("RAG 1"),
                     HasSubstr("INFORMATIVO 1"), HasSubstr("conceptos por revisar: 3")));
    EXPECT_THAT(ls[1], HasSubstr("conceptos por revisar: 1"));
    // El documento de la base llega al libro con el año resuelto.
    EXPECT_THAT(
        textos_hoja(dir / "salida" / "Exogena_Renta_ANA_AG2024.xlsx", "Documentos a solicitar"),
        Contains("• Recibo Predial Unificado 2025"));
}

TEST_F(LoteExtremo, BasePorOmisionEsLaDeJuntoAlProgramaYQuedaIntacta) {
    // Una copia del programa en una carpeta propia, con su RAG.csv al lado.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(VELKOR_LOTE, bin / "velkor-lote");
    fs::copy_file(base, bin / "RAG.csv");
    // The fixture's base is removed so that the copy beside the program is the one left in the
    // test folder.
    fs::remove(base);
    const std::string antes = leer_archivo(bin / "RAG.csv");
    const auto a = reporte("a.xlsx", "ANA",
                           {{"MUNICIPIO DE CALI", "Avaluo catastral", 1},
                            {"BANCO ALFA", "Intereses ahorros 2024", 2},
                            {"PEREZ JUAN", "Honorarios", 3}});
    // The copied program is run directly and without --base. The 2025 document in the book then
    // shows that the neighbouring RAG.csv was read.
    const auto r =
        ejecutar((bin / "velkor-lote").string(), {"-o", (dir / "out").string(), a.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(
        textos_hoja(dir / "out" / "Exogena_Renta_ANA_AG2024.xlsx", "Documentos a solicitar"),
        Contains("• Recibo Predial Unificado 2025"));
    EXPECT_EQ(leer_archivo(bin / "RAG.csv"), antes);
    // The program's folder must hold the same two files as before, with no extra file created
    // beside them.
    EXPECT_THAT(archivos_de(bin), ElementsAre("RAG.csv", "velkor-lote"));
}

// Sin --base, la base por omisión (junto al programa) que no se lee también se avisa.
TEST_F(LoteExtremo, BasePorOmisionIlegibleAvisa) {
    const fs::path programa = dir / "bin" / "velkor-lote";
    fs::create_directories(programa.parent_path());
    fs::copy_file(VELKOR_LOTE, programa);
    // The text is "Con;" in UTF-16 with its byte order mark: 2 + 4 × 2 = 10 bytes. The length must
    // be given because the text has null bytes, and a string built from the pointer alone would
    // stop at the first. The literal is split after \xFE because the C that follows is also a
    // hexadecimal digit.
    escribir_archivo(programa.parent_path() / "RAG.csv", std::string("\xFF\xFE"
                                                                     "C\0o\0n\0;\0",
                                                                     10));
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto r = ejecutar(programa.string(), {"-o", (dir / "out").string(), a.string()});
    EXPECT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, AllOf(HasSubstr("aviso"), HasSubstr("RAG.csv"), HasSubstr("UTF-16")));
}

TEST_F(LoteExtremo, BaseQueNoSePuedeLeerAvisaYSigueVacia) {
    const auto a = reporte("a.xlsx", "ANA", {{"MUNICIPIO DE CALI", "Avaluo catastral", 1}});
    const fs::path carpeta_base = dir / "carpeta";
    fs::create_directories(carpeta_base);
    // Un UTF-16 (lo que guarda una hoja de cálculo como «texto Unicode») y un enlace a un
    // dispositivo también se leen vacíos: el aviso dice por qué.
    const fs::path utf16 = dir / "utf16.csv";
    escribir_archivo(utf16, std::string("\xFF\xFE"
                                        "C\0o\0n\0;\0",
                                        10));
    const fs::path a_cero = dir / "a_cero.csv";
    // /dev/zero never reaches an end, so a program that tried to read it whole would not finish.
    // The link has an ordinary .csv name, so the target's type is what must give it away.
    fs::create_symlink("/dev/zero", a_cero);
    const std::pair<fs::path, std::string> casos[] = {{dir / "no_existe.csv", "no existe"},
                                                      {carpeta_base, "no es un archivo"},
                                                      {utf16, "UTF-16"},
                                                      {a_cero, "no es un archivo"}};
    for (const auto& [ruta, razon] : casos) {
        // Each case writes to its own folder, so no book name is taken and the base's notice can
        // be the single error line required below.
        const fs::path salida = dir / ("out_" + ruta.filename().string());
        const auto r = ejecutar_lote({"--base", ruta.string(), "-o", salida.string(), a.string()});
        ASSERT_EQ(r.codigo, 0) << r.error;
        const auto errores = lineas(r.error);
        ASSERT_EQ(errores.size(), 1u) << r.error;
        EXPECT_THAT(errores[0], AllOf(HasSubstr("«" + ruta.string() + "»"), HasSubstr(razon),
                                      HasSubstr("vacía")));
        // Sin base, la fila ya no sale con el documento aprendido.
        EXPECT_THAT(textos_hoja(salida / "Exogena_Renta_ANA_AG2024.xlsx", "Documentos a solicitar"),
                    Not(Contains("• Recibo Predial Unificado 2025")));
    }
    // Being told of a base that does not exist must not make the program create it.
    EXPECT_FALSE(fs::exists(dir / "no_existe.csv"));
}

// Los conceptos de un reporte cuyo libro no se pudo escribir no llegan al archivo de revisión;
// los del reporte siguiente, sí.
TEST_F(LoteExtremo, ReporteQueFallaNoAportaARevision) {
    const auto a = reporte("a.xlsx", "ANA", {{"PEREZ JUAN", "Honorarios", 1}});
    const auto b = reporte("b.xlsx", "LUIS", {{"GOMEZ ANA", "Arriendo bodega", 2}});
    // A folder cannot be replaced by a file, so this makes the writing fail after the report has
    // been read and classified, which is the moment the test needs.
    const fs::path salida = dir / "salida";
    // Una carpeta donde iría el libro de ANA: con --reemplazar se intenta y falla.
    fs::create_directories(salida / "Exogena_Renta_ANA_AG2024.xlsx");
    const fs::path revision = dir / "revision.csv";
    const auto r = ejecutar_lote({"--base", base.string(), "-o", salida.string(), "--reemplazar",
                                  "--revision", revision.string(), a.string(), b.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("no se pudo escribir el Libro Maestro de «" + a.string()));
    const auto registros = lineas(leer_archivo(revision));
    // One header and one record: the pending concept of the failed report must be missing. The
    // record is then checked by its beginning, since rfind with position 0 matches only at the
    // start of the text.
    ASSERT_EQ(registros.size(), 2u) << leer_archivo(revision);
    EXPECT_EQ(registros[1].rfind("b.xlsx;2024;GOMEZ ANA;Arriendo bodega;", 0), 0u) << registros[1];
}

// El aviso de la base es lo primero que dice el lote: también cuando el primer reporte
// falla antes de leerse o al leerse, y antes de la línea de avance.
TEST_F(LoteExtremo, AvisoDeLaBaseVaAntesQueTodo) {
    const fs::path sin_base = dir / "no_existe.csv";
    const auto a = reporte("a.xlsx", "ANA", {{"BANCO UNO", "Saldo", 1}});
    const auto b = reporte("b.xlsx", "LUIS", {{"BANCO UNO", "Saldo", 1}});
    const fs::path danado = dir / "danado.xlsx";
    escribir_archivo(danado, "no es un libro");
    const fs::path carpeta_reporte = dir / "carpeta.xlsx";
    fs::create_directories(carpeta_reporte);
    struct Caso {
        const char* nombre;
        std::vector<std::string> argumentos;
        bool terminal;
        std::string despues;  // con lo que empieza lo que sigue al aviso
    };
    // Each case reaches its first message by a different path: a failed read, a check made before
    // reading, a failure to create the output folder, and the progress line. In the third, the
    // folder is asked for beneath a.xlsx, which is a regular file, so it cannot be created.
    const Caso casos[] = {
        {"reporte ilegible",
         {"-o", (dir / "o1").string(), danado.string(), a.string()},
         false,
         "velkor-lote: no se pudo leer el reporte «" + danado.string() + "»"},
        {"reporte que no es un archivo",
         {carpeta_reporte.string()},
         false,
         "velkor-lote: el reporte «" + carpeta_reporte.string() + "» no es un archivo común"},
        {"carpeta de salida imposible",
         {"-o", (a / "salida").string(), a.string()},
         false,
         "velkor-lote: no se pudo crear la carpeta de salida"},
        {"línea de avance",
         {"-o", (dir / "o2").string(), a.string(), b.string()},
         true,
         "\r\x1b[K[1/2] Procesando " + a.string()},
    };
    const std::string aviso = "velkor-lote: aviso: la base de conocimiento «" + sin_base.string() +
                              "» no existe; se sigue con una base vacía";
    for (const Caso& c : casos) {
        std::vector<std::string> argumentos = {"--base", sin_base.string()};
        argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
        const auto r = ejecutar_lote(argumentos, c.terminal);
        // The notice must be at position 0, so even the code that clears the progress line may not
        // come before it.
        EXPECT_EQ(r.error.rfind(aviso, 0), 0u) << c.nombre << "\n" << r.error;
        const std::size_t fin = r.error.find('\n');
        ASSERT_NE(fin, std::string::npos) << c.nombre;
        // What comes right after the first line break must begin with the expected message, so
        // nothing may slip in between. Position fin + 1 is at most the length of the text, so
        // compare does not throw even if the notice is the last thing written.
        EXPECT_EQ(r.error.compare(fin + 1, c.despues.size(), c.despues), 0) << c.nombre << "\n"
                                                                            << r.error;
    }
}

}  // namespace
}  // namespace velkor::prueba

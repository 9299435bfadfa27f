/*
 * Tests the CSV reader and appender against exact file bytes in temporary folders. The reading
 * half fixes how the delimiter is chosen, how quotes, line ends and bad bytes are treated, and
 * which failures give an empty table, with a reason or with line numbers. The writing half checks
 * the bytes left by each append and reads them back with leer_csv_universal, so both sides must
 * agree on one format. The last tests put the appender under competition: several forked processes
 * on one file, and a file held under a lease by another thread. It relies on POSIX calls, and the
 * lease test on Linux ones.
 */
#include "conocimiento/csv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoyo_comun.h"

namespace fs = std::filesystem;
using velkor::conocimiento::FilaCsv;
using velkor::conocimiento::TablaCsv;

using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

namespace {

// Writes the bytes and reads them back through the public reader. The path is the same on each
// call, so a loop sharing one folder relies on each write replacing the previous content.
TablaCsv leer_bytes(const CarpetaTemporal& dir, const std::string& bytes) {
    const std::string ruta = dir.archivo("datos.csv");
    escribir_archivo(ruta, bytes);
    return velkor::conocimiento::leer_csv_universal(ruta);
}

// U+FFFD in UTF-8, the character that stands in for bytes that cannot be decoded.
const std::string kFffd = "\xEF\xBF\xBD";

}  // namespace

// ---------------------------------------------------------------------------------------
// Lectura: tabla de casos con el archivo exacto y la tabla esperada.

struct CasoLectura {
    // Shown when the comparison fails, to tell which row it was.
    const char* nombre;
    std::string bytes;
    TablaCsv esperada;
};

// The delimiter comes from the first non-blank line by counting: "a,b;c" is a 1 to 1 tie and gives
// the semicolon, while "a,b,c;d" has two commas against one and gives the comma. Quotes do not
// hide characters from that count. Blank lines are dropped even inside quoted cells, and line ends
// there become LF.
TEST(LeerCsv, TablaDeCasos) {
    const CasoLectura casos[] = {
        {"punto y coma con CR LF", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"una coma y un punto y coma: gana el punto y coma",
         "a,b;c\nd,e;f",
         {{"a,b", "c"}, {"d,e", "f"}}},
        {"más comas que puntos y coma", "a,b,c;d\nx,y", {{"a", "b", "c;d"}, {"x", "y"}}},
        {"sin delimitador en la primera línea: punto y coma",
         "titulo\na,b\nc;d",
         {{"titulo"}, {"a,b"}, {"c", "d"}}},
        {"las comas entre comillas también cuentan", "\"a,b,c\";d\n1;2", {{"a,b,c;d"}, {"1;2"}}},
        {"decide la primera línea que no está en blanco",
         "\n  \r\n\xC2\xA0\na,b\nc;d",
         {{"a", "b"}, {"c;d"}}},
        {"celda entre comillas que ocupa varias líneas",
         "\"abc\r\ndef\";x\r\ny;z",
         {{"abc\ndef", "x"}, {"y", "z"}}},
        {"línea vacía dentro de una celda entre comillas", "\"abc\n\ndef\"\n", {{"abc\ndef"}}},
        {"líneas en blanco con CR, CR LF y espacios dentro de comillas",
         "\"abc\r\r\n \t\rdef\";1",
         {{"abc\ndef", "1"}}},
        {"texto tras la comilla de cierre", "\"ab\"cd;e", {{"abcd", "e"}}},
        {"comillas tras el cierre quedan tal cual", "\"ab\"c\"d\";e", {{"abc\"d\"", "e"}}},
        {"comillas dobladas", "\"di \"\"hola\"\"\";x", {{"di \"hola\"", "x"}}},
        {"el delimitador entre comillas es texto", "\"a;b\";c", {{"a;b", "c"}}},
        {"comilla en medio de la celda es un carácter", "a\"b;c\"", {{"a\"b", "c\""}}},
        {"no se saltan espacios antes de la comilla", " \"a;b\";c", {{"\"a", "b\"", "c"}}},
        {"comilla sin cerrar al final del archivo",
         "a;b\r\n\"abierta;x\r\ny",
         {{"a", "b"}, {"abierta;x\ny"}}},
        {"BOM al principio",
         "\xEF\xBB\xBF"
         "Clave;Valor\r\n",
         {{"Clave", "Valor"}}},
        {"BOM seguido de líneas en blanco", "\xEF\xBB\xBF\r\n\r\nx;y", {{"x", "y"}}},
        {"CR, LF y CR LF mezclados", "a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"LF seguido de CR es una línea vacía", "a\n\rb\n", {{"a"}, {"b"}}},
        {"celdas vacías y delimitador al final", "a;;b;\n", {{"a", "", "b", ""}}},
        {"delimitador al final del archivo", "a;", {{"a", ""}}},
        {"espacios, punto y coma y espacios: dos celdas vacías",
         "h\n  ;\xC2\xA0\n",
         {{"h"}, {"", ""}}},
        {"recorte con U+00A0, U+0085 y U+3000", "\xC2\xA0x\xC2\x85;\xE3\x80\x80y\t", {{"x", "y"}}},
        {"línea de solo U+2028 se descarta", "a\n\xE2\x80\xA8\nb", {{"a"}, {"b"}}},
        {"Windows-1252: Razón con U+FFFD",
         "Nombre;Raz\xF3n\r\n",
         {{"Nombre", "Raz" + kFffd + "n"}}},
        {"una sola U+FFFD por subparte mal formada",
         "\xF1\x80\x80\xE1\x80\xC2;x",
         {{kFffd + kFffd + kFffd, "x"}}},
        {"BOM fuera del principio se conserva",
         "a;\xEF\xBB\xBF"
         "b",
         {{"a",
           "\xEF\xBB\xBF"
           "b"}}},
    };
    CarpetaTemporal dir;
    for (const auto& c : casos) {
        EXPECT_EQ(leer_bytes(dir, c.bytes), c.esperada) << c.nombre;
    }
}

// Files without any content other than blanks, a BOM or line ends have no rows, and neither does a
// missing path. None of these throws.
TEST(LeerCsv, VaciosDanTablaVacia) {
    const char* casos[] = {"", "\r\n\r\n", "   \n\t\r\n\xC2\xA0", "\xEF\xBB\xBF",
                           "\xEF\xBB\xBF \r\n"};
    CarpetaTemporal dir;
    for (const char* c : casos) EXPECT_TRUE(leer_bytes(dir, c).empty()) << c;
    EXPECT_TRUE(velkor::conocimiento::leer_csv_universal(dir.archivo("no-existe.csv")).empty());
}

// ---------------------------------------------------------------------------------------
// Fallos: siempre tabla vacía, nunca lo leído hasta el fallo.

TEST(LeerCsv, NulEnCualquierParteDaTablaVacia) {
    CarpetaTemporal dir;
    // The length is passed explicitly because building a std::string from a plain literal would
    // stop at the first NUL and the byte under test would never reach the file.
    EXPECT_TRUE(leer_bytes(dir, std::string("a;b\r\nc;d\r\ne\0f", 14)).empty());
    EXPECT_TRUE(leer_bytes(dir, std::string("\0a;b\r\n", 6)).empty());
    // Quotes do not protect a NUL: it voids the table there too.
    EXPECT_TRUE(leer_bytes(dir, std::string("\"a\0b\";c", 7)).empty());
}

TEST(LeerCsv, Utf16DaTablaVacia) {
    CarpetaTemporal dir;
    // "Clave;Valor" en UTF-16LE con su BOM.
    std::string u16 = "\xFF\xFE";
    // In UTF-16LE each ASCII character is its own byte followed by a zero byte.
    for (char c : std::string("Clave;Valor\r\n")) {
        u16.push_back(c);
        u16.push_back('\0');
    }
    EXPECT_TRUE(leer_bytes(dir, u16).empty());
}

// The limit is 131,072 characters per cell, not bytes. A single cell over it voids the whole
// table, including the rows before it.
TEST(LeerCsv, LimiteDeLongitudDeCelda) {
    CarpetaTemporal dir;
    const std::string enie = "\xC3\xB1";
    // Builds n copies of s; with "ñ", two bytes long, it makes the character count and the byte
    // count differ.
    auto repetir = [](const std::string& s, std::size_t n) {
        std::string r;
        r.reserve(s.size() * n);
        for (std::size_t k = 0; k < n; ++k) r += s;
        return r;
    };
    // Justo en el límite, contado en caracteres (262.144 bytes), se lee.
    const std::string en_limite = repetir(enie, 131072);
    EXPECT_EQ(leer_bytes(dir, "h\n" + en_limite + ";x\n"), (TablaCsv{{"h"}, {en_limite, "x"}}));
    // Un carácter más en cualquier celda anula todo.
    EXPECT_TRUE(leer_bytes(dir, "h;1\n" + repetir(enie, 131073) + "\n").empty());
    // The same excess in ASCII and without a final line end, so the check must also run when the
    // file ends.
    EXPECT_TRUE(leer_bytes(dir, "h;1\n" + std::string(131073, 'x')).empty());
    // Se cuenta antes de recortar, y dentro de comillas que cruzan líneas.
    EXPECT_TRUE(leer_bytes(dir, "h\n\"" + std::string(131070, 'x') + "   \"\n").empty());
    // Neither line is too long alone, but together with the LF between them the cell holds 70,000
    // + 1 + 70,000 = 140,001 characters.
    EXPECT_TRUE(
        leer_bytes(dir, "h\n\"" + std::string(70000, 'x') + "\n" + std::string(70000, 'y') + "\"")
            .empty());
    // Comillas dobladas cuentan como un carácter: 131.072 comillas resultantes caben.
    EXPECT_EQ(leer_bytes(dir, "\"" + repetir("\"\"", 131072) + "\"").at(0).at(0),
              std::string(131072, '"'));
    // Una comilla sin cerrar al final de un archivo sin fin de línea: la celda tiene justo
    // lo que el archivo trae, sin un LF de más que la pase del límite.
    EXPECT_EQ(leer_bytes(dir, "h\n\"" + std::string(131072, 'x')),
              (TablaCsv{{"h"}, {std::string(131072, 'x')}}));
    // One character more than the previous case, so the limit also holds for a cell closed only by
    // the end of the file.
    EXPECT_TRUE(leer_bytes(dir, "h\n\"" + std::string(131073, 'x')).empty());
    // Una celda de 200.000 caracteres sin cerrar comillas tampoco se lee.
    EXPECT_TRUE(leer_bytes(dir, "a;b\n\"" + std::string(200000, 'z')).empty());
}

// A folder, even one named like a CSV, and an empty path give an empty table rather than an
// exception.
TEST(LeerCsv, RutaQueNoEsArchivo) {
    CarpetaTemporal dir;
    EXPECT_TRUE(velkor::conocimiento::leer_csv_universal(dir.ruta()).empty());
    fs::create_directory(dir.archivo("carpeta.csv"));
    EXPECT_TRUE(velkor::conocimiento::leer_csv_universal(dir.archivo("carpeta.csv")).empty());
    EXPECT_TRUE(velkor::conocimiento::leer_csv_universal("").empty());
}

TEST(LeerCsv, ArchivoSinPermisoDeLectura) {
    CarpetaTemporal dir;
    // Root can read a file whatever its mode, so the check means something only when it runs
    // without privileges.
    como_usuario_sin_privilegios(dir, [&] {
        const std::string sin_permiso = dir.archivo("cerrado.csv");
        escribir_archivo(sin_permiso, "a;b\n");
        ::chmod(sin_permiso.c_str(), 0);
        EXPECT_TRUE(velkor::conocimiento::leer_csv_universal(sin_permiso).empty());
    });
}

// Opening a FIFO for reading normally waits for a writer, and here there is none: a plain blocking
// open would hang this test instead of failing it.
TEST(LeerCsv, FifoNoBloqueaNiSeLee) {
    CarpetaTemporal dir;
    const std::string fifo = dir.archivo("tubo.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(velkor::conocimiento::leer_csv_universal(fifo).empty());
}

// El motivo de una tabla vacía: cada causa con el archivo mínimo que la produce. La tabla es
// siempre la de leer_csv_universal.
TEST(LeerCsvConMotivo, CadaTablaVaciaDiceSuCausa) {
    // One cause per row. The folder is prepared by a function because some causes are not file
    // contents: a missing path or a directory.
    struct Caso {
        const char* nombre;
        std::function<std::string(const CarpetaTemporal&)> preparar;  // devuelve la ruta
        velkor::conocimiento::MotivoCsv motivo;
        // Fragment that the description must contain. An empty one is found in any text, so those
        // rows check only the reason and the table.
        const char* frase;
    };
    // Returns a preparation step that writes the given bytes. The inner lambda keeps its own copy,
    // since the parameter is gone by the time the step runs.
    auto archivo = [](std::string bytes) {
        return [bytes](const CarpetaTemporal& d) {
            escribir_archivo(d.archivo("datos.csv"), bytes);
            return d.archivo("datos.csv");
        };
    };
    // The explicit length of 10 keeps the zero bytes: two for the mark and two for each of the
    // four characters.
    const std::string utf16 = std::string(
        "\xFF\xFE"
        "a\0;\0b\0\n\0",
        10);
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the two rows with
    // marks require the longer one to be told apart. Without a mark, the pattern of zero bytes has
    // to decide, and a lone NUL must not be taken for either encoding.
    const std::vector<Caso> casos = {
        {"se lee", archivo("a;b\n1;2\n"), velkor::conocimiento::MotivoCsv::leido, ""},
        {"vacío pero legible", archivo(""), velkor::conocimiento::MotivoCsv::leido, ""},
        {"falta", [](const CarpetaTemporal& d) { return d.archivo("no-esta.csv"); },
         velkor::conocimiento::MotivoCsv::falta, "no existe"},
        {"carpeta",
         [](const CarpetaTemporal& d) {
             fs::create_directory(d.archivo("carpeta.csv"));
             return d.archivo("carpeta.csv");
         },
         velkor::conocimiento::MotivoCsv::no_es_archivo, "no es un archivo"},
        {"UTF-16 con marca", archivo(utf16), velkor::conocimiento::MotivoCsv::utf16, "UTF-16"},
        {"UTF-32 con marca", archivo(std::string("\xFF\xFE\0\0a\0\0\0;\0\0\0", 12)),
         velkor::conocimiento::MotivoCsv::utf32, "UTF-32"},
        {"UTF-32 sin marca", archivo(std::string("a\0\0\0;\0\0\0b\0\0\0", 12)),
         velkor::conocimiento::MotivoCsv::utf32, "UTF-32"},
        {"UTF-32 BE", archivo(std::string("\0\0\0a\0\0\0;\0\0\0b", 12)),
         velkor::conocimiento::MotivoCsv::utf32, "UTF-32"},
        {"UTF-16 sin marca", archivo(std::string("a\0;\0b\0", 6)),
         velkor::conocimiento::MotivoCsv::utf16, "UTF-16"},
        {"NUL suelto", archivo(std::string("a;b\n1;\0\n", 9)),
         velkor::conocimiento::MotivoCsv::byte_nulo, "nulo"},
        {"celda larga", archivo("h\n" + std::string(131073, 'x')),
         velkor::conocimiento::MotivoCsv::celda_larga, "131.072"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new folder per row, so that no file or directory from an earlier row can change the
        // cause.
        CarpetaTemporal d;
        const std::string ruta = c.preparar(d);
        const velkor::conocimiento::TablaConMotivo l =
            velkor::conocimiento::leer_csv_con_motivo(ruta);
        EXPECT_EQ(l.motivo, c.motivo);
        EXPECT_EQ(l.tabla, velkor::conocimiento::leer_csv_universal(ruta));
        EXPECT_NE(velkor::conocimiento::describir_motivo_csv(l).find(c.frase), std::string::npos)
            << velkor::conocimiento::describir_motivo_csv(l);
        // The reverse is not required: an empty file counts as read and also has no rows.
        if (c.motivo != velkor::conocimiento::MotivoCsv::leido) {
            EXPECT_TRUE(l.tabla.empty());
        }
    }
}

// The reason alone would not say why the file is unreadable, so the description has to include the
// system's error in words.
TEST(LeerCsvConMotivo, SinPermisoDiceElErrorDelSistema) {
    CarpetaTemporal dir;
    como_usuario_sin_privilegios(dir, [&] {
        const std::string ruta = dir.archivo("cerrado.csv");
        escribir_archivo(ruta, "a;b\n");
        ::chmod(ruta.c_str(), 0);
        const velkor::conocimiento::TablaConMotivo l =
            velkor::conocimiento::leer_csv_con_motivo(ruta);
        EXPECT_EQ(l.motivo, velkor::conocimiento::MotivoCsv::ilegible);
        EXPECT_EQ(velkor::conocimiento::describir_motivo_csv(l),
                  "no se pudo leer: permiso denegado");
    });
}

// La línea en que empieza cada registro es la del archivo como lo ve el usuario, aunque el
// lector salte líneas en blanco, lleve todo fin de línea a LF o recorte los saltos de los
// extremos de una celda.
TEST(LeerCsvConLineas, LineaDeCadaRegistro) {
    struct Caso {
        const char* nombre;
        std::string bytes;
        // Starting line of each record, counted from 1, with one entry per row of the table.
        // Skipped blank lines have no entry but still count.
        std::vector<std::size_t> lineas;
    };
    const Caso casos[] = {
        {"BOM y CR LF",
         "\xEF\xBB\xBF"
         "a;b\r\nc;d\r\n",
         {1, 2}},
        {"CR solos, sin fin de línea al final", "a;b\rc;d\re;f", {1, 2, 3}},
        {"CR LF, CR y LF mezclados", "a\r\nb\rc\nd", {1, 2, 3, 4}},
        {"líneas en blanco antes y entre registros", "\n \r\na;b\n\n\t\r\rc;d\n", {3, 7}},
        {"celda entre comillas con CR LF", "a;\"x\r\ny\"\nb;c\n", {1, 3}},
        {"línea en blanco dentro de las comillas", "a;\"x\n\n  \ny\"\nb;c", {1, 5}},
        {"saltos en los extremos de la celda", "a;\"\r\nx\r\n\"\nb;c", {1, 4}},
        {"CR suelto dentro de las comillas", "a;\"x\r\"\nb;\"\ny\rz\";1\nc", {1, 3, 6}},
        {"comillas dobladas no cierran", "a;\"x\"\"\ny\"\nb;c\n", {1, 3}},
        {"una comilla a mitad de celda no abre", "a;b\"c\nd;e\"\nf\n", {1, 2, 3}},
        {"con comas", "h,i\na,\"x\ny\"\nb,c", {1, 2, 4}},
        {"celda abierta hasta el final", "a;b\nc;\"d\n\ne", {1, 2}},
    };
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("datos.csv");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir_archivo(ruta, c.bytes);
        const velkor::conocimiento::TablaConLineas l =
            velkor::conocimiento::leer_csv_con_lineas(ruta);
        EXPECT_EQ(l.lectura.motivo, velkor::conocimiento::MotivoCsv::leido);
        // Tracking lines must not alter the table: both readers have to return the same rows.
        EXPECT_EQ(l.lectura.tabla, velkor::conocimiento::leer_csv_universal(ruta));
        EXPECT_EQ(l.lineas, c.lineas);
        EXPECT_TRUE(l.utf8_valido);
    }
}

TEST(LeerCsvConLineas, CeldaLargaYBytesQueNoSonUtf8) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("datos.csv");
    // La línea en que empieza el registro de la celda, aunque la celda empiece más abajo.
    escribir_archivo(ruta, "a;b\r\n\r\nc;\"x\r\n" + std::string(131073, 'y') + "\";d\r\ne;f\r\n");
    velkor::conocimiento::TablaConLineas l = velkor::conocimiento::leer_csv_con_lineas(ruta);
    EXPECT_EQ(l.lectura.motivo, velkor::conocimiento::MotivoCsv::celda_larga);
    EXPECT_TRUE(l.lectura.tabla.empty());
    EXPECT_EQ(l.linea_celda_larga, std::optional<std::size_t>(3));

    // Una página de códigos se lee (con U+FFFD), y se sabe que no era UTF-8.
    escribir_archivo(ruta, "caf\xE9;b\r\nc;d\r\n");
    // The byte E9 followed by a semicolon is not valid UTF-8. It becomes one U+FFFD, and
    // utf8_valido is what lets a caller tell this apart from a file that already contained that
    // character.
    l = velkor::conocimiento::leer_csv_con_lineas(ruta);
    EXPECT_EQ(l.lectura.motivo, velkor::conocimiento::MotivoCsv::leido);
    EXPECT_EQ(l.lectura.tabla[0][0], "caf" + kFffd);
    EXPECT_EQ(l.lineas, (std::vector<std::size_t>{1, 2}));
    EXPECT_FALSE(l.utf8_valido);

    // Sin archivo: el motivo, sin líneas.
    l = velkor::conocimiento::leer_csv_con_lineas(dir.archivo("no-existe.csv"));
    // Reusing l also shows that the result is a new value: no lines from the previous read remain.
    EXPECT_EQ(l.lectura.motivo, velkor::conocimiento::MotivoCsv::falta);
    EXPECT_TRUE(l.lineas.empty());
}

TEST(LeerCsv, MillonDeLineas) {
    // Lineal: un archivo grande se lee entero (el tiempo lo mide el benchmark).
    CarpetaTemporal dir;
    std::string bytes = "Clave;Valor\r\n";
    // Each first cell contains the delimiter between quotes, so every record goes through the
    // quoted path and not just a plain split.
    for (int k = 0; k < 1000000; ++k) bytes += "\"k;" + std::to_string(k) + "\";v\r\n";
    const TablaCsv t = leer_bytes(dir, bytes);
    // One million records plus the heading; the last one has number 999999 because k starts at 0.
    ASSERT_EQ(t.size(), 1000001u);
    EXPECT_EQ(t.back(), (FilaCsv{"k;999999", "v"}));
}

// ---------------------------------------------------------------------------------------
// Delimitador para agregar y formato de escritura.

TEST(DelimitadorDeArchivo, SigueLaReglaDeLaPrimeraLinea) {
    // The appender has to use the same delimiter the reader will deduce. The semicolon is the
    // answer whenever there is nothing to count: a missing file, blanks only, or a first line
    // without commas or semicolons.
    CarpetaTemporal dir;
    EXPECT_EQ(velkor::conocimiento::delimitador_de_archivo(dir.archivo("no-existe.csv")), ';');
    // In the row with x,y,z;w the leading blank lines are skipped and two commas beat one
    // semicolon; the semicolons of the following line do not count.
    const struct {
        const char* bytes;
        char delim;
    } casos[] = {
        {"", ';'},
        {" \r\n\r\n", ';'},
        {"a,b\n", ','},
        {"a,b;c\n", ';'},
        {"\n\xEF\xBB\xBF", ';'},
        {"\r\n  \r\nx,y,z;w\r\n1;2;3", ','},
        {"titulo\na,b", ';'},
    };
    for (const auto& c : casos) {
        const std::string ruta = dir.archivo("d.csv");
        escribir_archivo(ruta, c.bytes);
        EXPECT_EQ(velkor::conocimiento::delimitador_de_archivo(ruta), c.delim) << c.bytes;
    }
}

// A cell is quoted only if it holds the delimiter in use, a quote, a CR or an LF. So "a,b" stays
// bare with a semicolon and is quoted with a comma. Line ends inside a cell are kept as they are,
// and the record itself ends in CR LF.
TEST(FormatearRegistro, ComillasSoloDondeHacenFalta) {
    const struct {
        FilaCsv celdas;
        char delim;
        const char* esperado;
    } casos[] = {
        {{"a", "b"}, ';', "a;b\r\n"},
        {{"a", "", "c"}, ';', "a;;c\r\n"},
        {{"uno; dos", "x"}, ';', "\"uno; dos\";x\r\n"},
        {{"di \"hola\""}, ';', "\"di \"\"hola\"\"\"\r\n"},
        {{"l1\nl2", "r\rq"}, ';', "\"l1\nl2\";\"r\rq\"\r\n"},
        {{"a,b", "c"}, ';', "a,b;c\r\n"},
        {{"a,b", "c;d"}, ',', "\"a,b\",c;d\r\n"},
        {{"Razón Social", "ñ"}, ';', "Razón Social;ñ\r\n"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(velkor::conocimiento::formatear_registro_csv(c.celdas, c.delim), c.esperado)
            << c.esperado;
    }
}

// ---------------------------------------------------------------------------------------
// Agregado.

namespace {
// Heading passed to most appends below; it reaches the file only when there is no content yet.
const FilaCsv kEncabezado = {"Clave", "Valor"};
}

TEST(AgregarRegistro, CreaElArchivoConEncabezado) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("nuevo.csv");
    velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"a", "1"});
    // The second call passes the heading again, but the file already has content, so only the
    // record is added.
    velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"b", "2"});
    EXPECT_EQ(leer_archivo(ruta), "Clave;Valor\r\na;1\r\nb;2\r\n");
    // Sin restos del archivo temporal de la creación; a su lado, solo su archivo de cierre.
    EXPECT_EQ(velkor::prueba::archivos_de(dir.ruta()),
              (std::vector<std::string>{"nuevo.csv", "nuevo.csv.cierre"}));
}

TEST(AgregarRegistro, ArchivoDeLineasEnBlancoSeEscribeDeNuevo) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("blanco.csv");
    // Each of these files would read as an empty table, so the append starts over with the
    // heading. The expected bytes are identical for all four: neither the blanks nor the BOM
    // survive.
    for (const char* blanco : {"", "  \r\n\r\n", "\xEF\xBB\xBF\n", "\xC2\xA0"}) {
        escribir_archivo(ruta, blanco);
        velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"a", "1"});
        EXPECT_EQ(leer_archivo(ruta), "Clave;Valor\r\na;1\r\n") << blanco;
    }
}

TEST(AgregarRegistro, UltimaLineaSinSaltoRecibeCrLfAntes) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("sin-salto.csv");
    // Without a line end after the last record, the new one would be glued to it as
    // "viejo;0nuevo;1".
    escribir_archivo(ruta, "Clave;Valor\r\nviejo;0");
    velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"nuevo", "1"});
    EXPECT_EQ(leer_archivo(ruta), "Clave;Valor\r\nviejo;0\r\nnuevo;1\r\n");
    EXPECT_EQ(velkor::conocimiento::leer_csv_universal(ruta),
              (TablaCsv{{"Clave", "Valor"}, {"viejo", "0"}, {"nuevo", "1"}}));

    // Un CR o un LF final ya termina la línea: no se agrega otro salto.
    for (const char* fin : {"\r", "\n"}) {
        escribir_archivo(ruta, std::string("Clave;Valor") + fin);
        velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"x", "y"});
        EXPECT_EQ(leer_archivo(ruta), std::string("Clave;Valor") + fin + "x;y\r\n");
    }
}

TEST(AgregarRegistro, ArchivoConComasRecibeComas) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("comas.csv");
    escribir_archivo(ruta, "Clave,Valor\r\nviejo,0\r\n");
    // The file's own comma prevails over the default semicolon, which reverses the quoting: the
    // cell with a semicolon stays bare and the one with a comma is quoted.
    velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"con; punto", "con, coma"});
    EXPECT_EQ(leer_archivo(ruta), "Clave,Valor\r\nviejo,0\r\ncon; punto,\"con, coma\"\r\n");
    EXPECT_EQ(velkor::conocimiento::leer_csv_universal(ruta).back(),
              (FilaCsv{"con; punto", "con, coma"}));
}

TEST(AgregarRegistro, IdaYVueltaConCeldasDificiles) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("ida.csv");
    // Cells with each character that forces quotes, one that starts with a quote, and an empty one
    // at the end, which must come back as a cell and not vanish.
    const FilaCsv dificil = {"a;b", "di \"no\"", "\"empieza", "l\xC3\xADnea1\nl\xC3\xADnea2",
                             "x,y", ""};
    velkor::conocimiento::agregar_registro_csv(ruta, {"1", "2", "3", "4", "5", "6"}, dificil);
    // A record shorter than the heading is written as it is: it reads back as one cell, without
    // padding up to six.
    velkor::conocimiento::agregar_registro_csv(ruta, {"1", "2", "3", "4", "5", "6"}, {"fin"});
    EXPECT_EQ(velkor::conocimiento::leer_csv_universal(ruta),
              (TablaCsv{{"1", "2", "3", "4", "5", "6"}, dificil, {"fin"}}));
}

TEST(AgregarRegistro, ArchivoIlegibleNoSeTocaYElAgregadoFalla) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("nul.csv");
    // The length of 20 keeps the NUL inside the string; the same value then serves to compare the
    // file byte by byte.
    const std::string previo("Clave;Valor\r\nx\0y;1\r\n", 20);
    escribir_archivo(ruta, previo);
    // The append must throw instead of treating the empty table of an unreadable file as a blank
    // file, which would overwrite its content with a new heading.
    EXPECT_THROW(velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"a", "1"}),
                 std::runtime_error);
    EXPECT_EQ(leer_archivo(ruta), previo);
}

TEST(AgregarRegistro, ComillaSinCerrarNoSeTragaElRegistro) {
    // La celda abierta ya terminaba al final del archivo; cerrarla ahí no cambia su texto.
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("abierta.csv");
    // In both variants the quote is still open when the file ends, the second one with a CR LF
    // already inside the cell. Adding the record as plain text would make it part of that cell.
    for (const char* previo : {"Clave;Valor\r\n\"abierta;x", "Clave;Valor\r\n\"abierta;x\r\n"}) {
        escribir_archivo(ruta, previo);
        // The expected table is what was readable before plus the new row, so the append may not
        // alter any earlier cell.
        const TablaCsv antes = velkor::conocimiento::leer_csv_universal(ruta);
        velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"nuevo", "1"});
        TablaCsv esperada = antes;
        esperada.push_back({"nuevo", "1"});
        EXPECT_EQ(velkor::conocimiento::leer_csv_universal(ruta), esperada) << previo;
    }
}

// The same limits that make the reader give up are checked before writing: a NUL, or a cell of
// 131,073 characters. One such record would make all the previous ones unreadable, so the file
// must stay as it was.
TEST(AgregarRegistro, RechazaCeldasQueDejarianIlegibleElArchivo) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("base.csv");
    escribir_archivo(ruta, "Clave;Valor\r\na;1\r\n");
    EXPECT_THROW(velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado,
                                                            {std::string("x\0y", 3), "1"}),
                 std::runtime_error);
    EXPECT_THROW(
        velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {std::string(131073, 'x')}),
        std::runtime_error);
    EXPECT_EQ(leer_archivo(ruta), "Clave;Valor\r\na;1\r\n");
}

// Two failures of a different kind: the path is a directory, and the parent folder does not exist.
// In both the message must name the path, so that a user knows which file failed.
TEST(AgregarRegistro, FallosLanzanConLaRutaEnElMensaje) {
    CarpetaTemporal dir;
    const std::string carpeta = dir.archivo("carpeta.csv");
    fs::create_directory(carpeta);
    const std::string sin_padre = dir.archivo("no/existe.csv");
    for (const std::string& ruta : {carpeta, sin_padre}) {
        try {
            velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, {"a", "1"});
            // Reached only if the append returned normally; without it, a call that silently did
            // nothing would pass the test.
            ADD_FAILURE() << "no lanzó: " << ruta;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(ruta), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("No se pudo"), std::string::npos) << e.what();
        }
    }
}

TEST(AgregarRegistro, SinPermisoDeEscrituraLanzaYNoToca) {
    CarpetaTemporal dir;
    como_usuario_sin_privilegios(dir, [&] {
        // First the file is read-only, and its content must remain. Then the folder loses write
        // permission, so a new file cannot be created either.
        const std::string solo_lectura = dir.archivo("ro.csv");
        escribir_archivo(solo_lectura, "Clave;Valor\r\n");
        ::chmod(solo_lectura.c_str(), 0444);
        EXPECT_THROW(
            velkor::conocimiento::agregar_registro_csv(solo_lectura, kEncabezado, {"a", "1"}),
            std::runtime_error);
        EXPECT_EQ(leer_archivo(solo_lectura), "Clave;Valor\r\n");
        ::chmod(dir.ruta().c_str(), 0555);
        EXPECT_THROW(velkor::conocimiento::agregar_registro_csv(dir.archivo("nuevo.csv"),
                                                                kEncabezado, {"a"}),
                     std::runtime_error);
    });
}

TEST(AgregarRegistro, VariosProcesosNoSeMezclan) {
    // Procesos que crean y agregan a la vez: un solo encabezado y ningún registro partido.
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("compartido.csv");
    constexpr int kProcesos = 6;
    constexpr int kRegistros = 150;
    // Makes each record more than 3,000 bytes long, so that mixed or cut writes show up as a wrong
    // second cell.
    const std::string relleno(3000, 'r');
    for (int p = 0; p < kProcesos; ++p) {
        // The file does not exist yet, so the children also compete to create it and write the
        // heading.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports only through its exit code. It leaves with _exit so that neither the
        // destructors of this test, dir among them, nor the rest of the test program run a second
        // time.
        if (pid == 0) {
            int codigo = 0;
            try {
                for (int k = 0; k < kRegistros; ++k) {
                    velkor::conocimiento::agregar_registro_csv(
                        ruta, kEncabezado, {std::to_string(p) + "-" + std::to_string(k), relleno});
                }
            } catch (...) {
                codigo = 1;
            }
            ::_exit(codigo);
        }
    }
    // One wait per child, in whatever order they end. The exit code means something only after a
    // normal exit, hence WIFEXITED first.
    for (int p = 0; p < kProcesos; ++p) {
        int estado = 0;
        ::wait(&estado);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    const TablaCsv t = velkor::conocimiento::leer_csv_universal(ruta);
    // One heading plus 6 × 150 records: 901 rows. Fewer would mean lost records, and more a
    // repeated heading or a split record.
    ASSERT_EQ(t.size(), 1u + kProcesos * kRegistros);
    EXPECT_EQ(t[0], kEncabezado);
    for (std::size_t k = 1; k < t.size(); ++k) {
        ASSERT_EQ(t[k].size(), 2u) << k;
        EXPECT_EQ(t[k][1], relleno) << k;
        EXPECT_NE(t[k][0], "Clave") << k;
    }
}

// El servidor de archivos que comparte la carpeta (Samba, el servidor NFS) toma un «lease»
// sobre el archivo que presta a otra máquina, y quien lo abre en el servidor mismo debe esperar
// a que lo devuelva. Un archivo sano prestado no es un archivo ilegible: el agregado espera y
// guarda el registro, y el lector lee la tabla. Un hilo hace de servidor: devuelve el archivo
// cuando el sistema se lo pide, y dice si se lo pidieron (si no, la prueba no probó nada).
TEST(AgregarRegistro, EsperaElArchivoQueElServidorTienePrestado) {
    const struct {
        const char* que;
        // Operation tried while the lease is held, with its own checks of the result.
        std::function<void(const std::string&)> hacer;
    } casos[] = {{"agregar",
                  [](const std::string& ruta) {
                      EXPECT_NO_THROW(velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado,
                                                                                 {"b", "2"}));
                      EXPECT_EQ(leer_archivo(ruta), "Clave;Valor\r\na;1\r\nb;2\r\n");
                  }},
                 {"leer", [](const std::string& ruta) {
                      const auto l = velkor::conocimiento::leer_csv_con_motivo(ruta);
                      EXPECT_EQ(l.motivo, velkor::conocimiento::MotivoCsv::leido)
                          << velkor::conocimiento::describir_motivo_csv(l);
                      EXPECT_EQ(l.tabla, (TablaCsv{{"Clave", "Valor"}, {"a", "1"}}));
                  }}};
    // El aviso del sistema al que tiene el lease; por omisión terminaría el proceso.
    const auto aviso_antes = std::signal(SIGIO, SIG_IGN);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        CarpetaTemporal dir;
        const std::string ruta = dir.archivo("RAG.csv");
        escribir_archivo(ruta, "Clave;Valor\r\na;1\r\n");
        // A write lease is granted only if nobody else has the file open, so it is requested
        // before the operation starts and from the only open descriptor.
        const int prestado = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(prestado, 0);
        // Not every file system or user can take leases; there the test is skipped, since nothing
        // would make the operation wait.
        if (::fcntl(prestado, F_SETLEASE, F_WRLCK) != 0) {
            ::close(prestado);
            GTEST_SKIP() << "este sistema de archivos no presta archivos (lease)";
        }
        // Written by the server thread and read here after join.
        std::atomic<bool> pedido{false};
        std::thread servidor([&] {
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // While nobody asks, F_GETLEASE keeps answering F_WRLCK. Once another open conflicts
            // with the lease, it answers the type the holder must go down to, and that ends the
            // loop. The time limit keeps the thread from waiting for ever if the operation never
            // opens the file.
            while (::fcntl(prestado, F_GETLEASE) == F_WRLCK &&
                   std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Noted before giving the lease back, because afterwards the answer would no longer be
            // F_WRLCK in any case and the check would prove nothing.
            pedido = ::fcntl(prestado, F_GETLEASE) != F_WRLCK;
            ::fcntl(prestado, F_SETLEASE, F_UNLCK);
        });
        // Runs in this thread while the other holds the lease, so its open has to wait until the
        // server thread lets go.
        c.hacer(ruta);
        servidor.join();
        ::close(prestado);
        EXPECT_TRUE(pedido) << "nadie abrió el archivo mientras estaba prestado";
    }
    // Restores the previous handling of SIGIO, which is shared by the whole process, for the tests
    // that follow.
    std::signal(SIGIO, aviso_antes);
}

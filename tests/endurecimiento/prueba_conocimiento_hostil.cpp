// Archivos de conocimiento (RAG.csv, Logica.csv) dañados u hostiles: el lector nunca falla
// y da la tabla vacía cuando las reglas lo piden, y un agregado nunca reescribe ni pierde
// lo que el archivo ya tenía.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "apoyo_endurecimiento.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "conocimiento/rag.h"

namespace fs = std::filesystem;
using namespace velkor;
using namespace velkor::pruebas;
using namespace std::string_literals;

namespace {

// The six columns in the order used by the records below, so a broken record differs from a good
// one only in the damage it carries.
const std::string kEncabezadoRag =
    "Consecutivo;Nombre / Razón Social;Detalle;Documento Requerido;Grupo;Subgrupo\r\n";
const std::string kRegistro = "1;BANCOLOMBIA;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n";

// Widens byte by byte after the byte order mark: "A" becomes 41 00 in little endian and 00 41 in
// big endian. The two UTF-8 bytes of an accented letter turn into two separate units, which does
// not matter here because the content is never compared.
std::string utf16(std::string_view ascii, bool little_endian) {
    std::string r = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        if (little_endian) {
            r.push_back(c);
            r.push_back('\0');
        } else {
            r.push_back('\0');
            r.push_back(c);
        }
    }
    return r;
}

// Repeats s n times with a single reservation, since some callers ask for several megabytes.
std::string repetir(std::string_view s, std::size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

TEST(ConocimientoHostil, ArchivosQueSeLeenComoTablaVacia) {
    const std::string base = kEncabezadoRag + kRegistro;
    struct Caso {
        const char* nombre;
        std::string bytes;
    };
    // The s suffix keeps the bytes after an embedded NUL; a plain literal would end there. The
    // long cells sit just past the limit of 131,072 characters: 131,073 letters ñ, or 131,071 x
    // plus two spaces, which also add up to 131,073 even though the text without spaces would fit.
    // The open quote turns three million bytes into a single cell.
    const std::vector<Caso> casos = {
        {"nul_al_principio", std::string(1, '\0') + base},
        {"nul_en_una_celda", kEncabezadoRag + "1;BANCO\0LOMBIA;Saldo;D;G;S\r\n"s},
        {"nul_en_la_ultima_linea", base + "2;X;Y;Z;W;\0"s},
        {"utf16_little_endian", utf16(base, true)},
        {"utf16_big_endian", utf16(base, false)},
        {"celda_de_200000_caracteres",
         kEncabezadoRag + "1;" + std::string(200000, 'x') + ";Saldo;D;G;S\r\n"},
        {"celda_de_131073_caracteres_de_dos_bytes",
         kEncabezadoRag + "1;" + repetir("ñ", 131073) + ";Saldo;D;G;S\r\n"},
        {"celda_larga_contando_sus_espacios",
         kEncabezadoRag + "1;" + std::string(131071, 'x') + "  ;Saldo;D;G;S\r\n"},
        {"comilla_abierta_de_un_millon_de_lineas",
         kEncabezadoRag + "1;\"" + repetir("x\r\n", 1000000)},
    };
    CarpetaTemporal c;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::string ruta = c.archivo("RAG.csv");
        escribir_archivo(ruta, caso.bytes);
        // The same file goes through the raw reader, the RAG loader and the rule loader, and all
        // of them must give an empty result without throwing.
        EXPECT_TRUE(conocimiento::leer_csv_universal(ruta).empty());
        const auto [rag_db, motor] = clasificacion::cargar_rag_y_motor(ruta);
        EXPECT_EQ(rag_db.size(), 0u);
        EXPECT_FALSE(motor.entrenado());
        EXPECT_TRUE(conocimiento::cargar_logica_reglas(ruta).empty());
        informar_medida(caso.nombre);
    }
}

TEST(ConocimientoHostil, CeldasEnElLimiteSeLeen) {
    // 131.072 caracteres son el máximo; los caracteres son puntos de código, no bytes.
    CarpetaTemporal c;
    // The three cells have the same number of characters but take 131,072, 262,144 and 524,288
    // bytes, so a limit counted in bytes would reject the last two.
    for (const std::string& celda :
         {std::string(131072, 'x'), repetir("ñ", 131072), repetir("\xF0\x9F\x98\x80", 131072)}) {
        SCOPED_TRACE(celda.size());
        const std::string ruta = c.archivo("RAG.csv");
        escribir_archivo(ruta, kEncabezadoRag + "1;" + celda + ";Saldo;D;G;S\r\n");
        const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
        // The heading and the record.
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[1][1], celda);
    }
}

TEST(ConocimientoHostil, UnMillonDeLineasSeLeeEntero) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("RAG.csv");
    {
        // The inner block releases this text before the file is read back.
        std::string bytes = kEncabezadoRag;
        // Enough to avoid growing: the numbers from 1 to 1,000,000 have 5,888,896 digits, and four
        // more bytes per line give about 9.9 million.
        bytes.reserve(12'000'000);
        for (int i = 1; i <= 1000000; ++i) bytes += std::to_string(i) + ";B\r\n";
        escribir_archivo(ruta, bytes);
    }
    informar_medida("millón de líneas escrito");
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
    informar_medida("millón de líneas leído");
    // One heading plus a million records.
    ASSERT_EQ(t.size(), 1000001u);
    EXPECT_EQ(t[1], (conocimiento::FilaCsv{"1", "B"}));
    EXPECT_EQ(t.back(), (conocimiento::FilaCsv{"1000000", "B"}));

    // Un millón de líneas en blanco alrededor de un registro: solo queda el registro.
    escribir_archivo(ruta, repetir(" \r\n", 500000) + "a;b" + repetir("\n\t", 500000));
    EXPECT_EQ(conocimiento::leer_csv_universal(ruta), (conocimiento::TablaCsv{{"a", "b"}}));
}

TEST(ConocimientoHostil, ComillasDesbalanceadas) {
    struct Caso {
        std::string bytes;
        conocimiento::TablaCsv esperada;
    };
    // A quote only opens a quoted cell as its very first character, so the one in b"c, or after
    // leading spaces, stays as text. Inside, two quotes stand for one and a line break is kept as
    // \n. After the closing quote the rest is appended as it comes: "abc"de"f gives abcde"f. A
    // cell that is never closed runs to the end of the file, and a lone quote gives a row with one
    // empty cell.
    const std::vector<Caso> casos = {
        {"a;b\r\n\"c;d\r\ne;f", {{"a", "b"}, {"c;d\ne;f"}}},
        {"a;\"b\"\"c", {{"a", "b\"c"}}},
        {"a;b\"c;d\"", {{"a", "b\"c", "d\""}}},
        {"\"abc\"de\"f;g", {{"abcde\"f", "g"}}},
        {"a;b\r\n\"", {{"a", "b"}, {""}}},
        {"\"\"\"", {{"\""}}},
        {"  \"a;b\"", {{"\"a", "b\""}}},
    };
    CarpetaTemporal c;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.bytes);
        escribir_archivo(c.archivo("RAG.csv"), caso.bytes);
        EXPECT_EQ(conocimiento::leer_csv_universal(c.archivo("RAG.csv")), caso.esperada);
    }
}

TEST(ConocimientoHostil, AgregarAUnArchivoQueNoSeLeeComoTablaSeRechazaSinTocarlo) {
    // El lector no vería nunca el registro: se informa como un guardado fallido, con la
    // razón, y el archivo queda byte por byte.
    struct Caso {
        const char* que;
        std::string previo;
        // A fragment the error message must contain, so that the user learns the actual reason.
        const char* razon;
    } casos[] = {
        {"NUL", kEncabezadoRag + "1;BANCO\0;Saldo;D;G;S\r\n"s, "carácter nulo"},
        {"UTF-16", utf16(kEncabezadoRag + kRegistro, true), "UTF-16"},
        {"línea desmedida", kEncabezadoRag + "1;" + std::string(200000, 'x') + ";Saldo;D;G;S",
         "131.072"},
    };
    CarpetaTemporal c;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        // Both ways of adding are tried on each damaged file, which is written afresh every time.
        for (const bool rag : {true, false}) {
            const std::string ruta = c.archivo(rag ? "RAG.csv" : "Logica.csv");
            escribir_archivo(ruta, caso.previo);
            try {
                if (rag)
                    conocimiento::guardar_en_rag(ruta, "BANCO DE BOGOTÁ", "Intereses",
                                                 "Certificado [A.G]", "Ingresos",
                                                 "Rentas de Capital");
                else
                    conocimiento::guardar_regla_logica(ruta, "PRIMA", "Detalle", "",
                                                       "Desprendible");
                ADD_FAILURE() << "se agregó";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(caso.razon), std::string::npos) << e.what();
                EXPECT_TRUE(es_mensaje_en_espanol(e.what())) << e.what();
            }
            // Outside the try on purpose: the bytes are compared whether or not the call threw.
            EXPECT_EQ(leer_archivo(ruta), caso.previo);
        }
    }
}

// Un agregado escribe solo en archivos comunes: nunca a través de un enlace a un
// dispositivo (se tragaría el registro) ni a una tubería (se quedaría esperando).
TEST(ConocimientoHostil, AgregarNoSigueEnlacesADispositivosNiTuberias) {
    CarpetaTemporal c;
    const std::string tuberia = c.archivo("tuberia");
    // Without the pipe the rest would prove nothing, hence the assertion that stops the test.
    ASSERT_EQ(::mkfifo(tuberia.c_str(), 0600), 0);
    const std::pair<std::string, std::string> destinos[] = {
        {"/dev/zero", "dispositivo"}, {"/dev/null", "dispositivo"}, {tuberia, "tubería"}};
    for (const auto& [destino, razon] : destinos) {
        SCOPED_TRACE(destino);
        const std::string ruta = c.archivo("RAG.csv");
        // Removes the link of the previous round and not what it points to; create_symlink fails
        // if the name is taken.
        fs::remove(ruta);
        fs::create_symlink(destino, ruta);
        // Each target is tried through the link and directly. Opening the pipe to write with no
        // reader would hang, so a regression there shows as a test that never ends.
        for (const std::string& r : {ruta, destino}) {
            try {
                conocimiento::guardar_en_rag(r, "A", "B", "C", "D", "E");
                ADD_FAILURE() << "se agregó a " << r;
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(razon), std::string::npos) << e.what();
            }
        }
        // The link must survive: replacing it with a regular file would also count as touching it.
        EXPECT_TRUE(fs::is_symlink(ruta));
    }
}

TEST(ConocimientoHostil, AgregarTrasUnaComillaSinCerrarDejaElRegistroLegible) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("RAG.csv");
    // The second record opens a quote that never closes and the file has no final line break. A
    // record simply appended would be swallowed by that cell.
    const std::string previo = kEncabezadoRag + kRegistro + "2;\"GLOBAL;Intereses;D;G;S";
    escribir_archivo(ruta, previo);
    conocimiento::guardar_en_rag(ruta, "DAVIVIENDA", "Saldo", "Certificado [A.G]", "Activos",
                                 "Bancos");
    const std::string despues = leer_archivo(ruta);
    // Whatever the append needs to end the open cell must come after the old bytes, which stay as
    // an exact prefix.
    EXPECT_EQ(despues.substr(0, previo.size()), previo);
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(ruta);
    // Heading, record 1, the damaged record 2 and the new one. The new one takes number 3, so the
    // damaged record still counts.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1][1], "BANCOLOMBIA");
    EXPECT_EQ(t[3], (conocimiento::FilaCsv{"3", "DAVIVIENDA", "Saldo", "Certificado [A.G]",
                                           "Activos", "Bancos"}));
}

TEST(ConocimientoHostil, UnaCarpetaConNombreDeArchivoDeDatos) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("RAG.csv");
    // The inner folder makes the directory non-empty, and checking it at the end shows that its
    // content was left alone.
    fs::create_directories(fs::path(ruta) / "dentro");
    EXPECT_TRUE(conocimiento::leer_csv_universal(ruta).empty());
    EXPECT_EQ(clasificacion::cargar_rag_y_motor(ruta).first.size(), 0u);
    EXPECT_TRUE(conocimiento::cargar_logica_reglas(ruta).empty());
    try {
        conocimiento::guardar_en_rag(ruta, "A", "B", "C", "D", "E");
        ADD_FAILURE() << "agregar a una carpeta no falló";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(es_mensaje_en_espanol(e.what())) << e.what();
    }
    try {
        conocimiento::guardar_regla_logica(ruta, "A", "B", "C", "D");
        ADD_FAILURE() << "agregar a una carpeta no falló";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(es_mensaje_en_espanol(e.what())) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(ruta));
    EXPECT_EQ(archivos_de(ruta), (std::vector<std::string>{"dentro"}));
    // Nothing else may remain beside it, such as a temporary file from a failed save.
    EXPECT_EQ(archivos_de(c.ruta()), (std::vector<std::string>{"RAG.csv"}));
}

TEST(ConocimientoHostil, UnaFifoNoBloqueaAlLector) {
    // Un dispositivo o una tubería con el nombre del archivo no es un archivo: tabla vacía,
    // sin quedarse esperando a un escritor que nunca llega.
    CarpetaTemporal c;
    const std::string ruta = c.archivo("Logica.csv");
    ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0);
    EXPECT_TRUE(conocimiento::leer_csv_universal(ruta).empty());
    EXPECT_TRUE(conocimiento::cargar_logica_reglas(ruta).empty());
    // This device never reaches an end, so a reader that did not look at the file type first would
    // go on forever.
    EXPECT_TRUE(conocimiento::leer_csv_universal("/dev/zero").empty());
}

}  // namespace

// velkor-lote --aprender como proceso: la revisión corregida en una hoja de cálculo vuelve a
// la base como si cada concepto se hubiera confirmado en el diálogo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"
#include "conocimiento/csv.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// UTF-8 byte order mark, put in front of the text to imitate spreadsheets that save with one.
const std::string kBom = "\xEF\xBB\xBF";
// The full set of ten columns. Tests index the parsed rows by this order: 1 is the tax year, 3 the
// detail, and 4 to 6 the document, group and subgroup.
const std::string kEncabezado =
    "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento Propuesto;Grupo;Subgrupo;"
    "Origen;Confianza;Motivo\r\n";

// Lo que hace una hoja de cálculo al guardar: las mismas celdas con su delimitador y, si se
// pide, la marca de orden de bytes.
void guardar_como_hoja(const fs::path& ruta, const conocimiento::TablaCsv& tabla, char delimitador,
                       bool bom) {
    std::string bytes = bom ? kBom : "";
    for (const conocimiento::FilaCsv& fila : tabla)
        bytes += conocimiento::formatear_registro_csv(fila, delimitador);
    escribir_archivo(ruta, bytes);
}

// Every test starts with its own folder and a base holding a single record, number 1, so the first
// concept learned must get number 2. The revision path is only a name until a test writes it or
// has the program write it. The members depend on their order: dir is built from carpeta, and base
// and revision from dir.
class Aprender : public ::testing::Test {
  protected:
    void SetUp() override {
        escribir_archivo(base, kEncabezadoRag +
                                   "1;BANCO ALFA;Saldo;Certificado Tributario [A.G];Activos;"
                                   "Bancos\r\n");
    }
    CarpetaTemporal carpeta;
    const fs::path dir{carpeta.ruta()};
    const fs::path base = dir / "RAG.csv";
    const fs::path revision = dir / "revision.csv";
};

// Registro de la revisión con ese detalle (columna 3), o el final.
conocimiento::TablaCsv::iterator buscar_detalle(conocimiento::TablaCsv& t,
                                                const std::string& detalle) {
    return std::find_if(t.begin(), t.end(), [&](const conocimiento::FilaCsv& f) {
        return f.size() > 3 && f[3] == detalle;
    });
}

// La revisión del reporte de ejemplo, corregida como lo haría un asesor (un concepto
// cambiado, uno borrado, guardada con comas y BOM), se aprende y, en la misma llamada, la
// nueva revisión ya no trae lo aprendido y el Libro Maestro muestra lo corregido.
TEST_F(Aprender, IdaYVueltaDeLaRevisionCorregidaEnUnaHojaDeCalculo) {
    const fs::path ejemplo = fs::path(VELKOR_DIR_FUENTE) / "ejemplos" / "reporte_exogena_2024.xlsx";
    fs::copy_file(fs::path(VELKOR_DIR_FUENTE) / "recursos" / "RAG.csv", base,
                  fs::copy_options::overwrite_existing);
    const auto r1 = ejecutar_lote({"--base", base.string(), "-o", (dir / "libros1").string(),
                                   "--revision", revision.string(), ejemplo.string()});
    ASSERT_EQ(r1.codigo, 0) << r1.error;

    // Como el resumen: BOM, para que Excel muestre "Año gravable", y la confianza con coma
    // decimal.
    EXPECT_THAT(leer_archivo(revision), StartsWith(kBom + "Reporte;Año gravable;"));
    conocimiento::TablaCsv tabla = conocimiento::leer_csv_universal(revision.string());
    ASSERT_FALSE(tabla.empty());
    auto con_coma_decimal = [](const std::string& t) {
        const std::size_t coma = t.find(',');
        return coma != std::string::npos && coma > 0 && coma + 1 < t.size() &&
               std::all_of(t.begin(), t.end(),
                           [](char c) { return c == ',' || (c >= '0' && c <= '9'); }) &&
               t.find(',', coma + 1) == std::string::npos;
    };
    for (std::size_t k = 1; k < tabla.size(); ++k)
        EXPECT_TRUE(con_coma_decimal(tabla[k][8])) << tabla[k][3] << ": " << tabla[k][8];
    EXPECT_EQ(tabla.front(),
              (conocimiento::FilaCsv{"Reporte", "Año gravable", "Nombre / Razón Social", "Detalle",
                                     "Documento Propuesto", "Grupo", "Subgrupo", "Origen",
                                     "Confianza", "Motivo"}));
    ASSERT_GE(tabla.size(), 4u);
    for (std::size_t k = 1; k < tabla.size(); ++k) EXPECT_EQ(tabla[k][1], "2024");

    const std::string cambiado = "Subsidio familiar recibido";
    const std::string borrado = "Valor patrimonial de las acciones";
    const auto fila = buscar_detalle(tabla, cambiado);
    ASSERT_NE(fila, tabla.end());
    (*fila)[4] = "Certificado de Subsidio Familiar 2024";
    (*fila)[5] = "Ingresos";
    (*fila)[6] = "Rentas no Laborales - Documento Soporte";
    const auto quitar = buscar_detalle(tabla, borrado);
    ASSERT_NE(quitar, tabla.end());
    tabla.erase(quitar);
    const std::size_t a_aprender = tabla.size() - 1;
    const fs::path corregida = dir / "corregida.csv";
    guardar_como_hoja(corregida, tabla, ',', true);

    const std::string antes = leer_archivo(base);
    const fs::path revision2 = dir / "revision2.csv";
    const auto r2 = ejecutar_lote({"--base", base.string(), "--aprender", corregida.string(), "-o",
                                   (dir / "libros2").string(), "--revision", revision2.string(),
                                   ejemplo.string()});
    ASSERT_EQ(r2.codigo, 0) << r2.error;
    const auto ls = lineas(r2.salida);
    ASSERT_EQ(ls.size(), 2u) << r2.salida;
    EXPECT_EQ(ls[0], corregida.string() + " → aprendidos: " + std::to_string(a_aprender) +
                         " | omitidos: 0");
    EXPECT_THAT(ls[1], HasSubstr("conceptos por revisar: 1"));

    // Cada concepto es un registro agregado, con el documento en marcadores de año.
    const std::string despues = leer_archivo(base);
    ASSERT_THAT(despues, StartsWith(antes));
    EXPECT_THAT(despues.substr(antes.size()),
                HasSubstr(";CAJA DE COMPENSACIÓN FAMILIAR COMPENSAR;Subsidio familiar recibido;"
                          "Certificado de Subsidio Familiar [A.G];Ingresos;Rentas no Laborales - "
                          "Documento Soporte\r\n"));
    EXPECT_THAT(despues.substr(antes.size()),
                HasSubstr(";PATRIMONIO BRUTO declarado el año anterior;Declaración de Renta "
                          "[A.G. - 1];"));
    EXPECT_EQ(std::count(despues.begin() + static_cast<long>(antes.size()), despues.end(), '\n'),
              static_cast<long>(a_aprender));

    // La nueva revisión solo trae el concepto que no se aprendió.
    const conocimiento::TablaCsv nueva = conocimiento::leer_csv_universal(revision2.string());
    ASSERT_EQ(nueva.size(), 2u);
    EXPECT_EQ(nueva[1][3], borrado);

    const fs::path libro =
        dir / "libros2" / "Exogena_Renta_GUTI_RREZ_MONTOYA_VALENTINA_AG2024.xlsx";
    EXPECT_THAT(textos_hoja(libro, "Documentos a solicitar"),
                Contains("• Certificado de Subsidio Familiar 2024"));
    const auto grupos = textos_hoja(libro, "Grupos y Subgrupos");
    const auto sub = std::find_if(grupos.begin(), grupos.end(), [](const std::string& t) {
        return t.find("► Rentas no Laborales - Documento Soporte") != std::string::npos;
    });
    ASSERT_NE(sub, grupos.end());
    ASSERT_NE(sub + 1, grupos.end());
    EXPECT_THAT(*(sub + 1), HasSubstr("• " + cambiado));
}

// Codificación y delimitador: lo que una hoja de cálculo puede guardar.
TEST_F(Aprender, CodificacionesYDelimitadores) {
    const std::string fila =
        "r.xlsx;2024;BANCO BETA;Saldo;Certificado Tributario 2024;Activos;"
        "Bancos;PREDICCION_VECTORIAL;50\r\n";
    auto con_comas = [](std::string s) {
        std::replace(s.begin(), s.end(), ';', ',');
        return s;
    };
    auto utf16 = [](const std::string& s, bool bom) {
        std::string r = bom ? "\xFF\xFE" : "";
        for (char c : s) {  // basta con ASCII para la prueba
            r += c;
            r += '\0';
        }
        return r;
    };
    // La confianza con coma decimal, como la escribe --revision, o con punto, como antes.
    const std::string fila_coma =
        "r.xlsx;2024;BANCO BETA;Saldo;Certificado Tributario 2024;Activos;Bancos;"
        "PREDICCION_VECTORIAL;50,25;Basado en: BANCO ALFA — Saldo (50,25 %)\r\n";
    std::string fila_punto = fila_coma;
    fila_punto.replace(fila_punto.find("50,25"), 5, "50.25");
    std::string cp1252 = kEncabezado + fila;
    cp1252.replace(cp1252.find("Año"), std::string("Año").size(), "A\xF1o");
    struct Caso {
        const char* nombre;
        std::string bytes;
        int codigo;
        std::string en_error;  // "" si se aprende
        bool dice_como_guardar = false;
    };
    const Caso casos[] = {
        {"punto y coma", kEncabezado + fila, 0, ""},
        {"punto y coma con BOM", kBom + kEncabezado + fila, 0, ""},
        {"comas", con_comas(kEncabezado + fila), 0, ""},
        {"comas con BOM", kBom + con_comas(kEncabezado + fila), 0, ""},
        {"como la escribe --revision", kBom + kEncabezado + fila_coma, 0, ""},
        {"sin BOM y con punto decimal", kEncabezado + fila_punto, 0, ""},
        {"guardada con comas: la confianza entre comillas",
         kBom + con_comas(kEncabezado) +
             "r.xlsx,2024,BANCO BETA,Saldo,Certificado Tributario 2024,Activos,Bancos,"
             "PREDICCION_VECTORIAL,\"50,25\",\"Basado en: BANCO ALFA — Saldo (50,25 %)\"\r\n",
         0, ""},
        {"UTF-16 con BOM", utf16("Reporte;Detalle\r\n", true), 1, "está guardado en UTF-16", true},
        {"UTF-16 sin BOM", utf16("Reporte;Detalle\r\n", false), 1, "está guardado en UTF-16", true},
        {"Windows-1252", cp1252, 1, "no está en UTF-8", true},
        {"vacío", "", 1, "no tiene registros"},
        {"sin año gravable",
         "Reporte;Nombre / Razón Social;Detalle;Documento Propuesto;Grupo;Subgrupo\r\n"
         "r.xlsx;BANCO BETA;Saldo;Certificado;Activos;Bancos\r\n",
         1, "falta la columna «Año gravable»"},
    };
    const std::string antes = leer_archivo(base);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir_archivo(base, antes);
        escribir_archivo(revision, c.bytes);
        const auto r = ejecutar_lote({"--base", base.string(), "--aprender", revision.string()});
        EXPECT_EQ(r.codigo, c.codigo) << r.error;
        if (c.en_error.empty()) {
            EXPECT_THAT(r.error, IsEmpty());
            EXPECT_EQ(r.salida, revision.string() + " → aprendidos: 1 | omitidos: 0\n");
            EXPECT_EQ(leer_archivo(base),
                      antes + "2;BANCO BETA;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n");
        } else {
            EXPECT_THAT(r.error, HasSubstr(c.en_error));
            EXPECT_THAT(r.error, HasSubstr("no se aprendió nada de «" + revision.string() + "»"));
            if (c.dice_como_guardar) {
                EXPECT_THAT(r.error, HasSubstr("«CSV UTF-8"));
            }
            EXPECT_THAT(r.salida, IsEmpty());
            EXPECT_EQ(leer_archivo(base), antes);
        }
    }
}

// Las filas que no se aprenden dicen por qué, con su línea del archivo.
TEST_F(Aprender, FilasOmitidasConSuLinea) {
    escribir_archivo(
        revision,
        kEncabezado +
            "r.xlsx;2024;BANCO BETA;Saldo;Certificado Tributario 2024;Activos;Bancos;"
            "X;1\r\n"                                                // 2
            "r.xlsx;2024;BANCO GAMMA;Saldo;;Activos;Bancos;X;1\r\n"  // 3
            "\r\n"                                                   // 4
            "r.xlsx;2024;BANCO ALFA;Saldo;Certificado Tributario 2024;Activos;"
            "Bancos;X;1\r\n"                                            // 5
            "r.xlsx;2024;BANCO DELTA\r\n"                               // 6
            "r.xlsx;20x4;BANCO DELTA;Saldo;Doc;Activos;Bancos;X;1\r\n"  // 7
            "r.xlsx;2024;BANCO BETA;Saldo;Certificado Tributario 2024;Activos;"
            "Bancos;X;1\r\n"  // 8
            "r.xlsx;2023;BANCO ALFA;Saldo;Certificado Tributario 2023;Activos;"
            "Inversiones;X;1\r\n"                                                    // 9
            "r.xlsx;2024;GLOBAL;\"Saldo\r\nextra\";Doc 2025;Activos;Bancos;X;1\r\n"  // 10-11
            "r.xlsx;2024;BANCO EPS;Saldo;Doc;  ;Bancos;X;1\r\n");                    // 12
    const std::string antes = leer_archivo(base);
    const auto r = ejecutar_lote({"--base", base.string(), "--aprender", revision.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, IsEmpty());
    EXPECT_EQ(
        lineas(r.salida),
        (std::vector<std::string>{
            revision.string() + " → aprendidos: 3 | omitidos: 6",
            "  línea 3: omitido, el documento, el grupo o el subgrupo está vacío",
            "  línea 5: omitido, la base ya lo tiene con el mismo documento, grupo y subgrupo",
            "  línea 6: omitido, registro mal formado: tiene 3 celdas y se esperaban 7",
            "  línea 7: omitido, registro mal formado: el año gravable «20x4» no es un año "
            "de cuatro cifras",
            "  línea 8: omitido, la base ya lo tiene con el mismo documento, grupo y subgrupo",
            "  línea 12: omitido, el documento, el grupo o el subgrupo está vacío"}));
    // Una corrección de un concepto ya aprendido se agrega (gana el último registro); el año
    // de cada fila da sus marcadores.
    EXPECT_EQ(leer_archivo(base),
              antes +
                  "2;BANCO BETA;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n"
                  "3;BANCO ALFA;Saldo;Certificado Tributario [A.G];Activos;Inversiones\r\n"
                  "4;GLOBAL;\"Saldo\nextra\";Doc [A.G. + 1];Activos;Bancos\r\n");
}

// Un tercero o un detalle que una hoja de cálculo tomaría por fórmula sale en la revisión y
// en el resumen con un «'» delante (la hoja lo muestra como texto), y --aprender lo quita:
// se aprende el texto del reporte, no «clic» ni «2».
TEST_F(Aprender, CeldasQueParecenFormulasVanProtegidasYVuelvenIguales) {
    struct Caso {
        std::string tercero, detalle;
        bool protegido;
    };
    const std::vector<Caso> casos = {
        {"=HYPERLINK(\"http://ejemplo.co\",\"clic\")", "Saldo uno", true},
        {"=1+1", "Saldo dos", true},
        {"+cmd|' /C calc'!A0", "Saldo tres", true},
        {"-2+3", "Saldo cuatro", true},
        {"@SUM(1+1)", "Saldo cinco", true},
        {"'=1+1", "Saldo seis", true},  // ya con su «'»: lleva otro, y vuelve con uno
        {"'COMILLA", "Saldo siete", false},
        {"BANCO GAMA", "=2+3", true},
        {"BANCO DELTA", "Saldo - ocho", false},
    };
    std::vector<Partida> partidas;
    for (const Caso& c : casos) partidas.push_back({c.tercero, c.detalle, 10});
    const fs::path reporte = dir / "reporte.xlsx";
    escribir_reporte(reporte, "=CLIENTE S.A.S.", 2024, partidas);
    const fs::path resumen = dir / "resumen.csv";
    const auto r1 =
        ejecutar_lote({"--base", base.string(), "-o", (dir / "libros").string(), "--revision",
                       revision.string(), "--resumen", resumen.string(), reporte.string()});
    ASSERT_EQ(r1.codigo, 0) << r1.error;

    // Lo que hay en el archivo, celda por celda, antes de que una hoja de cálculo lo abra.
    conocimiento::TablaCsv tabla = conocimiento::leer_csv_universal(revision.string());
    ASSERT_EQ(tabla.size(), casos.size() + 1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tercero + " | " + c.detalle);
        const auto fila =
            std::find_if(tabla.begin() + 1, tabla.end(), [&](const conocimiento::FilaCsv& f) {
                return f[2] == (c.protegido && c.detalle.front() != '=' ? "'" : "") + c.tercero &&
                       f[3] == (c.protegido && c.detalle.front() == '=' ? "'" : "") + c.detalle;
            });
        ASSERT_NE(fila, tabla.end());
        EXPECT_EQ((*fila)[1], "2024");
        EXPECT_NE((*fila)[8].front(), '\'');  // la confianza es un número
    }
    const conocimiento::TablaCsv filas_resumen = conocimiento::leer_csv_universal(resumen.string());
    ASSERT_EQ(filas_resumen.size(), 2u);
    EXPECT_EQ(filas_resumen[1][1], "'=CLIENTE S.A.S.");
    EXPECT_EQ(filas_resumen[1][4], std::to_string(casos.size()));  // Filas: un número

    // El asesor completa documento, grupo y subgrupo (uno con «-» delante) y lo devuelve.
    for (std::size_t k = 1; k < tabla.size(); ++k) {
        tabla[k][4] = "'-Certificado " + std::to_string(k);
        tabla[k][5] = "Activos";
        tabla[k][6] = "Bancos";
    }
    guardar_como_hoja(revision, tabla, ';', true);
    const auto r2 = ejecutar_lote({"--base", base.string(), "--aprender", revision.string()});
    ASSERT_EQ(r2.codigo, 0) << r2.error;
    EXPECT_THAT(r2.salida, HasSubstr("aprendidos: " + std::to_string(casos.size())));

    const conocimiento::TablaCsv aprendida = conocimiento::leer_csv_universal(base.string());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tercero + " | " + c.detalle);
        const auto fila =
            std::find_if(aprendida.begin(), aprendida.end(), [&](const conocimiento::FilaCsv& f) {
                return f.size() == 6 && f[1] == c.tercero && f[2] == c.detalle;
            });
        ASSERT_NE(fila, aprendida.end());
        EXPECT_THAT((*fila)[3], StartsWith("-Certificado "));
    }
}

// La línea que se dice es la del archivo también tras una celda que empieza o termina con un
// salto (el lector lo recorta) o que lleva un CR suelto, y una celda demasiado larga dice en
// qué línea está.
TEST_F(Aprender, LineasTrasSaltosEnLosExtremosDeUnaCeldaYCeldaLarga) {
    escribir_archivo(revision,
                     kEncabezado +
                         "r.xlsx;2024;GLOBAL;\"Saldo\r\";Doc;Activos;Bancos;X;1\r\n"  // 2-3
                         "r.xlsx;20x4;BANCO B;Saldo;Doc;Activos;Bancos;X;1\r\n"       // 4
                         "r.xlsx;2024;BANCO C;\"\nSaldo\rdos\";Doc;;Bancos;X;1\r\n"   // 5-7
                         "r.xlsx;20x4;BANCO D;Saldo;Doc;Activos;Bancos;X;1\r\n");     // 8
    const auto r = ejecutar_lote({"--base", base.string(), "--aprender", revision.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_EQ(lineas(r.salida),
              (std::vector<std::string>{
                  revision.string() + " → aprendidos: 1 | omitidos: 3",
                  "  línea 4: omitido, registro mal formado: el año gravable «20x4» no es un año "
                  "de cuatro cifras",
                  "  línea 5: omitido, el documento, el grupo o el subgrupo está vacío",
                  "  línea 8: omitido, registro mal formado: el año gravable «20x4» no es un año "
                  "de cuatro cifras"}));

    const std::string antes = leer_archivo(base);
    escribir_archivo(revision, kEncabezado +
                                   "r.xlsx;2024;BANCO B;Saldo;Doc;Activos;Bancos;X;1\r\n"
                                   "r.xlsx;2024;BANCO C;\"" +
                                   std::string(131073, 'x') + "\";Doc;Activos;Bancos;X;1\r\n");
    const auto larga = ejecutar_lote({"--base", base.string(), "--aprender", revision.string()});
    EXPECT_EQ(larga.codigo, 1);
    EXPECT_THAT(larga.error, HasSubstr("una celda de la línea 3 supera los 131.072 caracteres"));
    EXPECT_EQ(leer_archivo(base), antes);
}

TEST_F(Aprender, FalloAlAgregarSeDetieneEnSuLineaYUsoIncorrecto) {
    escribir_archivo(
        revision,
        kEncabezado + "r.xlsx;2024;BANCO BETA;Saldo;Certificado 2024;Activos;Bancos;X;1\r\n");
    // Una carpeta en lugar de la base: se lee vacía y el primer agregado falla.
    const fs::path carpeta_base = dir / "base";
    fs::create_directory(carpeta_base);
    const auto r = ejecutar_lote({"--base", carpeta_base.string(), "--aprender", revision.string(),
                                  (dir / "no-se-procesa.xlsx").string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.salida, revision.string() + " → aprendidos: 0 | omitidos: 0\n");
    EXPECT_THAT(r.error, HasSubstr("se detuvo en la línea 2 de «" + revision.string() + "»"));
    EXPECT_THAT(r.error, HasSubstr("no se aprendió ningún concepto; las filas siguientes no se "
                                   "aprendieron"));
    EXPECT_THAT(r.error, Not(HasSubstr("no-se-procesa")));

    const std::string antes = leer_archivo(base);
    const auto uso = ejecutar_lote({"--base", base.string(), "--aprender", base.string()});
    EXPECT_EQ(uso.codigo, 2);
    EXPECT_THAT(uso.error, HasSubstr("velkor-lote --help"));
    EXPECT_EQ(leer_archivo(base), antes);

    // La revisión nueva no puede pisar el archivo corregido a mano que se está aprendiendo.
    const std::string corregida = leer_archivo(revision);
    const fs::path reporte = dir / "r.xlsx";
    escribir_reporte(reporte, "ANA", 2024, {{"BANCO OMEGA", "Saldo", 1}});
    const auto misma = ejecutar_lote({"--base", base.string(), "--aprender", revision.string(),
                                      "--revision", revision.string(), reporte.string()});
    EXPECT_EQ(misma.codigo, 2);
    EXPECT_THAT(misma.error, HasSubstr("el archivo de revisión no puede ser el archivo de "
                                       "--aprender"));
    EXPECT_EQ(leer_archivo(revision), corregida);
    EXPECT_EQ(leer_archivo(base), antes);
}

}  // namespace
}  // namespace velkor::prueba

// Lectura del reporte de exógena: encabezado, partidas, rangos combinados, hoja activa
// y errores del lector de libros.
#include <gtest/gtest.h>

#include "apoyo_reporte.h"
#include "reporte/reporte.h"

using namespace velkor;
using namespace velkor::prueba;

namespace {

// Goes in column A as the year label. Matching ignores case, including Ñ, but not the missing
// tilde, as the header cases below show.
const char* const kAno = "Año al que se refiere la consulta:";
// The third party expected when column B is empty and the detail speaks of a tope or of
// facturación electrónica.
const char* const kDian = "U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES";

// Most tests go through here: the cells become a real workbook on disk, which is then read by
// path. Each call therefore also checks that parsear_reporte and leer_reporte agree, so a change
// to one alone shows up in many tests at once.
std::pair<reporte::InfoContribuyente, std::vector<reporte::FilaExogena>> leer(
    const std::vector<Celda>& celdas, const std::vector<Combinado>& comb = {},
    bool segunda = false) {
    CarpetaTemporal dir;
    const std::string ruta = escribir_reporte(dir.archivo("r.xlsx"), celdas, comb, segunda);
    auto leido = reporte::parsear_reporte(ruta);
    // La lectura que además junta la copia del reporte da las mismas partidas.
    const reporte::LecturaReporte junto = reporte::leer_reporte(ruta);
    // These checks are EXPECT because the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(junto.info == leido.first && junto.filas == leido.second);
    // Must hold even for a workbook with no cells at all, since the first header case passes an
    // empty list.
    EXPECT_TRUE(junto.copia.con_valores());
    return leido;
}

// Cases that set only one field pass the default for the others: "CONTRIBUYENTE DECLARANTE", "S/N"
// and 2025. If those defaults change, the expected values written here must change with them.
reporte::InfoContribuyente info(const char* nombre, const char* nit, int ano) {
    reporte::InfoContribuyente i;
    i.nombre = nombre;
    i.nit = nit;
    i.ano_gravable = ano;
    return i;
}

// The braces fill FilaExogena by position, so this order has to follow its fields: third party,
// detail, value, use, additional information.
reporte::FilaExogena fila(std::string t, std::string d, double v, std::string u = "",
                          std::string i = "") {
    return {std::move(t), std::move(d), v, std::move(u), std::move(i)};
}

}  // namespace

namespace velkor::reporte {
// Lets a failed EXPECT_EQ print the fields instead of raw bytes. It has to live in the namespace
// of the type, because GoogleTest finds it by argument-dependent lookup and would not see it in
// the anonymous namespace above.
std::ostream& operator<<(std::ostream& o, const InfoContribuyente& i) {
    return o << "{" << i.nombre << " | " << i.nit << " | " << i.ano_gravable << "}";
}
// Also serves the comparisons of whole vectors, since GoogleTest prints a container element by
// element.
std::ostream& operator<<(std::ostream& o, const FilaExogena& f) {
    return o << "{" << f.tercero << " | " << f.detalle << " | " << f.valor << " | " << f.uso
             << " | " << f.info_adic << "}";
}
}  // namespace velkor::reporte

// A label counts only in column A of rows 1 to 13, and its value comes from C, or from B when C is
// missing, blank, false or exactly "None". Rows are applied in order and a later one replaces an
// earlier one only if it yields something: "2022" then "2021" leaves 2021, but "2022" then "sin
// año" leaves 2022. One row may carry several labels and fill all the fields.
TEST(Encabezado, CasosDeLasFilas1A13) {
    const std::string none = "None";
    // An expected value of InfoContribuyente{} means that nothing in the case may be recognised,
    // so every default stays.
    struct Caso {
        const char* nota;
        std::vector<Celda> celdas;
        reporte::InfoContribuyente esperado;
    } casos[] = {
        {"sin etiquetas quedan los valores por omisión", {}, reporte::InfoContribuyente{}},
        {"año en C",
         {{2, "A", kAno}, {2, "C", 2024.0}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2024)},
        {"C vacía: se usa B",
         {{2, "A", kAno}, {2, "B", 2024.0}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2024)},
        {"C en blanco con formato: se usa B",
         {{2, "A", kAno}, {2, "B", "2023"}, {2, "C", std::monostate{}}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2023)},
        {"C con el texto None: se usa B",
         {{2, "A", kAno}, {2, "B", "2024"}, {2, "C", none}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2024)},
        {"C con espacios alrededor de None no es None",
         {{2, "A", kAno}, {2, "B", "2024"}, {2, "C", " None 2019"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2019)},
        {"primera racha de cuatro dígitos",
         {{2, "A", kAno}, {2, "C", "Consulta 12 del 2023, expedida 2024"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2023)},
        {"racha de cinco dígitos: sus primeros cuatro",
         {{2, "A", kAno}, {2, "C", "20245"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2024)},
        {"sin racha de cuatro dígitos no cambia",
         {{2, "A", kAno}, {2, "C", "año 24"}},
         reporte::InfoContribuyente{}},
        {"una fila posterior sin dígitos conserva la anterior",
         {{2, "A", kAno}, {2, "C", "2022"}, {5, "A", kAno}, {5, "C", "sin año"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2022)},
        {"una fila posterior con año manda",
         {{2, "A", kAno}, {2, "C", "2022"}, {5, "A", kAno}, {5, "C", "2021"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2021)},
        {"etiqueta en mayúsculas (Ñ → ñ)",
         {{2, "A", "AÑO AL QUE SE REFIERE LA CONSULTA"}, {2, "C", "2020"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2020)},
        {"etiqueta sin tilde no coincide",
         {{2, "A", "Ano al que se refiere la consulta:"}, {2, "C", "2020"}},
         reporte::InfoContribuyente{}},
        {"dígitos no ASCII no cuentan",
         {{2, "A", kAno}, {2, "C", "\u0662\u0660\u0662\u0664"}},
         reporte::InfoContribuyente{}},
        {"identificación con dos puntos",
         {{3, "A", "Número de Identificación:"}, {3, "C", 900123456.0}},
         info("CONTRIBUYENTE DECLARANTE", "900123456", 2025)},
        {"identificación sin dos puntos no coincide",
         {{3, "A", "Número de identificación"}, {3, "C", "123"}},
         reporte::InfoContribuyente{}},
        {"identificación sin tilde no coincide",
         {{3, "A", "Identificacion:"}, {3, "C", "123"}},
         reporte::InfoContribuyente{}},
        {"la última identificación manda, también la del tipo de documento",
         {{3, "A", "Número de Identificación:"},
          {3, "C", "79123456"},
          {4, "A", "Tipo de documento de identificación:"},
          {4, "C", "Cédula de Ciudadanía"}},
         info("CONTRIBUYENTE DECLARANTE", "Cédula de Ciudadanía", 2025)},
        {"una identificación vacía no borra la anterior",
         {{3, "A", "Identificación:"},
          {3, "C", "79123456"},
          {4, "A", "IDENTIFICACIÓN:"},
          {4, "B", "  "}},
         info("CONTRIBUYENTE DECLARANTE", "79123456", 2025)},
        {"nombre recortado",
         {{6, "A", "Apellidos y Nombres / Razón Social"}, {6, "B", "  PÉREZ GÓMEZ ANDREA  "}},
         info("PÉREZ GÓMEZ ANDREA", "S/N", 2025)},
        {"nombre sin tilde no coincide",
         {{6, "A", "Nombres / Razon Social"}, {6, "B", "X"}},
         reporte::InfoContribuyente{}},
        {"una fila con varias etiquetas cumple las tres pruebas",
         {{7, "A", "Identificación: / Nombres / Razón Social / Año al que se refiere la consulta"},
          {7, "C", "ACME 2019"}},
         info("ACME 2019", "ACME 2019", 2019)},
        {"la fila 13 cuenta",
         {{13, "A", kAno}, {13, "C", "2018"}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2018)},
        {"la fila 14 no es encabezado",
         {{14, "A", kAno}, {14, "C", "2018"}},
         reporte::InfoContribuyente{}},
        {"la etiqueta solo se busca en A",
         {{2, "B", kAno}, {2, "C", "2018"}},
         reporte::InfoContribuyente{}},
        {"año con fracción escrita",
         {{2, "A", kAno}, {2, "C", 2024.5}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2024)},
        {"booleano falso en C: se usa B",
         {{2, "A", kAno}, {2, "B", "2017"}, {2, "C", false}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2017)},
        {"fecha en C: su texto da el año",
         {{2, "A", kAno}, {2, "C", Fecha{2016, 12, 31}}},
         info("CONTRIBUYENTE DECLARANTE", "S/N", 2016)},
    };
    // The year is the first run of four ASCII digits in the text: "Consulta 12 del 2023, expedida
    // 2024" gives 2023 because "12" is too short, and "20245" gives 2024. Each case gets its own
    // workbook, and the note names the one that fails.
    for (const auto& c : casos) EXPECT_EQ(leer(c.celdas).first, c.esperado) << c.nota;
}

// Partidas start at row 15, and a row is skipped when B, E and F are all empty; G or H alone do
// not keep it. Numeric 0, false and "" count as empty for this, but the text "0" and a cell of
// spaces do not. That is why row 18 is skipped while rows 20 and 22 are read as blank partidas.
TEST(Partidas, FilasLeidasYOmitidas) {
    const auto [info, filas] = leer({
        {14, "B", "Tercero"},
        {14, "E", "Detalle"},
        {14, "F", 999.0},  // títulos, nunca leídos
        {15, "B", "BANCOLOMBIA S.A."},
        {15, "E", "Saldo a 31 de diciembre"},
        {15, "F", 1500000.0},
        {15, "G", "Patrimonio"},
        {15, "H", "Cuenta de ahorros"},
        {16, "G", "solo uso"},          // omitida
        {17, "H", "solo información"},  // omitida
        {18, "F", 0.0},                 // cero solo: omitida
        {19, "B", "DAVIVIENDA"},
        {19, "F", 0.0},  // tercero y cero: se lee
        {20, "F", "0"},  // texto 0: se lee
        {21, "A", "A"},
        {21, "C", "C"},
        {21, "D", "D"},
        {21, "I", "I"},    // columnas no leídas
        {22, "B", "   "},  // espacios: no es vacía
        {23, "B", false},
        {23, "E", ""},
        {23, "F", 0.0},  // todo vacío a su manera
        {24, "E", true},
        {25, "B", "  BBVA  "},
        {25, "E", 2024.0},
        {25, "F", "$ 1.234.567,89"},
        {25, "G", 12.5},
        {26, "B", "NOTARIA 5"},
        {26, "E", "Venta"},
        {26, "F", Fecha{2024, 1, 2}},
        {1000, "E", "Última"},
        {1000, "F", -3.0},
    });
    // Eight rows survive: 15, 19, 20, 22, 24, 25, 26 and 1000. The long gap before row 1000 does
    // not end the reading. Texts come out trimmed, numbers in text columns lose a zero fraction
    // (2024.0 gives "2024"), true becomes "True", and a date in the value column counts as 0.
    const std::vector<reporte::FilaExogena> esperadas = {
        fila("BANCOLOMBIA S.A.", "Saldo a 31 de diciembre", 1500000, "Patrimonio",
             "Cuenta de ahorros"),
        fila("DAVIVIENDA", "", 0),
        fila("", "", 0),
        fila("", "", 0),
        fila("", "True", 0),
        fila("BBVA", "2024", 1234567.89, "12.5"),
        fila("NOTARIA 5", "Venta", 0),
        fila("", "Última", -3),
    };
    // Comparing whole vectors also fixes the number of rows and their order.
    EXPECT_EQ(filas, esperadas);
}

// The order of the rules matters. A detail that begins with "tope", after trimming and ignoring
// case, goes to the DIAN even if it also says "patrimonio"; "Es tope y patrimonio" does not begin
// with it, so "patrimonio" decides and the taxpayer's name is used. Details that match no rule
// leave the third party empty.
TEST(Partidas, TerceroVacioSeCompleta) {
    const char* nombre = "RAMÍREZ LÓPEZ CARLOS";
    // The B cell is given whole so that a case can choose between a blank cell, one with only
    // spaces, which is completed too, and one with text, which is kept as written.
    struct Caso {
        Celda b;
        const char* detalle;
        std::string tercero;
    } casos[] = {
        {{15, "B", std::monostate{}}, "TOPE DE INGRESOS", kDian},
        {{15, "B", std::monostate{}}, "  tope de patrimonio", kDian},
        {{15, "B", std::monostate{}}, "Topes", kDian},
        {{15, "B", std::monostate{}}, "Consumos con FACTURACIÓN ELECTRÓNICA", kDian},
        {{15, "B", std::monostate{}}, "facturación electrónica de compras", kDian},
        {{15, "B", std::monostate{}}, "Facturacion electronica", ""},
        {{15, "B", std::monostate{}}, "Saldo a favor del periodo anterior", nombre},
        {{15, "B", std::monostate{}}, "SALDO A FAVOR", nombre},
        {{15, "B", std::monostate{}}, "Patrimonio bruto", nombre},
        {{15, "B", std::monostate{}}, "Es tope y patrimonio", nombre},
        {{15, "B", std::monostate{}}, "Ingresos", ""},
        {{15, "B", "   "}, "TOPE", kDian},
        {{15, "B", "DIAN"}, "TOPE", "DIAN"},
    };
    // The name sits in row 4, so the expected third party comes from the header read in the same
    // workbook.
    for (const auto& c : casos) {
        const auto [i, filas] = leer({{4, "A", "Nombres / Razón Social:"},
                                      {4, "C", nombre},
                                      c.b,
                                      {15, "E", c.detalle},
                                      {15, "F", 5.0}});
        // Guards the index on the next line; a wrong count ends the test, and the detail in the
        // message tells which case did it.
        ASSERT_EQ(filas.size(), 1u) << c.detalle;
        EXPECT_EQ(filas[0].tercero, c.tercero) << c.detalle;
    }
    // Sin nombre en el encabezado, el saldo a favor toma el valor por omisión.
    const auto [i, filas] = leer({{15, "E", "saldo a favor"}});
    // The row has only a detail, and that is enough for it not to be skipped.
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].tercero, "CONTRIBUYENTE DECLARANTE");
}

// The last row used is 14, just before the first partida, so the list is empty and the header is
// still read.
TEST(Partidas, HojaDeMenosDeQuinceFilas) {
    const auto [info, filas] = leer({{2, "A", kAno}, {2, "C", "2023"}, {14, "B", "Tercero"}});
    EXPECT_EQ(info.ano_gravable, 2023);
    EXPECT_TRUE(filas.empty());
}

// Only the top left cell of a merged range keeps its value; what the others hold is treated as
// empty before the header and partida rules apply. So the skipping of rows and the completion of
// third parties both work on what the sheet shows.
TEST(Partidas, RangosCombinadosDejanVaciasLasCeldasNoSuperiores) {
    const auto [info, filas] = leer(
        {
            {1, "A", "REPORTE DE INFORMACIÓN EXÓGENA"},
            {3, "A", "Identificación:"},
            {3, "B", "no se ve"},
            {4, "A", "Nombres / Razón Social"},
            {4, "B", "ANDREA"},
            {15, "B", "BANCO DE BOGOTÁ"},
            {15, "E", "oculto"},
            {15, "F", 10.0},
            {16, "F", 20.0},
            {17, "F", 30.0},
            {17, "G", "uso visible"},
            {18, "E", "Saldo a favor"},
            {18, "F", 7.0},
        },
        {{"A1:D1"}, {"A3:B3"}, {"B15:E15"}, {"F16:F17"}, {"A18:B18"}});
    EXPECT_EQ(info.nit, "S/N") << "B3 está dentro de A3:B3";
    // Row 4 is outside the merged ranges and has no C, so B gives the name as usual.
    EXPECT_EQ(info.nombre, "ANDREA");
    // E15 lies inside B15:E15, so the first detail is empty. F16 heads F16:F17 and keeps 20, while
    // row 17 loses its 30 and is left with only a use. B18 lies inside A18:B18, so "Saldo a favor"
    // takes the name ANDREA.
    const std::vector<reporte::FilaExogena> esperadas = {
        fila("BANCO DE BOGOTÁ", "", 10),
        fila("", "", 20),
        fila("ANDREA", "Saldo a favor", 7),
    };
    EXPECT_EQ(filas, esperadas) << "la fila 17 queda vacía en B, E y F y se omite";
}

TEST(Partidas, SeLeeLaHojaActiva) {
    // The last argument puts a filler sheet first and makes the second one active, so a reader
    // that simply took the first sheet would fail here.
    const auto [info, filas] =
        leer({{2, "A", kAno}, {2, "C", "2022"}, {15, "B", "SANITAS"}}, {}, true);
    EXPECT_EQ(info.ano_gravable, 2022);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].tercero, "SANITAS");
}

TEST(Partidas, DesdeMemoriaDaLoMismo) {
    CarpetaTemporal dir;
    const auto ruta = escribir_reporte(dir.archivo("m.xlsx"), {{6, "A", "Nombres / Razón Social"},
                                                               {6, "C", "X"},
                                                               {15, "B", "PORVENIR"},
                                                               {15, "F", "1.000"}});
    // Compares header and partidas together, but equality alone would also pass if both readings
    // were wrong in the same way.
    EXPECT_EQ(reporte::parsear_reporte_desde_memoria(leer_archivo(ruta)),
              reporte::parsear_reporte(ruta));
    // Ties the result to a known amount, "1.000" read as 1000. With at(0) an empty list throws
    // instead of being undefined behaviour.
    EXPECT_EQ(reporte::parsear_reporte(ruta).second.at(0).valor, 1000.0);
}

TEST(Partidas, LosErroresDelLectorLleganAlLlamador) {
    CarpetaTemporal dir;
    // Unlike the missing path, this file exists and has content, 108 bytes in all, so the failure
    // has to come from looking at what is inside.
    escribir_archivo(dir.archivo("viejo.xls"),
                     std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'));
    for (const auto& ruta :
         {dir.archivo("no-existe.xlsx"), dir.archivo("viejo.xls"), dir.archivo("")}) {
        // A try block is used instead of EXPECT_THROW because the message is checked too. An
        // exception of another type is not caught here and fails the test.
        try {
            reporte::parsear_reporte(ruta);
            // Does not stop the loop, so the remaining paths are still tried.
            ADD_FAILURE() << ruta << " se leyó";
        } catch (const xlsx::ErrorXlsx& e) {
            EXPECT_NE(std::string(e.what()), "") << ruta;
        }
    }
    // Reading from memory must report bad content with the same exception type as reading from a
    // path.
    EXPECT_THROW(reporte::parsear_reporte_desde_memoria("no es un libro"), xlsx::ErrorXlsx);
}

TEST(Partidas, ReporteDeOtroEscritor) {
    const auto [info, filas] = reporte::parsear_reporte(std::string(VELKOR_DIR_FIXTURES) +
                                                        "/xlsx/a_mano_activa_en_linea.xlsx");
    // The leading :: is needed because the structured binding above is also called info and hides
    // the function.
    EXPECT_EQ(info, ::info("MARTÍNEZ ROJAS LAURA", "1020304050", 2024));
    // A date expected in a text column is written in full, with its time, as in "2024-03-15
    // 00:00:00".
    const std::vector<reporte::FilaExogena> esperadas = {
        fila("BANCOLOMBIA S.A.", "Saldo de cuentas de ahorro", 12500000.5, "Patrimonio"),
        fila(kDian, "Tope de ingresos brutos", 1234567.89),
        fila("NOTARÍA 12 DE BOGOTÁ", "Fecha de la escritura", 0, "2024-03-15 00:00:00"),
    };
    EXPECT_EQ(filas, esperadas);
}

// One label in its place is enough to recognise the report, even with no value beside it. The flag
// therefore cannot be deduced from the defaults in InfoContribuyente, which look the same in both
// situations.
TEST(Encabezado, UnLibroSinNingunaEtiquetaNoPareceUnReporte) {
    // Added to every case so that there is a partida to read whether or not the header is
    // recognised.
    const std::vector<Celda> partida = {{15, "B", std::string("BANCO")}, {15, "F", 10.0}};
    struct Caso {
        const char* nota;
        std::vector<Celda> celdas;
        std::vector<Combinado> combinados;
        bool sin_encabezado;
    } casos[] = {
        {"ninguna etiqueta", {}, {}, true},
        {"solo el año, sin valor", {{3, "A", kAno}}, {}, false},
        {"solo la identificación", {{5, "A", std::string("Número de Identificación:")}}, {}, false},
        {"solo el nombre", {{13, "A", std::string("Nombres / Razón Social:")}}, {}, false},
        {"la etiqueta en la fila 14 no cuenta", {{14, "A", kAno}}, {}, true},
        {"la etiqueta fuera de A no cuenta", {{3, "B", kAno}}, {}, true},
        {"una etiqueta escondida por un rango combinado no cuenta",
         {{3, "A", std::string("x")}, {4, "A", kAno}},
         {{"A3:A4"}},
         true},
    };
    for (const auto& c : casos) {
        // Works on a copy because the case is const.
        std::vector<Celda> celdas = c.celdas;
        celdas.insert(celdas.end(), partida.begin(), partida.end());
        CarpetaTemporal dir;
        // Calls leer_reporte directly, since leer returns only the header and partidas and drops
        // the flag checked here.
        const auto leido =
            reporte::leer_reporte(escribir_reporte(dir.archivo("r.xlsx"), celdas, c.combinados));
        EXPECT_EQ(leido.sin_encabezado_de_exogena, c.sin_encabezado) << c.nota;
        // Se lee igual, por posición.
        ASSERT_EQ(leido.filas.size(), 1u) << c.nota;
        // The missing header is a warning, not a rejection: the partida must arrive in all the
        // cases.
        EXPECT_EQ(leido.filas[0].tercero, "BANCO") << c.nota;
    }
    // The whole text is compared, with the file name placed between the quotation marks, so any
    // rewording of the warning has to be made here as well.
    EXPECT_EQ(reporte::aviso_no_exogena("otro.xlsx"),
              "«otro.xlsx» no parece un reporte de exógena de la DIAN: no tiene nombre, "
              "identificación ni año en el encabezado");
}

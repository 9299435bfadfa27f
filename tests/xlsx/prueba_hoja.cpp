// Recorrido de hojas armadas a mano: los tipos de valor que libxlsxwriter no escribe,
// celdas sin referencia, última fila y columna, rangos combinados y referencias dañadas.
#include <gtest/gtest.h>

#include "paquetes_xlsx.h"

using namespace velkor;
using namespace velkor::prueba;
using xlsx::TipoValor;

namespace {

// The s attribute of a cell is a position in cellXfs, counted from 0: s="1" is the built-in date
// format 14, s="2" the custom date and time 164, and s="3" the built-in time format 20. Reordering
// the xf elements changes the meaning of the cells in the tests that use these styles.
const char* const kEstilosFecha =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/></numFmts>)"
    R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="20"/></cellXfs></styleSheet>)";

// A missing cell gives a text of its own instead of a null dereference, so a failed comparison can
// tell it apart from a cell that exists and is empty.
std::string texto_en(const HojaLeida& h, std::uint32_t f, std::uint32_t c) {
    const auto* v = h.en(f, c);
    return v ? xlsx::texto_de_valor(*v) : "<sin celda>";
}

}  // namespace

TEST(Hoja, TiposDeValorEscritosAMano) {
    PartesLibro p;
    // String 1 is split into two formatted runs and also carries a phonetic reading (rPh), which
    // is not part of the visible text.
    p.cadenas =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>cero</t></si>)"
        R"(<si><r><t>uno </t></r><r><rPr><i/></rPr><t>enriquecido</t></r><rPh><t>x</t></rPh></si></sst>)";
    p.estilos = kEstilosFecha;
    // Row 1 goes through the t attribute: shared, inline, formula text, error, boolean and ISO
    // date, with and without a stored value. Row 2 goes through number formats and odd spellings
    // of numbers and strings. The references are written in rising order because the reader
    // rejects cells that go backwards.
    p.datos =
        R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="inlineStr"><is><r><t>en </t></r><r><t>línea</t></r><rPh><t>fon</t></rPh></is></c>)"
        R"(<c r="C1" t="str"><f>A1&amp;""</f><v>resultado</v></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"
        R"(<c r="E1" t="b"><v>0</v></c><c r="F1" t="b"><v>1</v></c><c r="G1"><f>SUM(A2:A3)</f></c>)"
        R"(<c r="H1" t="str"><f>A1</f></c><c r="I1" t="d"><v>2024-12-31T23:59:59</v></c><c r="J1" t="d"><v>1850-01-01</v></c></row>)"
        R"(<row r="2"><c r="A2" s="1"><v>45366</v></c><c r="B2" s="2"><v>45366.75</v></c><c r="C2" s="3"><v>0.5</v></c>)"
        R"(<c r="D2" s="1"><v>-1</v></c><c r="E2" s="99"><v>45366</v></c><c r="F2"><v> 7 </v></c><c r="G2" t="n"><v>1.0E2</v></c>)"
        R"(<c r="H2" t="inlineStr"><is><t>a_x000A_b</t></is></c><c r="I2" t="inlineStr"/><c r="J2" t="s"/></row>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    // The runs "uno " and "enriquecido" are joined with the space kept, and the "x" of the
    // phonetic reading is left out.
    EXPECT_EQ(h.en(1, 1)->texto, "uno enriquecido");
    EXPECT_EQ(h.en(1, 2)->texto, "en línea");
    EXPECT_EQ(h.en(1, 3)->tipo, TipoValor::texto);
    // C1 has both a formula and a stored value; what counts is the value, since formulas are not
    // calculated here.
    EXPECT_EQ(h.en(1, 3)->texto, "resultado");
    EXPECT_EQ(h.en(1, 4)->tipo, TipoValor::error);
    EXPECT_EQ(texto_en(h, 1, 4), "#DIV/0!");
    EXPECT_EQ(h.en(1, 5)->tipo, TipoValor::booleano);
    // False turns into an empty text while true turns into "True", so the type has to be checked
    // apart to tell E1 from an empty cell.
    EXPECT_EQ(texto_en(h, 1, 5), "");
    EXPECT_EQ(texto_en(h, 1, 6), "True");
    EXPECT_EQ(h.en(1, 7)->tipo, TipoValor::vacio) << "fórmula sin valor guardado";
    EXPECT_EQ(h.en(1, 8)->tipo, TipoValor::vacio) << "fórmula de texto sin valor guardado";
    EXPECT_EQ(h.en(1, 9)->tipo, TipoValor::fecha_hora);
    EXPECT_EQ(texto_en(h, 1, 9), "2024-12-31 23:59:59");
    EXPECT_EQ(h.en(1, 10)->tipo, TipoValor::texto) << "fecha anterior a 1900: queda su texto";
    EXPECT_EQ(texto_en(h, 1, 10), "1850-01-01");

    EXPECT_EQ(texto_en(h, 2, 1), "2024-03-15 00:00:00");
    // The whole part is the day and the fraction is the time: 45366 is 15 March 2024, and 0.75 of
    // a day is 18 hours.
    EXPECT_EQ(texto_en(h, 2, 2), "2024-03-15 18:00:00");
    // Serial 0.5 has no whole day, so the text is only the time, without a date before it.
    EXPECT_EQ(texto_en(h, 2, 3), "12:00:00");
    EXPECT_EQ(h.en(2, 4)->tipo, TipoValor::numero) << "una fecha negativa no existe: número";
    EXPECT_EQ(h.en(2, 5)->tipo, TipoValor::numero) << "estilo inexistente: General";
    // The spaces around the 7 in the XML do not make the number invalid.
    EXPECT_EQ(texto_en(h, 2, 6), "7");
    // Written as 1.0E2, the value is 100 but its text keeps a decimal part, unlike the plain 7 of
    // the cell before.
    EXPECT_EQ(texto_en(h, 2, 7), "100.0");
    // _x000A_ is the OOXML escape for the character with code 0A, a line feed.
    EXPECT_EQ(texto_en(h, 2, 8), "a\nb");
    // I2 declares an inline string without its <is>, and J2 a shared string without an index. Both
    // are empty cells, not damage.
    EXPECT_EQ(h.en(2, 9)->tipo, TipoValor::vacio);
    EXPECT_EQ(h.en(2, 10)->tipo, TipoValor::vacio);
}

TEST(Hoja, Sistema1904) {
    PartesLibro p;
    p.estilos = kEstilosFecha;
    p.libro =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<workbookPr date1904="1"/><sheets><sheet name="H" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // A1 and B1 have a date format, C1 a time format, D1 no format and E1 an ISO date, so each
    // cell shows whether the change of system applies to it.
    p.datos =
        R"(<row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1" s="1"><v>43904</v></c>)"
        R"(<c r="C1" s="3"><v>0.25</v></c><c r="D1"><v>43904</v></c><c r="E1" t="d"><v>2024-03-15</v></c></row>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    // In this system serial 0 is 1 January 1904, so 1 is the following day.
    EXPECT_EQ(texto_en(h, 1, 1), "1904-01-02 00:00:00");
    EXPECT_EQ(texto_en(h, 1, 2), "2024-03-15 00:00:00");
    // The two systems are 1462 days apart: 43904 + 1462 = 45366, the serial of the same day
    // counted from 1900.
    EXPECT_EQ(h.en(1, 2)->numero, 45366) << "el número de serie queda en el sistema 1900";
    EXPECT_EQ(texto_en(h, 1, 3), "06:00:00") << "un valor menor que 1 es una hora sola";
    EXPECT_EQ(texto_en(h, 1, 4), "43904") << "sin formato de fecha no se convierte";
    EXPECT_EQ(texto_en(h, 1, 5), "2024-03-15 00:00:00") << "una fecha ISO no depende del sistema";
}

TEST(Hoja, CeldasSinReferenciaSiguenALaAnterior) {
    PartesLibro p;
    // A cell without a reference takes the column after the previous one, and a row without a
    // number takes the row after the previous one. After E3 comes F3, and the unnumbered row after
    // row 3 is row 4.
    p.datos =
        R"(<row r="3"><c><v>1</v></c><c><v>2</v></c><c r="E3"><v>5</v></c><c><v>6</v></c></row>)"
        R"(<row><c><v>7</v></c></row><row r="9" spans="1:3"/>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    // It has to stop here on a mismatch, because the loop below reads five elements by position.
    ASSERT_EQ(h.celdas.size(), 5u);
    const std::pair<std::uint32_t, std::uint32_t> esperadas[] = {
        {3, 1}, {3, 2}, {3, 5}, {3, 6}, {4, 1}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(h.celdas[i].fila, esperadas[i].first) << i;
        EXPECT_EQ(h.celdas[i].columna, esperadas[i].second) << i;
    }
    EXPECT_EQ(h.resumen.ultima_fila, 4u) << "una fila sin celdas no cuenta";
    // Column 6 comes from the cell without a reference that follows E3.
    EXPECT_EQ(h.resumen.ultima_columna, 6u);
}

TEST(Hoja, UltimaFilaYColumnaCuentanCeldasQueParecenVacias) {
    PartesLibro p;
    // K30 has a style and no value, yet it fixes both limits: K is the eleventh letter, so the
    // last column is 11 and the last row is 30.
    p.datos = R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="30"><c r="K30" s="0"/></row>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    EXPECT_EQ(h.resumen.ultima_fila, 30u);
    EXPECT_EQ(h.resumen.ultima_columna, 11u);

    // Rows and columns count from 1, which leaves 0 free to mean that the sheet has no cells.
    PartesLibro vacia;
    const auto hv = leer_activa_de_bytes(libro_a_mano(vacia));
    EXPECT_TRUE(hv.celdas.empty());
    EXPECT_EQ(hv.resumen.ultima_fila, 0u);
    EXPECT_EQ(hv.resumen.ultima_columna, 0u);
}

TEST(Hoja, RangosCombinadosVanAlResumen) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Título</t></is></c><c r="B1"/></row>)";
    // One ordinary range, one with its corners swapped, and one reference to a single cell.
    p.despues_de_datos =
        R"(<mergeCells count="3"><mergeCell ref="A1:D1"/><mergeCell ref="F10:E2"/><mergeCell ref="H5"/></mergeCells>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    ASSERT_EQ(h.resumen.combinados.size(), 3u);
    const auto& a = h.resumen.combinados[0];
    // The four numbers go in the order first row, first column, last row, last column, so A1:D1 is
    // 1, 1, 1, 4.
    EXPECT_EQ(std::tie(a.fila_inicio, a.columna_inicio, a.fila_fin, a.columna_fin),
              std::make_tuple(1u, 1u, 1u, 4u));
    const auto& b = h.resumen.combinados[1];
    // F10:E2 has its rows and its columns the wrong way round: rows 10 and 2 become 2 to 10, and
    // columns 6 and 5 become 5 to 6.
    EXPECT_EQ(std::tie(b.fila_inicio, b.columna_inicio, b.fila_fin, b.columna_fin),
              std::make_tuple(2u, 5u, 10u, 6u))
        << "un rango escrito al revés se ordena";
    // "H5" without a colon is a range of one cell, and H is column 8.
    EXPECT_EQ(h.resumen.combinados[2].columna_fin, 8u);
    EXPECT_EQ(h.resumen.ultima_columna, 2u) << "un rango combinado no es una celda";
}

TEST(Hoja, DatosDanadosSeRechazanConSuMensaje) {
    struct Caso {
        // Each case places its damage either among the rows or after them; the other field stays
        // empty. XFD is the last column (16384) and 1048576 the last row, so XFE1 and A1048577 lie
        // one step outside, and so does the cell without a reference that follows XFD1.
        const char* datos;
        const char* despues;
        // A fragment that the message must contain, chosen so that it shows the cell, the value or
        // the reason. The rest of the message can change without touching this table.
        const char* mensaje;
    } casos[] = {
        {R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", "", "«XFE1» está fuera de los límites"},
        {R"(<row r="1048577"><c><v>1</v></c></row>)", "", "fuera de los límites de una hoja"},
        {R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)", "",
         "«A1048577» está fuera de los límites"},
        {R"(<row r="1"><c r="XFD1"/><c><v>1</v></c></row>)", "", "fuera de los límites"},
        {R"(<row r="1"><c r="1A"/></row>)", "",
         "«1A» de la parte «xl/worksheets/sheet1.xml» no es válida"},
        {R"(<row r="x"/>)", "", "fila con número no válido"},
        {R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", "",
         "A1 de la parte «xl/worksheets/sheet1.xml» remite al texto compartido 0, que no existe"},
        {R"(<row r="1"><c r="B1" t="s"><v>-1</v></c></row>)", "",
         "B1 de la parte «xl/worksheets/sheet1.xml» remite a un texto compartido con índice no "
         "válido"},
        {R"(<row r="1"><c r="C1"><v>12,5</v></c></row>)", "",
         "C1 de la parte «xl/worksheets/sheet1.xml» tiene un número no válido («12,5»)"},
        {R"(<row r="1"><c r="D1" t="b"><v>2</v></c></row>)", "", "valor lógico no válido"},
        {R"(<row r="1"><c r="E1" t="z"><v>2</v></c></row>)", "", "tipo desconocido («z»)"},
        {R"(<row r="2"><c r="B2"/></row><row r="1"><c r="A1"/></row>)", "",
         "la celda A1 aparece después de B2"},
        {R"(<row r="1"><c r="C1"/><c r="B1"/></row>)", "", "la celda B1 aparece después de C1"},
        {R"(<row r="1"><c r="C1"><v>1</v></c><c r="C1"/></row>)", "",
         "la celda C1 aparece después de C1"},
        {"", R"(<mergeCells><mergeCell ref="A1:XFE2"/></mergeCells>)",
         "«XFE2» está fuera de los límites"},
        {"", R"(<mergeCells><mergeCell ref="A1:?"/></mergeCells>)", "rango combinado «A1:?»"},
    };
    for (const auto& c : casos) {
        PartesLibro p;
        p.datos = c.datos;
        p.despues_de_datos = c.despues;
        // The package is built outside error_de, so that only a failure of the reading counts as
        // the rejection.
        const auto bytes = libro_a_mano(p);
        const auto e = error_de([&] { leer_activa_de_bytes(bytes); });
        // When nothing is thrown error_de returns an empty text, in which the fragment is not
        // found, so a damaged sheet that gets accepted also fails here.
        EXPECT_NE(e.find(c.mensaje), std::string::npos) << c.datos << c.despues << "\n→ " << e;
    }
}

TEST(Hoja, LimiteDeRangosCombinados) {
    PartesLibro p;
    p.despues_de_datos =
        R"(<mergeCells><mergeCell ref="A1:B1"/><mergeCell ref="A2:B2"/><mergeCell ref="A3:B3"/></mergeCells>)";
    xlsx::Limites lim;
    // Three ranges against a limit of two: the third is the one that goes over.
    lim.max_combinados = 2;
    // Opening stays outside error_de because it has to succeed; the limit is applied when the
    // sheet is read.
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(p), lim);
    EXPECT_NE(error_de([&] { leer_activa(libro); }).find("más de 2 rangos combinados"),
              std::string::npos);
}

TEST(Hoja, UnErrorDelQueRecibeLasCeldasSaleTalCual) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)";
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(p));
    int vistas = 0;
    // The exception comes from the callback and is not about the workbook, so it has to reach the
    // caller with its own type and not turned into a reading error.
    EXPECT_THROW(libro.recorrer_hoja(0,
                                     [&](const xlsx::Celda&) {
                                         ++vistas;
                                         throw std::logic_error("del llamador");
                                     }),
                 std::logic_error);
    EXPECT_EQ(vistas, 1) << "el recorrido se detiene en el primer error";
    // El libro sigue usable después.
    EXPECT_EQ(leer_activa(libro).celdas.size(), 2u);
}

TEST(Hoja, PrefijosDeEspacioDeNombres) {
    PartesLibro p;
    // The part is given whole through p.hoja, since the prefix has to be on the root and on
    // sheetData too. Elements are recognised by namespace and local name, so <x:row> is worth the
    // same as <row>.
    p.hoja =
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
        R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>hola</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    EXPECT_EQ(texto_en(h, 1, 1), "hola");
}

TEST(Hoja, RecorrerSoloAlgunasColumnas) {
    PartesLibro p;
    // BM is column 65, which would need bit 64 of a mask, one more than 64 bits can hold. It and
    // the empty Z2 were not asked for and must not reach the callback.
    p.datos = R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>b</t></is></c>)"
              R"(<c r="D1"><v>4</v></c><c r="BM1"><v>65</v></c></row>)"
              R"(<row r="2"><c r="D2"><v>8</v></c><c r="Z2"/></row>)";
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(p));
    std::vector<std::string> vistas;
    // Bit n of the mask asks for column n + 1. In 0b1010 bits 1 and 3 are set, which are columns 2
    // and 4, B and D.
    const auto r = libro.recorrer_columnas(0, 0b1010, [&](const xlsx::Celda& c) {
        vistas.push_back(xlsx::letras_de_columna(c.columna) + std::to_string(c.fila) + "=" +
                         xlsx::texto_de_valor(c.valor));
    });
    EXPECT_EQ(vistas, (std::vector<std::string>{"B1=b", "D1=4", "D2=8"}));
    EXPECT_EQ(r.ultima_fila, 2u);
    EXPECT_EQ(r.ultima_columna, 65u) << "las columnas no pedidas cuentan para la última";
    // El orden se sigue vigilando en las columnas que no se entregan.
    PartesLibro desorden;
    desorden.datos = R"(<row r="1"><c r="C1"/><c r="A1"/></row>)";
    const auto otro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(desorden));
    // Only B is asked for, and neither C1 nor A1 is in it, but going from C back to A is still an
    // error.
    EXPECT_NE(error_de([&] { otro.recorrer_columnas(0, 0b10, [](const xlsx::Celda&) {}); }), "");
}

// Las extensiones que el lector no conoce se saltan enteras: una segunda <sheetData> en
// otro espacio de nombres no es de la hoja, ni dentro de <extLst> ni fuera.
TEST(Hoja, ElementosDeOtroEspacioDeNombresYExtensionesNoCuentan) {
    // The new xmlns on this element changes the default namespace for it and for its children, so
    // the names look like those of a sheet and only the namespace sets them apart.
    const std::string ajena =
        R"(<sheetData xmlns="urn:otra-aplicacion"><row r="15"><c r="B15" t="inlineStr"><is><t>colada</t></is></c></row></sheetData>)";
    struct Caso {
        const char* que;
        std::string datos;
        std::string despues;
    } casos[] = {
        {"en extLst", "", "<extLst><ext uri=\"{A1}\">" + ajena + "</ext></extLst>"},
        {"en extLst, con el espacio de la hoja", "",
         R"(<extLst><ext uri="{A2}"><sheetData><row r="15"><c r="B15"><v>9</v></c></row></sheetData></ext></extLst>)"},
        {"fuera de extLst", "", ajena},
        {"con prefijo", "",
         R"(<o:sheetData xmlns:o="urn:otra"><o:row r="20"><o:c r="B20"><o:v>9</o:v></o:c></o:row></o:sheetData>)"},
        {"dentro de una celda",
         R"(<row r="16"><c r="A16"><o:v xmlns:o="urn:otra">9</o:v></c></row>)", ""},
        {"rango combinado ajeno", "",
         R"(<o:mergeCells xmlns:o="urn:otra"><o:mergeCell ref="A19:H19"/></o:mergeCells>)"},
    };
    for (const auto& c : casos) {
        PartesLibro p;
        // The good H19 goes after the data of the case, so the reader has to pick up the sheet
        // again after a foreign element inside a cell. Being in row 19, it also lets a foreign row
        // 20 show up as a different last row.
        p.datos =
            c.datos + R"(<row r="19"><c r="H19" t="inlineStr"><is><t>última</t></is></c></row>)";
        p.despues_de_datos = c.despues;
        const auto bytes = libro_a_mano(p);
        HojaLeida h;
        // Stops if reading fails, since h would still be empty and the checks that follow would
        // say nothing useful.
        ASSERT_EQ(error_de([&] { h = leer_activa_de_bytes(bytes); }), "") << c.que;
        EXPECT_EQ(texto_en(h, 19, 8), "última") << c.que;
        // B15 is where the foreign cells of the first three cases would appear, and B20 where the
        // one with a prefix would.
        EXPECT_EQ(h.en(15, 2), nullptr) << c.que;
        EXPECT_EQ(h.en(20, 2), nullptr) << c.que;
        EXPECT_TRUE(h.resumen.combinados.empty()) << c.que;
        // Only the case with an element inside a cell has A16. The cell exists, but its <o:v> is
        // not a value of the sheet and leaves it empty.
        if (const auto* v = h.en(16, 1)) {
            EXPECT_EQ(v->tipo, TipoValor::vacio) << c.que;
        }
        EXPECT_EQ(h.resumen.ultima_fila, 19u) << c.que;
    }
}

// OOXML estricto: otros espacios de nombres para la hoja y las relaciones, los mismos datos.
TEST(Hoja, LibroEstrictoSeLeeIgual) {
    const std::string ns = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const std::string rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    // The relationships of the package keep this namespace in a strict workbook too; what changes
    // is the type inside each relationship.
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // Each part is written out because the strict namespaces have to agree in the workbook, the
    // relationship types, the sheets, the strings and the styles.
    const auto bytes = zip_con({
        {"_rels/.rels", xml + "<Relationships xmlns=\"" + pkg +
                            "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         xml + "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
             "\" conformance=\"strict\"><bookViews><workbookView activeTab=\"1\"/></bookViews>"
             "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" "
             "sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         xml + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             rel +
             "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"" +
             rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId4\" Type=\"" +
             rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         xml + "<worksheet xmlns=\"" + ns + "\"><sheetData/></worksheet>"},
        {"xl/worksheets/sheet2.xml",
         xml + "<worksheet xmlns=\"" + ns +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
             "s=\"1\"><v>45366</v></c></row></sheetData><mergeCells><mergeCell "
             "ref=\"A1:A2\"/></mergeCells></worksheet>"},
        {"xl/sharedStrings.xml", xml + "<sst xmlns=\"" + ns + "\"><si><t>estricto</t></si></sst>"},
        {"xl/styles.xml", xml + "<styleSheet xmlns=\"" + ns +
                              "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
                              "</styleSheet>"},
    });
    const auto libro = xlsx::LibroXlsx::desde_memoria(bytes);
    // activeTab counts from 0, so 1 is the second sheet, B. The first one is empty, and reading it
    // by mistake would leave the checks below without cells.
    EXPECT_EQ(libro.hoja_activa(), 1u);
    EXPECT_EQ(libro.nombre_hoja(1), "B");
    const auto h = leer_activa(libro);
    EXPECT_EQ(texto_en(h, 1, 1), "estricto");
    // Style 1 leads to format 14 in the strict styles part, so this date also shows that the
    // styles were found.
    EXPECT_EQ(texto_en(h, 1, 2), "2024-03-15 00:00:00");
    EXPECT_EQ(h.resumen.combinados.size(), 1u);
}

// Sin el espacio de nombres de SpreadsheetML, la raíz no es de una hoja.
TEST(Hoja, UnaRaizSinElEspacioDeLaHojaSeRechaza) {
    // The first root has no namespace and the second a foreign one; having the right local name is
    // not enough for either.
    for (const char* hoja : {"<worksheet><sheetData/></worksheet>",
                             R"(<worksheet xmlns="urn:otra"><sheetData/></worksheet>)"}) {
        PartesLibro p;
        p.hoja = hoja;
        const auto bytes = libro_a_mano(p);
        // The message must name the part, which shows that the rejection comes from the root of
        // the sheet and not from another part of the package.
        EXPECT_NE(error_de([&] {
                      leer_activa_de_bytes(bytes);
                  }).find("«xl/worksheets/sheet1.xml» no es una hoja"),
                  std::string::npos)
            << hoja;
    }
}

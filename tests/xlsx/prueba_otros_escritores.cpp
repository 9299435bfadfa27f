// Libros tal como los dejan otros programas (Excel, LibreOffice, System.IO.Packaging y
// generadores sueltos) que las demás hojas de cálculo abren: se leen igual aquí. Cada caso
// es la rareza sola, en un libro mínimo armado a mano.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "paquetes_xlsx.h"

using namespace velkor;
using namespace velkor::prueba;
using xlsx::TipoValor;

namespace {

// Namespace of the root of a macro sheet; the elements inside it keep the one of an ordinary
// sheet.
const char* const kNsExcel2006 = "http://schemas.microsoft.com/office/excel/2006/main";

// Workbook part with the 1904 date system switched on and a single sheet, to be put in
// PartesLibro::libro. The cases that leave that field empty are read in the 1900 system.
std::string libro_1904() {
    return R"(<workbook xmlns=")" VELKOR_NS_HOJA R"(" xmlns:r=")" VELKOR_NS_REL
           R"("><workbookPr date1904="1"/><sheets><sheet name="H" sheetId="1" r:id="rId1"/></sheets></workbook>)";
}

// Estilos con un formato propio por estilo de celda: el estilo i + 1 usa codigos[i].
std::string estilos_con(const std::vector<std::string>& codigos, const std::string& resto = {}) {
    // The list starts with a General style, so style 0 means no format and the first code falls on
    // style 1.
    std::string formatos, xfs = R"(<xf numFmtId="0"/>)";
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        // Custom formats start at 164, below which the numbers are kept for built-in ones. The
        // second code gets id 165 and is used with s="2".
        const std::string id = std::to_string(164 + i);
        formatos += R"(<numFmt numFmtId=")" + id + R"(" formatCode=")" + codigos[i] + R"("/>)";
        xfs += R"(<xf numFmtId=")" + id + R"("/>)";
    }
    return R"(<styleSheet xmlns=")" VELKOR_NS_HOJA R"("><numFmts>)" + formatos +
           "</numFmts><cellXfs>" + xfs + "</cellXfs>" + resto + "</styleSheet>";
}

// "tipo:texto" de cada celda pedida, o "rechazo: …".
std::string leer(const PartesLibro& p,
                 const std::vector<std::pair<std::uint32_t, std::uint32_t>>& celdas) {
    // Only ErrorXlsx becomes text. Any other exception leaves the function and fails the test, so
    // it cannot pass for a rejection of the workbook.
    try {
        const auto h = leer_activa_de_bytes(libro_a_mano(p));
        std::string r;
        for (const auto& [f, c] : celdas) {
            const auto* v = h.en(f, c);
            if (!r.empty()) r += " | ";
            // The type goes in front as its number, so that two cells with the same text but a
            // different type do not compare equal, such as the number 7 and the text "7".
            r += v ? std::to_string(static_cast<int>(v->tipo)) + ":" + xlsx::texto_de_valor(*v)
                   : "sin celda";
        }
        return r;
    } catch (const xlsx::ErrorXlsx& e) {
        return std::string("rechazo: ") + e.what();
    }
}

// The numbers come from the enumeration itself, so the expected texts follow it if its order
// changes.
constexpr int kVacio = static_cast<int>(TipoValor::vacio);
constexpr int kTexto = static_cast<int>(TipoValor::texto);
constexpr int kNumero = static_cast<int>(TipoValor::numero);
constexpr int kFecha = static_cast<int>(TipoValor::fecha_hora);

// Builds an expected cell with the same shape leer gives it; if one of the two changes, the other
// has to change as well.
std::string t(int tipo, const std::string& texto) {
    return std::to_string(tipo) + ":" + texto;
}

}  // namespace

TEST(OtrosEscritores, CeldasYFormatos) {
    // Two strings, with indexes 0 and 1, shared by all the cases; index 2 is the first one outside
    // the table.
    const std::string cadenas =
        R"(<sst xmlns=")" VELKOR_NS_HOJA R"("><si><t>cero</t></si><si><t>uno</t></si></sst>)";
    // Styles 1, 2, 3 and 6 measure elapsed time, with brackets around the hours, minutes or
    // seconds; 4 is a date and 5 a time of day. The s values of the cases depend on this order.
    const std::string fechas =
        estilos_con({"[hh]:mm:ss", "[mm]:ss", "[ss]", "d mmmm yyyy", "h:mm", "[h]:mm"});
    // Each case gives rows, optional styles and workbook, the cells to look at and the text leer
    // must return for them. In the cases of repeated cells, A4 appears inside row 3: the reference
    // of the cell decides over the number of the row.
    struct Caso {
        const char* que;
        std::string datos;
        std::string estilos;
        std::string libro;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> celdas;
        std::string esperado;  // o el comienzo de "rechazo: …"
    } casos[] = {
        {"índice de texto compartido vacío: celda vacía",
         R"(<row r="1"><c r="A1" t="s"><v/></c><c r="B1" t="s"><v></v></c><c r="C1" t="s"><v>1</v></c></row>)",
         {},
         {},
         {{1, 1}, {1, 2}, {1, 3}},
         t(kVacio, "") + " | " + t(kVacio, "") + " | " + t(kTexto, "uno")},
        {"índice de texto compartido fuera de la tabla: rechazo",
         R"(<row r="1"><c r="A1" t="s"><v>2</v></c></row>)",
         {},
         {},
         {{1, 1}},
         "rechazo: El libro está dañado: la celda A1 de la parte «xl/worksheets/sheet1.xml» "
         "remite al texto compartido 2, que no existe."},
        {"valor lógico vacío: celda vacía",
         R"(<row r="1"><c r="A1" t="b"><v/></c></row>)",
         {},
         {},
         {{1, 1}},
         t(kVacio, "")},
        {"el numFmt de un formato condicional no cambia la tabla de formatos",
         R"(<row r="1"><c r="A1" s="1"><v>45366</v></c></row>)",
         R"(<styleSheet xmlns=")" VELKOR_NS_HOJA
         R"("><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs><dxfs><dxf>)"
         R"(<numFmt numFmtId="14" formatCode="0.00%"/></dxf></dxfs></styleSheet>)",
         {},
         {{1, 1}},
         t(kFecha, "2024-03-15 00:00:00")},
        {"tiempo transcurrido: número, no fecha",
         R"(<row r="1"><c r="A1" s="1"><v>10.632</v></c><c r="B1" s="2"><v>0.5</v></c>)"
         R"(<c r="C1" s="3"><v>2</v></c><c r="D1" s="6"><v>1.25</v></c></row>)",
         fechas,
         {},
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}},
         t(kNumero, "10.632") + " | " + t(kNumero, "0.5") + " | " + t(kNumero, "2") + " | " +
             t(kNumero, "1.25")},
        {"tiempo transcurrido integrado (46)",
         R"(<row r="1"><c r="A1" s="1"><v>10.632</v></c></row>)",
         R"(<styleSheet xmlns=")" VELKOR_NS_HOJA
         R"("><cellXfs><xf numFmtId="0"/><xf numFmtId="46"/></cellXfs></styleSheet>)",
         {},
         {{1, 1}},
         t(kNumero, "10.632")},
        {"tiempo transcurrido en un libro 1904: sin correr 1.462 días",
         R"(<row r="1"><c r="A1" s="1"><v>10.632</v></c></row>)",
         fechas,
         libro_1904(),
         {{1, 1}},
         t(kNumero, "10.632")},
        {"1904: fechas menores que 1 son del 1 de enero de 1904; una hora sigue siendo hora",
         R"(<row r="1"><c r="A1" s="4"><v>0</v></c><c r="B1" s="4"><v>0.5</v></c>)"
         R"(<c r="C1" s="5"><v>0.5</v></c><c r="D1" s="4"><v>1</v></c></row>)",
         fechas,
         libro_1904(),
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}},
         t(kFecha, "1904-01-01 00:00:00") + " | " + t(kFecha, "1904-01-01 12:00:00") + " | " +
             t(kFecha, "12:00:00") + " | " + t(kFecha, "1904-01-02 00:00:00")},
        {"1904: el formato integrado 14 con 0",
         R"(<row r="1"><c r="A1" s="1"><v>0</v></c></row>)",
         R"(<styleSheet xmlns=")" VELKOR_NS_HOJA
         R"("><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)",
         libro_1904(),
         {{1, 1}},
         t(kFecha, "1904-01-01 00:00:00")},
        {"1900: una fecha menor que 1 sigue siendo una hora sola",
         R"(<row r="1"><c r="A1" s="4"><v>0.5</v></c></row>)",
         fechas,
         {},
         {{1, 1}},
         t(kFecha, "12:00:00")},
        {"celda repetida cuya primera aparición está vacía: vale la que tiene valor",
         R"(<row r="3"><c r="A4"><v></v></c></row><row r="4"><c r="A4"><v>7</v></c><c r="B4"><v>8</v></c></row>)",
         {},
         {},
         {{4, 1}, {4, 2}},
         t(kNumero, "7") + " | " + t(kNumero, "8")},
        {"celda repetida sin <v> la primera vez",
         R"(<row r="2"><c r="B2" s="0"/><c r="B2" t="s"><v>0</v></c></row>)",
         {},
         {},
         {{2, 2}},
         t(kTexto, "cero")},
        {"celda repetida con dos valores: rechazo",
         R"(<row r="3"><c r="A4"><v>1</v></c></row><row r="4"><c r="A4"><v>7</v></c></row>)",
         {},
         {},
         {{4, 1}},
         "rechazo: El libro está dañado: en la parte «xl/worksheets/sheet1.xml» la celda A4 "
         "aparece después de A4"},
        {"celda repetida con valor y luego vacía: rechazo",
         R"(<row r="4"><c r="A4"><v>7</v></c><c r="A4"/></row>)",
         {},
         {},
         {{4, 1}},
         "rechazo: El libro está dañado: en la parte «xl/worksheets/sheet1.xml» la celda A4 "
         "aparece después de A4"},
    };
    for (const auto& c : casos) {
        PartesLibro p;
        p.datos = c.datos;
        p.cadenas = cadenas;
        p.estilos = c.estilos;
        p.libro = c.libro;
        const std::string r = leer(p, c.celdas);
        // A rejection is compared only up to the length of what is expected, so a case can give
        // just the start of a long message. Read values are compared whole, since an extra cell or
        // a longer text would be a difference.
        if (c.esperado.rfind("rechazo: ", 0) == 0)
            EXPECT_EQ(r.substr(0, c.esperado.size()), c.esperado) << c.que;
        else
            EXPECT_EQ(r, c.esperado) << c.que;
    }
}

TEST(OtrosEscritores, LaCeldaRepetidaSeEntregaUnaVezYIgualAlMirarPocasColumnas) {
    PartesLibro p;
    // A4 and D4 appear first empty and then with a value, and A5 is empty and not repeated.
    p.datos = R"(<row r="3"><c r="A4"><v></v></c></row><row r="4"><c r="A4"><v>7</v></c>)"
              R"(<c r="D4"/><c r="D4"><v>1</v></c></row><row r="5"><c r="A5"/></row>)";
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(p));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> vistas;
    const auto resumen = libro.recorrer_hoja(
        0, [&](const xlsx::Celda& c) { vistas.emplace_back(c.fila, c.columna); });
    // An empty cell may still be replaced by a repetition with a value, so it cannot be delivered
    // until it is known what follows it. A5 closes the sheet with nothing after it, and it has to
    // arrive all the same.
    EXPECT_EQ(vistas,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 1}, {4, 4}, {5, 1}}))
        << "sin la vacía repetida, y la última vacía también llega";
    EXPECT_EQ(resumen.ultima_fila, 5u);
    // Quien mira solo la columna B no ve A ni D, pero tampoco tropieza con su repetición.
    std::size_t n = 0;
    // 0b10 asks only for column B, where there are no cells, so the callback is not called. The
    // limits still come from A5 and D4.
    const auto solo_b = libro.recorrer_columnas(0, 0b10, [&](const xlsx::Celda&) { ++n; });
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(solo_b.ultima_fila, 5u);
    EXPECT_EQ(solo_b.ultima_columna, 4u);

    PartesLibro dos_valores;
    // Now both appearances of D4 have a value, and there is no way to tell which one counts.
    dos_valores.datos = R"(<row r="4"><c r="D4"><v>2</v></c><c r="D4"><v>1</v></c></row>)";
    const auto otro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(dos_valores));
    EXPECT_NE(error_de([&] { otro.recorrer_columnas(0, 0b10, [](const xlsx::Celda&) {}); }), "")
        << "dos valores en la misma celda se rechazan aunque no se lea su columna";
}

TEST(OtrosEscritores, RangosCombinadosDeColumnasYFilasEnteras) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    // A reference with only columns covers every row and one with only rows covers every column.
    // The dollar signs of "$B:$D" do not change the range, and "4:2" is put in order as 2 to 4.
    p.despues_de_datos =
        R"(<mergeCells count="5"><mergeCell ref="A:A"/><mergeCell ref="$B:$D"/>)"
        R"(<mergeCell ref="1:1"/><mergeCell ref="4:2"/><mergeCell ref="E5:F6"/></mergeCells>)";
    const auto h = leer_activa_de_bytes(libro_a_mano(p));
    // Each entry is first row, first column, last row, last column. "A:A" reaches row 1,048,576
    // and "1:1" reaches column 16,384.
    const std::vector<std::array<std::uint32_t, 4>> esperados = {{1, 1, 1'048'576, 1},
                                                                 {1, 2, 1'048'576, 4},
                                                                 {1, 1, 1, 16'384},
                                                                 {2, 1, 4, 16'384},
                                                                 {5, 5, 6, 6}};
    // Stops on a different count, because the loop reads both lists by the same position.
    ASSERT_EQ(h.resumen.combinados.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        const auto& r = h.resumen.combinados[i];
        EXPECT_EQ((std::array<std::uint32_t, 4>{r.fila_inicio, r.columna_inicio, r.fila_fin,
                                                r.columna_fin}),
                  esperados[i])
            << i;
    }
    // Lo mal escrito sigue rechazado.
    for (const char* ref : {"A:1", "A1:B", ":", "A:", "0:1"}) {
        // Copies the good workbook and changes only its ranges, so the rejection can come from
        // nothing else.
        PartesLibro malo = p;
        malo.despues_de_datos =
            std::string(R"(<mergeCells><mergeCell ref=")") + ref + R"("/></mergeCells>)";
        // The five references mix a column with a row or a cell with a column, lack one or both
        // ends, or use row 0, which does not exist because rows count from 1.
        EXPECT_NE(error_de([&] { leer_activa_de_bytes(libro_a_mano(malo)); }).find("no es válido"),
                  std::string::npos)
            << ref;
    }
    PartesLibro fuera = p;
    // "A:XFE" is well written, but XFE is one column past XFD, so the message is the one about
    // limits and not the one about an invalid range.
    fuera.despues_de_datos = R"(<mergeCells><mergeCell ref="A:XFE"/></mergeCells>)";
    EXPECT_NE(error_de([&] {
                  leer_activa_de_bytes(libro_a_mano(fuera));
              }).find("fuera de los límites de una hoja"),
              std::string::npos);
}

TEST(OtrosEscritores, HojaDeMacrosActivaYHojaDeGrafico) {
    // Un .xlsm con una hoja común y una hoja de macros de Excel 4 activa.
    auto libro_con = [](const std::string& segunda, const std::string& tipo) {
        PartesLibro p;
        p.datos = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
        // activeTab="1" points to the second sheet, whose relationship rId9 is added below.
        p.libro =
            R"(<workbook xmlns=")" VELKOR_NS_HOJA R"(" xmlns:r=")" VELKOR_NS_REL
            R"("><bookViews><workbookView activeTab="1"/></bookViews><sheets>)"
            R"(<sheet name="Hoja1" sheetId="1" r:id="rId1"/><sheet name="Macro1" sheetId="2" r:id="rId9"/></sheets></workbook>)";
        auto partes = partes_libro(p);
        for (auto& [nombre, contenido] : partes)
            if (nombre == "xl/_rels/workbook.xml.rels")
                contenido.insert(contenido.find("</Relationships>"),
                                 R"(<Relationship Id="rId9" Type=")" + tipo +
                                     R"(" Target="macrosheets/sheet1.xml"/>)");
        // The target in the relationships is relative to xl/, so this name has to match
        // "macrosheets/sheet1.xml".
        partes.emplace_back("xl/macrosheets/sheet1.xml", segunda);
        return zip_con(partes);
    };
    // The root has the prefix of the macro namespace, while sheetData and the cells use the
    // default one, that of the sheets. The reader has to accept that root and then read the
    // content as usual.
    const std::string macros =
        std::string(R"(<xm:macrosheet xmlns=")") + VELKOR_NS_HOJA + R"(" xmlns:xm=")" +
        kNsExcel2006 +
        R"("><sheetData><row r="2"><c r="B2" t="str"><v>=SUMA</v></c><c r="C2"><v>42</v></c></row></sheetData></xm:macrosheet>)";
    const auto h = leer_activa_de_bytes(
        libro_con(macros, "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet"));
    // C2 is looked up first because a root that was accepted but not read would leave no cells at
    // all.
    ASSERT_NE(h.en(2, 3), nullptr);
    EXPECT_EQ(xlsx::texto_de_valor(*h.en(2, 3)), "42");
    // B2 holds a text that starts with "="; it stays as text and is not taken for a formula.
    EXPECT_EQ(h.en(2, 2)->texto, "=SUMA");

    // A chart sheet is a valid part of a workbook but has no sheetData, so its message speaks of
    // the kind of sheet and does not call the file damaged.
    const std::string grafico = std::string(R"(<chartsheet xmlns=")") + VELKOR_NS_HOJA +
                                R"("><sheetViews><sheetView/></sheetViews></chartsheet>)";
    EXPECT_EQ(
        error_de([&] { leer_activa_de_bytes(libro_con(grafico, VELKOR_NS_REL "/chartsheet")); }),
        "La hoja activa «Macro1» no es una hoja de cálculo: no tiene celdas que leer.");
    // Una raíz de otro espacio de nombres sigue sin ser una hoja.
    const std::string ajena = R"(<x:worksheet xmlns:x="urn:otra"><sheetData/></x:worksheet>)";
    // The relationship says worksheet and the local name is right, but the namespace of the root
    // decides. This message is different from the one for a chart sheet.
    EXPECT_NE(error_de([&] {
                  leer_activa_de_bytes(libro_con(ajena, VELKOR_NS_REL "/worksheet"));
              }).find("no es una hoja."),
              std::string::npos);
}

TEST(OtrosEscritores, NombresDeParteConBarraInvertidaYMayusculas) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1"><v>5</v></c></row>)";
    auto partes = partes_libro(p);
    std::vector<EntradaCruda> invertidas;
    for (const auto& [nombre, contenido] : partes) {
        // The content types part also changes to lower case, so finding it requires a comparison
        // that ignores case.
        std::string n = nombre == "[Content_Types].xml" ? "[content_types].xml" : nombre;
        // Each separator is turned round, so xl/workbook.xml is stored as xl\workbook.xml while
        // the relationships still use forward slashes.
        for (char& c : n)
            if (c == '/') c = '\\';
        invertidas.push_back({n, contenido});
    }
    const auto h = leer_activa_de_bytes(zip_crudo(invertidas).bytes);
    ASSERT_NE(h.en(1, 1), nullptr);
    EXPECT_EQ(xlsx::texto_de_valor(*h.en(1, 1)), "5");

    // Dos entradas que designan la misma parte: se rechaza, con un mensaje claro.
    for (const char* otra :
         {"xl/worksheets/sheet1.xml", "XL\\Worksheets\\Sheet1.XML", "/xl/worksheets/sheet1.xml"}) {
        std::vector<EntradaCruda> repetidas;
        // The complete and correct parts go first; the repeated one is added at the end.
        for (const auto& [nombre, contenido] : partes) repetidas.push_back({nombre, contenido});
        // The content does not matter: the workbook has to be rejected for the name alone, when it
        // is opened and before any sheet is read.
        repetidas.push_back({otra, "<x/>"});
        // The message quotes the second entry as it is written in the ZIP, with its own slashes
        // and capitals, although the comparison treats the three spellings as the same name.
        EXPECT_EQ(error_de([&] { xlsx::LibroXlsx::desde_memoria(zip_crudo(repetidas).bytes); }),
                  "El libro está dañado: el paquete tiene dos partes con el mismo nombre («" +
                      std::string(otra) + "»).")
            << otra;
    }
}

TEST(OtrosEscritores, PaquetesZipQueDifierenEnCamposQueNadieUsa) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1"><v>5</v></c></row>)";
    const auto partes = partes_libro(p);
    // Builds the entries of the same workbook and applies one change to each of them, so that a
    // case differs from the others only in how it is packed.
    auto con = [&](const std::function<void(EntradaCruda&)>& cambiar) {
        std::vector<EntradaCruda> e;
        for (const auto& [nombre, contenido] : partes) {
            e.push_back({nombre, contenido});
            cambiar(e.back());
        }
        return e;
    };
    struct Caso {
        const char* que;
        std::string bytes;
    } casos[] = {
        {"System.IO.Packaging: otra hora local y relleno 0xA220",
         zip_crudo(con([](EntradaCruda& e) {
             e.hora_local_distinta = true;
             // The extra field carries the identifier A220 and the length 6, both with the low
             // byte first, and then 6 bytes: 10 in all. The length is given to std::string because
             // the text contains zeros, and without it the string would end at the first one.
             e.extra_local = std::string("\x20\xA2\x06\x00\x28\xA0\0\0\0\0", 10);
         })).bytes},
        {"LibreOffice 7.4: descriptor de datos con suma y tamaño comprimido en 0",
         zip_crudo(con([](EntradaCruda& e) { e.descriptor = true; })).bytes},
        {"guardadas sin comprimir y con descriptor", zip_crudo(con([](EntradaCruda& e) {
                                                         // Stored data has no mark of its own where it ends,
                                                         // so with the sizes left to the descriptor the
                                                         // length has to be taken from the directory.
                                                         e.comprimir = false;
                                                         e.descriptor = true;
                                                     })).bytes},
        {"911 ceros tras el final del directorio",
         zip_crudo(con([](EntradaCruda&) {}), std::string(911, '\0')).bytes},
    };
    for (const auto& c : casos) {
        std::string r;
        // An error becomes the result, so the failed comparison shows its message beside the name
        // of the case.
        try {
            const auto libro = xlsx::LibroXlsx::desde_memoria(c.bytes);
            // Goes through the parts and their checksums before the sheet is read, which also
            // covers the ones that reading A1 would not need.
            libro.comprobar_partes();
            const auto h = leer_activa(libro);
            r = h.en(1, 1) ? xlsx::texto_de_valor(*h.en(1, 1)) : "sin celda";
        } catch (const xlsx::ErrorXlsx& e) {
            r = e.what();
        }
        EXPECT_EQ(r, "5") << c.que;
    }
    // Desde un archivo, el mismo paquete con relleno al final.
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("relleno.xlsx");
    // casos[3] is the case with zeros at the end; a new case placed before it would change what is
    // tested here.
    escribir_archivo(ruta, casos[3].bytes);
    EXPECT_EQ(xlsx::texto_de_valor(*leer_activa(xlsx::LibroXlsx::abrir(ruta)).en(1, 1)), "5");
}

namespace {

// Writes the value over four existing bytes, low byte first, as ZIP does: 0x7FFFFFF0 is stored as
// F0 FF FF 7F. The string does not grow, so pos + 4 must not go past its end.
void poner32_en(std::string& s, std::size_t pos, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s[pos + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
std::uint32_t leer32_en(const std::string& s, std::size_t pos) {
    std::uint32_t v = 0;
    // Starts with the highest byte, at pos + 3, and moves down. Without the cast to unsigned char,
    // a byte such as F0 could be negative and fill the upper bits with ones.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[pos + k]);
    return v;
}

}  // namespace

TEST(OtrosEscritores, ElIndiceZipSigueDefendido) {
    PartesLibro p;
    p.datos = R"(<row r="1"><c r="A1"><v>5</v></c></row>)";
    std::vector<EntradaCruda> entradas;
    for (const auto& [nombre, contenido] : partes_libro(p)) entradas.push_back({nombre, contenido});
    // Stored without compression and placed last, so its two sizes are known to be 64 and the
    // directory comes right after its data. The cases below rely on both things.
    entradas.push_back({"xl/extra.bin", std::string(64, 'x'), false});
    // Besides the bytes, zip_crudo gives the position of each directory entry (centrales) and of
    // each local header (locales), which the cases use to reach a single field.
    const ZipCrudo sano = zip_crudo(entradas);
    const std::size_t ultima = entradas.size() - 1;
    const std::string kDanado =
        "El libro está dañado: el índice del paquete ZIP no concuerda con su contenido.";

    struct Caso {
        const char* que;
        // Receives a fresh copy of the good package and changes it in place, without altering the
        // length except where padding is added.
        std::function<void(std::string&)> danar;
        std::string mensaje;
    } casos[] = {
        {"dos entradas en el mismo encabezado local",
         [&](std::string& z) {
             // Offset 42 of a directory entry holds the position of its local header. The last
             // entry takes that of the first, so both claim the same data.
             poner32_en(z, sano.centrales[ultima] + 42, leer32_en(z, sano.centrales[0] + 42));
         },
         kDanado},
        {"una entrada que se monta sobre la siguiente",
         [&](std::string& z) {
             // La penúltima entrada dice tener más datos: pisa el encabezado de la última.
             const std::size_t c = sano.centrales[ultima - 1];
             // Offset 20 is the compressed size. The 40 extra bytes are more than the 30 fixed
             // bytes of the header that follows.
             poner32_en(z, c + 20, leer32_en(z, c + 20) + 40);
         },
         kDanado},
        {"datos que invaden el directorio",
         [&](std::string& z) {
             const std::size_t c = sano.centrales[ultima];
             // Both sizes, at offsets 20 and 24, go up to 264. An entry without compression needs
             // them equal, so the only thing wrong is that its data would run 200 bytes into the
             // directory.
             poner32_en(z, c + 20, 64 + 200);
             poner32_en(z, c + 24, 64 + 200);
         },
         kDanado},
        {"encabezado local que no está donde el índice dice",
         [&](std::string& z) { z[sano.locales[ultima]] = 'X'; }, kDanado},
        {"nombre local distinto del índice",
         [&](std::string& z) { z[sano.locales[ultima] + 30 + 3] = 'Z'; }, kDanado},
        {"directorio que apunta fuera del archivo, con relleno al final",
         [&](std::string& z) {
             z += std::string(100, '\0');
             // The closing record takes 22 bytes and holds the directory position at byte 16, that
             // is, 6 bytes before its end. The other 100 are the zeros just added.
             poner32_en(z, z.size() - 100 - 6, 0x7FFFFFF0);
         },
         kDanado},
        {"suma de comprobación falsa (local e índice de acuerdo)",
         [&](std::string& z) {
             const std::size_t c = sano.centrales[ultima], l = sano.locales[ultima];
             // Flips the lowest bit of the checksum in the directory (offset 16) and in the local
             // header (offset 14). As both still agree, the change only shows when the sum of the
             // data is calculated.
             poner32_en(z, c + 16, leer32_en(z, c + 16) ^ 1);
             poner32_en(z, l + 14, leer32_en(z, l + 14) ^ 1);
         },
         "El libro está dañado: la parte «xl/extra.bin» no pasa la suma de comprobación."},
    };
    // The package has to pass untouched; otherwise the rejections below would prove nothing about
    // each change.
    ASSERT_EQ(error_de([&] { xlsx::LibroXlsx::desde_memoria(sano.bytes).comprobar_partes(); }), "");
    for (const auto& c : casos) {
        // A copy for each case, so that the damage of one does not stay for the next.
        std::string z = sano.bytes;
        c.danar(z);
        // Opening and checking go together in error_de, so a case passes whichever of the two
        // steps finds the damage, as long as the message is exact.
        EXPECT_EQ(error_de([&] { xlsx::LibroXlsx::desde_memoria(z).comprobar_partes(); }),
                  c.mensaje)
            << c.que;
    }
}

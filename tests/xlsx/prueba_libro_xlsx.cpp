// El lector sobre libros escritos por libxlsxwriter: tipos de valor, hoja activa,
// rangos combinados, fórmulas con resultado guardado, última fila y columna.
#include <gtest/gtest.h>

#include "paquetes_xlsx.h"

using namespace velkor;
using namespace velkor::prueba;
using xlsx::TipoValor;

// The same content is written in the two modes of libxlsxwriter and must be read alike. The
// library counts rows and columns from 0 and the reader from 1, so what is written at (1, 0) is
// looked up with en(2, 1).
TEST(LibroXlsx, TiposDeValorDeLibxlsxwriter) {
    CarpetaTemporal dir;
    for (bool constante : {false, true}) {
        SCOPED_TRACE(constante ? "memoria constante (textos en línea)" : "textos compartidos");
        const auto ruta = escribir_libro(
            dir.archivo(constante ? "c.xlsx" : "n.xlsx"),
            [](lxw_workbook* wb) {
                lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
                lxw_format* fecha = workbook_add_format(wb);
                format_set_num_format(fecha, "yyyy-mm-dd hh:mm:ss");
                lxw_format* hora = workbook_add_format(wb);
                format_set_num_format(hora, "hh:mm");
                lxw_format* rojo = workbook_add_format(wb);
                // The "d" of [Red] is also the letter for days in a format code; inside the
                // brackets it names a colour.
                format_set_num_format(rojo, "[Red]#,##0.00");
                // In constant memory mode libxlsxwriter writes out each row when the next one
                // starts, so the calls have to go in rising row order. A cell added later to an
                // earlier row would be lost in that mode.
                worksheet_write_string(ws, 0, 0, "Año gravable ñ", nullptr);
                worksheet_write_number(ws, 0, 1, 2024, nullptr);
                worksheet_write_number(ws, 0, 2, 1234.5, nullptr);
                worksheet_write_boolean(ws, 0, 3, 1, nullptr);
                lxw_datetime dt = {2024, 3, 15, 10, 30, 5};
                worksheet_write_datetime(ws, 1, 0, &dt, fecha);
                // With the date at zero only the time is stored, as a fraction of a day: 8:15 is
                // 8.25 / 24 = 0.34375.
                lxw_datetime h = {0, 0, 0, 8, 15, 0};
                worksheet_write_datetime(ws, 1, 1, &h, hora);
                worksheet_write_number(ws, 1, 2, 99.5, rojo);
                // The library does not calculate formulas; 4048 (2024 * 2) is the result the test
                // hands over to be stored next to the formula.
                worksheet_write_formula_num(ws, 2, 0, "=B1*2", nullptr, 4048);
                worksheet_write_formula_str(ws, 2, 1, "=A1", nullptr, "Año gravable ñ");
                worksheet_write_formula(ws, 2, 2, "=1/0", nullptr);
                worksheet_write_blank(ws, 4, 5, rojo);
            },
            constante);
        const auto libro = xlsx::LibroXlsx::abrir(ruta);
        ASSERT_EQ(libro.numero_hojas(), 1u);
        EXPECT_EQ(libro.nombre_hoja(0), "Datos");
        const auto h = leer_activa(libro);
        // Checked before the pointer is used, so a sheet without cells fails here instead of
        // crashing the test.
        ASSERT_NE(h.en(1, 1), nullptr);
        EXPECT_EQ(h.en(1, 1)->tipo, TipoValor::texto);
        EXPECT_EQ(h.en(1, 1)->texto, "Año gravable ñ");
        EXPECT_EQ(h.en(1, 2)->tipo, TipoValor::numero);
        // The whole-number mark goes with a text without decimals, "2024", against "1234.5" in the
        // next cell.
        EXPECT_TRUE(h.en(1, 2)->entero);
        EXPECT_EQ(xlsx::texto_de_valor(*h.en(1, 2)), "2024");
        EXPECT_EQ(xlsx::texto_de_valor(*h.en(1, 3)), "1234.5");
        EXPECT_EQ(h.en(1, 4)->tipo, TipoValor::booleano);
        EXPECT_EQ(xlsx::texto_de_valor(*h.en(1, 4)), "True");
        EXPECT_EQ(h.en(2, 1)->tipo, TipoValor::fecha_hora);
        EXPECT_EQ(xlsx::texto_de_valor(*h.en(2, 1)), "2024-03-15 10:30:05");
        EXPECT_EQ(h.en(2, 2)->tipo, TipoValor::fecha_hora);
        EXPECT_EQ(xlsx::texto_de_valor(*h.en(2, 2)), "08:15:00");
        EXPECT_EQ(h.en(2, 3)->tipo, TipoValor::numero) << "[Red] no es un formato de fecha";
        EXPECT_EQ(h.en(3, 1)->tipo, TipoValor::numero);
        EXPECT_EQ(h.en(3, 1)->numero, 4048);
        EXPECT_EQ(h.en(3, 2)->tipo, TipoValor::texto);
        EXPECT_EQ(h.en(3, 2)->texto, "Año gravable ñ");
        // libxlsxwriter guarda 0 como resultado de una fórmula sin valor dado.
        EXPECT_EQ(h.en(3, 3)->tipo, TipoValor::numero);
        ASSERT_NE(h.en(5, 6), nullptr) << "una celda en blanco con estilo también se entrega";
        EXPECT_EQ(h.en(5, 6)->tipo, TipoValor::vacio);
        // Both limits come from the blank styled cell written at (4, 5), beyond the cells that
        // have a value.
        EXPECT_EQ(h.resumen.ultima_fila, 5u);
        EXPECT_EQ(h.resumen.ultima_columna, 6u);
    }
}

TEST(LibroXlsx, HojaActivaNoPrimeraYCombinados) {
    CarpetaTemporal dir;
    const auto ruta = escribir_libro(dir.archivo("a.xlsx"), [](lxw_workbook* wb) {
        lxw_worksheet* h1 = workbook_add_worksheet(wb, "Uno");
        lxw_worksheet* h2 = workbook_add_worksheet(wb, "Dos");
        lxw_worksheet* h3 = workbook_add_worksheet(wb, "Tres");
        worksheet_write_string(h1, 0, 0, "uno", nullptr);
        worksheet_write_string(h3, 0, 0, "tres", nullptr);
        // libxlsxwriter writes the text in the first cell and blanks in the rest of the range, but
        // it ignores a blank without a format. With nullptr here, B1:D1 get no cells.
        worksheet_merge_range(h2, 0, 0, 0, 3, "Título combinado", nullptr);
        worksheet_write_number(h2, 2, 1, 5, nullptr);
        // Makes the second sheet the active one, so that reading the first by default would show
        // "uno" and fail.
        worksheet_activate(h2);
    });
    const auto libro = xlsx::LibroXlsx::abrir(ruta);
    ASSERT_EQ(libro.numero_hojas(), 3u);
    EXPECT_EQ(libro.hoja_activa(), 1u);
    EXPECT_EQ(libro.nombre_hoja(2), "Tres");
    const auto h = leer_activa(libro);
    EXPECT_EQ(h.en(1, 1)->texto, "Título combinado");
    ASSERT_EQ(h.resumen.combinados.size(), 1u);
    // The last column was given as 3 counting from 0, and here it is 4, column D.
    EXPECT_EQ(h.resumen.combinados[0].columna_fin, 4u);
    EXPECT_EQ(h.resumen.ultima_fila, 3u);
    EXPECT_EQ(h.resumen.ultima_columna, 2u) << "el rango A1:D1 no tiene celdas en B1:D1";
    // Las demás hojas también se pueden recorrer, y dos veces.
    std::string visto;
    // Each walk has to start from the beginning of the sheet; if the first one left something used
    // up, the second would add nothing to visto.
    libro.recorrer_hoja(2, [&](const xlsx::Celda& c) { visto += c.valor.texto; });
    libro.recorrer_hoja(2, [&](const xlsx::Celda& c) { visto += c.valor.texto; });
    EXPECT_EQ(visto, "trestres");
    // The sheets are 0, 1 and 2, so 3 is the first index outside.
    EXPECT_THROW(libro.recorrer_hoja(3, [](const xlsx::Celda&) {}), xlsx::ErrorXlsx);
}

TEST(LibroXlsx, DesdeMemoriaIgualQueDesdeArchivo) {
    CarpetaTemporal dir;
    const auto ruta = escribir_libro(dir.archivo("m.xlsx"), [](lxw_workbook* wb) {
        // Without a name, libxlsxwriter gives the sheet one of its own.
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 3, 2, "x", nullptr);
        worksheet_write_number(ws, 4, 2, 0.25, nullptr);
    });
    const auto a = leer_activa(xlsx::LibroXlsx::abrir(ruta));
    const auto b = leer_activa_de_bytes(leer_archivo(ruta));
    // Equal sizes are required first because the loop uses the positions of a to read b.
    ASSERT_EQ(a.celdas.size(), b.celdas.size());
    for (std::size_t i = 0; i < a.celdas.size(); ++i)
        EXPECT_EQ(xlsx::texto_de_valor(a.celdas[i].valor), xlsx::texto_de_valor(b.celdas[i].valor));
    // One limit is taken from each reading. The last cell is written at (4, 2), which is row 5 and
    // column 3.
    EXPECT_EQ(a.resumen.ultima_fila, 5u);
    EXPECT_EQ(b.resumen.ultima_columna, 3u);
}

TEST(LibroXlsx, LibrosDeLibreOffice) {
    for (const char* nombre : {"libreoffice_varios.xlsx", "libreoffice_1904.xlsx"}) {
        SCOPED_TRACE(nombre);
        const auto libro =
            xlsx::LibroXlsx::abrir(std::string(VELKOR_DIR_FIXTURES) + "/xlsx/" + nombre);
        ASSERT_EQ(libro.numero_hojas(), 2u);
        EXPECT_EQ(libro.nombre_hoja(1), "Reporte");
        HojaLeida h;
        // HojaLeida is filled by hand because the sheet is chosen by index instead of by being
        // active: the callback gathers the cells, and the summary arrives at the end of the walk.
        h.resumen = libro.recorrer_hoja(1, [&](const xlsx::Celda& c) { h.celdas.push_back(c); });
        auto texto = [&](std::uint32_t f, std::uint32_t c) {
            const auto* v = h.en(f, c);
            return v ? xlsx::texto_de_valor(*v) : std::string("<sin celda>");
        };
        EXPECT_EQ(texto(1, 1), "REPORTE DE PRUEBA");
        EXPECT_EQ(texto(2, 1), "2024");
        EXPECT_EQ(texto(2, 2), "1234.5");
        EXPECT_EQ(texto(2, 3), "4048") << "resultado guardado de la fórmula";
        EXPECT_EQ(texto(2, 4), "Año 2024");
        EXPECT_EQ(texto(3, 1), "2024-03-15 00:00:00");
        // Both workbooks must give the same serial, counted from 1900, whichever date system they
        // were saved with.
        EXPECT_EQ(h.en(3, 1)->numero, 45366);
        EXPECT_EQ(texto(3, 2), "08:30:00");
        EXPECT_EQ(h.en(3, 4)->tipo, TipoValor::error);
        EXPECT_EQ(texto(3, 4), "#DIV/0!");
        EXPECT_EQ(texto(4, 1), "Rico en tramos");
        EXPECT_EQ(texto(4, 2), "combinada");
        EXPECT_EQ(texto(5, 4), "fin");
        // Required before reading combinados[1].
        ASSERT_EQ(h.resumen.combinados.size(), 2u);
        EXPECT_EQ(h.resumen.combinados[1].fila_fin, 5u);
        EXPECT_EQ(h.resumen.ultima_fila, 5u);
        EXPECT_EQ(h.resumen.ultima_columna, 4u);
    }
}

TEST(LibroXlsx, PaqueteDeOtroEscritorConPrefijosYTextosEnLinea) {
    const auto libro = xlsx::LibroXlsx::abrir(std::string(VELKOR_DIR_FIXTURES) +
                                              "/xlsx/a_mano_activa_en_linea.xlsx");
    // The active sheet is the second one, so leer_activa has to follow the workbook and not the
    // order of the sheets.
    EXPECT_EQ(libro.hoja_activa(), 1u);
    const auto h = leer_activa(libro);
    EXPECT_EQ(h.en(4, 1)->texto, "Nombres / Razón Social");
    EXPECT_EQ(h.en(15, 7)->texto, "Patrimonio") << "celda sin referencia tras F15";
    EXPECT_EQ(h.en(17, 6)->tipo, TipoValor::fecha_hora)
        << "formato propio con textos entre comillas";
    EXPECT_EQ(xlsx::texto_de_valor(*h.en(17, 7)), "2024-03-15 00:00:00");
    EXPECT_EQ(h.resumen.ultima_fila, 17u);
}

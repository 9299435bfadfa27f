// El lector sobre libros escritos por libxlsxwriter: tipos de valor, hoja activa,
// rangos combinados, fórmulas con resultado guardado, última fila y columna.
#include <gtest/gtest.h>

#include "apoyo_libros.h"

using namespace velkor;
using namespace velkor::prueba;
using xlsx::TipoValor;

TEST(LibroXlsx, TiposDeValorDeLibxlsxwriter) {
    CarpetaTemporal dir;
    for (bool constante : {false, true}) {
        SCOPED_TRACE(constante ? "memoria constante (textos en línea)" : "textos compartidos");
        const auto ruta = escribir_libro(
            dir.ruta(constante ? "c.xlsx" : "n.xlsx"),
            [](lxw_workbook* wb) {
                lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
                lxw_format* fecha = workbook_add_format(wb);
                format_set_num_format(fecha, "yyyy-mm-dd hh:mm:ss");
                lxw_format* hora = workbook_add_format(wb);
                format_set_num_format(hora, "hh:mm");
                lxw_format* rojo = workbook_add_format(wb);
                format_set_num_format(rojo, "[Red]#,##0.00");
                worksheet_write_string(ws, 0, 0, "Año gravable ñ", nullptr);
                worksheet_write_number(ws, 0, 1, 2024, nullptr);
                worksheet_write_number(ws, 0, 2, 1234.5, nullptr);
                worksheet_write_boolean(ws, 0, 3, 1, nullptr);
                lxw_datetime dt = {2024, 3, 15, 10, 30, 5};
                worksheet_write_datetime(ws, 1, 0, &dt, fecha);
                lxw_datetime h = {0, 0, 0, 8, 15, 0};
                worksheet_write_datetime(ws, 1, 1, &h, hora);
                worksheet_write_number(ws, 1, 2, 99.5, rojo);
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
        ASSERT_NE(h.en(1, 1), nullptr);
        EXPECT_EQ(h.en(1, 1)->tipo, TipoValor::texto);
        EXPECT_EQ(h.en(1, 1)->texto, "Año gravable ñ");
        EXPECT_EQ(h.en(1, 2)->tipo, TipoValor::numero);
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
        EXPECT_EQ(h.resumen.ultima_fila, 5u);
        EXPECT_EQ(h.resumen.ultima_columna, 6u);
    }
}

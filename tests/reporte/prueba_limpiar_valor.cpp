// Conversión de montos: la tabla de valores trabajados y los tipos de celda.
#include <gtest/gtest.h>

#include "reporte/reporte.h"

using namespace velkor;
using xlsx::TipoValor;
using xlsx::Valor;

namespace {

Valor texto(std::string s) {
    Valor v;
    v.tipo = TipoValor::texto;
    v.texto = std::move(s);
    return v;
}

// Number and text are set whatever the type is, so a case can carry both, such as 1500000 with its
// written form, or an error with "#N/A".
Valor de_tipo(TipoValor t, double n, std::string s = "") {
    Valor v;
    v.tipo = t;
    v.numero = n;
    v.texto = std::move(s);
    return v;
}

}  // namespace

// When both separators appear, the last one is the decimal: "1.234.567,89" loses its dots and
// "1,234,567.89" its commas. A lone dot followed by exactly three characters marks thousands, so
// "1.234" is 1234 and "0.125" is 125, while "1234.5" and "1.2345" keep it as decimal. Text that
// fits no accepted form gives 0, not an error.
TEST(LimpiarValor, ValoresTrabajados) {
    struct Caso {
        Valor v;
        double esperado;
        const char* nota;
    } casos[] = {
        {Valor{}, 0.0, "celda vacía"},
        {de_tipo(TipoValor::numero, 1500000, "1500000"), 1500000.0, "número"},
        {texto("$ 1.234.567,89"), 1234567.89, ""},
        {texto("1,234,567.89"), 1234567.89, ""},
        {texto("1.000,5"), 1000.5, ""},
        {texto("1234,56"), 1234.56, ""},
        {texto("1,234"), 1.234, "una coma sola es decimal"},
        {texto("1,234,567"), 0.0, "varias comas sin punto"},
        {texto("1.234"), 1234.0, ""},
        {texto("12.500"), 12500.0, ""},
        {texto("1.234.567"), 1234567.0, ""},
        {texto("1234.5"), 1234.5, ""},
        {texto("1.2345"), 1.2345, ""},
        {texto("0.125"), 125.0, "tres dígitos tras un punto solo son miles"},
        {texto("1.234.56"), 0.0, ""},
        {texto("-1.234"), -1234.0, ""},
        {texto("1 234"), 1234.0, "espacios ordinarios"},
        {texto("1\u00A0234"), 0.0, "espacio de no separación"},
        {texto("(1.234)"), 0.0, ""},
        {de_tipo(TipoValor::fecha_hora, 45366), 0.0, "fecha"},
        {texto("abc"), 0.0, ""},
        {texto(""), 0.0, "texto vacío"},
    };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(reporte::limpiar_valor(c.v), c.esperado) << c.v.texto << " " << c.nota;
}

// Exponents go through the same dot rule: "1.5e3" turns into "15e3", which is 15000, but "1.5e10"
// has four characters after the dot and keeps its value. Text that overflows a double, like
// "1e999", gives 0, while 1e300 in a numeric cell passes unchanged. The non-breaking space is
// dropped at the ends here, though between digits it gives 0 in the table above.
TEST(LimpiarValor, OtrosTiposYBordes) {
    struct Caso {
        Valor v;
        double esperado;
    } casos[] = {
        {de_tipo(TipoValor::booleano, 1), 1.0},
        {de_tipo(TipoValor::booleano, 0), 0.0},
        {de_tipo(TipoValor::numero, -0.5), -0.5},
        {de_tipo(TipoValor::numero, 1e300), 1e300},
        {de_tipo(TipoValor::error, 0, "#N/A"), 0.0},
        {de_tipo(TipoValor::fecha_hora, 0.5), 0.0},
        {texto("\u00A0 $ 2.500.000 \t"), 2500000.0},
        {texto("$1,5"), 1.5},
        {texto("+12"), 12.0},
        {texto("1.5e3"), 15000.0},  // "5e3" son tres caracteres tras el punto: miles
        {texto("1.5e10"), 1.5e10},
        {texto("1e999"), 0.0},
        {texto("inf"), 0.0},
        {texto("nan"), 0.0},
        {texto("1_000"), 0.0},
        {texto("\u0661\u0662"), 0.0},
        {texto("12-"), 0.0},
        {texto("$"), 0.0},
        {texto(".5"), 0.5},
        {texto("1.234.567,8"), 1234567.8},
        {texto("12.34ñ"), 0.0},
    };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(reporte::limpiar_valor(c.v), c.esperado) << c.v.texto;
}

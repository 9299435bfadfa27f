/*
 * Checks the two conversions between relative year markers such as [A.G. - 1] and concrete years.
 * resolver_ano_relativo replaces markers with numbers computed from a given year, and
 * codificar_ano_relativo puts markers back in place of that year and its two neighbours. Tables of
 * input and expected output cover each direction, and a last test chains both to show which
 * spelling survives the round trip.
 */
#include "conocimiento/anos.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using velkor::conocimiento::codificar_ano_relativo;
using velkor::conocimiento::resolver_ano_relativo;

namespace {
// One table row: the text given to the function and the exact text it must return.
struct Caso {
    std::string entrada;
    std::string salida;
};
}  // namespace

// With 2025 as the base year, a marker tolerates case, optional dots and white space around its
// parts, but not a space inside A.G or an offset other than 1. The whole text is also trimmed; an
// empty input gives "N/A", while one made only of blanks gives "".
TEST(ResolverAno, FormasEscritas) {
    const Caso casos[] = {
        {"[A.G]", "2025"},
        {"[AG]", "2025"},
        {"[a.g.]", "2025"},
        {"[ A.G. ]", "2025"},
        {"[Ag]", "2025"},
        {"[aG.]", "2025"},
        {"[A.G. - 1]", "2024"},
        {"[AG-1]", "2024"},
        {"[a.g.- 1 ]", "2024"},
        {"[A.G. + 1]", "2026"},
        {"[AG+1]", "2026"},
        {"[ a.g.+1]", "2026"},
        // Espacio en blanco de toda clase, saltos de línea incluidos.
        {"[\tA.G.\r\n-\xC2\xA0"
         "1\xE3\x80\x80]",
         "2024"},
        {"[\nAG\n]", "2025"},
        {"[\xE2\x80\xA8"
         "a.g\xC2\x85+\x0B"
         "1\x1F]",
         "2026"},
        // No son marcadores.
        {"[A. G]", "[A. G]"},
        {"[A.G. - 2]", "[A.G. - 2]"},
        {"[A.G.+ 01]", "[A.G.+ 01]"},
        {"(A.G)", "(A.G)"},
        {"A.G", "A.G"},
        {"[A..G]", "[A..G]"},
        {"[A.G..]", "[A.G..]"},
        {"[A.G", "[A.G"},
        {"[A.G. -- 1]", "[A.G. -- 1]"},
        {"[A.G. - 1 1]", "[A.G. - 1 1]"},
        {"[A.G.\xE2\x88\x92"
         "1]",
         "[A.G.\xE2\x88\x92"
         "1]"},                                      // U+2212 no es el guion
        {"[\xC3\x81G]", "[\xC3\x81G]"},              // Á no es A
        {"[A.G\xE2\x80\x8B]", "[A.G\xE2\x80\x8B]"},  // U+200B no es espacio
        // En textos.
        {"Certificado Tributario [A.G]", "Certificado Tributario 2025"},
        {"Declaración de Renta [A.G. - 1]", "Declaración de Renta 2024"},
        {"Recibo Impuesto Predial [A.G. + 1]", "Recibo Impuesto Predial 2026"},
        {"[A.G] y [A.G] más [A.G. + 1]", "2025 y 2025 más 2026"},
        {"[[A.G]]", "[2025]"},
        {"[A.G][A.G. - 1][AG+1]", "202520242026"},
        {"[A.G. [AG-1]", "[A.G. 2024"},
        // Vacío, N/A y recorte.
        {"", "N/A"},
        {"N/A", "N/A"},
        {"   ", ""},
        {"n/a", "n/a"},
        {"  Certificado [AG]\xC2\xA0", "Certificado 2025"},
        {"  sin marcadores \r\n", "sin marcadores"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(resolver_ano_relativo(c.entrada, 2025), c.salida) << c.entrada;
    }
}

// The base year is any int, and the neighbour is computed without overflow: INT_MAX + 1 must come
// out as 2147483648, which does not fit in a 32-bit int.
TEST(ResolverAno, AnosFueraDeLoComun) {
    EXPECT_EQ(resolver_ano_relativo("[A.G. - 1]", 0), "-1");
    EXPECT_EQ(resolver_ano_relativo("[A.G]/[AG+1]", -5), "-5/-4");
    EXPECT_EQ(resolver_ano_relativo("[A.G. + 1]", INT_MAX), "2147483648");
    EXPECT_EQ(resolver_ano_relativo("[A.G. - 1]", INT_MIN), "-2147483649");
    EXPECT_EQ(resolver_ano_relativo("[AG]", 7), "7");
}

// Years are replaced as plain substrings, without word limits, so 20251130 becomes [A.G]1130.
// Unlike the other direction, this one neither trims nor turns an empty text into "N/A".
TEST(CodificarAno, AnosConcretosAMarcadores) {
    const Caso casos[] = {
        {"Certificado Tributario 2025", "Certificado Tributario [A.G]"},
        {"Declaración de Renta 2024", "Declaración de Renta [A.G. - 1]"},
        {"Recibo Impuesto Vehicular 2026", "Recibo Impuesto Vehicular [A.G. + 1]"},
        {"Radicado 20251130", "Radicado [A.G]1130"},
        {"2024, 2025 y 2026", "[A.G. - 1], [A.G] y [A.G. + 1]"},
        {"20242025", "[A.G. - 1][A.G]"},
        {"sin años 2023 ni 2027", "sin años 2023 ni 2027"},
        {"  2025  ", "  [A.G]  "},
        {"", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(codificar_ano_relativo(c.entrada, 2025), c.salida) << c.entrada;
    }
}

TEST(CodificarAno, ElAnoGravableVaPrimeroDondeSeSolapan) {
    // 202021 contiene 2020 y 2021 solapados: gana el paso que va antes.
    EXPECT_EQ(codificar_ano_relativo("202021", 2020), "[A.G]21");
    // Here 2021 is the base year and is replaced first; had 2020 gone first, the result would be
    // "[A.G. - 1]21".
    EXPECT_EQ(codificar_ano_relativo("202021", 2021), "20[A.G]");
    EXPECT_EQ(codificar_ano_relativo("del -1 al 0", -1), "del [A.G] al [A.G. + 1]");
}

// Any accepted spelling comes back in the canonical one. The trailing blank of "Recibo [a.g.+1] "
// is lost because resolving trims the text.
TEST(AnosRelativos, IdaYVueltaDaLasFormasDelPrograma) {
    const Caso casos[] = {
        {"[ag]", "[A.G]"},
        {"Certificado [ a.g. ]", "Certificado [A.G]"},
        {"Declaración [AG-1]", "Declaración [A.G. - 1]"},
        {"Recibo [a.g.+1] ", "Recibo [A.G. + 1]"},
        {"[A.G] [A.G. - 1] [A.G. + 1]", "[A.G] [A.G. - 1] [A.G. + 1]"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(codificar_ano_relativo(resolver_ano_relativo(c.entrada, 2025), 2025), c.salida)
            << c.entrada;
    }
}

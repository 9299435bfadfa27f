// Celdas escondidas bajo rangos combinados, consultadas en orden de fila.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/combinados.h"

using velkor::xlsx::CeldasOcultas;
using velkor::xlsx::RangoCombinado;

namespace {

// Visits the grid row by row from (1, 1) and names each hidden cell, so (3, 2) becomes "B3". The
// column is written as a single letter, which limits columnas to 26.
std::vector<std::string> ocultas(const std::vector<RangoCombinado>& rangos, std::uint32_t filas,
                                 std::uint32_t columnas) {
    // One object answers the whole walk, so whatever it keeps from one row to the next is tested
    // too.
    CeldasOcultas o(rangos);
    std::vector<std::string> r;
    for (std::uint32_t f = 1; f <= filas; ++f)
        for (std::uint32_t c = 1; c <= columnas; ++c)
            if (o.oculta(f, c))
                r.push_back(std::string(1, static_cast<char>('A' + c - 1)) + std::to_string(f));
    return r;
}

}  // namespace

TEST(CeldasOcultas, SoloLaEsquinaSuperiorIzquierdaQuedaVisible) {
    struct Caso {
        const char* que;
        std::vector<RangoCombinado> rangos;
        std::vector<std::string> esperadas;
    } casos[] = {
        {"ninguno", {}, {}},
        {"una celda sola", {{2, 2, 2, 2}}, {}},
        {"horizontal", {{1, 1, 1, 3}}, {"B1", "C1"}},
        {"vertical", {{2, 2, 4, 2}}, {"B3", "B4"}},
        {"bloque", {{1, 2, 2, 3}}, {"C1", "B2", "C2"}},
        {"dos que no se tocan, en cualquier orden", {{4, 1, 4, 2}, {1, 3, 2, 3}}, {"C2", "B4"}},
        {"filas salteadas: el rango ya terminó",
         {{1, 1, 2, 2}, {5, 4, 5, 5}},
         {"B1", "A2", "B2", "E5"}},
        {"superpuestos (archivo inválido): la esquina de uno dentro de otro sigue visible",
         {{1, 1, 3, 3}, {2, 2, 2, 4}},
         {"B1", "C1", "A2", "C2", "D2", "A3", "B3", "C3"}},
        {"hasta la última columna", {{1, 16383, 1, 16384}}, {}},
        {"columna entera (A:A)", {{1, 1, 1'048'576, 1}}, {"A2", "A3", "A4", "A5"}},
        {"fila entera (2:2) y columnas enteras (D:E)",
         {{2, 1, 2, 16'384}, {1, 4, 1'048'576, 5}},
         {"E1", "B2", "C2", "D2", "E2", "D3", "E3", "D4", "E4", "D5", "E5"}},
    };
    // With a 5 by 5 window, a range over columns 16383 and 16384 yields nothing, and {5, 4, 5, 5}
    // yields only E5, because D5 is its corner.
    for (const auto& c : casos) EXPECT_EQ(ocultas(c.rangos, 5, 5), c.esperadas) << c.que;
    // These direct questions reach the edge columns and rows that the window leaves out.
    CeldasOcultas ultima({{1, 16383, 1, 16384}});
    EXPECT_FALSE(ultima.oculta(1, 16383));
    EXPECT_TRUE(ultima.oculta(1, 16384));
    CeldasOcultas entera({{1, 1, 1'048'576, 1}});
    EXPECT_FALSE(entera.oculta(1, 1));
    EXPECT_TRUE(entera.oculta(1'048'576, 1)) << "hasta la última fila";
    EXPECT_FALSE(entera.oculta(1'048'576, 2));
}

TEST(CeldasOcultas, UnaFilaQueVuelveAtrasDaLaMismaRespuesta) {
    CeldasOcultas o({{1, 1, 2, 2}, {4, 1, 4, 3}});
    EXPECT_TRUE(o.oculta(4, 3));
    // Row 2 is asked after row 4, so the range that ended at row 2 has to count again; A2 lies
    // under its corner A1.
    EXPECT_TRUE(o.oculta(2, 1));
    EXPECT_FALSE(o.oculta(1, 1));
    // Row 3 lies between the two ranges.
    EXPECT_FALSE(o.oculta(3, 2));
    EXPECT_TRUE(o.oculta(4, 2));
}

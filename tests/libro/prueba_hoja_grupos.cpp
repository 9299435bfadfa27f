// Hoja "Grupos y Subgrupos": bloques, fórmulas con su resultado guardado y órdenes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clasificacion/orden.h"
#include "conocimiento/rag.h"
#include "contenido_xlsx.h"
#include "libro/libro.h"

using prueba::CarpetaTemporal;
using velkor::clasificacion::RegistroProcesado;

namespace {

// Checks the second sheet, where records become blocks of group, subgroup, details, subtotal and
// total. Reading goes two ways: leer_hoja gives the values as the project's own reader sees them,
// and inspeccionar exposes the XML with its formulas and cell types. The long test checks one
// example row by row, while the others use ver to reduce the sheet to the texts of column A and
// the formulas of column C. The last test compares the preferred orders with the built-in
// catalogue.
RegistroProcesado reg(std::string tercero, std::string detalle, double valor, std::string grupo,
                      std::string subgrupo) {
    return {std::move(tercero), std::move(detalle),  valor, "Doc",
            std::move(grupo),   std::move(subgrupo), ""};
}

// Returns the path and not the parsed workbook, so that a test can open the same file with either
// reader.
std::string escribir(const CarpetaTemporal& c, const std::vector<RegistroProcesado>& regs) {
    const std::string salida = c.archivo("libro.xlsx");
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {"Ana", "1", 2025}, regs,
                                         salida);
    return salida;
}

// The records are deliberately out of block order: the three of Activos are apart from each other
// and the N/A one comes second, so the expected rows can only come out right if the generator
// regroups them.
std::vector<RegistroProcesado> ejemplo_seis() {
    return {reg("T1", "D1", 1000, "Activos", "Bancos"),
            reg("T2", "D2", 0, "N/A", "N/A"),
            reg("T3", "D3", 2000, "Activos", "Bancos"),
            reg("T4", "D4", 800, "Ingresos", "Rentas Laborales"),
            reg("T1", "D5", 50, "Activos", "Retenciones"),
            reg("T5", "D6", 700, "Otros", "Varios")};
}

// Fila esperada: textos de A y B tal como se guardan, y C como número o como fórmula con su
// resultado.
struct Fila {
    std::uint32_t fila;
    std::string a, b;
    // For a subtotal or total this is the stored result of the formula; for a detail it is the
    // value itself. Group and subgroup rows leave it empty.
    std::optional<double> numero;
    std::string formula;  // sin el "=" que libxlsxwriter no guarda
    bool combinada = false;
};

// Prefixes of group, subgroup, detail and subtotal. Their spaces are part of the stored text.
// Group names are shown in capitals, while subgroup names stay as they came.
const std::string G = "\u25a0 ", S = "   \u25ba ", D = "      \u2022 ", ST = "      Subtotal ";

TEST(HojaGrupos, EjemploDeSeisRegistrosFilaPorFila) {
    CarpetaTemporal c;
    const std::string salida = escribir(c, ejemplo_seis());
    // Bancos covers rows 7 and 8, 1000 + 2000 = 3000, and Retenciones adds 50. The total is C9+C12
    // = 3050: it adds subtotals one by one, because a range such as C7:C12 would count the details
    // twice. The N/A block has neither subtotal nor total, and OTROS follows it in row 24 without
    // a gap.
    const std::vector<Fila> esperado = {
        {5, G + "ACTIVOS", "", {}, "", true},
        {6, S + "Bancos", "", {}, "", true},
        {7, D + "D1", "T1", 1000, ""},
        {8, D + "D3", "T3", 2000, ""},
        {9, ST + "Bancos", "", 3000, "SUM(C7:C8)"},
        {10, S + "Retenciones", "", {}, "", true},
        {11, D + "D5", "T1", 50, ""},
        {12, ST + "Retenciones", "", 50, "SUM(C11:C11)"},
        {13, "TOTAL ACTIVOS", "", 3050, "C9+C12"},
        {15, G + "INGRESOS", "", {}, "", true},
        {16, S + "Rentas Laborales", "", {}, "", true},
        {17, D + "D4", "T4", 800, ""},
        {18, ST + "Rentas Laborales", "", 800, "SUM(C17:C17)"},
        {19, "TOTAL INGRESOS", "", 800, "C18"},
        {21, G + "N/A", "", {}, "", true},
        {22, S + "N/A", "", {}, "", true},
        {23, D + "D2", "T2", 0, ""},
        {24, G + "OTROS", "", {}, "", true},
        {25, S + "Varios", "", {}, "", true},
        {26, D + "D6", "T5", 700, ""},
        {27, ST + "Varios", "", 700, "SUM(C26:C26)"},
        {28, "TOTAL OTROS", "", 700, "C27"},
    };

    // Lectura de vuelta con el lector del proyecto: textos, números, resultados guardados
    // de las fórmulas y rangos combinados.
    const auto nombres = prueba::nombres_de_hojas(salida);
    // Guards the index on the next line. Sheets count from 0 here, so the second sheet is number 1
    // in leer_hoja too.
    ASSERT_GE(nombres.size(), 2u);
    ASSERT_EQ(nombres[1], "Grupos y Subgrupos");
    const prueba::HojaLeida leida = prueba::leer_hoja(salida, 1);
    EXPECT_EQ(leida.texto(1, 1),
              "ESTRUCTURA DE CLASIFICACI\u00d3N TRIBUTARIA Y PATRIMONIAL - RENTA AG 2025");
    EXPECT_EQ(leida.texto(2, 1),
              "Contribuyente: Ana | Resumen por C\u00e9dulas, Cuentas y Rubros Fiscales");
    EXPECT_EQ(leida.texto(4, 1), "Grupos / Subgrupos / Concepto Reportado");
    EXPECT_EQ(leida.texto(4, 2), "Tercero / Informante");
    EXPECT_EQ(leida.texto(4, 3), "Valor Reportado");
    std::vector<std::string> combinadas_esperadas;
    // The two titles and the three headings.
    std::size_t valores_esperados = 5;  // filas 1, 2 y 4
    for (const Fila& f : esperado) {
        SCOPED_TRACE("fila " + std::to_string(f.fila));
        const auto* a = leida.valor(f.fila, 1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->tipo, velkor::xlsx::TipoValor::texto);
        EXPECT_EQ(a->texto, f.a);
        EXPECT_EQ(leida.texto(f.fila, 2), f.b);
        const auto* v = leida.valor(f.fila, 3);
        // Formula rows enter here as well: the reader must return their stored result as a plain
        // number.
        if (f.numero) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->tipo, velkor::xlsx::TipoValor::numero);
            EXPECT_EQ(v->numero, *f.numero);
        } else {
            EXPECT_EQ(v, nullptr);
        }
        // Adds the text in A, the text in B if there is one, and the number in C. The 22 rows give
        // 22 + 6 + 13, which with the initial 5 makes 46. The blank B cells of subtotals and
        // totals are not counted as values; the XML pass below looks for them.
        valores_esperados += 1 + (f.b.empty() ? 0 : 1) + (f.numero ? 1 : 0);
        if (f.combinada)
            combinadas_esperadas.push_back("A" + std::to_string(f.fila) + ":C" +
                                           std::to_string(f.fila));
    }
    // Un detalle de valor 0 tiene su celda numérica: el lector la da como número 0.
    EXPECT_EQ(leida.valores.size(), valores_esperados) << "celdas de más o de menos";
    // The last total closes the sheet, so no blank row is expected after the final block.
    EXPECT_EQ(leida.resumen.ultima_fila, 28u);
    std::vector<std::string> combinadas_leidas;
    for (const auto& r : leida.resumen.combinados) {
        EXPECT_EQ(r.fila_inicio, r.fila_fin);
        EXPECT_EQ(r.columna_inicio, 1u);
        EXPECT_EQ(r.columna_fin, 3u);
        combinadas_leidas.push_back("A" + std::to_string(r.fila_inicio) + ":C" +
                                    std::to_string(r.fila_fin));
    }
    // Compared as whole lists in row order. Titles are not in the expected list, so merging them
    // would fail.
    EXPECT_EQ(combinadas_leidas, combinadas_esperadas);

    // El XML: fórmulas, resultado guardado, celdas de texto y nada escrito en B o C de una
    // fila combinada.
    const auto libro = prueba::inspeccionar(salida);
    const auto& h = libro.hoja("Grupos y Subgrupos");
    for (const Fila& f : esperado) {
        SCOPED_TRACE("fila " + std::to_string(f.fila));
        EXPECT_EQ(h.celda(f.fila, 1)->tipo, "inlineStr");
        const auto* cc = h.celda(f.fila, 3);
        // The order of the branches matters: subtotals and totals have both a formula and a
        // number, so they must be caught before the detail branch, which demands that there be no
        // formula.
        if (f.combinada) {
            EXPECT_EQ(h.celda(f.fila, 2), nullptr);
            EXPECT_EQ(cc, nullptr);
        } else if (!f.formula.empty()) {
            ASSERT_NE(cc, nullptr);
            ASSERT_TRUE(cc->formula.has_value());
            EXPECT_EQ(*cc->formula, f.formula);
            // In the XML the result is text, so it is converted before comparing.
            EXPECT_EQ(std::stod(cc->valor), *f.numero);
            // Subtotal y total llevan celda B en blanco con estilo (su borde), sin valor.
            ASSERT_NE(h.celda(f.fila, 2), nullptr);
            EXPECT_EQ(h.celda(f.fila, 2)->valor, "");
        } else if (f.numero) {
            ASSERT_NE(cc, nullptr);
            EXPECT_FALSE(cc->formula.has_value());
            EXPECT_EQ(h.celda(f.fila, 2)->tipo, "inlineStr");
        }
    }
    // Rows 14 and 20 are the gaps after the totals of ACTIVOS and INGRESOS; row 3 separates the
    // titles from the heading.
    for (std::uint32_t fila : {3u, 14u, 20u}) EXPECT_EQ(h.celda(fila, 1), nullptr) << fila;
}

// Secuencia de textos de la columna A desde la fila 5 ("" para una fila vacía), y fórmulas de
// la columna C por fila.
struct Vista {
    std::vector<std::string> a;
    // Detail rows do not appear here because they hold plain numbers, so looking one up with at()
    // throws and fails the test.
    std::map<std::uint32_t, std::pair<std::string, std::string>> formulas;  // fila → (f, v)
};

Vista ver(const std::string& salida) {
    const auto libro = prueba::inspeccionar(salida);
    const auto& h = libro.hoja("Grupos y Subgrupos");
    Vista v;
    // Next row still to be accounted for in column A.
    std::uint32_t siguiente = 5;
    for (const auto& [pos, celda] : h.celdas) {
        if (pos.first < 5) continue;
        if (pos.second == 1) {
            // Turns skipped rows into empty texts so that gaps can be compared. With a total in
            // row 9 and the next group in row 11, siguiente is 10 and one "" goes in between.
            for (; siguiente < pos.first; ++siguiente) v.a.push_back("");
            v.a.push_back(celda.valor);
            siguiente = pos.first + 1;
        }
        if (pos.second == 3 && celda.formula) v.formulas[pos.first] = {*celda.formula, celda.valor};
    }
    return v;
}

TEST(HojaGrupos, OrdenDeGruposYSubgrupos) {
    struct Caso {
        const char* nombre;
        std::vector<RegistroProcesado> registros;
        std::vector<std::string> filas_a;
    };
    // Groups are told apart by their exact text, although they are shown in capitals: "activos"
    // and "Activos" give two blocks titled ACTIVOS. Preferred groups go first, then N/A, then the
    // others by code point of the original name, so "Zeta" comes before "alfa". Subgroups follow
    // the same idea with the preferred list of their own group, which is why "Bancos" under
    // Ingresos counts as unlisted. Unlike entities on the first sheet, names here are not trimmed.
    const std::vector<Caso> casos = {
        {"N/A: N/A antes de Informativo, sin subtotales, total ni fila vacía",
         {reg("t", "i", 1, "N/A", "Informativo"), reg("t", "n", 2, "N/A", "N/A"),
          reg("t", "o", 3, "Otros", "X")},
         {G + "N/A", S + "N/A", D + "n", S + "Informativo", D + "i", G + "OTROS", S + "X", D + "o",
          ST + "X", "TOTAL OTROS"}},
        {"activos en minúsculas es otro grupo, no listado, tras N/A",
         {reg("t", "1", 1, "activos", "Bancos"), reg("t", "2", 1, "N/A", "N/A"),
          reg("t", "3", 1, "Activos", "Bancos")},
         {G + "ACTIVOS", S + "Bancos", D + "3", ST + "Bancos", "TOTAL ACTIVOS", "", G + "N/A",
          S + "N/A", D + "2", G + "ACTIVOS", S + "Bancos", D + "1", ST + "Bancos",
          "TOTAL ACTIVOS"}},
        {"no listados por punto de código; el vacío primero",
         {reg("t", "1", 1, "\u00c9xito", "s"), reg("t", "2", 1, "alfa", "s"),
          reg("t", "3", 1, "Zeta", "s"), reg("t", "4", 1, "", "s"),
          reg("t", "5", 1, "Gastos", "s")},
         {G + "GASTOS",
          S + "s",
          D + "5",
          ST + "s",
          "TOTAL GASTOS",
          "",
          G,
          S + "s",
          D + "4",
          ST + "s",
          "TOTAL ",
          "",
          G + "ZETA",
          S + "s",
          D + "3",
          ST + "s",
          "TOTAL ZETA",
          "",
          G + "ALFA",
          S + "s",
          D + "2",
          ST + "s",
          "TOTAL ALFA",
          "",
          G + "\u00c9XITO",
          S + "s",
          D + "1",
          ST + "s",
          "TOTAL \u00c9XITO"}},
        {"subgrupo vacío tras los listados y antes de los demás; uno de otro grupo no cuenta",
         {reg("t", "z", 1, "Ingresos", "Zz"), reg("t", "v", 1, "Ingresos", ""),
          reg("t", "b", 1, "Ingresos", "Bancos"), reg("t", "r", 1, "Ingresos", "Rentas de Capital"),
          reg("t", "l", 1, "Ingresos", "Rentas Laborales")},
         {G + "INGRESOS", S + "Rentas Laborales", D + "l", ST + "Rentas Laborales",
          S + "Rentas de Capital", D + "r", ST + "Rentas de Capital", S, D + "v", ST, S + "Bancos",
          D + "b", ST + "Bancos", S + "Zz", D + "z", ST + "Zz", "TOTAL INGRESOS"}},
        {"mayúsculas completas de Unicode y textos sin recortar",
         {reg("  t  ", "  d  ", 1, "stra\u00dfe", "  s  ")},
         {G + "STRASSE", S + "  s  ", D + "  d  ", ST + "  s  ", "TOTAL STRASSE"}},
        {"un espacio final hace otro grupo",
         {reg("t", "1", 1, "Activos ", "Bancos"), reg("t", "2", 1, "Activos", "Bancos")},
         {G + "ACTIVOS", S + "Bancos", D + "2", ST + "Bancos", "TOTAL ACTIVOS", "", G + "ACTIVOS ",
          S + "Bancos", D + "1", ST + "Bancos", "TOTAL ACTIVOS "}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        // The full sequence is compared, gaps included, so a subtotal or blank row too many is
        // caught too.
        EXPECT_EQ(ver(escribir(c, caso.registros)).a, caso.filas_a);
    }
}

TEST(HojaGrupos, SubgrupoNADeOtroGrupoTieneSubtotalYCuentaEnElTotal) {
    CarpetaTemporal c;
    const Vista v = ver(
        escribir(c, {reg("t", "a", 10, "Activos", "N/A"), reg("t", "b", 5, "Activos", "Bancos")}));
    // Leaving out the subtotal and total depends on the group being N/A, not the subgroup. Here
    // the N/A subgroup has its subtotal in row 11, and the total in row 12 is 5 + 10 = 15.
    const std::vector<std::string> a = {G + "ACTIVOS", S + "Bancos", D + "b",    ST + "Bancos",
                                        S + "N/A",     D + "a",      ST + "N/A", "TOTAL ACTIVOS"};
    EXPECT_EQ(v.a, a);
    EXPECT_EQ(v.formulas.at(8), std::make_pair(std::string("SUM(C7:C7)"), std::string("5")));
    EXPECT_EQ(v.formulas.at(11), std::make_pair(std::string("SUM(C10:C10)"), std::string("10")));
    EXPECT_EQ(v.formulas.at(12), std::make_pair(std::string("C8+C11"), std::string("15")));
}

TEST(HojaGrupos, ValoresCeroNegativosYDecimalesSumanConSuSigno) {
    CarpetaTemporal c;
    const std::string salida = escribir(c, {reg("t", "a", -500, "Pasivos", "Otras Deudas"),
                                            reg("t", "b", 0.0, "Pasivos", "Otras Deudas"),
                                            reg("t", "c", 200.25, "Pasivos", "Otras Deudas")});
    const Vista v = ver(salida);
    // -500 + 0 + 200.25 = -299.75. These decimals are exact in binary, so the stored text can be
    // compared without a tolerance.
    EXPECT_EQ(v.formulas.at(10), std::make_pair(std::string("SUM(C7:C9)"), std::string("-299.75")));
    EXPECT_EQ(v.formulas.at(11), std::make_pair(std::string("C10"), std::string("-299.75")));
    const auto leida = prueba::leer_hoja(salida, 1);
    // A zero must be written as a number and not left as an empty cell. Details keep the order of
    // the records, so it is in row 8, between the other two.
    ASSERT_NE(leida.valor(8, 3), nullptr);
    EXPECT_EQ(leida.valor(8, 3)->tipo, velkor::xlsx::TipoValor::numero);
    EXPECT_EQ(leida.valor(8, 3)->numero, 0.0);
    EXPECT_EQ(leida.valor(7, 3)->numero, -500.0);
}

// Un número no finito no puede guardarse como número (Excel daría el archivo por dañado):
// se guarda el error que la aplicación mostraría.
TEST(HojaGrupos, ValorNoFinitoQuedaComoErrorYNoDañaElArchivo) {
    CarpetaTemporal c;
    const std::string salida =
        escribir(c, {reg("t", "a", std::numeric_limits<double>::infinity(), "Activos", "Bancos"),
                     reg("t", "b", 1, "Activos", "Bancos"),
                     reg("t", "c", std::numeric_limits<double>::quiet_NaN(), "Gastos", "x")});
    const auto libro = prueba::inspeccionar(salida);
    const auto& h = libro.hoja("Grupos y Subgrupos");
    // Covers both values at once, including the NaN in the Gastos block, which is not looked up by
    // cell further down.
    for (const char* malo : {"INF", "NAN", "inf", "nan"})
        EXPECT_EQ(h.xml.find(std::string("<v>") + malo), std::string::npos) << malo;
    const auto* celda = h.celda(7, 3);
    ASSERT_NE(celda, nullptr);
    // The error is stored as a formula whose text and result are both "#NUM!", so the cell does
    // carry a formula although it is a detail.
    ASSERT_TRUE(celda->formula.has_value());
    EXPECT_EQ(*celda->formula, "#NUM!");
    EXPECT_EQ(celda->valor, "#NUM!");
    const Vista v = ver(salida);
    // The error spreads as it would on recalculation: one infinite detail makes the subtotal and
    // the group total errors, even though the other detail is 1.
    EXPECT_EQ(v.formulas.at(9).second, "#NUM!");   // subtotal
    EXPECT_EQ(v.formulas.at(10).second, "#NUM!");  // total
    // The neighbouring detail keeps its own value.
    EXPECT_EQ(h.celda(8, 3)->valor, "1");
}

// Los órdenes preferidos son una copia del catálogo incorporado de la base de conocimiento
// y deben seguir iguales a él (lo aprendido nunca entra en la copia).
TEST(HojaGrupos, OrdenesPreferidosIgualesAlCatalogoIncorporado) {
    const velkor::conocimiento::CatalogosConocidos cat =
        velkor::conocimiento::catalogos_incorporados();
    EXPECT_EQ(velkor::clasificacion::grupos_preferidos(), cat.grupos_lista);
    for (const auto& [grupo, subgrupos] : cat.subgrupos_mapa) {
        SCOPED_TRACE(grupo);
        // Returns a pointer that is null when the group has no list, hence the check before it is
        // dereferenced.
        const auto* propios = velkor::clasificacion::subgrupos_preferidos(grupo);
        ASSERT_NE(propios, nullptr);
        EXPECT_EQ(*propios, subgrupos);
    }
    // The lookup is case sensitive, in line with "activos" being sorted as an unlisted group in
    // the order test.
    EXPECT_EQ(velkor::clasificacion::subgrupos_preferidos("activos"), nullptr);
}

}  // namespace

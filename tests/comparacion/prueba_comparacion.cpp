// Comparación de dos reportes: emparejamiento por llave de concepto, sumas, estados, orden,
// y el libro "Comparación" leído celda por celda.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "clasificacion/rag_y_motor.h"
#include "comparacion/comparacion.h"
#include "contenido_xlsx.h"
#include "libro/libro.h"
#include "reporte/reporte.h"

using prueba::CarpetaTemporal;
using velkor::comparacion::EstadoComparacion;
using velkor::comparacion::FilaComparacion;

namespace {

// Base pequeña: cada concepto de los reportes de prueba se encuentra por su llave exacta, así
// la clasificación no depende del motor.
const std::string kBase = velkor::prueba::kEncabezadoRag +
                          "1;BANCO A;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n"
                          "2;BANCO B;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n"
                          "3;BANCO A;Intereses;Certificado Tributario [A.G];Ingresos;Rentas de "
                          "Capital\r\n"
                          "4;EMPRESA X;Salario;Certificado [A.G];Ingresos;Rentas Laborales\r\n"
                          "5;TARJETA;Consumos;N/A;N/A;Informativo\r\n"
                          "6;BANCO C;Crédito;Certificado [A.G];Pasivos;Deudas Financieras\r\n"
                          "7;GLOBAL;Gasto;Certificado [A.G];Gastos;Deducciones Imputables\r\n";

// The values go into the sheet as given, so stray blanks and odd casing in tercero reach the
// reader untouched. Caso relies on this to write "  banco a ".
struct Partida {
    std::string tercero, detalle;
    double valor;
};

// Reporte de exógena escrito a mano: año, identificación y nombre en el encabezado, partidas
// desde la fila 15 en B, E y F.
void escribir_reporte(const std::string& ruta, const std::string& nombre, const std::string& nit,
                      int ano, const std::vector<Partida>& partidas) {
    using prueba::celda_texto;
    // Rows 3, 5 and 6 carry a label in column A and its value in column C. The year and the nit
    // are stored as text cells, while the amounts further down are numeric cells.
    std::string datos = "<row r=\"3\">" + celda_texto("A3", "Año al que se refiere la consulta:") +
                        celda_texto("C3", std::to_string(ano)) + "</row><row r=\"5\">" +
                        celda_texto("A5", "Número de Identificación:") + celda_texto("C5", nit) +
                        "</row><row r=\"6\">" + celda_texto("A6", "Nombres / Razón Social:") +
                        celda_texto("C6", nombre) + "</row>";
    int fila = 15;
    for (const Partida& p : partidas) {
        const std::string n = std::to_string(fila++);
        std::ostringstream v;
        // Seventeen significant digits let a double survive the trip through text. With the
        // default of six, 1000.001 would be written as 1000 and the case of two nearly equal
        // salaries would vanish.
        v.precision(17);
        v << p.valor;
        datos += "<row r=\"" + n + "\">" + celda_texto("B" + n, p.tercero) +
                 celda_texto("E" + n, p.detalle) + "<c r=\"F" + n + "\"><v>" + v.str() +
                 "</v></c></row>";
    }
    prueba::escribir_reporte(ruta, {{"Reporte", datos}});
}

// Dos años de un cliente con cada estado: un saldo repetido que se suma y cambia, uno que ya
// no aparece, un crédito nuevo, un salario igual (a menos de medio centavo), intereses que
// cambian, una fila informativa y un concepto de un comodín.
struct Caso {
    // Must stay the first member: the three paths below are initialised in declaration order and
    // call c.archivo. The folder lives as long as the Caso, so a test has to keep the Caso alive
    // while it uses any of these files.
    CarpetaTemporal c;
    std::string anterior = c.archivo("anterior.xlsx");
    std::string actual = c.archivo("actual.xlsx");
    std::string base = c.archivo("RAG.csv");
    // By default both reports carry the same nit, so no warning is expected. Passing another value
    // changes the earlier report alone.
    Caso(const std::string& nit_anterior = "900123456") {
        prueba::escribir_archivo(base, kBase);
        // "BANCO A" and "  banco a " share one key once blanks and casing are ignored, so their
        // Saldo adds up to 1000 + 500 = 1500. "OTRA" has no row of its own in kBase and must take
        // its group from the GLOBAL row for Gasto.
        escribir_reporte(anterior, "ANA PÉREZ", nit_anterior, 2023,
                         {{"BANCO A", "Saldo", 1000},
                          {"TARJETA", "Consumos", 10},
                          {"  banco a ", "Saldo", 500},
                          {"BANCO B", "Saldo", 300},
                          {"EMPRESA X", "Salario", 1000},
                          {"BANCO A", "Intereses", 50},
                          {"OTRA", "Gasto", 40}});
        // "Banco A" is spelled differently here from the earlier report on purpose: it must still
        // pair with it, and its spelling is the one expected in the result. BANCO B is left out
        // and BANCO C is added, which gives the two one-sided states.
        escribir_reporte(actual, "ANA PÉREZ", "900123456", 2024,
                         {{"Banco A", "Saldo", 2000},
                          {"BANCO C", "Crédito", -700},
                          {"EMPRESA X", "Salario", 1000.001},
                          {"BANCO A", "Intereses", 80},
                          {"TARJETA", "Consumos", 15},
                          {"OTRA", "Gasto", 40}});
    }
    // Goes through the real path: both workbooks are parsed from disk, the base is loaded from the
    // CSV, and the four pieces go to comparar_reportes. Nothing is cached, so a second call reads
    // the files again and returns an independent result that a test may alter.
    velkor::comparacion::Comparacion comparar() const {
        auto [info_a, filas_a] = velkor::reporte::parsear_reporte(anterior);
        auto [info_b, filas_b] = velkor::reporte::parsear_reporte(actual);
        const auto [rag, motor] = velkor::clasificacion::cargar_rag_y_motor(base);
        return velkor::comparacion::comparar_reportes({info_a, filas_a}, {info_b, filas_b}, rag,
                                                      motor, 1);
    }
};

// Checks the rows by position, so the order matters as much as the contents. Groups run Activos,
// Pasivos, Ingresos, Gastos and then N/A.
TEST(Comparacion, EmparejaSumaYOrdenaComoElLibroMaestro) {
    const Caso caso;
    const velkor::comparacion::Comparacion c = caso.comparar();
    using E = EstadoComparacion;
    // Amounts are the earlier one, then the current one, with 0 for the side where the concept is
    // missing. Within Bancos, Banco A differs by 500 and BANCO B by 300, so Banco A comes first.
    // The salary differs by 0.001, under half a cent, and therefore counts as igual.
    const std::vector<FilaComparacion> esperado = {
        // Activos / Bancos, la mayor diferencia absoluta primero.
        {"Banco A", "Saldo", "Activos", "Bancos", 1500, 2000, E::cambio},
        {"BANCO B", "Saldo", "Activos", "Bancos", 300, 0, E::ya_no_aparece},
        {"BANCO C", "Crédito", "Pasivos", "Deudas Financieras", 0, -700, E::nuevo},
        // Ingresos: "Rentas Laborales" antes que "Rentas de Capital", como en el Libro.
        {"EMPRESA X", "Salario", "Ingresos", "Rentas Laborales", 1000, 1000.001, E::igual},
        {"BANCO A", "Intereses", "Ingresos", "Rentas de Capital", 50, 80, E::cambio},
        {"OTRA", "Gasto", "Gastos", "Deducciones Imputables", 40, 40, E::igual},
        {"TARJETA", "Consumos", "N/A", "Informativo", 10, 15, E::cambio},
    };
    // Fatal on purpose: the loop indexes c.filas with positions taken from esperado, and a shorter
    // result would be read past its end.
    ASSERT_EQ(c.filas.size(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.filas[i], esperado[i]);
    }
    EXPECT_EQ(c.anterior.ano_gravable, 2023);
    EXPECT_EQ(c.actual.ano_gravable, 2024);
    EXPECT_FALSE(velkor::comparacion::aviso_nit_distinto(c));
}

// The third party is matched without regard to casing or outer blanks, but the detail is matched
// exactly. The earlier ("BANCO", "Saldo") therefore pairs with ("banco ", "Saldo"), 10 against 10,
// while ("banco", "SALDO") stands alone as nuevo. Folding the detail too would give a single row
// of 10 against 20.
TEST(Comparacion, DetallesQueDifierenEnMayusculasSonConceptosDistintos) {
    velkor::comparacion::ReporteLeido a, b;
    a.filas = {{"BANCO", "Saldo", 10, "", ""}};
    b.filas = {{"banco", "SALDO", 10, "", ""}, {"banco ", "Saldo", 10, "", ""}};
    // Built by hand with an empty base and engine, so the pairing is tested without leaning on any
    // classification.
    const velkor::comparacion::Comparacion c =
        velkor::comparacion::comparar_reportes(a, b, {}, {}, 1);
    ASSERT_EQ(c.filas.size(), 2u);
    // Collects concept and state so that the checks below search for a pair instead of a position;
    // the order of these two rows is not part of this test.
    std::vector<std::pair<std::string, EstadoComparacion>> vistos;
    for (const auto& f : c.filas) vistos.emplace_back(f.concepto, f.estado);
    EXPECT_NE(
        std::find(vistos.begin(), vistos.end(),
                  std::pair<std::string, EstadoComparacion>{"Saldo", EstadoComparacion::igual}),
        vistos.end());
    EXPECT_NE(
        std::find(vistos.begin(), vistos.end(),
                  std::pair<std::string, EstadoComparacion>{"SALDO", EstadoComparacion::nuevo}),
        vistos.end());
}

// Covers how the two identifications are compared: separators do not count, so "900.123.456"
// equals "900123456". Two values without digits agree with each other, but one without digits
// against a number does raise the warning.
TEST(Comparacion, AvisoDeNitSoloCuandoLasCifrasDifieren) {
    struct C {
        const char* anterior;
        const char* actual;
        bool aviso;
    };
    const C casos[] = {{"900123456", "900123456", false},
                       {"900.123.456", "900123456", false},
                       {"S/N", "S/N", false},
                       {"S/N", "900123456", true},
                       {"800999", "900123456", true}};
    for (const C& k : casos) {
        SCOPED_TRACE(std::string(k.anterior) + " / " + k.actual);
        // The nits are the only fields set; the warning must not need rows, names or years.
        velkor::comparacion::Comparacion c;
        c.anterior.nit = k.anterior;
        c.actual.nit = k.actual;
        const auto aviso = velkor::comparacion::aviso_nit_distinto(c);
        EXPECT_EQ(aviso.has_value(), k.aviso);
        if (aviso) {
            // The message must quote both identifications as they were written, so the reader can
            // tell which report is the odd one.
            EXPECT_NE(aviso->find(k.anterior), std::string::npos);
            EXPECT_NE(aviso->find(k.actual), std::string::npos);
        }
    }
}

// Celda esperada: texto, número, o fórmula con su resultado guardado.
struct Celda {
    // When numero is set, the test compares the number and the formula and ignores texto;
    // otherwise it compares texto and demands that there be no formula. An empty formula beside a
    // number means a plain value.
    std::uint32_t fila, columna;
    std::string texto;
    std::optional<double> numero;
    std::string formula;  // sin el "="
};

// Flattens a style into one line so that styles from two different workbooks can be compared by
// content, and a failure prints both in full. A property left out here would go unchecked in the
// tests that use it.
std::string descripcion(const prueba::Estilo& e) {
    std::ostringstream s;
    s << e.fuente << '/' << e.tam << '/' << e.negrita << '/' << e.color_fuente << '/' << e.patron
      << '/' << e.color_relleno << '/' << e.izquierda.estilo << e.izquierda.color << '/'
      << e.derecha.estilo << e.derecha.color << '/' << e.arriba.estilo << e.arriba.color << '/'
      << e.abajo.estilo << e.abajo.color << '/' << e.formato_numero << '/' << e.horizontal << '/'
      << e.vertical << '/' << e.sangria;
    return s.str();
}

// Writes the comparison, reads the file back as XML and checks values, formulas, layout and
// styles. The seven concepts fill rows 5 to 11, row 12 is blank and the four totals take rows 13
// to 16.
TEST(LibroComparacion, CeldaPorCeldaConTotalesYEstilosDelLibroMaestro) {
    const Caso caso;
    const std::string salida = caso.c.archivo("comparacion.xlsx");
    velkor::comparacion::escribir_libro_comparacion(caso.comparar(), salida);

    const prueba::LibroXml l = prueba::inspeccionar(salida);
    ASSERT_EQ(l.hojas.size(), 1u);
    const prueba::HojaXml& h = l.hoja("Comparación");
    // A selection of cells, not the whole sheet. Variation is the difference over the earlier
    // value: 500 / 1500 for Banco A and -300 / 300 = -1 for BANCO B. Totals carry both a formula
    // and its stored result, for example 1500 + 300 = 1800 for SUM(E5:E6). A group with one row
    // still sums a range, such as F7:F7.
    const std::vector<Celda> esperado = {
        {1, 1, "COMPARACIÓN DE REPORTES DE EXÓGENA - ANA PÉREZ", {}, ""},
        {2, 1, "AG 2023 → AG 2024 | NIT/CC: 900123456", {}, ""},
        {4, 1, "Tercero", {}, ""},
        {4, 2, "Concepto", {}, ""},
        {4, 3, "Grupo", {}, ""},
        {4, 4, "Subgrupo", {}, ""},
        {4, 5, "Valor anterior", {}, ""},
        {4, 6, "Valor actual", {}, ""},
        {4, 7, "Diferencia", {}, ""},
        {4, 8, "Variación %", {}, ""},
        {4, 9, "Estado", {}, ""},
        {5, 1, "Banco A", {}, ""},
        {5, 2, "Saldo", {}, ""},
        {5, 3, "Activos", {}, ""},
        {5, 4, "Bancos", {}, ""},
        {5, 5, "", 1500, ""},
        {5, 6, "", 2000, ""},
        {5, 7, "", 500, ""},
        {5, 8, "", 500.0 / 1500.0, ""},
        {5, 9, "Cambió", {}, ""},
        {6, 1, "BANCO B", {}, ""},
        {6, 5, "", 300, ""},
        {6, 6, "", 0, ""},
        {6, 7, "", -300, ""},
        {6, 8, "", -1, ""},
        {6, 9, "Ya no aparece", {}, ""},
        {7, 1, "BANCO C", {}, ""},
        {7, 3, "Pasivos", {}, ""},
        {7, 5, "", 0, ""},
        {7, 6, "", -700, ""},
        {7, 7, "", -700, ""},
        {7, 9, "Nuevo", {}, ""},
        {8, 9, "Igual", {}, ""},
        {9, 9, "Cambió", {}, ""},
        {10, 9, "Igual", {}, ""},
        {11, 1, "TARJETA", {}, ""},
        {11, 3, "N/A", {}, ""},
        {11, 9, "Cambió", {}, ""},
        // Tras una fila vacía, un total por grupo; "N/A" se lista pero no se totaliza.
        {13, 1, "TOTAL ACTIVOS", {}, ""},
        {13, 5, "", 1800, "SUM(E5:E6)"},
        {13, 6, "", 2000, "SUM(F5:F6)"},
        {13, 7, "", 200, "SUM(G5:G6)"},
        {14, 1, "TOTAL PASIVOS", {}, ""},
        {14, 6, "", -700, "SUM(F7:F7)"},
        {15, 1, "TOTAL INGRESOS", {}, ""},
        {15, 5, "", 1050, "SUM(E8:E9)"},
        {15, 6, "", 1080.001, "SUM(F8:F9)"},
        {15, 7, "", 30.001, "SUM(G8:G9)"},
        {16, 1, "TOTAL GASTOS", {}, ""},
        {16, 5, "", 40, "SUM(E10:E10)"},
    };
    for (const Celda& e : esperado) {
        SCOPED_TRACE("fila " + std::to_string(e.fila) + " columna " + std::to_string(e.columna));
        const prueba::CeldaXml* x = h.celda(e.fila, e.columna);
        // Fatal because x is dereferenced right after.
        ASSERT_NE(x, nullptr);
        if (e.numero) {
            // A tolerance is needed because sums and differences such as 1000.001 - 1000 are not
            // exact in binary.
            EXPECT_NEAR(std::stod(x->valor), *e.numero, 1e-9);
            EXPECT_EQ(x->formula.value_or(""), e.formula);
        } else {
            EXPECT_EQ(x->valor, e.texto);
            EXPECT_FALSE(x->formula);
        }
    }
    // La variación queda vacía sin valor anterior; nada después del último total.
    ASSERT_NE(h.celda(7, 8), nullptr);
    // BANCO C had 0 before, so a percentage would divide by zero. The cell is still written, but
    // with no value.
    EXPECT_EQ(h.celda(7, 8)->valor, "");
    EXPECT_EQ(h.celda(12, 1), nullptr);
    for (std::uint32_t col = 1; col <= 9; ++col) EXPECT_EQ(h.celda(17, col), nullptr);

    // Freezes the four rows above the data, so the headings in row 4 stay in view while the list
    // scrolls from row 5.
    EXPECT_NE(h.xml.find("<pane ySplit=\"4\" topLeftCell=\"A5\" activePane=\"bottomLeft\" "
                         "state=\"frozen\"/>"),
              std::string::npos);
    // The range ends at the last concept, row 11, which keeps the totals out of the filter.
    EXPECT_NE(h.xml.find("<autoFilter ref=\"A4:I11\"/>"), std::string::npos);

    // Los estilos son los del Libro Maestro: título, encabezado, detalle, monto y total.
    const std::string maestro = caso.c.archivo("maestro.xlsx");
    // A master workbook with a single item is enough: its "Grupos y Subgrupos" sheet then has a
    // title, headings, a detail row at 7 and a total at 9 to serve as models.
    velkor::libro::generar_excel_maestro(caso.actual, {"ANA", "1", 2024},
                                         {{"T", "D", 1, "Doc", "Activos", "Bancos", ""}}, maestro);
    const prueba::LibroXml m = prueba::inspeccionar(maestro);
    const prueba::HojaXml& g = m.hoja("Grupos y Subgrupos");
    struct Par {
        std::uint32_t fila, columna;      // en la comparación
        std::uint32_t fila_m, columna_m;  // en "Grupos y Subgrupos"
    };
    // Comparing against a freshly generated master instead of fixed values means that a style
    // changed in one book and not in the other fails here. The Estado column is held to the same
    // style as the other detail text, so both point to row 7, column 2.
    const Par pares[] = {{1, 1, 1, 1}, {2, 1, 2, 1}, {4, 1, 4, 1},  {4, 5, 4, 3},  {5, 1, 7, 2},
                         {5, 5, 7, 3}, {5, 9, 7, 2}, {13, 1, 9, 1}, {13, 2, 9, 2}, {13, 5, 9, 3}};
    for (const Par& p : pares) {
        SCOPED_TRACE("fila " + std::to_string(p.fila) + " columna " + std::to_string(p.columna));
        EXPECT_EQ(descripcion(l.estilo_de(h, p.fila, p.columna)),
                  descripcion(m.estilo_de(g, p.fila_m, p.columna_m)));
    }
    // La variación: el estilo del monto con formato de porcentaje.
    prueba::Estilo porcentaje = m.estilo_de(g, 7, 3);
    // Changes the number format on a copy of the amount style; font, fill, borders and alignment
    // must still match.
    porcentaje.formato_numero = "0.0%";
    EXPECT_EQ(descripcion(l.estilo_de(h, 5, 8)), descripcion(porcentaje));
    // Rows 4, 5 and 13 stand for the headings, a detail row and a total row.
    EXPECT_EQ(h.altos.at(4), 25);
    EXPECT_EQ(h.altos.at(5), 19);
    EXPECT_EQ(h.altos.at(13), 22);
}

// Gives the earlier report another nit. The line still shows the current report's nit first, and
// the warning is appended to that same cell, naming the earlier one and then the current one.
TEST(LibroComparacion, NitDistintoSeAvisaEnLaFilaDos) {
    const Caso caso("800999");
    const std::string salida = caso.c.archivo("comparacion.xlsx");
    velkor::comparacion::escribir_libro_comparacion(caso.comparar(), salida);
    const prueba::LibroXml l = prueba::inspeccionar(salida);
    const prueba::CeldaXml* a2 = l.hoja("Comparación").celda(2, 1);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->valor,
              "AG 2023 → AG 2024 | NIT/CC: 900123456 | ATENCIÓN: los reportes son de "
              "identificaciones distintas: el anterior del NIT/CC 800999 y el actual del NIT/CC "
              "900123456");
}

// The output path already holds a file before the failed write. The call must throw and leave both
// that file and the rest of the folder as they were.
TEST(LibroComparacion, UnFalloAlGuardarDejaIntactoElArchivoAnterior) {
    const Caso caso;
    const std::string salida = caso.c.archivo("comparacion.xlsx");
    // Recognisable contents that are no workbook, so the check after the failure can tell whether
    // the file was touched.
    prueba::escribir_archivo(salida, "anterior");
    velkor::comparacion::Comparacion c = caso.comparar();
    // Un texto que no cabe en una celda hace fallar la escritura a medio camino.
    c.filas.front().concepto = std::string(40000, 'x');
    EXPECT_THROW(velkor::comparacion::escribir_libro_comparacion(c, salida), std::runtime_error);
    EXPECT_EQ(prueba::leer_archivo(salida), "anterior");
    // The exact listing also catches a half-written temporary file left behind. Names come sorted
    // by byte, which puts the capital R of "RAG.csv" before the lower-case names.
    EXPECT_EQ(
        prueba::archivos_de(caso.c.ruta()),
        (std::vector<std::string>{"RAG.csv", "actual.xlsx", "anterior.xlsx", "comparacion.xlsx"}));
}

}  // namespace

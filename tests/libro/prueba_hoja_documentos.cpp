// Hoja "Documentos a solicitar": orden de secciones, líneas de entidad, títulos y filas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contenido_xlsx.h"
#include "libro/libro.h"

using prueba::CarpetaTemporal;
using velkor::clasificacion::RegistroProcesado;

namespace {

// Checks the first sheet as a list of lines: reg builds records, escribir saves a workbook and
// parses it again, and filas_desde_5 returns the text of column A below the heading. Tests compare
// that list whole, so a missing, extra or misplaced line fails. Expected lines are built with doc
// for a section and ent for an entity under it. This constant is the text expected after the
// entity name in social security sections, and it has to match the generator's wording character
// by character.
const std::string kPila =
    " \u2014 (O solicitar a su Operador PILA: MiPlanilla, SOI, Aportes en L\u00ednea, Arus, "
    "etc.)";

// Only the third party, the document and the additional data vary between tests; the other fields
// are fixed because the lines of this sheet are not expected to show them.
RegistroProcesado reg(std::string tercero, std::string doc, std::string info = "") {
    RegistroProcesado r;
    r.tercero = std::move(tercero);
    r.detalle = "detalle";
    r.valor = 1;
    r.doc = std::move(doc);
    r.grupo = "Activos";
    r.subgrupo = "Bancos";
    r.info_adic = std::move(info);
    return r;
}

// Escribe el libro y devuelve la hoja 1 vista desde su XML.
prueba::LibroXml escribir(const CarpetaTemporal& c, const std::vector<RegistroProcesado>& regs,
                          velkor::reporte::InfoContribuyente info = {}) {
    const std::string salida = c.archivo("libro.xlsx");
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), info, regs, salida);
    return prueba::inspeccionar(salida);
}

// Textos de la columna A desde la fila 5, comprobando que no haya huecos entre filas.
std::vector<std::string> filas_desde_5(const prueba::HojaXml& h) {
    std::vector<std::string> r;
    // The row that should come next. This relies on celdas being walked in row order.
    std::uint32_t esperada = 5;
    for (const auto& [pos, celda] : h.celdas) {
        // Rows 1 to 4 hold the titles, a gap and the heading, which have their own test.
        if (pos.first < 5) continue;
        // EXPECT is needed here because the ASSERT macros of GoogleTest cannot be used in a
        // function that returns a value.
        EXPECT_EQ(pos.first, esperada) << "hueco o fila repetida";
        EXPECT_EQ(pos.second, 1u) << "la hoja 1 solo usa la columna A";
        r.push_back(celda.valor);
        // Taken from the row just seen instead of adding one to the expected row, so a single gap
        // is reported once: with rows 5, 7 and 8, only 7 fails.
        esperada = pos.first + 1;
    }
    return r;
}

std::string doc(const std::string& d) {
    return "\u2022 " + d;
}
// The six leading spaces are part of the stored text, so the comparison covers the indentation as
// well.
std::string ent(const std::string& l) {
    return "      \u2022 " + l;
}

TEST(HojaDocumentos, OrdenDeSeccionesPorPuntoDeCodigoConNALAlFinal) {
    CarpetaTemporal c;
    // Chosen so that single characters decide the order: "T" (54 hex) goes before "d" (64), "I"
    // (49) before "a" (61), and "-" (2D) before "2" (32), which puts the Notaría document ahead of
    // the plain one. By its letters N/A would fall before "Recibo", yet it must close the list.
    const std::vector<std::string> docs = {
        "Recibo Impuesto Predial 2026",
        "Certificado de aportes a seguridad social 2025",
        "N/A",
        "Certificado Tributario 2025",
        "Certificado de Ingresos y Retenciones 2025",
        "Certificado de Ingresos y Retenciones - Notar\u00eda 2025"};
    std::vector<RegistroProcesado> regs;
    for (const auto& d : docs) regs.push_back(reg("E", d));
    const auto libro = escribir(c, regs);
    const auto filas = filas_desde_5(libro.hoja("Documentos a solicitar"));
    const std::vector<std::string> esperado = {
        doc("Certificado Tributario 2025"),
        ent("E"),
        doc("Certificado de Ingresos y Retenciones - Notar\u00eda 2025"),
        ent("E"),
        doc("Certificado de Ingresos y Retenciones 2025"),
        ent("E"),
        doc("Certificado de aportes a seguridad social 2025"),
        ent("E" + kPila),
        doc("Recibo Impuesto Predial 2026"),
        ent("E"),
        doc("N/A"),
        ent("E")};
    EXPECT_EQ(filas, esperado);
}

TEST(HojaDocumentos, NAEnMinusculasYAcentosSeOrdenanComoCualquierTexto) {
    CarpetaTemporal c;
    const auto libro = escribir(c, {reg("E1", "N/A"), reg("E2", "\u00c1rbol"), reg("E3", "n/a"),
                                    reg("E4", "Zeta"), reg("E5", "-guion")});
    // By code point: "-" (2D), "Z" (5A), "n" (6E), "Á" (C1). Only the exact text "N/A" is sent to
    // the end; "n/a" takes its ordinary place.
    const std::vector<std::string> esperado = {
        doc("-guion"), ent("E5"),         doc("Zeta"), ent("E4"),  doc("n/a"),
        ent("E3"),     doc("\u00c1rbol"), ent("E2"),   doc("N/A"), ent("E1")};
    EXPECT_EQ(filas_desde_5(libro.hoja("Documentos a solicitar")), esperado);
}

// The lines are written without bullet or indentation, which the loop adds with ent. The document
// must be repeated in the records, because they are what the generator reads.
struct CasoLineas {
    const char* nombre;
    std::string documento;
    std::vector<RegistroProcesado> registros;  // todos con ese documento
    std::vector<std::string> lineas;
};

TEST(HojaDocumentos, LineasDeEntidadSegunElDocumento) {
    const std::string D_PRED = "Recibo Impuesto Predial 2026";
    const std::string D_SS = "Certificado de aportes a seguridad social 2025";
    // Property and vehicle documents append the additional data after a dash, unless it is blank,
    // "None" or "N/A"; "n/a" counts as data. Social security documents append kPila instead.
    // Repetition is judged on the finished line, so "Lote A" and "Lote B" give two lines for one
    // entity, while Porvenir with and without data gives one.
    const std::vector<CasoLineas> casos = {
        {"predial con dos datos distintos de una entidad",
         D_PRED,
         {reg("Alcald\u00eda", D_PRED, "Lote A"), reg("Alcald\u00eda", D_PRED, "Lote B")},
         {"Alcald\u00eda \u2014 Lote A", "Alcald\u00eda \u2014 Lote B"}},
        {"predial con el mismo dato repetido",
         D_PRED,
         {reg("Alcald\u00eda", D_PRED, "Lote A"), reg("Alcald\u00eda", D_PRED, "Lote A")},
         {"Alcald\u00eda \u2014 Lote A"}},
        {"predial sin dato útil y con n/a en minúsculas",
         D_PRED,
         {reg("E1", D_PRED, ""), reg("E2", D_PRED, "   "), reg("E3", D_PRED, "None"),
          reg("E4", D_PRED, "N/A"), reg("E5", D_PRED, "n/a"), reg("E6", D_PRED, " \u00a0Lote 5\t")},
         {"E1", "E2", "E3", "E4", "E5 \u2014 n/a", "E6 \u2014 Lote 5"}},
        {"predial en minúsculas y vehicular",
         "recibo impuesto predial",
         {reg("E", "recibo impuesto predial", "X")},
         {"E \u2014 X"}},
        {"vehicular",
         "Impuesto Vehicular 2025",
         {reg("E", "Impuesto Vehicular 2025", "ABC123")},
         {"E \u2014 ABC123"}},
        {"seguridad social, una entidad dos veces",
         D_SS,
         {reg("Porvenir", D_SS), reg("Porvenir", D_SS, "dato"), reg("Sura", D_SS)},
         {"Porvenir" + kPila, "Sura" + kPila}},
        {"aportes a seguridad",
         "Planilla de aportes a seguridad",
         {reg("E", "Planilla de aportes a seguridad")},
         {"E" + kPila}},
        {"ambas marcas: la predial manda si hay dato",
         "Predial y seguridad social",
         {reg("E", "Predial y seguridad social", "X"),
          reg("E", "Predial y seguridad social", "None")},
         {"E \u2014 X", "E" + kPila}},
        {"documento simple: entidad sola, recortada y sin repetir",
         "Certificado Tributario 2025",
         {reg("  Banco \u00a0", "Certificado Tributario 2025", "info"),
          reg("Banco", "Certificado Tributario 2025"), reg("", "Certificado Tributario 2025")},
         {"Banco", ""}},
        {"se compara exacto: mayúsculas cuentan",
         "Certificado",
         {reg("banco", "Certificado"), reg("BANCO", "Certificado")},
         {"banco", "BANCO"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        const auto libro = escribir(c, caso.registros);
        // One section title is expected however many records share the document.
        std::vector<std::string> esperado = {doc(caso.documento)};
        for (const auto& l : caso.lineas) esperado.push_back(ent(l));
        EXPECT_EQ(filas_desde_5(libro.hoja("Documentos a solicitar")), esperado);
    }
}

TEST(HojaDocumentos, LaMismaEntidadEnDosDocumentosSaleEnAmbos) {
    CarpetaTemporal c;
    const auto libro =
        escribir(c, {reg("Banco", "B"), reg("Otra", "A"), reg("Banco", "A"), reg("Banco", "N/A")});
    // Sections are sorted, but entities keep the order of the records: "Otra" precedes "Banco" in
    // A because its record comes first. Repeats are dropped within a section, not across sections.
    const std::vector<std::string> esperado = {doc("A"),     ent("Otra"), ent("Banco"), doc("B"),
                                               ent("Banco"), doc("N/A"),  ent("Banco")};
    EXPECT_EQ(filas_desde_5(libro.hoja("Documentos a solicitar")), esperado);
}

TEST(HojaDocumentos, TituloSubtituloEncabezadoYTerceroConIgualComoTexto) {
    CarpetaTemporal c;
    velkor::reporte::InfoContribuyente info{"Mar\u00eda P\u00e9rez", "52.123.456", 2024};
    const auto libro = escribir(c, {reg("=SUM(A1:A3)", "Certificado")}, info);
    const auto& h = libro.hoja("Documentos a solicitar");
    EXPECT_EQ(libro.hojas.front().nombre, "Documentos a solicitar");
    // The active sheet is an index from 0, so the workbook opens on this sheet.
    EXPECT_EQ(libro.hoja_activa, 0);
    ASSERT_NE(h.celda(1, 1), nullptr);
    EXPECT_EQ(h.celda(1, 1)->valor, "INFORME DE SOPORTES Y DOCUMENTOS REQUERIDOS - RENTA AG 2024");
    EXPECT_EQ(h.celda(2, 1)->valor,
              "Contribuyente: Mar\u00eda P\u00e9rez | NIT/CC: 52.123.456 | Velkor Insights Tax "
              "Advisory");
    EXPECT_EQ(h.celda(4, 1)->valor, "Documento Soporte Requerido / Tercero Informante");
    for (std::uint32_t col = 1; col <= 3; ++col) EXPECT_EQ(h.celda(3, col), nullptr);
    // Un tercero que empieza con "=" queda como texto, sin fórmula.
    const auto* e = h.celda(6, 1);
    // Stops the test before the pointer is used below.
    ASSERT_NE(e, nullptr);
    // The text lives in the cell itself, not in the shared strings table.
    EXPECT_EQ(e->tipo, "inlineStr");
    EXPECT_FALSE(e->formula.has_value());
    EXPECT_EQ(e->valor, ent("=SUM(A1:A3)"));
    EXPECT_TRUE(h.combinadas.empty());
    // Searches the raw XML, so it also covers the cells not looked at one by one.
    EXPECT_EQ(h.xml.find("<f>"), std::string::npos);
}

}  // namespace

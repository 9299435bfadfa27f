// Estilos, altos de fila y anchos de columna de las hojas 1 y 2, leídos de las partes del
// archivo escrito (xl/styles.xml y las hojas).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "contenido_xlsx.h"
#include "libro/libro.h"

using prueba::Estilo;
using prueba::Lado;

namespace {

// Generates a real workbook with generar_excel_maestro, reads it back with inspeccionar and
// compares the stored cell formats, row heights and column widths with literal expectations.
// Expected styles are composed by nesting small helpers: fuente makes the base, and relleno,
// alineado, bordes and pesos take a copy and return it changed. Expected and stored styles both go
// through describir, so the comparison is between two strings and a failure prints both formats
// whole. The row numbers in the expectations depend on the records that each test passes in.
std::string describir(const Estilo& e) {
    std::ostringstream s;
    auto lado = [&](const char* n, const Lado& l) {
        s << n << "=" << l.estilo << "/" << l.color << " ";
    };
    // Bold adds a piece of text only when set, so the title font reads "fuente=Segoe
    // UI/13/negrita/FF0E2A47" and a regular cell has no such piece.
    s << "fuente=" << e.fuente << "/" << e.tam << (e.negrita ? "/negrita" : "") << "/"
      << e.color_fuente << " relleno=" << e.patron << "/" << e.color_relleno << " ";
    lado("izq", e.izquierda);
    lado("der", e.derecha);
    lado("arr", e.arriba);
    lado("aba", e.abajo);
    s << "num=" << e.formato_numero << " alin=" << e.horizontal << "/" << e.vertical << "/"
      << e.sangria;
    return s.str();
}

// Starting point of the expected styles. Fields not assigned here, such as borders and alignment,
// keep the defaults of Estilo until another helper sets them.
Estilo fuente(double tam, bool negrita, const std::string& color) {
    Estilo e;
    e.fuente = "Segoe UI";
    e.tam = tam;
    e.negrita = negrita;
    e.color_fuente = color;
    e.patron = "none";
    e.formato_numero = "General";
    return e;
}
Estilo relleno(Estilo e, const std::string& color) {
    e.patron = "solid";
    e.color_relleno = color;
    return e;
}
// Vertical centring comes with any call, even when h is empty, as for "detalle B". The B cells of
// subtotal and total skip this helper, so they are expected without it.
Estilo alineado(Estilo e, const std::string& h, int sangria) {
    e.horizontal = h;
    e.vertical = "center";
    e.sangria = sangria;
    return e;
}
// The sides go left, right, top, bottom. All four are overwritten, so a second call on the same
// style would replace the first one's borders.
Estilo bordes(Estilo e, Lado izq, Lado der, Lado arr, Lado aba) {
    e.izquierda = izq;
    e.derecha = der;
    e.arriba = arr;
    e.abajo = aba;
    return e;
}
// Replaces the General format set by fuente. It touches no field that alineado or bordes write, so
// it can wrap them in any order.
Estilo pesos(Estilo e) {
    e.formato_numero = "$#,##0";
    return e;
}

// El archivo guarda los colores con alfa FF (libxlsxwriter) y el color automático como
// color de tema 1; una sangría sin alineación horizontal va con horizontal="left".
const std::string AZUL_MARINO = "FF0E2A47", BLANCO = "FFFFFFFF";
const Lado FINO{"thin", "FFD1D5DB"}, NADA{"", ""};

Estilo thin_border(Estilo e) {
    return bordes(e, FINO, FINO, FINO, FINO);
}
// Lines only above and below: thin on top, double at the bottom.
Estilo border_subtotal(Estilo e) {
    return bordes(e, NADA, NADA, {"thin", "FF94A3B8"}, {"double", AZUL_MARINO});
}
Estilo border_grouptotal(Estilo e) {
    const Lado marco{"thin", "FFCBD5E1"};
    return bordes(e, marco, marco, marco, {"double", BLANCO});
}

TEST(Estilos, UnaCeldaDeCadaTipoDeFila) {
    prueba::CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    // These records fix the rows used in the cases. On the second sheet: 5 group, 6 Bancos, 7 and
    // 8 its two details, 9 its subtotal, 10 Retenciones, 11 its detail, 12 its subtotal and 13 the
    // group total. Adding or removing a record shifts the rows below it.
    const std::vector<velkor::clasificacion::RegistroProcesado> regs = {
        {"T1", "D1", 1000, "Certificado", "Activos", "Bancos", ""},
        {"T3", "D3", 2000, "Certificado", "Activos", "Bancos", ""},
        {"T1", "D5", 50, "Certificado", "Activos", "Retenciones", ""}};
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {}, regs, salida);
    const auto libro = prueba::inspeccionar(salida);

    const Estilo titulo = fuente(13, true, AZUL_MARINO);
    const Estilo subtitulo = fuente(10, true, "FF5A6A80");
    const Estilo cabecera = relleno(fuente(10, true, BLANCO), AZUL_MARINO);
    const Estilo regular = fuente(10, false, "theme:1");
    const Estilo subtotal = fuente(10, true, AZUL_MARINO);
    const Estilo total = relleno(fuente(11, true, BLANCO), "FF1E3A8A");
    struct Caso {
        const char* hoja;
        // Row and column count from 1, so {4, 3} is cell C4.
        std::uint32_t fila, col;
        Estilo esperado;
        const char* que;
    };
    const char* H1 = "Documentos a solicitar";
    const char* H2 = "Grupos y Subgrupos";
    const std::vector<Caso> casos = {
        {H1, 1, 1, titulo, "título"},
        {H1, 2, 1, subtitulo, "subtítulo"},
        {H1, 4, 1, alineado(cabecera, "left", 1), "encabezado"},
        {H1, 5, 1, alineado(relleno(fuente(11, true, "FF1E4D2B"), "FFDCEAD8"), "left", 1),
         "documento"},
        {H1, 6, 1, thin_border(alineado(regular, "left", 2)), "entidad"},
        {H2, 1, 1, titulo, "título"},
        {H2, 2, 1, subtitulo, "subtítulo"},
        {H2, 4, 1, alineado(cabecera, "left", 1), "encabezado A"},
        {H2, 4, 2, alineado(cabecera, "left", 1), "encabezado B"},
        // Centrado: libxlsxwriter no guarda sangría con "center" (la cambiaría a "left").
        {H2, 4, 3, alineado(cabecera, "center", 0), "encabezado C"},
        {H2, 5, 1, alineado(relleno(fuente(11, true, AZUL_MARINO), "FFEDF2F7"), "left", 1),
         "grupo"},
        {H2, 6, 1, alineado(relleno(fuente(10, true, "FF1B3B6F"), "FFF8FAFC"), "left", 1),
         "subgrupo"},
        {H2, 7, 1, thin_border(alineado(regular, "left", 2)), "detalle A"},
        {H2, 7, 2, thin_border(alineado(regular, "", 0)), "detalle B"},
        {H2, 7, 3, pesos(thin_border(alineado(regular, "right", 0))), "detalle C"},
        {H2, 9, 1, border_subtotal(alineado(subtotal, "right", 0)), "subtotal A"},
        {H2, 9, 2, border_subtotal(subtotal), "subtotal B"},
        {H2, 9, 3, pesos(border_subtotal(alineado(subtotal, "right", 0))), "subtotal C"},
        {H2, 13, 1, border_grouptotal(alineado(total, "right", 0)), "total A"},
        {H2, 13, 2, border_grouptotal(total), "total B"},
        {H2, 13, 3, pesos(border_grouptotal(alineado(total, "right", 0))), "total C"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.hoja) + " " + caso.que);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the trace above
        // names the sheet and the kind of cell.
        EXPECT_EQ(describir(libro.estilo_de(libro.hoja(caso.hoja), caso.fila, caso.col)),
                  describir(caso.esperado));
    }
}

TEST(Estilos, AltosDeFilaYAnchosGuardados) {
    prueba::CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    // The second record belongs to the N/A group, which gets no subtotal or total, so its block
    // ends at row 13 with the detail.
    const std::vector<velkor::clasificacion::RegistroProcesado> regs = {
        {"T1", "D1", 1000, "Certificado", "Activos", "Bancos", ""},
        {"T2", "D2", 5, "Certificado", "N/A", "N/A", ""}};
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {}, regs, salida);
    const auto libro = prueba::inspeccionar(salida);

    const auto& h1 = libro.hoja("Documentos a solicitar");
    // The whole map is compared, so an extra row with a stored height also fails. Rows 1 and 2
    // hold the titles and are absent because no height is expected for them.
    EXPECT_EQ(h1.altos, (std::map<std::uint32_t, double>{{4, 25}, {5, 22}, {6, 19}, {7, 19}}));
    // El ancho es el que guarda el archivo, no el que recibe la biblioteca.
    EXPECT_EQ(h1.anchos_por_columna, (std::vector<std::pair<std::uint32_t, double>>{{1, 115}}));

    const auto& h2 = libro.hoja("Grupos y Subgrupos");
    // 5 grupo, 6 subgrupo, 7 detalle, 8 subtotal, 9 total, 10 vacía, 11–13 el grupo N/A.
    EXPECT_EQ(
        h2.altos,
        (std::map<std::uint32_t, double>{
            {4, 25}, {5, 22}, {6, 20}, {7, 19}, {8, 20}, {9, 22}, {11, 22}, {12, 20}, {13, 19}}));
    EXPECT_EQ(h2.anchos_por_columna,
              (std::vector<std::pair<std::uint32_t, double>>{{1, 75}, {2, 46}, {3, 24}}));
    // Sin filtros, paneles ni nombres definidos de más: solo las filas que se repiten al
    // imprimir.
    const prueba::Nodo wb = prueba::leer_xml(prueba::leer_parte(salida, "xl/workbook.xml"));
    // A workbook without defined names passes too; the check limits which names may appear and
    // does not require one.
    if (const prueba::Nodo* nombres = wb.hijo("definedNames")) {
        for (const prueba::Nodo* n : nombres->hijos_llamados("definedName"))
            EXPECT_EQ(n->atributo("name"), "_xlnm.Print_Titles") << n->texto;
    }
    // Runs over every sheet in the workbook, not just the two measured above. Grid lines are shown
    // by default in the format, so only an explicit "0" would hide them.
    for (const auto& h : libro.hojas) {
        EXPECT_EQ(h.xml.find("<pane"), std::string::npos) << h.nombre;
        EXPECT_EQ(h.xml.find("autoFilter"), std::string::npos) << h.nombre;
        EXPECT_EQ(h.xml.find("showGridLines=\"0\""), std::string::npos) << h.nombre;
    }
}

}  // namespace

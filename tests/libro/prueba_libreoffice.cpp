// Cliente real: LibreOffice Calc sin pantalla abre el libro escrito y exporta cada hoja a
// CSV. Lo que muestra (sin recalcular: el archivo dice venir de Excel) debe ser lo correcto.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comparacion/comparacion.h"
#include "conocimiento/csv.h"
#include "contenido_xlsx.h"
#include "libro/libro.h"
#include "resumen/resumen.h"

using prueba::CarpetaTemporal;

namespace {

namespace fs = std::filesystem;

// Tries the PATH folders in order and returns the first path that exists, as a shell would pick
// it. An unset PATH and a name that is not found both give "", which callers must test before
// building a command.
std::string buscar_programa(const std::string& nombre) {
    const char* path = std::getenv("PATH");
    std::stringstream s(path ? path : "");
    std::string dir;
    while (std::getline(s, dir, ':')) {
        const fs::path p = fs::path(dir) / nombre;
        // An empty PATH entry is skipped; joined to the name it would give a relative path, looked
        // up in the current folder.
        if (!dir.empty() && fs::exists(p)) return p.string();
    }
    return "";
}

// Salida entera de una orden del intérprete.
std::string ejecutar(const std::string& orden) {
    // The deleter is pclose, which also waits for the child, so every return leaves no process
    // behind. Its exit status is dropped: callers judge success by the text returned or by the
    // files left on disk.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(orden.c_str(), "r"), &pclose);
    if (!p) {
        ADD_FAILURE() << "no se pudo lanzar: " << orden;
        return "";
    }
    std::string texto;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p.get())) texto.append(buf, n);
    return texto;
}

// Convierte el libro con LibreOffice sin pantalla y un perfil de usuario propio, para que
// corridas en paralelo no choquen. Devuelve lo que soffice dice por la salida estándar.
std::string convertir(const CarpetaTemporal& c, const std::string& libro, const std::string& filtro,
                      const std::string& salida) {
    // ADD_FAILURE marks the test as failed and lets this function return a value; the fatal macros
    // of gtest work just in functions that return void. The caller goes on with "" and has to cope
    // with it.
    const std::string soffice = buscar_programa("soffice");
    if (soffice.empty()) {
        ADD_FAILURE() << "No se encontró soffice en el PATH: LibreOffice Calc sin pantalla es "
                         "necesario para esta prueba (lo instala scripts/instalar-dependencias).";
        return "";
    }
    fs::create_directory(salida);
    // The timeout ends a soffice that hangs, so the suite cannot stall on it. Standard error is
    // discarded to keep its warnings out of the text that exportar parses.
    return ejecutar("timeout 180 '" + soffice + "' -env:UserInstallation=file://" + c.ruta() +
                    "/perfil --headless --convert-to '" + filtro + "' --outdir '" + salida + "' '" +
                    libro + "' 2>/dev/null");
}

using Tabla = std::vector<std::vector<std::string>>;

// Reads the text one character at a time with a quoted and an unquoted state. The line a,"b ""x"",
// c" becomes two fields, a and b "x", c: the doubled quotes give one quote each and the comma
// inside the quotes does not split. A blank line in the middle gives a row with one empty field,
// and an empty text gives an empty table.
Tabla leer_csv(const std::string& texto) {
    Tabla t(1);
    std::string campo;
    // `hay_campo` records that the current field has begun even if it holds no characters, as with
    // a quoted empty field. It matters at the end of a text without a final line break.
    bool comillas = false, hay_campo = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char ch = texto[i];
        if (comillas) {
            if (ch == '"' && i + 1 < texto.size() && texto[i + 1] == '"') {
                campo += '"';
                ++i;
            } else if (ch == '"') {
                comillas = false;
            } else {
                campo += ch;
            }
        } else if (ch == '"') {
            comillas = true;
            hay_campo = true;
        } else if (ch == ',') {
            t.back().push_back(campo);
            campo.clear();
            hay_campo = false;
        } else if (ch == '\n' || ch == '\r') {
            // CR LF counts as one line break; without this skip the LF would add a row with one
            // empty field.
            if (ch == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
            t.back().push_back(campo);
            campo.clear();
            hay_campo = false;
            t.emplace_back();
        } else {
            campo += ch;
            hay_campo = true;
        }
    }
    // Closes the last row when the text lacks a final line break. For "a," the row already holds
    // a, so the empty field after the comma is added too.
    if (hay_campo || !t.back().empty()) t.back().push_back(campo);
    // Each line break opens a new row, so a text that ends in one leaves an empty row here that is
    // not data.
    if (t.back().empty()) t.pop_back();
    return t;
}

// The map sorts sheets by name and so loses their position in the workbook; `orden` keeps it for
// the tests that check it.
struct Exportado {
    std::vector<std::string> orden;  // nombres de hoja en el orden en que se exportaron
    std::map<std::string, Tabla> hojas;
};

// Exporta todas las hojas a CSV.
Exportado exportar(const CarpetaTemporal& c, const std::string& libro) {
    // 44 and 34 are the character codes of the comma and the double quote, the ones leer_csv
    // expects, and 76 selects UTF-8. The final -1 asks for every sheet, each in its own file,
    // instead of the first one alone.
    const std::string texto = convertir(
        c, libro, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
        c.archivo("csv"));
    Exportado e;
    std::stringstream lineas(texto);
    std::string linea;
    // The names of the CSV files are taken from what soffice reports, not built here. For "Writing
    // sheet Hoja -> /t/a.csv", i is 0, the mark is 14 long and j is 18, so the sheet is the 4
    // characters from 14 and the file starts at 22.
    const std::string marca = "Writing sheet ";
    while (std::getline(lineas, linea)) {
        const auto i = linea.find(marca);
        const auto j = linea.find(" -> ");
        // Other messages of soffice lack one of the two marks and are ignored.
        if (i == std::string::npos || j == std::string::npos) continue;
        const std::string hoja = linea.substr(i + marca.size(), j - i - marca.size());
        std::string archivo = linea.substr(j + 4);
        while (!archivo.empty() && (archivo.back() == '\r' || archivo.back() == ' '))
            archivo.pop_back();
        e.orden.push_back(hoja);
        e.hojas[hoja] = leer_csv(prueba::leer_archivo(archivo));
    }
    // An empty result has many causes, so the failure carries the whole output of soffice, which
    // is empty if it was not found.
    if (e.orden.empty()) ADD_FAILURE() << "soffice no exportó ninguna hoja:\n" << texto;
    return e;
}

// Row and column count from 1, as in Excel. A position outside the table gives "", so a cell that
// was not exported compares equal to an empty one; where a number is expected, std::stod throws on
// that "" and the test fails.
std::string celda(const Tabla& t, std::size_t fila, std::size_t col) {
    if (fila == 0 || fila > t.size() || col == 0 || col > t[fila - 1].size()) return "";
    return t[fila - 1][col - 1];
}

// Two things are checked through a real reader: the totals stored with the formulas, and texts
// that begin with "=", which must stay text in the three sheets.
TEST(LibreOffice, TotalesNombresDeHojaYTextosConIgual) {
    CarpetaTemporal c;
    const std::string reporte = c.archivo("reporte.xlsx");
    // One cell of each delicate kind for the copied sheet: a text that looks like a formula, an
    // error value and a plain number.
    prueba::escribir_reporte(
        reporte, {{"Reporte",
                   "<row r=\"1\">" + prueba::celda_texto("A1", "=HOLA()") +
                       "<c r=\"B1\" t=\"e\"><v>#N/A</v></c><c r=\"C1\"><v>1234.5</v></c></row>"}});
    // The groups cover two subgroups under Activos, a negative value, a zero under N/A and a group
    // name, Zeta, with texts that look like formulas. T1 appears in two subgroups, so rows are
    // gathered by classification and not by third party.
    const std::vector<velkor::clasificacion::RegistroProcesado> regs = {
        {"T1", "D1", 1000, "Doc", "Activos", "Bancos", ""},
        {"T2", "D2", 0, "Doc", "N/A", "N/A", ""},
        {"T3", "D3", 2000.5, "Doc", "Activos", "Bancos", ""},
        {"T4", "D4", 800, "Doc", "Ingresos", "Rentas Laborales", ""},
        {"T1", "D5", -50.25, "Doc", "Activos", "Retenciones", ""},
        {"T5", "D6", 700, "Doc", "Otros", "Varios", ""},
        {"=1+1", "=SUM(C1:C3)", 5, "=Doc", "Zeta", "Sub", ""}};
    const std::string libro = c.archivo("libro.xlsx");
    velkor::libro::generar_excel_maestro(reporte, {"Ana", "1", 2025}, regs, libro);

    const Exportado e = exportar(c, libro);
    // This has to be fatal: the calls to at() below throw if a sheet is missing.
    ASSERT_EQ(e.orden, (std::vector<std::string>{"Documentos a solicitar", "Grupos y Subgrupos",
                                                 "Reporte Original DIAN"}));

    const Tabla& g = e.hojas.at("Grupos y Subgrupos");
    struct Suma {
        std::size_t fila;
        const char* texto_a;
        double valor;
    };
    // Bancos adds D1 and D3, 1000 + 2000.5 = 3000.5, and the negative Retenciones lowers the
    // Activos total to 2950.25. The row numbers are fixed, so a change in the layout of the sheet
    // must be carried over to this table.
    const std::vector<Suma> sumas = {
        {9, "      Subtotal Bancos", 1000 + 2000.5},
        {12, "      Subtotal Retenciones", -50.25},
        {13, "TOTAL ACTIVOS", 1000 + 2000.5 - 50.25},
        {18, "      Subtotal Rentas Laborales", 800},
        {19, "TOTAL INGRESOS", 800},
        {27, "      Subtotal Varios", 700},
        {28, "TOTAL OTROS", 700},
        {33, "      Subtotal Sub", 5},
        {34, "TOTAL ZETA", 5},
    };
    for (const auto& s : sumas) {
        SCOPED_TRACE(s.texto_a);
        EXPECT_EQ(celda(g, s.fila, 1), s.texto_a);
        EXPECT_DOUBLE_EQ(std::stod(celda(g, s.fila, 3)), s.valor);
    }
    // If these had been written as formulas, column B would show 2 instead of =1+1.
    EXPECT_EQ(celda(g, 32, 1), "      \u2022 =SUM(C1:C3)");
    EXPECT_EQ(celda(g, 32, 2), "=1+1");
    EXPECT_EQ(celda(g, 32, 3), "5");

    const Tabla& d = e.hojas.at("Documentos a solicitar");
    EXPECT_EQ(celda(d, 1, 1), "INFORME DE SOPORTES Y DOCUMENTOS REQUERIDOS - RENTA AG 2025");
    EXPECT_EQ(celda(d, 5, 1), "\u2022 =Doc");
    EXPECT_EQ(celda(d, 6, 1), "      \u2022 =1+1");

    const Tabla& r = e.hojas.at("Reporte Original DIAN");
    // The copied sheet keeps the content of the source cells: the text is not evaluated, the error
    // remains an error and the number keeps its decimal.
    EXPECT_EQ(celda(r, 1, 1), "=HOLA()");
    EXPECT_EQ(celda(r, 1, 2), "#N/A");
    EXPECT_EQ(celda(r, 1, 3), "1234.5");
}

// Páginas del PDF que LibreOffice imprime del libro, como texto (pdftotext las separa con un
// salto de página).
std::vector<std::string> paginas_pdf(const CarpetaTemporal& c, const std::string& libro) {
    const std::string pdftotext = buscar_programa("pdftotext");
    if (pdftotext.empty()) {
        ADD_FAILURE() << "No se encontró pdftotext en el PATH (poppler-utils, lo instala "
                         "scripts/instalar-dependencias).";
        return {};
    }
    const std::string salida = c.archivo("pdf");
    convertir(c, libro, "pdf", salida);
    // soffice names the result after the input file, so libro.xlsx ends up as pdf/libro.pdf.
    const std::string pdf = salida + "/" + fs::path(libro).stem().string() + ".pdf";
    // The exit status of soffice is not available here, so the existence of the PDF tells whether
    // the conversion worked.
    if (!fs::exists(pdf)) {
        ADD_FAILURE() << "soffice no escribió el PDF";
        return {};
    }
    // The final "-" sends the text to standard output, where ejecutar collects it. UTF-8 is
    // requested so that accented words match the literals in the tests.
    const std::string texto = ejecutar("'" + pdftotext + "' -enc UTF-8 '" + pdf + "' -");
    std::vector<std::string> paginas;
    std::stringstream s(texto);
    std::string pagina;
    while (std::getline(s, pagina, '\f'))
        if (!pagina.empty()) paginas.push_back(pagina);
    return paginas;
}

TEST(LibreOffice, ElLibroImpresoCabeAlAnchoDeLaPaginaYRepiteSusTitulos) {
    CarpetaTemporal c;
    // Un grupo corto al principio y uno largo después: la hoja 2 ocupa varias páginas y el
    // total de Activos cae en la primera.
    std::vector<velkor::clasificacion::RegistroProcesado> regs = {
        {"BANCOLOMBIA S.A.", "Saldo a 31 de diciembre", 1500000, "Certificado Tributario 2025",
         "Activos", "Bancos", ""}};
    // Ninety rows in a single subgroup force page breaks inside it, where the repeated title rows
    // matter.
    for (int i = 0; i < 90; ++i) {
        regs.push_back({"EMPRESA " + std::to_string(i) + " S.A.S.",
                        "Pagos por salarios del empleado n\u00famero " + std::to_string(i),
                        1000.0 * i, "Certificado de Ingresos y Retenciones Laborales 2025",
                        "Ingresos", "Rentas Laborales", ""});
    }
    const std::string libro = c.archivo("libro.xlsx");
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c),
                                         {"ANA P\u00c9REZ & C\u00cdA", "1", 2025}, regs, libro);

    const std::vector<std::string> paginas = paginas_pdf(c, libro);
    ASSERT_FALSE(paginas.empty());
    // These pointers refer to the strings in `paginas`, which is const and outlives them, so they
    // stay valid to the end of the test.
    std::vector<const std::string*> hoja2;
    for (const std::string& p : paginas)
        if (p.find("ESTRUCTURA DE CLASIFICACI\u00d3N") != std::string::npos) hoja2.push_back(&p);
    // Los títulos (filas 1 a 4) se repiten en cada página: todas llevan el de A1.
    ASSERT_FALSE(hoja2.empty());
    // With a single page the loop below would pass without proving that the titles repeat.
    EXPECT_GE(hoja2.size(), 2u) << "la hoja 2 debía ocupar varias páginas";

    // La página abarca las columnas A a C: el encabezado de C y el total de la columna A
    // están en la primera página de la hoja, no en una página aparte por columna.
    EXPECT_NE(hoja2[0]->find("Valor Reportado"), std::string::npos) << *hoja2[0];
    EXPECT_NE(hoja2[0]->find("TOTAL ACTIVOS"), std::string::npos) << *hoja2[0];
    // Each page must carry the column title from the repeated rows, the name from the page header
    // with its "&" shown once, and the page number from the footer.
    for (std::size_t i = 0; i < hoja2.size(); ++i) {
        SCOPED_TRACE("página " + std::to_string(i + 1) + " de la hoja 2");
        const std::string& p = *hoja2[i];
        EXPECT_NE(p.find("Valor Reportado"), std::string::npos) << p;
        EXPECT_NE(p.find("ANA P\u00c9REZ & C\u00cdA"), std::string::npos) << p;
        EXPECT_NE(p.find("P\u00e1gina "), std::string::npos) << p;
    }
}

// La comparación de dos reportes: LibreOffice muestra los totales por grupo (fórmulas con su
// resultado guardado), el estado de cada concepto y la fila vacía de la variación sin base.
TEST(LibreOffice, ComparacionMuestraTotalesYEstados) {
    CarpetaTemporal c;
    using E = velkor::comparacion::EstadoComparacion;
    // The comparison is filled in by hand, states included, so the test exercises the writer and
    // does not depend on how two reports are matched.
    velkor::comparacion::Comparacion comp;
    comp.anterior = {"ANA", "1", 2023};
    comp.actual = {"ANA", "1", 2024};
    // Activos adds 1000.5 + 300 = 1300.5 before and 1500 + 0 now, a difference of 199.5. Pasivos
    // goes from 0 to -700.25, so it has no base for a percentage.
    comp.filas = {{"B1", "Saldo", "Activos", "Bancos", 1000.5, 1500, E::cambio},
                  {"B2", "Saldo", "Activos", "Bancos", 300, 0, E::ya_no_aparece},
                  {"B3", "=SUM(E5:E6)", "Pasivos", "Deudas Financieras", 0, -700.25, E::nuevo},
                  {"T", "Consumos", "N/A", "Informativo", 10, 10, E::igual}};
    const std::string libro = c.archivo("comparacion.xlsx");
    velkor::comparacion::escribir_libro_comparacion(comp, libro);

    const Exportado e = exportar(c, libro);
    ASSERT_EQ(e.orden, std::vector<std::string>{"Comparación"});
    const Tabla& t = e.hojas.at("Comparación");
    EXPECT_EQ(celda(t, 2, 1), "AG 2023 → AG 2024 | NIT/CC: 1");
    EXPECT_EQ(celda(t, 6, 9), "Ya no aparece");
    // The range in this text points at the previous values of the first two rows; evaluated as a
    // formula the cell would show 1300.5.
    EXPECT_EQ(celda(t, 7, 2), "=SUM(E5:E6)");
    // The previous value is 0, and a variation relative to it would divide by zero, so the cell
    // stays empty.
    EXPECT_EQ(celda(t, 7, 8), "");
    struct Total {
        std::size_t fila;
        const char* texto_a;
        double anterior, actual, diferencia;
    };
    const Total totales[] = {{10, "TOTAL ACTIVOS", 1300.5, 1500, 199.5},
                             {11, "TOTAL PASIVOS", 0, -700.25, -700.25}};
    for (const Total& s : totales) {
        SCOPED_TRACE(s.texto_a);
        EXPECT_EQ(celda(t, s.fila, 1), s.texto_a);
        EXPECT_DOUBLE_EQ(std::stod(celda(t, s.fila, 5)), s.anterior);
        EXPECT_DOUBLE_EQ(std::stod(celda(t, s.fila, 6)), s.actual);
        EXPECT_DOUBLE_EQ(std::stod(celda(t, s.fila, 7)), s.diferencia);
    }
    // The table ends at TOTAL PASIVOS; no total for the N/A row follows it.
    EXPECT_EQ(t.size(), 11u);
}

}  // namespace

// El resumen de clientes del lote en un cliente real: la hoja, los títulos, los textos con
// tildes y los montos como números (un NIT con puntos sigue siendo texto).
TEST(LibreOffice, ResumenDeClientesSeAbreConSusCifras) {
    CarpetaTemporal c;
    velkor::resumen::FilaResumen si;
    si.reporte = "clientes/gutiérrez.xlsx";
    si.info = {"GUTIÉRREZ MONTOYA", "52.123.456", 2024};
    si.filas = 64;
    // The indicators are optional: emplace creates them for this row, while the failed row below
    // goes without any.
    velkor::resumen::Indicadores& ind = si.indicadores.emplace();
    ind.patrimonio_bruto = 1313678280.4;
    ind.ingresos_brutos = 18452300.55;
    ind.uvt = 47065;
    // The figures agree with the amounts above: 1313678280.4 / 47065 is 27912 and 18452300.55 /
    // 47065 is 392.06, kept as 392.
    ind.en_uvt = velkor::resumen::CifrasEnUvt{27912, 0, 392, 0, 0};
    ind.debe_declarar = "Sí";
    ind.motivo = "Patrimonio bruto de 27.912 UVT supera 4.500 UVT";
    si.libro_maestro = "salida/libro.xlsx";
    si.vencimiento = velkor::resumen::calcular_vencimiento(si.info.nit, 2024, {});  // 55-56: 19 sep
    // A report that could not be read still takes a row, with its path and the error. The error
    // goes in column 19, the one that holds the workbook path when all went well.
    velkor::resumen::FilaResumen fallo;
    fallo.reporte = "clientes/dañado.xlsx";
    fallo.error = "No se pudo leer el reporte: no es un libro";
    const std::string resumen = c.archivo("resumen.xlsx");
    // The date is passed in to keep the result independent of the day the test runs. From 2 July
    // to 19 September there are 29 + 31 + 19 = 79 days, the number expected in column 18.
    velkor::resumen::escribir_resumen(resumen, {si, fallo}, velkor::resumen::Fecha{2025, 7, 2});

    const Exportado e = exportar(c, resumen);
    ASSERT_EQ(e.orden, std::vector<std::string>{"Resumen de Clientes"});
    const Tabla& t = e.hojas.at("Resumen de Clientes");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], velkor::resumen::columnas_resumen());
    const std::vector<std::string> esperado = {"clientes/gutiérrez.xlsx",
                                               "GUTIÉRREZ MONTOYA",
                                               "52.123.456",
                                               "2024",
                                               "64",
                                               "0",
                                               "1313678280.4",
                                               "0",
                                               "18452300.55",
                                               "0",
                                               "0",
                                               "47065",
                                               "27912",
                                               "392",
                                               "Sí",
                                               "Patrimonio bruto de 27.912 UVT supera 4.500 UVT",
                                               "2025-09-19",
                                               "79",
                                               "salida/libro.xlsx"};
    // Comparing the whole row also catches a value that moved to a neighbouring column. The CSV
    // shows the amounts as stored, without their currency format.
    EXPECT_EQ(t[1], esperado);
    EXPECT_EQ(celda(t, 3, 1), "clientes/dañado.xlsx");
    EXPECT_EQ(celda(t, 3, 19), "No se pudo leer el reporte: no es un libro");

    // Impreso, cada monto sale con su formato de pesos y cada cifra en UVT con sus miles.
    std::string impreso;
    // The pages are joined because the columns may be spread over several; the check asks just
    // that each formatted figure appears somewhere. 18452300.55 is printed rounded, as
    // $18,452,301.
    for (const std::string& p : paginas_pdf(c, resumen)) impreso += p;
    for (const char* visto : {"$1,313,678,280", "$18,452,301", "47,065", "27,912"})
        EXPECT_NE(impreso.find(visto), std::string::npos) << visto << "\n" << impreso;
}

// El archivo de revisión de velkor-lote abierto como CSV en español (punto y coma, UTF-8,
// español de Colombia): las tildes se leen, la marca del principio no queda en la primera
// celda y la confianza, con su coma decimal, es un número.
TEST(LibreOffice, RevisionDelLoteSeAbreConTildesYConfianzaNumerica) {
#ifndef VELKOR_LOTE
    GTEST_SKIP() << "velkor-lote no se compila en esta configuración";
#else
    CarpetaTemporal c;
    const std::string fuente = VELKOR_DIR_FUENTE;
    const std::string base = c.archivo("RAG.csv");
    // The program works on a copy of the base, so nothing it may write there reaches the source
    // folder.
    prueba::escribir_archivo(base, prueba::leer_archivo(fuente + "/recursos/RAG.csv"));
    const std::string revision = c.archivo("revision.csv");
    // Output and exit status are discarded; if the program fails, the reads of the review file
    // below are what reveal it.
    ejecutar("'" + std::string(VELKOR_LOTE) + "' --base '" + base + "' -o '" + c.archivo("libros") +
             "' --revision '" + revision + "' '" + fuente +
             "/ejemplos/reporte_exogena_2024.xlsx' >/dev/null 2>&1");
    const std::string salida = c.archivo("abierta");
    const std::string soffice = buscar_programa("soffice");
    ASSERT_FALSE(soffice.empty()) << "No se encontró soffice en el PATH.";
    // convertir has no way to pass an input filter, so the command is built here. 59 is the code
    // of the semicolon and 9226 the Spanish of Colombia, whose decimal comma lets the confidence
    // be read as a number.
    ejecutar("timeout 180 '" + soffice + "' -env:UserInstallation=file://" + c.ruta() +
             "/perfil --headless --infilter='CSV:59,34,76,1,,9226' --convert-to xlsx --outdir '" +
             salida + "' '" + revision + "' >/dev/null 2>&1");
    const prueba::HojaLeida h = prueba::leer_hoja(salida + "/revision.xlsx", 0);
    // A byte order mark left in the text would be part of this first cell and break the equality.
    EXPECT_EQ(h.texto(1, 1), "Reporte");
    EXPECT_EQ(h.texto(1, 2), "Año gravable");
    EXPECT_EQ(h.texto(1, 9), "Confianza");
    // The same file read by the project's own CSV reader serves as the reference for the values
    // LibreOffice obtained.
    const velkor::conocimiento::TablaCsv escrita =
        velkor::conocimiento::leer_csv_universal(revision);
    // Requires the title row and at least two data rows; with titles alone the loop would check
    // nothing.
    ASSERT_GE(escrita.size(), 3u);
    bool con_tilde = false;
    // The sheet counts rows and columns from 1 and `escrita` from 0, so row f, column 9
    // corresponds to escrita[f - 1][8]. Starting at 2 skips the titles.
    for (std::uint32_t f = 2; f <= escrita.size(); ++f) {
        con_tilde = con_tilde || h.texto(f, 3) == "GUTIÉRREZ MONTOYA VALENTINA";
        const auto v = h.valores.find({f, 9});
        // Fatal because the iterator is dereferenced right after; an empty cell may have no entry
        // in the map.
        ASSERT_NE(v, h.valores.end()) << f;
        EXPECT_EQ(v->second.tipo, velkor::xlsx::TipoValor::numero) << escrita[f - 1][8];
        std::string punto = escrita[f - 1][8];
        // std::stod expects a point in the default C locale: "0,85" would stop at the comma and
        // give 0.
        std::replace(punto.begin(), punto.end(), ',', '.');
        EXPECT_DOUBLE_EQ(v->second.numero, std::stod(punto)) << f;
    }
    EXPECT_TRUE(con_tilde);
#endif
}

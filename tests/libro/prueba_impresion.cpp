// Ajuste de impresión de las tres hojas, leído del XML escrito: papel, orientación, ajuste a
// una página de ancho, filas repetidas, centrado, encabezado y pie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contenido_xlsx.h"
#include "libro/libro.h"

namespace {

using prueba::Nodo;

// Expected print setup of one sheet. The position of each entry in the test's list matters too,
// since it is compared with the sheet index stored in the workbook.
struct Caso {
    const char* hoja;
    const char* orientacion;
    const char* filas_repetidas;  // nombre definido _xlnm.Print_Titles
};

std::string libro_de(const prueba::CarpetaTemporal& c, const std::string& nombre) {
    const std::string reporte = c.archivo("reporte.xlsx");
    prueba::escribir_reporte(reporte,
                             {{"Reporte", "<row r=\"1\">" + prueba::celda_texto("A1", "NIT") +
                                              prueba::celda_texto("B1", "Nombre") + "</row>"}});
    const std::string salida = c.archivo("libro.xlsx");
    velkor::libro::generar_excel_maestro(
        reporte, {nombre, "900", 2025}, {{"T1", "D1", 10, "Doc", "Activos", "Bancos", ""}}, salida);
    return salida;
}

TEST(Impresion, LasTresHojasEnCartaAjustadasAUnaPaginaDeAncho) {
    prueba::CarpetaTemporal c;
    const std::string salida = libro_de(c, "ANA PÉREZ");
    const auto libro = prueba::inspeccionar(salida);
    // Repeated rows are stored as defined names in the workbook part, not in the sheet's own XML,
    // so this part is parsed separately.
    const Nodo wb = prueba::leer_xml(prueba::leer_parte(salida, "xl/workbook.xml"));

    // Keep this in workbook sheet order: index `i` is matched against `localSheetId`, which counts
    // from 0.
    const std::vector<Caso> casos = {
        {"Documentos a solicitar", "portrait", "'Documentos a solicitar'!$1:$4"},
        {"Grupos y Subgrupos", "portrait", "'Grupos y Subgrupos'!$1:$4"},
        {"Reporte Original DIAN", "landscape", "'Reporte Original DIAN'!$1:$1"},
    };
    const Nodo* nombres = wb.hijo("definedNames");
    ASSERT_NE(nombres, nullptr);
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const Caso& caso = casos[i];
        SCOPED_TRACE(caso.hoja);
        const Nodo h = prueba::leer_xml(libro.hoja(caso.hoja).xml);

        const Nodo* pr = h.hijo("sheetPr");
        ASSERT_NE(pr, nullptr);
        ASSERT_NE(pr->hijo("pageSetUpPr"), nullptr);
        // Without this flag, spreadsheet programs ignore the fitToWidth and fitToHeight values
        // checked below.
        EXPECT_EQ(pr->hijo("pageSetUpPr")->atributo("fitToPage"), "1");

        const Nodo* pagina = h.hijo("pageSetup");
        ASSERT_NE(pagina, nullptr);
        EXPECT_EQ(pagina->atributo("paperSize"), "1");  // carta
        EXPECT_EQ(pagina->atributo("orientation"), caso.orientacion);
        // fitToWidth falta cuando vale 1 (su valor por omisión); 0 de alto es "las que hagan
        // falta".
        const std::string ancho = pagina->atributo("fitToWidth");
        EXPECT_TRUE(ancho.empty() || ancho == "1") << ancho;
        EXPECT_EQ(pagina->atributo("fitToHeight"), "0");

        ASSERT_NE(h.hijo("printOptions"), nullptr);
        EXPECT_EQ(h.hijo("printOptions")->atributo("horizontalCentered"), "1");

        const Nodo* hf = h.hijo("headerFooter");
        ASSERT_NE(hf, nullptr);
        ASSERT_NE(hf->hijo("oddHeader"), nullptr);
        // "&C" opens the centred section of a header or footer; the name follows it directly.
        EXPECT_EQ(hf->hijo("oddHeader")->texto, "&CANA PÉREZ");
        ASSERT_NE(hf->hijo("oddFooter"), nullptr);
        EXPECT_EQ(hf->hijo("oddFooter")->texto, "&CPágina &P de &N");

        // Each sheet has its own _xlnm.Print_Titles entry, so both the name and the sheet index
        // must match. The flag makes the test fail when no entry matches, as the comparison inside
        // the loop would then never run.
        bool hallado = false;
        for (const Nodo* n : nombres->hijos_llamados("definedName")) {
            if (n->atributo("name") != "_xlnm.Print_Titles") continue;
            if (n->atributo("localSheetId") != std::to_string(i)) continue;
            EXPECT_EQ(n->texto, caso.filas_repetidas);
            hallado = true;
        }
        EXPECT_TRUE(hallado) << "sin filas repetidas";
    }
}

// El nombre pasa al encabezado de página, donde "&" abre un código de campo (&P es el número
// de página) y el formato no admite más de 255 caracteres.
TEST(Impresion, NombreDelContribuyenteEnElEncabezado) {
    const std::string largo(300, 'x');
    struct CasoNombre {
        const char* que;
        std::string nombre;
        std::string esperado;  // "" sin encabezado
    };
    std::string con_tildes;
    for (int i = 0; i < 200; ++i) con_tildes += "\u00d1";
    // The 255 limit includes the "&C" prefix, which leaves 253 characters for the name, so 300 x's
    // are cut to 253. Doubling counts as well: 252 x's plus the prefix make 254, and the one place
    // left cannot hold a doubled ampersand, so both ampersands are dropped instead of leaving half
    // a pair.
    const std::vector<CasoNombre> casos = {
        {"ampersand doblado", "PÉREZ & CÍA &P", "&CPÉREZ && CÍA &&P"},
        {"espacios de los extremos", "  ANA  ", "&CANA"},
        {"controles a espacio", "ANA\tMARÍA\x01X", "&CANA MARÍA X"},
        {"sin nombre, sin encabezado", "   ", ""},
        {"cortado a 255", largo, "&C" + largo.substr(0, 253)},
        {"un ampersand no se parte al cortar", std::string(252, 'x') + "&&",
         "&C" + std::string(252, 'x')},
        // 202 caracteres en 402 bytes: el límite es de caracteres, no de bytes.
        {"caracteres, no bytes", con_tildes, "&C" + con_tildes},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        // A new folder for each case, because `libro_de` writes to fixed file names.
        prueba::CarpetaTemporal c;
        const std::string salida = libro_de(c, caso.nombre);
        for (const auto& hoja : prueba::inspeccionar(salida).hojas) {
            const Nodo h = prueba::leer_xml(hoja.xml);
            const Nodo* hf = h.hijo("headerFooter");
            // Required even for the blank name: the footer does not depend on the name, so the
            // element that holds both is still written.
            ASSERT_NE(hf, nullptr) << hoja.nombre;
            const Nodo* enc = hf->hijo("oddHeader");
            if (caso.esperado.empty()) {
                // A blank name must leave the header element out entirely; an element holding just
                // "&C" would fail here.
                EXPECT_EQ(enc, nullptr) << hoja.nombre;
            } else {
                ASSERT_NE(enc, nullptr) << hoja.nombre;
                EXPECT_EQ(enc->texto, caso.esperado) << hoja.nombre;
            }
        }
    }
}

// Lo que Excel muestra de un encabezado: "&&" es un "&" y cualquier otro "&" abre un código.
// Devuelve el texto centrado, o "" y la razón en `error` si aparece otro código.
std::string texto_del_encabezado(const std::string& enc, std::string& error) {
    if (enc.rfind("&C", 0) != 0) {
        error = "no empieza por &C";
        return "";
    }
    std::string r;
    for (std::size_t i = 2; i < enc.size(); ++i) {
        if (enc[i] != '&') {
            r += enc[i];
        } else if (i + 1 < enc.size() && enc[i + 1] == '&') {
            r += '&';
            ++i;
        } else {
            error = "código de campo en la posición " + std::to_string(i);
            return "";
        }
    }
    // El U+2060 no se ve.
    for (std::size_t p; (p = r.find("\u2060")) != std::string::npos;) r.erase(p, 3);
    return r;
}

// "&G" y "&[Picture]" son marcas de imagen para libxlsxwriter aun tras un "&" doblado: el
// libro no debe caerse ni el nombre perder letras, y ninguna letra tras "&" debe volverse código.
TEST(Impresion, NombreConMarcasDeImagenSaleComoTexto) {
    const std::vector<std::string> nombres = {
        "P&G COLOMBIA LTDA",
        "A&G",
        "H&GUTIERREZ",
        "PROCTER & GAMBLE",
        "AT&T",
        "&[Picture] Y &G&G",
        "&[Picture",
        "ÚLTIMO&",
        "&A&B&C&D&E&F&G&H&I&K&L&N&P&R&S&T&U&X&Y&Z&[Page]&[Pages]&[Date]&[Time]&[Tab]&[File]&["
        "Path]&\"Arial,Bold\"&12&&&g&[picture]",
    };
    for (const std::string& nombre : nombres) {
        SCOPED_TRACE(nombre);
        prueba::CarpetaTemporal c;
        const std::string salida = libro_de(c, nombre);
        const auto libro = prueba::inspeccionar(salida);
        ASSERT_EQ(libro.hojas.size(), 3u);
        for (const auto& hoja : libro.hojas) {
            const Nodo h = prueba::leer_xml(hoja.xml);
            const Nodo* hf = h.hijo("headerFooter");
            ASSERT_NE(hf, nullptr) << hoja.nombre;
            const Nodo* enc = hf->hijo("oddHeader");
            ASSERT_NE(enc, nullptr) << hoja.nombre;
            EXPECT_EQ(enc->texto.find("&G"), std::string::npos) << enc->texto;
            EXPECT_EQ(enc->texto.find("&[Picture]"), std::string::npos) << enc->texto;
            std::string error;
            EXPECT_EQ(texto_del_encabezado(enc->texto, error), nombre) << enc->texto;
            EXPECT_EQ(error, "") << enc->texto;
        }
    }
}

}  // namespace

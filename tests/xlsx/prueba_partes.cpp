// Cada parte del formato por separado, sobre fragmentos XML mínimos.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "xlsx/cadenas.h"
#include "xlsx/formatos_numero.h"
#include "xlsx/parte_libro.h"
#include "xlsx/relaciones.h"
#include "xlsx/valores.h"
#include "xlsx/xml.h"

using namespace velkor::xlsx;
using namespace velkor::xlsx::interno;

namespace {

// Runs the callable and hands back the message of an ErrorXlsx, or an empty string when nothing
// was thrown. Tests therefore compare with "" to mean accepted and look for a fragment to check
// the reason for a rejection. Another exception type is not caught here and would make the test
// fail.
std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrorXlsx& e) {
        return e.what();
    }
    return "";
}

const char* const kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A handler that ignores each event, so an error seen while using it comes from analizar_texto
// itself and not from reading the content. It also serves as a base for handlers that override a
// single event.
class Nada : public ManejadorXml {
  public:
    void inicio(std::string_view, const char**) override {}
    void fin(std::string_view) override {}
    void texto(const char*, std::size_t) override {}
};

}  // namespace

TEST(Xml, RechazaDoctypeYEntidades) {
    // The cases are a bare DOCTYPE, nested entities where &b; would expand to three copies of a,
    // and an external DTD. All three must stop at the declaration itself, before an entity is
    // expanded or a file is opened.
    const char* casos[] = {
        R"(<?xml version="1.0"?><!DOCTYPE x><x/>)",
        R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><x>&b;</x>)",
        R"(<!DOCTYPE x SYSTEM "file:///etc/passwd"><x/>)",
    };
    for (const char* xml : casos) {
        Nada m;
        const auto e = error_de([&] { analizar_texto(xml, "xl/worksheets/sheet1.xml", m); });
        EXPECT_NE(e.find("DOCTYPE"), std::string::npos) << xml << " → " << e;
        // The message must also carry the part path passed in, because a book holds many XML parts
        // and the user needs to know which one failed.
        EXPECT_NE(e.find("xl/worksheets/sheet1.xml"), std::string::npos) << e;
    }
}

TEST(Xml, AcotaLaProfundidad) {
    std::string xml;
    // Forty nested elements meet a limit of 40 and are accepted, then fail against 39. The limit
    // is thus the deepest level allowed, not the first one refused.
    for (int i = 0; i < 40; ++i) xml += "<a>";
    for (int i = 0; i < 40; ++i) xml += "</a>";
    Nada m;
    EXPECT_EQ(error_de([&] { analizar_texto(xml, "p", m, 40); }), "");
    const auto e = error_de([&] { analizar_texto(xml, "p", m, 39); });
    EXPECT_NE(e.find("anida elementos a más de 39 niveles"), std::string::npos) << e;
    // Un elemento vacío pasado el límite: expat aún llama a su cierre.
    const std::string vacio = "<a><a/></a>";
    // With a limit of 1 the outer element fits and the inner one is at level 2. The end event that
    // follows the refused start must not hide or replace the depth error.
    EXPECT_NE(error_de([&] { analizar_texto(vacio, "p", m, 1); }).find("más de 1 niveles"),
              std::string::npos);
}

TEST(Xml, XmlMalFormadoDaUnMensajeConPosicion) {
    Nada m;
    const auto e = error_de([&] { analizar_texto("<a>\n<b></a>", "xl/workbook.xml", m); });
    EXPECT_NE(e.find("«xl/workbook.xml» del libro no es XML válido"), std::string::npos) << e;
    EXPECT_NE(e.find("línea 2"), std::string::npos) << e;
    // Empty input has no root element, so it is an error rather than an empty document. In the
    // next case the entity was not declared, and without a DTD just the five predefined XML names
    // exist.
    EXPECT_NE(error_de([&] { analizar_texto("", "p", m); }), "");
    EXPECT_NE(error_de([&] { analizar_texto("<a>&nada;</a>", "p", m); }), "");
}

TEST(Xml, UnaExcepcionDelManejadorCruzaExpatYSeRelanza) {
    // Expat is a C library, so an exception must not unwind through its frames: it has to be held
    // in the callback and thrown again once the parser has returned. The exact comparison with
    // "alto" shows that the message arrives unwrapped. The document puts its elements in the kNs
    // namespace, yet the handler compares with a bare "b", so names must reach inicio with that
    // namespace removed.
    struct Lanza : Nada {
        void inicio(std::string_view n, const char**) override {
            if (n == "b") throw ErrorXlsx("alto");
        }
    } m;
    EXPECT_EQ(
        error_de([&] { analizar_texto(std::string("<a xmlns=\"") + kNs + "\"><b/></a>", "p", m); }),
        "alto");
}

TEST(Xml, AtributosSinPrefijoYDeRelacion) {
    // Así los entrega expat con espacios de nombres: el calificado, con su espacio delante.
    const std::string rel =
        std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships") +
        kSeparadorNs + "id";
    // Strict OOXML uses a different namespace for relationship attributes, and both spellings must
    // lead to the same id.
    const std::string rel_estricto =
        std::string("http://purl.oclc.org/ooxml/officeDocument/relationships") + kSeparadorNs +
        "id";
    const std::string ajeno = std::string("urn:otro") + kSeparadorNs + "name";
    // Names and values alternate and a null pointer ends the list, as in expat. The foreign "name"
    // comes first on purpose: a lookup that compared just the end of the name would return "Ajeno"
    // instead of "Hoja". The array borrows pointers from the strings above, so they must outlive
    // it.
    const char* atts[] = {ajeno.c_str(), "Ajeno", "name", "Hoja", rel.c_str(), "rId7", nullptr};
    EXPECT_STREQ(atributo(atts, "name"), "Hoja");
    EXPECT_STREQ(atributo_de_relacion(atts, "id"), "rId7");
    // The list does hold an id, but a qualified one, and the plain lookup must not match it. The
    // last check in this test covers the reverse, a plain id asked for as a relationship id.
    EXPECT_EQ(atributo(atts, "id"), nullptr);
    const char* estricto[] = {rel_estricto.c_str(), "rId2", nullptr};
    EXPECT_STREQ(atributo_de_relacion(estricto, "id"), "rId2");
    const char* ajenos[] = {ajeno.c_str(), "x", "id", "rId1", nullptr};
    EXPECT_EQ(atributo_de_relacion(ajenos, "id"), nullptr) << "sin el espacio de relaciones";
}

TEST(Relaciones, ResuelveRespectoDeLaParteYNuncaFuera) {
    struct Caso {
        const char* origen;
        const char* destino;
        const char* esperado;  // nullptr: se rechaza
    } casos[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"xl/workbook.xml", "./styles.xml", "xl/styles.xml"},
        {"xl/workbook.xml", "../docProps/app.xml", "docProps/app.xml"},
        {"xl/workbook.xml", "worksheets/hoja%20uno.xml", "xl/worksheets/hoja uno.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../etc/passwd", nullptr},
        {"", "../x.xml", nullptr},
        {"xl/workbook.xml", "/", nullptr},
    };
    // A relative target starts in the folder of the source part, a leading slash starts at the
    // package root, and %20 is decoded to a space. From xl/workbook.xml, one ".." reaches the
    // root, which is fine for docProps/app.xml; the second one in "../../etc/passwd" would climb
    // above it and is refused. With an empty source the base is already the root, so a single ".."
    // is too many.
    for (const auto& c : casos) {
        // The null case needs its own branch, since comparing a string with a null char pointer is
        // undefined behaviour.
        if (c.esperado) {
            EXPECT_EQ(resolver_destino(c.origen, c.destino), c.esperado) << c.destino;
        } else {
            EXPECT_NE(error_de([&] { resolver_destino(c.origen, c.destino); }), "") << c.destino;
        }
    }
    // The relationships of a part live in a _rels folder beside it, under the part's name plus
    // .rels. An empty part name stands for the package itself, which gives _rels/.rels.
    EXPECT_EQ(ruta_relaciones("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(ruta_relaciones(""), "_rels/.rels");
}

TEST(Relaciones, ListaConExternasYDestinosFuera) {
    // The first argument is the part that owns the relationships, and targets are resolved against
    // it rather than against the .rels file. That is how worksheets/sheet1.xml becomes
    // xl/worksheets/sheet1.xml.
    ManejadorRelaciones m("xl/workbook.xml", "xl/_rels/workbook.xml.rels");
    analizar_texto(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="x/hyperlink" Target="https://example.invalid/" TargetMode="External"/>)"
        R"(<Relationship Id="rId3" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="../../../fuera.xml"/>)"
        R"(</Relationships>)",
        "xl/_rels/workbook.xml.rels", m);
    ASSERT_EQ(m.relaciones.size(), 3u);
    EXPECT_EQ(m.relaciones[0].destino, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(m.relaciones[1].externa);
    // A target that leaves the package does not abort the parse. The entry stays in the list with
    // an empty destino and the reason in error, so the other relationships can still be used and
    // the failure can be reported when this one is needed.
    EXPECT_TRUE(m.relaciones[2].destino.empty());
    EXPECT_NE(m.relaciones[2].error.find("fuera del paquete"), std::string::npos);
    EXPECT_TRUE(es_tipo(m.relaciones[0].tipo, "worksheet"));
    EXPECT_TRUE(es_tipo(m.relaciones[2].tipo, "worksheet")) << "OOXML estricto";
    // The type must match as a whole last segment: "chartsheet" ends in "sheet" but is a different
    // kind of part.
    EXPECT_FALSE(es_tipo("http://x/chartsheet", "sheet"));
}

TEST(ParteLibro, HojasPestanaActivaYSistema1904) {
    struct Caso {
        const char* vistas;
        const char* pr;
        std::size_t activa;
        bool fecha_1904;
    } casos[] = {
        {"", "", 0, false},
        {R"(<workbookView activeTab="2"/>)", R"(<workbookPr date1904="1"/>)", 2, true},
        {R"(<workbookView activeTab="3"/>)", R"(<workbookPr date1904="true"/>)", 0, true},
        {R"(<workbookView activeTab="-1"/>)", R"(<workbookPr date1904="0"/>)", 0, false},
        {R"(<workbookView activeTab="x"/>)", "", 0, false},
        {R"(<workbookView/><workbookView activeTab="1"/>)", "", 0, false},
        {R"(<workbookView activeTab="1"/><workbookView activeTab="2"/>)", "", 1, false},
    };
    // The book has three sheets, so valid tabs run from 0 to 2; 3, -1 and "x" fall back to 0. The
    // first workbookView decides even when it has no activeTab: in the sixth case the second view
    // asks for 1 and the result is still 0. date1904 accepts both "1" and "true".
    for (const auto& c : casos) {
        // A new handler for each case keeps the sheets and flags of one document out of the next.
        ManejadorLibro m("xl/workbook.xml");
        // The prefix x and the default namespace are bound to the same address, so prefixed and
        // unprefixed elements mix in one document. The handler has to recognise both forms.
        const std::string xml =
            std::string(
                R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
            c.pr + "<x:bookViews>" + c.vistas +
            R"(</x:bookViews><x:sheets><x:sheet name="A" sheetId="1" r:id="rId1"/>)"
            R"(<x:sheet name="B" sheetId="2" r:id="rId2"/><x:sheet name="C" sheetId="3" r:id="rId3"/>)"
            "</x:sheets></x:workbook>";
        analizar_texto(xml, "xl/workbook.xml", m);
        ASSERT_EQ(m.hojas.size(), 3u);
        EXPECT_EQ(m.hojas[1].nombre, "B");
        EXPECT_EQ(m.hojas[2].id_relacion, "rId3");
        EXPECT_EQ(m.hoja_activa(), c.activa) << c.vistas;
        EXPECT_EQ(m.fecha_1904, c.fecha_1904) << c.pr;
    }
    // Well-formed XML with another root element must be refused with a clear message, not read as
    // a book without sheets.
    ManejadorLibro otro("word/document.xml");
    EXPECT_NE(error_de([&] {
                  analizar_texto("<document/>", "word/document.xml", otro);
              }).find("no es un libro de Excel"),
              std::string::npos);
}

TEST(Cadenas, TextoSimpleEnriquecidoFoneticaYEscapes) {
    ManejadorCadenas m("xl/sharedStrings.xml");
    // Cells point to shared strings by position, so each si must take one place, including the one
    // with an empty t. In the second entry the runs "Ren" and "ta  " are joined, trailing spaces
    // included, and the phonetic text inside rPh is left out.
    analizar_texto(
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="5">)"
        R"(<si><t>Banco de Bogotá</t></si>)"
        R"(<si><r><rPr><b/></rPr><t>Ren</t></r><r><t xml:space="preserve">ta  </t></r><rPh sb="0" eb="1"><t>れん</t></rPh></si>)"
        R"(<si><t/></si>)"
        R"(<si><t>a_x000D_b_x005F_x0041_ c_xD83D__xDE00_</t></si>)"
        R"(<si><t>&lt;&amp;&gt;</t></si>)"
        R"(</sst>)",
        "xl/sharedStrings.xml", m);
    ASSERT_EQ(m.tabla.tamano(), 5u);
    EXPECT_EQ(m.tabla[0], "Banco de Bogotá");
    EXPECT_EQ(m.tabla[1], "Renta  ");
    EXPECT_EQ(m.tabla[2], "");
    // _x000D_ becomes a carriage return. _x005F_ is an escaped underscore, and the x0041_ after it
    // stays literal because the result is not decoded again. The halves D83D and DE00 form one
    // surrogate pair, which must come out as a single four-byte UTF-8 character.
    EXPECT_EQ(m.tabla[3], "a\rb_x0041_ c\xF0\x9F\x98\x80");
    EXPECT_EQ(m.tabla[4], "<&>");
    // Half a surrogate pair has no valid UTF-8 form and turns into the replacement character
    // U+FFFD. _x12_ has two hex digits instead of four, so it is plain text.
    EXPECT_EQ(decodificar_escapes("_xD800_ _x12_"), "\xEF\xBF\xBD _x12_") << "suplente suelto";
    // Hex digits in lower case count too. The expected literal is split before the b because b is
    // itself a hex digit and would otherwise be read as part of \xBE.
    EXPECT_EQ(decodificar_escapes("a_xFFFE_b_xffff_"),
              "a\xEF\xBF\xBE"
              "b\xEF\xBF\xBF")
        << "los no caracteres se conservan: el Libro Maestro los escribe escapados";
}

TEST(Estilos, ClasesDeCodigo) {
    using C = ClaseFormato;
    // Letters count just where they are real format symbols: the d and s in "días", the d in
    // [Red], the escaped h and the s after an underscore leave a number format as it is. An m
    // means minutes beside h or s, as in mm:ss, and month otherwise, as in mmm. A code with both
    // date and time parts is a date, and brackets around h, m or s mark elapsed time.
    struct Caso {
        const char* codigo;
        ClaseFormato clase;
    } casos[] = {
        {"yyyy-mm-dd", C::fecha},
        {"d/m/yy h:mm", C::fecha},
        {"d mmmm yyyy", C::fecha},
        {"mmm", C::fecha},
        {"[$-409]mmmm d, yyyy", C::fecha},
        {"dd\\-mm", C::fecha},
        {"hh:mm:ss AM/PM", C::hora},
        {"h:mm", C::hora},
        {"mm:ss", C::hora},
        {"[$-409]h:mm AM/PM", C::hora},
        // Tiempo transcurrido: una duración, no una fecha.
        {"[h]:mm:ss", C::transcurrido},
        {"[hh]:mm:ss", C::transcurrido},
        {"[mm]:ss", C::transcurrido},
        {"[ss]", C::transcurrido},
        {"[Red][h]:mm", C::transcurrido},
        {"General", C::numero},
        {"0.00", C::numero},
        {"#,##0.00 \"días\"", C::numero},
        {"[Red]#,##0;[Blue]-0", C::numero},
        {"0.0\\h", C::numero},
        {"0.00E+00", C::numero},
        {"_-* #,##0_-;\\-* #,##0_-", C::numero},
        {"@", C::numero},
        {"[$$-409]#,##0", C::numero},
        {"\"Saldo\" 0", C::numero},
        {"0_s", C::numero},
    };
    for (const auto& c : casos)
        EXPECT_EQ(static_cast<int>(clase_de_codigo(c.codigo)), static_cast<int>(c.clase))
            << c.codigo;
    for (std::uint32_t id : {14u, 15u, 22u, 30u, 57u})
        EXPECT_EQ(clase_de_formato_integrado(id), C::fecha) << id;
    for (std::uint32_t id : {18u, 21u, 45u, 47u})
        EXPECT_EQ(clase_de_formato_integrado(id), C::hora) << id;
    EXPECT_EQ(clase_de_formato_integrado(46), C::transcurrido);
    // Id 164 belongs to the range for custom formats, so without a numFmt entry it says nothing
    // about dates and counts as a number.
    for (std::uint32_t id : {0u, 1u, 4u, 13u, 23u, 44u, 48u, 49u, 164u})
        EXPECT_EQ(clase_de_formato_integrado(id), C::numero) << id;
}

TEST(Estilos, SoloCuentanLosEstilosDeCeldaYElFormatoPropioManda) {
    ManejadorEstilos m("xl/styles.xml");
    analizar_texto(
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2">)"
        R"(<numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="14" formatCode="0.00"/>)"
        R"(<numFmt numFmtId="165" formatCode="#,##0"/></numFmts>)"
        R"(<cellStyleXfs><xf numFmtId="22"/></cellStyleXfs>)"
        R"(<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/>)"
        R"(<xf numFmtId="22" applyNumberFormat="1"/><xf numFmtId="165"/><xf/></cellXfs></styleSheet>)",
        "xl/styles.xml", m);
    using C = ClaseFormato;
    // Position in this list is the style index that cells use, so the xf under cellStyleXfs must
    // not be added or the rest would shift. Id 14 is normally a date, but the file redefines it as
    // 0.00 and becomes a number; 22 is not redefined and keeps its built-in date class. The xf
    // without an id is a number. There are six results because the xf elements are counted, not
    // the declared count of 5.
    EXPECT_EQ(m.clases_de_estilo(),
              (std::vector<C>{C::numero, C::fecha, C::numero, C::fecha, C::numero, C::numero}));
}

TEST(Valores, Referencias) {
    struct Caso {
        const char* ref;
        EstadoReferencia estado;
        std::uint32_t fila, columna;
    } casos[] = {
        {"A1", EstadoReferencia::valida, 1, 1},
        {"B15", EstadoReferencia::valida, 15, 2},
        {"$AA$10", EstadoReferencia::valida, 10, 27},
        {"xfd1048576", EstadoReferencia::valida, 1048576, 16384},
        {"XFE1", EstadoReferencia::fuera_de_limites, 0, 0},
        {"A1048577", EstadoReferencia::fuera_de_limites, 0, 0},
        {"AAAA1", EstadoReferencia::fuera_de_limites, 0, 0},
        {"A99999999999", EstadoReferencia::fuera_de_limites, 0, 0},
        {"A0", EstadoReferencia::no_valida, 0, 0},
        {"1A", EstadoReferencia::no_valida, 0, 0},
        {"A", EstadoReferencia::no_valida, 0, 0},
        {"A1:B2", EstadoReferencia::no_valida, 0, 0},
        {"", EstadoReferencia::no_valida, 0, 0},
    };
    // Letters work as base 26 with A as 1: AA is 26 + 1 = 27, and XFD is 24*676 + 6*26 + 4 =
    // 16384, the last column. Dollar signs and letter case make no difference. A row too big for
    // 32 bits must be reported as out of limits, not wrap round to a valid one, while row 0 counts
    // as malformed.
    for (const auto& c : casos) {
        std::uint32_t f = 0, col = 0;
        EXPECT_EQ(leer_referencia(c.ref, f, col), c.estado) << c.ref;
        // Row and column are compared just for valid references, so callers should not rely on the
        // outputs after another result.
        if (c.estado == EstadoReferencia::valida) {
            EXPECT_EQ(f, c.fila) << c.ref;
            EXPECT_EQ(col, c.columna) << c.ref;
        }
    }
    EXPECT_EQ(columna_desde_letras("H"), 8u);
    EXPECT_EQ(columna_desde_letras("XFD"), 16384u);
    // Columns start at 1, which leaves 0 free to signal both a column past XFD and text that is
    // not purely letters.
    EXPECT_EQ(columna_desde_letras("XFE"), 0u);
    EXPECT_EQ(columna_desde_letras("B2"), 0u);
    EXPECT_EQ(letras_de_columna(28), "AB");
    EXPECT_EQ(letras_de_columna(16384), "XFD");
}

TEST(Valores, NumerosTalComoLosEscribeElArchivo) {
    struct Caso {
        const char* s;
        bool valido;
        double numero;
        bool entero;
        const char* digitos;
    } casos[] = {
        {"2024", true, 2024, true, "2024"},
        {"2024.0", true, 2024, false, ""},
        {"1E16", true, 1e16, false, ""},
        {"1.5e-05", true, 1.5e-05, false, ""},
        {"-0", true, 0, true, "0"},
        {"+007", true, 7, true, "7"},
        {"-12", true, -12, true, "-12"},
        {"12345678901234567890", true, 12345678901234567890.0, true, "12345678901234567890"},
        {".5", true, 0.5, false, ""},
        {"5.", true, 5, false, ""},
        {"", false, 0, false, ""},
        {"abc", false, 0, false, ""},
        {"inf", false, 0, false, ""},
        {"nan", false, 0, false, ""},
        {"1e", false, 0, false, ""},
        {"1e999", false, 0, false, ""},
        {"0x10", false, 0, false, ""},
        {"1 2", false, 0, false, ""},
    };
    // entero depends on how the number is written, not on its value: 2024.0 equals 2024 but is not
    // marked as an integer. digitos is normalised, so +007 gives 7 and -0 gives 0. It also keeps
    // all twenty digits of 12345678901234567890, which a double cannot hold exactly.
    for (const auto& c : casos) {
        // No case expects -1, so a function that returned true without writing the number would be
        // noticed.
        double n = -1;
        bool entero = false;
        std::string digitos;
        ASSERT_EQ(leer_numero(c.s, n, entero, digitos), c.valido) << c.s;
        if (!c.valido) continue;
        EXPECT_EQ(n, c.numero) << c.s;
        EXPECT_EQ(entero, c.entero) << c.s;
        if (c.entero) {
            EXPECT_EQ(digitos, c.digitos) << c.s;
        }
    }
}

TEST(Valores, FechasIsoYSeries) {
    struct Caso {
        const char* iso;
        bool valida;
        double serial;
        bool solo_hora;
    } casos[] = {
        {"2024-03-15", true, 45366, false},
        {"2024-03-15T12:00:00", true, 45366.5, false},
        {"2024-03-15T06:00:00Z", true, 45366.25, false},
        {"2024-03-15T06:00:00.000-05:00", true, 45366.25, false},
        {"1900-03-01", true, 61, false},
        {"1900-02-28", true, 59, false},
        {"1900-01-01", true, 1, false},
        {"12:00:00", true, 0.5, true},
        {"1899-12-31", false, 0, false},
        {"2024-02-30", false, 0, false},
        {"2024-13-01", false, 0, false},
        {"10000-01-01", false, 0, false},
        {"ayer", false, 0, false},
        {"2024-03-15T25:00", false, 0, false},
    };
    // 2024-03-15 is serial 45366 and noon adds 0.5. The zone is ignored: 06:00 gives .25 both with
    // Z and with -05:00, so the clock time in the file is kept. February 28, 1900 is 59 and March
    // 1 is 61, because Excel counts a February 29 that did not exist as 60.
    for (const auto& c : casos) {
        double serial = -1;
        bool solo = false;
        ASSERT_EQ(serial_desde_iso(c.iso, serial, solo), c.valida) << c.iso;
        if (!c.valida) continue;
        // Unlike the exact comparison used for plain numbers, this one allows a few units in the
        // last place, since a time of day is a fraction that may be rounded.
        EXPECT_DOUBLE_EQ(serial, c.serial) << c.iso;
        EXPECT_EQ(solo, c.solo_hora) << c.iso;
    }
}

TEST(Valores, TextoDeValor) {
    // For integers the digits travel in texto. They may be missing, as in the second 2024 case,
    // and the text then has to come from the double.
    auto num = [](double n, bool entero = false, std::string d = "") {
        Valor v;
        v.tipo = TipoValor::numero;
        v.numero = n;
        v.entero = entero;
        v.texto = std::move(d);
        return v;
    };
    auto fecha = [](double serial, bool solo = false) {
        Valor v;
        v.tipo = TipoValor::fecha_hora;
        v.numero = serial;
        v.solo_hora = solo;
        return v;
    };
    auto de = [](TipoValor t, std::string s, double n = 0) {
        Valor v;
        v.tipo = t;
        v.texto = std::move(s);
        v.numero = n;
        return v;
    };
    // Numeric zero and false give empty text, yet a time of 0 gives 00:00:00. Numbers not marked
    // as integers keep a decimal part, so 2024 prints as 2024.0. Exponents appear from 1e16
    // upwards and below 0.0001, with at least two exponent digits.
    struct Caso {
        Valor v;
        const char* texto;
    } casos[] = {
        {Valor{}, ""},
        {de(TipoValor::texto, "  con espacios "), "  con espacios "},
        {de(TipoValor::texto, ""), ""},
        {num(2024, true, "2024"), "2024"},
        {num(2024, true), "2024"},
        {num(12345678901234567890.0, true, "12345678901234567890"), "12345678901234567890"},
        {num(2024), "2024.0"},
        {num(1234.5), "1234.5"},
        {num(0.1 + 0.2), "0.30000000000000004"},
        {num(1e16), "1e+16"},
        {num(1.5e-05), "1.5e-05"},
        {num(1e15), "1000000000000000.0"},
        {num(0.0001), "0.0001"},
        {num(-2.5e-7), "-2.5e-07"},
        {num(1e100), "1e+100"},
        {num(-1234.5), "-1234.5"},
        {num(0), ""},
        {num(-0.0), ""},
        {num(0, true, "0"), ""},
        {de(TipoValor::booleano, "", 1), "True"},
        {de(TipoValor::booleano, "", 0), ""},
        {de(TipoValor::error, "#N/A"), "#N/A"},
        {de(TipoValor::error, "#DIV/0!"), "#DIV/0!"},
        {fecha(45366), "2024-03-15 00:00:00"},
        {fecha(45366.4375), "2024-03-15 10:30:00"},
        {fecha(45366.99999), "2024-03-15 23:59:59"},
        {fecha(45366.9999999), "2024-03-16 00:00:00"},
        {fecha(0.5, true), "12:00:00"},
        {fecha(0, true), "00:00:00"},
        {fecha(61), "1900-03-01 00:00:00"},
        {fecha(60), "1900-02-29 00:00:00"},
        {fecha(59), "1900-02-28 00:00:00"},
        {fecha(1), "1900-01-01 00:00:00"},
        {fecha(2958465), "9999-12-31 00:00:00"},
        {fecha(-1), "-1.0"},
        {fecha(1e300), "1e+300"},
        {num(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {num(-std::numeric_limits<double>::infinity()), "-inf"},
    };
    // Dates are rounded to the nearest second. 45366.99999 is 0.864 s before midnight, so it shows
    // 23:59:59, while 45366.9999999 is under 0.01 s away and moves to the next day. Serial 60
    // prints the fictitious 1900-02-29. A serial outside the calendar range, such as -1 or 1e300,
    // is written as a plain number.
    for (const auto& c : casos) EXPECT_EQ(texto_de_valor(c.v), c.texto) << c.texto;
    // La forma corta se relee igual.
    for (double x : {0.1, 1.0 / 3, 2.0 / 3 * 1e10, 123456.789, 9007199254740993.0, 1e-300}) {
        const auto t = texto_de_numero(x);
        // from_chars leaves y untouched when it fails, and no value in the list is 0, so
        // unreadable text would show up as a mismatch.
        double y = 0;
        std::from_chars(t.data(), t.data() + t.size(), y);
        EXPECT_EQ(y, x) << t;
    }
}

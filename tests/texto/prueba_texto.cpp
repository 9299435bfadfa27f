/*
 * Checks the UTF-8 text functions in two ways: tables with fixed expected results, and comparison
 * with the functions in referencia, which state the same rules directly on ICU. For case changes
 * the reference goes from UTF-8 to UTF-16 and back; for trimming, splitting, length and prefix it
 * walks the code points with their byte offsets and cuts the original bytes. Whitespace is swept
 * over the whole code space and case over one- and two-byte characters, while longer strings are
 * random joins of awkward pieces. Malformed input is part of the contract: decoding replaces it
 * with U+FFFD, but trimming and splitting keep its bytes as they came.
 */
#include "texto/texto.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <random>
#include <string_view>
#include <utility>
#include <vector>

using namespace velkor::texto;

TEST(Espacio, ConjuntoDeEspacios) {
    const char32_t si[] = {U' ',      U'\t',     U'\n',     U'\v',     U'\f',
                           U'\r',     U'\x1C',   U'\x1D',   U'\x1E',   U'\x1F',
                           U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                           U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
    for (char32_t c : si) EXPECT_TRUE(es_espacio(c)) << std::hex << static_cast<unsigned>(c);
    // U+200B, U+FEFF, U+00AD and U+180E may look blank but are format characters, not separators,
    // so they must survive trimming.
    const char32_t no[] = {U'a', U'0', U'\u200B', U'\uFEFF', U'\u00AD', U'\x00', U'_', U'\u180E'};
    for (char32_t c : no) EXPECT_FALSE(es_espacio(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Recortar, Tabla) {
    // Some literals are split after a hex escape because the escape would otherwise swallow a
    // following letter that is a hex digit: \xA0 and then a would be read as one number. The last
    // case keeps its inner U+00A0, since only the ends are trimmed.
    struct Caso {
        const char* entrada;
        const char* salida;
    } casos[] = {
        {"", ""},
        {"   ", ""},
        {"  hola  ", "hola"},
        {"\xC2\xA0"
         "a b\xC2\x85",
         "a b"},
        {"\xE3\x80\x80"
         "x\xE2\x80\xA8",
         "x"},
        {"\x1C\x1F"
         "y\r\n",
         "y"},
        {"a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
    };
    for (const auto& c : casos) EXPECT_EQ(recortar(c.entrada), c.salida) << c.entrada;
}

TEST(Dividir, CortaEnTramosDeEspacio) {
    // A run of spaces is one cut, and spaces at the ends give no empty words. U+00A0 (C2 A0)
    // separates just as the ASCII space does.
    EXPECT_EQ(dividir_espacios("  uno \t dos\xC2\xA0tres\n"),
              (std::vector<std::string>{"uno", "dos", "tres"}));
    EXPECT_TRUE(dividir_espacios(" \xE3\x80\x80 ").empty());
}

TEST(Caja, CorrespondenciaCompleta) {
    // The mapping may change the length: ß becomes two letters, and C5 89 becomes two code points.
    // Both i and ı go to a plain I, so the result does not follow Turkish rules.
    struct Caso {
        const char* entrada;
        const char* mayus;
    } casos[] = {
        {"straße", "STRASSE"},
        {"\xC5\x89", "\xCA\xBCN"},  // ŉ → ʼN
        {"\xC7\x86", "\xC7\x84"},   // ǆ → Ǆ
        {"razón social", "RAZÓN SOCIAL"},
        {"niño", "NIÑO"},
        {"iı", "II"},
    };
    for (const auto& c : casos) EXPECT_EQ(a_mayusculas(c.entrada), c.mayus) << c.entrada;
    EXPECT_EQ(a_minusculas("AÑO AL QUE SE REFIERE"), "año al que se refiere");
    EXPECT_EQ(a_minusculas("IDENTIFICACIÓN:"), "identificación:");
    EXPECT_EQ(a_minusculas("\xC7\x84"), "\xC7\x86");
}

// La búsqueda de la ventana de administración no distingue mayúsculas ni tildes.
TEST(PlegarParaBuscar, SinMayusculasNiTildes) {
    struct Caso {
        const char* entrada;
        const char* salida;
    };
    // Precomposed and decomposed accents must fold alike: ó as U+00F3 gives o, and e followed by
    // U+0301 gives e.
    const Caso casos[] = {
        {"Ñandú", "nandu"},
        {"CESANTÍAS", "cesantias"},
        {"cesantias", "cesantias"},
        {"Straße", "strasse"},     // plegado completo
        {"e\u0301xito", "exito"},  // tilde ya descompuesta
        {"Pensi\u00f3n Voluntaria", "pension voluntaria"},
        {"ÜBER 2024 – ¿sí?", "uber 2024 – ¿si?"},  // lo demás queda
        {"", ""},
        {"\xF1\x80", "\uFFFD"},  // mal formado: U+FFFD, como en todo el programa
    };
    for (const auto& c : casos) EXPECT_EQ(plegar_para_buscar(c.entrada), c.salida) << c.entrada;
}

// La llave con que se comparan rutas en Windows: los nombres que NTFS tiene por iguales dan
// la misma llave (un libro «PEÑA.xlsx» pisaría el reporte «peña.xlsx»); los que distingue,
// no.
TEST(PlegarCajaSimple, IgualesParaNtfs) {
    struct Caso {
        const char* a;
        const char* b;
        bool iguales;
    };
    // The σ and ς row cannot be met by lowercasing alone, which leaves each as it is; they agree
    // only through their shared capital Σ.
    const Caso casos[] = {
        {"C:\\Reportes\\PEÑA.xlsx", "c:\\reportes\\peña.xlsx", true},
        {"REPORTE_AÑO.XLSX", "reporte_año.xlsx", true},
        {"ÁÉÍÓÚÜ", "áéíóúü", true},
        {"ΣΟΦΊΑ", "σοφία", true},
        {"σ", "ς", true},  // las dos minúsculas tienen la misma mayúscula
        {"ı", "I", true},  // NTFS pasa la i sin punto a I
        {"ǅ", "ǆ", true},  // título y minúscula del dígrafo
        {"ДОХОД", "доход", true},
        {"peña", "pena", false},  // las tildes no se quitan
        {"ß", "ss", false},       // sin correspondencia de uno a dos
        {"a\u0301", "á", false},  // sin normalizar
    };
    for (const auto& c : casos) {
        // The comparison below is between two booleans, so a failure would not show which pair it
        // came from without this trace.
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(plegar_caja_simple(c.a) == plegar_caja_simple(c.b), c.iguales);
    }
    // The table only fixes which keys are equal; this line fixes the key itself, which is
    // lowercase with accents, digits and the slash untouched.
    EXPECT_EQ(plegar_caja_simple("Ruta/Ñandú 2024.xlsx"), "ruta/ñandú 2024.xlsx");
}

TEST(Longitud, PuntosDeCodigo) {
    EXPECT_EQ(longitud(""), 0u);
    // Code points are counted, not bytes: año takes four bytes and counts as three, and the
    // four-byte character below counts as one.
    EXPECT_EQ(longitud("año"), 3u);
    EXPECT_EQ(longitud("\xF0\x9F\x93\x81"), 1u);
    EXPECT_EQ(prefijo("añoño", 3), "año");
    // Asking for more code points than there are returns the whole string.
    EXPECT_EQ(prefijo("ab", 5), "ab");
}

TEST(Comparar, OrdenPorPuntoDeCodigo) {
    EXPECT_TRUE(menor("Z", "a"));
    EXPECT_TRUE(menor("a-b", "aA"));
    EXPECT_TRUE(menor("z", "á"));
    // The strings first differ at index 4, where '.' (2E) meets ']' (5D), so the longer one goes
    // first.
    EXPECT_TRUE(menor("[A.G. + 1]", "[A.G]"));
    // Comparing UTF-16 units would reverse this pair, because U+10000 starts with the surrogate
    // D800, which is below FFFF.
    EXPECT_TRUE(menor("\xEF\xBF\xBF", "\xF0\x90\x80\x80"));  // U+FFFF antes que U+10000
    EXPECT_EQ(comparar("abc", "abc"), 0);
}

TEST(Decodificar, UnaSustitucionPorSubparteMaximal) {
    // F1 80 80 | E1 80 | C2 → tres U+FFFD.
    EXPECT_EQ(decodificar_utf8("\xF1\x80\x80\xE1\x80\xC2"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Windows-1252: "Razón" con ó = F3.
    EXPECT_EQ(decodificar_utf8("Raz\xF3n"), "Raz\xEF\xBF\xBDn");
    EXPECT_EQ(decodificar_utf8("año"), "año");
    // The length is given because building the string from a plain pointer would stop at the NUL
    // and leave just the a.
    EXPECT_EQ(decodificar_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    // ED A0 80 would encode the surrogate U+D800. A0 cannot follow ED, so no two of these bytes
    // form a valid start and each is replaced separately.
    EXPECT_EQ(decodificar_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf32, IdaYVuelta) {
    const std::string s = "Año 2025 \xF0\x9F\x93\x81";
    EXPECT_EQ(desde_utf32(a_utf32(s)), s);
    EXPECT_EQ(a_utf32("\xC3"), std::u32string(1, U'\uFFFD'));
}

// Las vías rápidas (ASCII, dos bytes) deben dar exactamente lo que da ICU: se comparan con
// la regla escrita directamente sobre ICU, texto por texto.
namespace referencia {

std::u16string a_utf16(std::string_view s) {
    // One unit per byte is enough: four bytes give at most two UTF-16 units, and a single bad byte
    // gives one U+FFFD. The resize below cuts the buffer to the length ICU reports.
    std::u16string salida(s.size() + 1, u'\0');
    int32_t largo = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(salida.data(), static_cast<int32_t>(salida.size()), &largo, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    salida.resize(static_cast<std::size_t>(largo));
    return salida;
}

std::string desde_utf16(const std::u16string& s) {
    // A UTF-16 unit needs at most three bytes in UTF-8; a surrogate pair takes four bytes for its
    // two units.
    std::string salida(s.size() * 3 + 1, '\0');
    int32_t largo = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(salida.data(), static_cast<int32_t>(salida.size()), &largo, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    salida.resize(static_cast<std::size_t>(largo));
    return salida;
}

std::string caja(std::string_view s, bool mayus) {
    const std::u16string o = a_utf16(s);
    // Uppercasing can triple the length: U+0390 becomes three units. The string is converted
    // whole, not character by character, because the lowercase of Σ depends on its neighbours.
    std::u16string d(o.size() * 3 + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n =
        (mayus ? u_strToUpper : u_strToLower)(d.data(), static_cast<int32_t>(d.size()), o.data(),
                                              static_cast<int32_t>(o.size()), "", &err);
    d.resize(static_cast<std::size_t>(n));
    return desde_utf16(d);
}

bool espacio(UChar32 c) {
    // The category catches spaces such as U+00A0, whose direction class is not a whitespace one;
    // the classes below catch controls such as tab, U+001C and U+0085, which are not in the
    // category.
    if (u_charType(c) == U_SPACE_SEPARATOR) return true;
    const UCharDirection d = u_charDirection(c);
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
}

// Puntos de código con su posición de inicio, decodificando con sustitución como ICU.
std::vector<std::pair<std::size_t, UChar32>> puntos(std::string_view s) {
    std::vector<std::pair<std::size_t, UChar32>> r;
    for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
        const std::size_t antes = static_cast<std::size_t>(i);
        UChar32 c = 0;
        // U8_NEXT moves i forward itself, which is why the loop has no increment, and gives a
        // negative value for a malformed sequence. The offset saved before it lets callers cut the
        // original bytes.
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
        r.emplace_back(antes, c < 0 ? 0xFFFD : c);
    }
    return r;
}

std::string recortar(std::string_view s) {
    const auto p = puntos(s);
    std::size_t a = 0, b = p.size();
    while (a < b && espacio(p[a].second)) ++a;
    while (b > a && espacio(p[b - 1].second)) --b;
    // With empty or all-space input a reaches p.size(), so p[a] below would be out of range.
    if (a == b) return {};
    // The end is where the first trimmed point starts. For " a " the offsets are 0, 1 and 2, a is
    // 1 and b is 2, so one byte is taken from offset 1.
    const std::size_t fin = b < p.size() ? p[b].first : s.size();
    return std::string(s.substr(p[a].first, fin - p[a].first));
}

std::vector<std::string> dividir(std::string_view s) {
    const auto p = puntos(s);
    std::vector<std::string> r;
    std::string palabra;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const std::size_t fin = k + 1 < p.size() ? p[k + 1].first : s.size();
        if (espacio(p[k].second)) {
            if (!palabra.empty()) r.push_back(std::move(palabra));
            // A moved-from string has unspecified contents, so it must be emptied before the next
            // word is gathered.
            palabra.clear();
        } else {
            palabra += s.substr(p[k].first, fin - p[k].first);
        }
    }
    // The last word has no space after it when the text does not end in one, so the loop has not
    // stored it.
    if (!palabra.empty()) r.push_back(palabra);
    return r;
}

}  // namespace referencia

TEST(Espacio, CadaPuntoDeCodigoComoIcu) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters that well-formed UTF-8 can carry.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ASSERT_EQ(es_espacio(static_cast<char32_t>(c)), referencia::espacio(c)) << std::hex << c;
    }
}

TEST(Caja, CadaPuntoDeCodigoDeUnoYDosBytesComoIcu) {
    // 0x800 is the first code point that needs three bytes, so the loop covers the one- and
    // two-byte ranges completely.
    for (char32_t c = 0; c < 0x800; ++c) {
        const std::string s = desde_utf32(std::u32string_view(&c, 1));
        ASSERT_EQ(a_mayusculas(s), referencia::caja(s, true)) << std::hex << unsigned(c);
        ASSERT_EQ(a_minusculas(s), referencia::caja(s, false)) << std::hex << unsigned(c);
    }
}

// Textos armados al azar (semilla fija) con piezas que cambian de vía: ASCII, espacios de uno,
// dos y tres bytes, letras que se expanden al pasar a mayúsculas, la sigma (contexto en
// minúsculas), tres y cuatro bytes, NUL y bytes mal formados en los extremos y en medio.
TEST(Texto, ViasRapidasIgualesAIcu) {
    const std::vector<std::string> piezas = {"a",
                                             "Z",
                                             "hola",
                                             " ",
                                             "\t",
                                             "\r\n",
                                             "\x1C",
                                             "\x1F",
                                             "_",
                                             "0",
                                             std::string(1, '\0'),
                                             "\xC2\xA0",
                                             "\xC2\x85",
                                             "\xC3\xB3",
                                             "\xC3\x91",
                                             "\xC3\x9F",
                                             "\xC5\x89",
                                             "\xCE\x90",
                                             "\xCE\xA3",
                                             "\xCF\x82",
                                             "\xCD\x85",
                                             "\xC7\x85",
                                             "\xC2\xB5",
                                             "\xC3\xBF",
                                             "\xE3\x80\x80",
                                             "\xE2\x80\xA8",
                                             "\xE2\x82\xAC",
                                             "\xEF\xBF\xBE",
                                             "\xF0\x9F\x93\x81",
                                             "\xEF\xAC\x80",
                                             "\xC3",
                                             "\x80",
                                             "\xC0\x80",
                                             "\xE2\x82",
                                             "\xED\xA0\x80",
                                             "\xF4\x90\x80\x80",
                                             "\xFF",
                                             "\xC2",
                                             "\xDF\xBF",
                                             "\xE0\xA0\x80"};
    // The standard fixes the sequence of mt19937 but not that of its distributions, so using the
    // raw values with % gives the same texts with every library.
    std::mt19937 azar(20240611);
    for (int k = 0; k < 20000; ++k) {
        std::string s;
        // From zero to six pieces, so the empty string is tried too.
        const int n = static_cast<int>(azar() % 7);
        for (int j = 0; j < n; ++j) s += piezas[azar() % piezas.size()];
        // Printed with escapes, so that NULs and broken bytes can be read in a failure message.
        const std::string v = ::testing::PrintToString(s);
        ASSERT_EQ(recortar(s), referencia::recortar(s)) << v;
        // The fast variant is held to the same reference as recortar, malformed bytes included.
        ASSERT_EQ(recortar_rapido(s), referencia::recortar(s)) << v;
        ASSERT_EQ(dividir_espacios(s), referencia::dividir(s)) << v;
        ASSERT_EQ(a_mayusculas(s), referencia::caja(s, true)) << v;
        ASSERT_EQ(a_minusculas(s), referencia::caja(s, false)) << v;
        ASSERT_EQ(decodificar_utf8(s), referencia::desde_utf16(referencia::a_utf16(s))) << v;
        const auto p = referencia::puntos(s);
        ASSERT_EQ(longitud(s), p.size()) << v;
        std::u32string u;
        for (const auto& [pos, c] : p) u.push_back(static_cast<char32_t>(c));
        ASSERT_EQ(a_utf32(s), u) << v;
        // m also takes the value p.size(), where the prefix is the whole text. The expected value
        // is cut from the original bytes, so prefijo must not replace malformed ones.
        for (std::size_t m = 0; m <= p.size(); ++m) {
            const std::size_t fin = m < p.size() ? p[m].first : s.size();
            ASSERT_EQ(prefijo(s, m), s.substr(0, fin)) << v << " " << m;
        }
    }
}

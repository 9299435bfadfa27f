#include "texto/texto.h"

#include <gtest/gtest.h>

using namespace velkor::texto;

TEST(Espacio, ConjuntoDeEspacios) {
    const char32_t si[] = {U' ',      U'\t',     U'\n',     U'\v',     U'\f',
                           U'\r',     U'\x1C',   U'\x1D',   U'\x1E',   U'\x1F',
                           U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                           U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
    for (char32_t c : si) EXPECT_TRUE(es_espacio(c)) << std::hex << static_cast<unsigned>(c);
    const char32_t no[] = {U'a', U'0', U'\u200B', U'\uFEFF', U'\u00AD', U'\x00', U'_', U'\u180E'};
    for (char32_t c : no) EXPECT_FALSE(es_espacio(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Recortar, Tabla) {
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
    EXPECT_EQ(dividir_espacios("  uno \t dos\xC2\xA0tres\n"),
              (std::vector<std::string>{"uno", "dos", "tres"}));
    EXPECT_TRUE(dividir_espacios(" \xE3\x80\x80 ").empty());
}

TEST(Caja, CorrespondenciaCompleta) {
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

TEST(Longitud, PuntosDeCodigo) {
    EXPECT_EQ(longitud(""), 0u);
    EXPECT_EQ(longitud("año"), 3u);
    EXPECT_EQ(longitud("\xF0\x9F\x93\x81"), 1u);
    EXPECT_EQ(prefijo("añoño", 3), "año");
    EXPECT_EQ(prefijo("ab", 5), "ab");
}

TEST(Comparar, OrdenPorPuntoDeCodigo) {
    EXPECT_TRUE(menor("Z", "a"));
    EXPECT_TRUE(menor("a-b", "aA"));
    EXPECT_TRUE(menor("z", "á"));
    EXPECT_TRUE(menor("[A.G. + 1]", "[A.G]"));
    EXPECT_TRUE(menor("\xEF\xBF\xBF", "\xF0\x90\x80\x80"));  // U+FFFF antes que U+10000
    EXPECT_EQ(comparar("abc", "abc"), 0);
}

TEST(Decodificar, UnaSustitucionPorSubparteMaximal) {
    // F1 80 80 | E1 80 | C2 → tres U+FFFD.
    EXPECT_EQ(decodificar_utf8("\xF1\x80\x80\xE1\x80\xC2"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Windows-1252: "Razón" con ó = F3.
    EXPECT_EQ(decodificar_utf8("Raz\xF3n"), "Raz\xEF\xBF\xBDn");
    EXPECT_EQ(decodificar_utf8("año"), "año");
    EXPECT_EQ(decodificar_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(decodificar_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf32, IdaYVuelta) {
    const std::string s = "Año 2025 \xF0\x9F\x93\x81";
    EXPECT_EQ(desde_utf32(a_utf32(s)), s);
    EXPECT_EQ(a_utf32("\xC3"), std::u32string(1, U'\uFFFD'));
}

#include "texto/texto.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace velkor::texto {

namespace {

// Los ASCII que son espacio según la regla de es_espacio: tab, LF, VT, FF, CR, U+001C–U+001F
// y el espacio. Se comprueban contra ICU en las pruebas.
constexpr bool es_espacio_ascii(unsigned char b) {
    return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20);
}

// UTF-8 → UTF-16 con un U+FFFD por subparte mal formada maximal. ICU hace justo eso.
std::u16string a_utf16(std::string_view s) {
    if (s.empty()) return {};
    std::u16string salida(s.size() + 1, u'\0');
    int32_t largo = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(salida.data(), static_cast<int32_t>(salida.size()), &largo, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        salida.assign(static_cast<std::size_t>(largo) + 1, u'\0');
        err = U_ZERO_ERROR;
        u_strFromUTF8WithSub(salida.data(), static_cast<int32_t>(salida.size()), &largo, s.data(),
                             static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    }
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo decodificar el texto UTF-8.");
    salida.resize(static_cast<std::size_t>(largo));
    return salida;
}

std::string desde_utf16(const std::u16string& s) {
    if (s.empty()) return {};
    std::string salida(s.size() * 3 + 1, '\0');
    int32_t largo = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(salida.data(), static_cast<int32_t>(salida.size()), &largo, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo codificar el texto UTF-8.");
    salida.resize(static_cast<std::size_t>(largo));
    return salida;
}

using Conversor = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string cambiar_caja(std::string_view s, Conversor conv) {
    const std::u16string origen = a_utf16(s);
    if (origen.empty()) return {};
    std::u16string destino(origen.size() * 3 + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    // Locale raíz (""): la correspondencia completa sin reglas turcas ni lituanas.
    int32_t largo = conv(destino.data(), static_cast<int32_t>(destino.size()), origen.data(),
                         static_cast<int32_t>(origen.size()), "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        destino.assign(static_cast<std::size_t>(largo), u'\0');
        err = U_ZERO_ERROR;
        largo = conv(destino.data(), static_cast<int32_t>(destino.size()), origen.data(),
                     static_cast<int32_t>(origen.size()), "", &err);
    }
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo convertir el texto.");
    destino.resize(static_cast<std::size_t>(largo));
    return desde_utf16(destino);
}

// Lee el siguiente punto de código; lo mal formado cuenta como U+FFFD y avanza su subparte.
char32_t siguiente(std::string_view s, std::size_t& i) {
    UChar32 c = 0;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
    i = static_cast<std::size_t>(pos);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Avanza un punto de código (como siguiente, sin decodificarlo si es ASCII).
inline void avanzar(std::string_view s, std::size_t& i) {
    if (static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    else
        siguiente(s, i);
}

bool es_ascii(std::string_view s) {
    unsigned char o = 0;
    for (const char c : s) o |= static_cast<unsigned char>(c);
    return o < 0x80;
}

// Sin subpartes mal formadas (las mismas que sustituye a_utf16).
bool bien_formado(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        int32_t pos = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
        if (c < 0) return false;
        i = static_cast<std::size_t>(pos);
    }
    return true;
}

// Mayúsculas completas de cada punto de código de dos bytes en UTF-8 (U+0080–U+07FF), en
// UTF-8. Con el locale raíz la correspondencia a mayúsculas no depende del contexto (las
// reglas que miran a los vecinos son del turco, el lituano y el griego), así que la de un
// texto es la de cada punto de código por separado. La tabla se arma con ICU una vez.
class MayusculasDosBytes {
  public:
    MayusculasDosBytes() {
        for (char32_t c = 0x80; c < 0x800; ++c) {
            const std::string m =
                cambiar_caja(desde_utf32(std::u32string_view(&c, 1)), u_strToUpper);
            Entrada& e = _tabla[c - 0x80];
            // Ninguna pasa de 6 bytes (U+0390 da tres puntos de código); si pasara, ese
            // punto de código quedaría para ICU.
            if (m.size() > sizeof e.bytes) {
                e.largo = kSinTabla;
                continue;
            }
            e.largo = static_cast<std::uint8_t>(m.size());
            std::memcpy(e.bytes, m.data(), m.size());
        }
    }
    /// Agrega a `r` las mayúsculas del punto de código; falso si no está en la tabla.
    bool agregar(char32_t c, std::string& r) const {
        const Entrada& e = _tabla[c - 0x80];
        if (e.largo == kSinTabla) return false;
        r.append(e.bytes, e.largo);
        return true;
    }

  private:
    static constexpr std::uint8_t kSinTabla = 0xFF;
    struct Entrada {
        std::uint8_t largo = 0;
        char bytes[7] = {};
    };
    Entrada _tabla[0x800 - 0x80];
};

// Mayúsculas sin pasar por UTF-16 cuando el texto es ASCII o de puntos de código de dos
// bytes bien formados (el castellano: tildes, eñe, diéresis). Falso si hace falta ICU.
bool mayusculas_sin_icu(std::string_view s, std::string& r) {
    static const MayusculasDosBytes tabla;
    r.clear();
    r.reserve(s.size() + 8);
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        // Un tramo ASCII se copia entero y se cambia en su lugar.
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(s[j]) < 0x80) ++j;
        if (j > i) {
            const std::size_t desde = r.size();
            r.append(s, i, j - i);
            for (std::size_t k = desde; k < r.size(); ++k)
                if (r[k] >= 'a' && r[k] <= 'z') r[k] = static_cast<char>(r[k] - 'a' + 'A');
            i = j;
            if (i == n) break;
        }
        // Solo C2–DF seguido de una continuación es un punto de código de dos bytes bien
        // formado; lo demás (tres o cuatro bytes, o mal formado) va por ICU.
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0xC2 || b > 0xDF || i + 1 >= n) return false;
        const auto b2 = static_cast<unsigned char>(s[i + 1]);
        if ((b2 & 0xC0) != 0x80) return false;
        if (!tabla.agregar((char32_t{b & 0x1Fu} << 6) | (b2 & 0x3Fu), r)) return false;
        i += 2;
    }
    return true;
}

}  // namespace

std::string plegar_para_buscar(std::string_view s) {
    const std::u16string origen = a_utf16(s);
    if (origen.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo normalizar el texto.");
    std::u16string desc(origen.size() * 4 + 8, u'\0');
    int32_t largo = unorm2_normalize(nfd, origen.data(), static_cast<int32_t>(origen.size()),
                                     desc.data(), static_cast<int32_t>(desc.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        desc.assign(static_cast<std::size_t>(largo), u'\0');
        err = U_ZERO_ERROR;
        largo = unorm2_normalize(nfd, origen.data(), static_cast<int32_t>(origen.size()),
                                 desc.data(), static_cast<int32_t>(desc.size()), &err);
    }
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo normalizar el texto.");
    desc.resize(static_cast<std::size_t>(largo));

    // Sin las marcas que se combinan con la letra anterior (tildes, diéresis, virgulilla).
    std::u16string base;
    base.reserve(desc.size());
    for (int32_t k = 0; k < largo;) {
        UChar32 c = 0;
        U16_NEXT(desc.data(), k, largo, c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        if (U16_IS_SINGLE(c)) {
            base.push_back(static_cast<char16_t>(c));
        } else {
            base.push_back(static_cast<char16_t>(U16_LEAD(c)));
            base.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    if (base.empty()) return {};

    std::u16string plegado(base.size() * 3 + 8, u'\0');
    largo = u_strFoldCase(plegado.data(), static_cast<int32_t>(plegado.size()), base.data(),
                          static_cast<int32_t>(base.size()), U_FOLD_CASE_DEFAULT, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        plegado.assign(static_cast<std::size_t>(largo), u'\0');
        err = U_ZERO_ERROR;
        largo = u_strFoldCase(plegado.data(), static_cast<int32_t>(plegado.size()), base.data(),
                              static_cast<int32_t>(base.size()), U_FOLD_CASE_DEFAULT, &err);
    }
    if (U_FAILURE(err)) throw std::runtime_error("No se pudo convertir el texto.");
    plegado.resize(static_cast<std::size_t>(largo));
    return desde_utf16(plegado);
}

bool es_espacio(char32_t c) {
    if (c < 0x80) return es_espacio_ascii(static_cast<unsigned char>(c));
    const auto cp = static_cast<UChar32>(c);
    if (u_charType(cp) == U_SPACE_SEPARATOR) return true;
    const UCharDirection d = u_charDirection(cp);
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
}

std::string recortar(std::string_view s) {
    // Un byte ASCII es siempre un punto de código entero, y tras él empieza otro: los
    // extremos ASCII se miran byte a byte, y solo un tramo no ASCII de un extremo se
    // decodifica, desde el último límite seguro.
    const std::size_t n = s.size();
    std::size_t inicio = 0;
    while (inicio < n) {
        const auto b = static_cast<unsigned char>(s[inicio]);
        if (b < 0x80) {
            if (!es_espacio_ascii(b)) break;
            ++inicio;
        } else {
            std::size_t i = inicio;
            if (!es_espacio(siguiente(s, i))) break;
            inicio = i;
        }
    }
    if (inicio == n) return {};
    // s[inicio] empieza un punto de código que no es espacio: el recorte termina después.
    std::size_t fin = n;
    for (;;) {
        while (fin > inicio && static_cast<unsigned char>(s[fin - 1]) < 0x80 &&
               es_espacio_ascii(static_cast<unsigned char>(s[fin - 1])))
            --fin;
        if (static_cast<unsigned char>(s[fin - 1]) < 0x80) break;
        // Tramo no ASCII al final: se decodifica desde el byte siguiente al último ASCII (o
        // desde el inicio), que es un límite de punto de código. Ninguna secuencia cruza
        // `fin`: lo que sigue es ASCII.
        std::size_t desde = fin;
        while (desde > inicio && static_cast<unsigned char>(s[desde - 1]) >= 0x80) --desde;
        const std::string_view tramo = s.substr(0, fin);
        std::size_t ultimo = std::string_view::npos;
        for (std::size_t i = desde; i < fin;) {
            if (!es_espacio(siguiente(tramo, i))) ultimo = i;
        }
        if (ultimo != std::string_view::npos) {
            fin = ultimo;
            break;
        }
        fin = desde;  // todo el tramo era espacio; s[inicio] no lo es, así que desde > inicio
    }
    return std::string(s.substr(inicio, fin - inicio));
}

std::vector<std::string> dividir_espacios(std::string_view s) {
    std::vector<std::string> palabras;
    std::size_t i = 0;
    std::size_t inicio = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t antes = i;
        const auto b = static_cast<unsigned char>(s[i]);
        bool espacio;
        if (b < 0x80) {
            espacio = es_espacio_ascii(b);
            ++i;
        } else {
            espacio = es_espacio(siguiente(s, i));
        }
        if (espacio && inicio != std::string_view::npos) {
            palabras.emplace_back(s.substr(inicio, antes - inicio));
            inicio = std::string_view::npos;
        } else if (!espacio && inicio == std::string_view::npos) {
            inicio = antes;
        }
    }
    if (inicio != std::string_view::npos) palabras.emplace_back(s.substr(inicio));
    return palabras;
}

std::string a_mayusculas(std::string_view s) {
    std::string r;
    if (mayusculas_sin_icu(s, r)) return r;
    return cambiar_caja(s, u_strToUpper);
}
std::string plegar_caja_simple(std::string_view s) {
    std::u32string u = a_utf32(s);
    for (char32_t& c : u) {
        const UChar32 mayuscula = u_toupper(static_cast<UChar32>(c));
        c = static_cast<char32_t>(u_foldCase(mayuscula, U_FOLD_CASE_DEFAULT));
    }
    return desde_utf32(u);
}

std::string a_minusculas(std::string_view s) {
    // Las minúsculas dependen del contexto (la sigma final): sin ICU solo el ASCII.
    if (es_ascii(s)) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return r;
    }
    return cambiar_caja(s, u_strToLower);
}

std::size_t longitud(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) avanzar(s, i);
    return n;
}

std::string prefijo(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) avanzar(s, i);
    return std::string(s.substr(0, i));
}

int comparar(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string decodificar_utf8(std::string_view bytes) {
    // UTF-8 bien formado vuelve idéntico de la ida y vuelta: basta comprobarlo.
    if (bien_formado(bytes)) return std::string(bytes);
    return desde_utf16(a_utf16(bytes));
}

std::u32string a_utf32(std::string_view s) {
    std::u32string salida;
    salida.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            salida.push_back(b);
            ++i;
        } else {
            salida.push_back(siguiente(s, i));
        }
    }
    return salida;
}

std::string desde_utf32(std::u32string_view s) {
    std::string salida;
    salida.reserve(s.size());
    for (char32_t c : s) {
        uint8_t buf[4];
        int32_t n = 0;
        UBool error = false;
        const UChar32 cp =
            (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : static_cast<UChar32>(c);
        U8_APPEND(buf, n, 4, cp, error);
        (void)error;  // cp ya es válido: no puede fallar
        salida.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return salida;
}

std::string recortar_rapido(std::string s) {
    if (s.empty()) return s;
    const auto a = static_cast<unsigned char>(s.front());
    const auto z = static_cast<unsigned char>(s.back());
    if (a < 0x80 && z < 0x80 && !es_espacio(a) && !es_espacio(z)) return s;
    return recortar(s);
}

bool contiene_alguna(std::string_view texto, std::span<const std::string_view> palabras) {
    for (std::string_view p : palabras) {
        if (contiene(texto, p)) return true;
    }
    return false;
}

std::string entero(long long n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

}  // namespace velkor::texto

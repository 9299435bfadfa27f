/*
 * Turns the shared strings part into a table of plain texts while its XML is read. Each si opens
 * an entry, and the decoded text of its t elements is appended to that entry until the next si. A
 * depth counter leaves out text under rPh, and a root other than sst throws.
 */
#include "xlsx/cadenas.h"

#include "texto/texto.h"

namespace velkor::xlsx::interno {

namespace {

// "_xHHHH_" en s[i..]: el valor, o -1.
long escape_en(std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int h = valor_hex(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

std::string decodificar_escapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::u32string puntos;
    std::string r;
    for (std::size_t i = 0; i < s.size();) {
        long v = escape_en(s, i);
        if (v < 0) {
            r.push_back(s[i++]);
            continue;
        }
        // Skipping all seven characters keeps decoded output from being read again: in
        // _x005F_x000D_ the first escape gives an underscore and the remaining x000D_ stays
        // literal.
        i += 7;
        char32_t c = static_cast<char32_t>(v);
        if (v >= 0xD800 && v <= 0xDBFF) {
            const long bajo = escape_en(s, i);
            if (bajo >= 0xDC00 && bajo <= 0xDFFF) {
                // Two halves join into one code point: _xD83D__xDE00_ gives 0x10000 + 0xF400 +
                // 0x200 = U+1F600.
                c = static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (bajo - 0xDC00));
                i += 7;
            } else {
                c = U'\uFFFD';
            }
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
            // Un suplente suelto no es un carácter: no tiene forma en UTF-8. Los no
            // caracteres U+FFFE y U+FFFF sí la tienen y se conservan (el Libro Maestro los
            // vuelve a escribir escapados).
            c = U'\uFFFD';
        }
        r += texto::desde_utf32(std::u32string_view(&c, 1));
    }
    return r;
}

void ManejadorCadenas::inicio(std::string_view nombre, const char**) {
    if (!_raiz_vista) {
        _raiz_vista = true;
        if (nombre != "sst")
            throw ErrorXlsx("El libro está dañado: la parte «" + _parte +
                            "» no es una tabla de textos compartidos.");
        return;
    }
    if (nombre == "si") {
        _en_si = true;
        // The entry opens here and not at the first t, so an empty si still takes its index and
        // later references stay aligned.
        tabla.empezar();
    } else if (nombre == "rPh") {
        ++_en_fonetica;
    } else if (nombre == "t" && _en_si && _en_fonetica == 0) {
        _actual.clear();
        _quiere_texto = true;
    }
}

void ManejadorCadenas::fin(std::string_view nombre) {
    if (nombre == "t" && _quiere_texto) {
        _quiere_texto = false;
        // Decoding waits for the closing tag, so an escape that arrives split between two texto
        // calls is whole by now.
        tabla.agregar(decodificar_escapes(_actual));
    } else if (nombre == "rPh") {
        if (_en_fonetica) --_en_fonetica;
    } else if (nombre == "si") {
        _en_si = false;
    }
}

}  // namespace velkor::xlsx::interno

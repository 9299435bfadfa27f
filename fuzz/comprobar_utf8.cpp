/*
 * Tells whether a text is well-formed UTF-8 by reading it one character at a time: the first byte
 * fixes the length and the range allowed for the second, and the remaining ones must be 80 to BF.
 * An empty text is well formed.
 */
#include "comprobaciones.h"

namespace velkor::comprobar {

bool utf8_bien_formado(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t largo;
        unsigned char min2 = 0x80, max2 = 0xBF;
        // C0 and C1 stay out because they could start nothing but overlong forms.
        if (b >= 0xC2 && b <= 0xDF) {
            largo = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            largo = 3;
            if (b == 0xE0) min2 = 0xA0;  // sin sobrelargos
            if (b == 0xED) max2 = 0x9F;  // sin sustitutos
        } else if (b >= 0xF0 && b <= 0xF4) {
            largo = 4;
            if (b == 0xF0) min2 = 0x90;
            if (b == 0xF4) max2 = 0x8F;  // nada más allá de U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is malformed; this also keeps the reads below
        // within bounds.
        if (i + largo > n) return false;
        const auto b2 = static_cast<unsigned char>(s[i + 1]);
        if (b2 < min2 || b2 > max2) return false;
        for (std::size_t k = 2; k < largo; ++k) {
            const auto bk = static_cast<unsigned char>(s[i + k]);
            if (bk < 0x80 || bk > 0xBF) return false;
        }
        i += largo;
    }
    return true;
}

}  // namespace velkor::comprobar

// Utilidades internas de las comprobaciones.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::comprobar {

// Texto legible de unos bytes para un mensaje de fallo (escapa lo no imprimible).
inline std::string mostrar(std::string_view s, std::size_t max = 200) {
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            r.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        }
    }
    if (s.size() > max) r += "...";
    return r + "\"";
}

// Parte los bytes en trozos separados por `sep`.
inline std::vector<std::string_view> partir(std::string_view s, char sep) {
    std::vector<std::string_view> r;
    std::size_t i = 0;
    for (;;) {
        const std::size_t k = s.find(sep, i);
        if (k == std::string_view::npos) {
            r.push_back(s.substr(i));
            return r;
        }
        r.push_back(s.substr(i, k - i));
        i = k + 1;
    }
}

// Archivo temporal propio del proceso, reutilizado en cada llamada.
std::string ruta_temporal(const char* sufijo);

}  // namespace velkor::comprobar

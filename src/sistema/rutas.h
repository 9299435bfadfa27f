// Rutas entre el texto del programa (UTF-8) y el sistema de archivos. En Windows,
// std::filesystem::path(std::string) decodifica con la página de códigos ANSI y una ruta con
// letras fuera de ella (griego, o ñ en otra página) no se encuentra: todo cruce entre texto y
// ruta pasa por este par.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkor::sistema {

/// Ruta a partir de texto UTF-8.
inline std::filesystem::path ruta_desde_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

/// Texto UTF-8 de una ruta.
inline std::string utf8_de_ruta(const std::filesystem::path& ruta) {
    const std::u8string u = ruta.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace velkor::sistema

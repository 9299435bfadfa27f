#include <unistd.h>

#include <filesystem>

#include "comprobar_comun.h"

namespace velkor::comprobar {

std::string ruta_temporal(const char* sufijo) {
    // Una carpeta por proceso: las pruebas que se bifurcan no comparten archivos.
    const auto carpeta =
        std::filesystem::temp_directory_path() / ("velkor-comprobar-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    return (carpeta / sufijo).string();
}

}  // namespace velkor::comprobar

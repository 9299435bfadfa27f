#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "comprobar_comun.h"

namespace velkor::comprobar {

namespace {

std::filesystem::path carpeta_de(pid_t pid) {
    return std::filesystem::temp_directory_path() / ("velkor-comprobar-" + std::to_string(pid));
}

// Proceso cuya carpeta existe. Un hijo de fork() hereda el valor del padre y lo cambia por
// el suyo al pedir su primera ruta, así cada proceso borra solo la carpeta que creó.
std::atomic<pid_t> g_con_carpeta{0};

void borrar_carpeta() {
    if (g_con_carpeta.load() != ::getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(carpeta_de(::getpid()), ec);
}

}  // namespace

std::string ruta_temporal(const char* sufijo) {
    // Una carpeta por proceso: las pruebas que se bifurcan no comparten archivos. Se borra
    // al salir, para que miles de corridas no llenen el temporal del sistema; tras un fallo
    // fatal queda, con el archivo que lo provocó.
    const pid_t pid = ::getpid();
    const auto carpeta = carpeta_de(pid);
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    if (g_con_carpeta.exchange(pid) != pid) {
        static const bool registrado = (std::atexit(borrar_carpeta) == 0);
        (void)registrado;
    }
    return (carpeta / sufijo).string();
}

}  // namespace velkor::comprobar

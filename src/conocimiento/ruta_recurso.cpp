#include "conocimiento/ruta_recurso.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "sistema/archivos.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace velkor {

namespace {

fs::path ruta_ejecutable() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return fs::path(buf);
#else
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
#endif
}

bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Los archivos a los que el programa agrega registros.
bool se_agrega(std::string_view nombre) {
    static constexpr std::array<std::string_view, 2> kAgregados = {"RAG.csv", "Logica.csv"};
    for (std::string_view n : kAgregados) {
        if (nombre == n) return true;
    }
    return false;
}

// Primer lugar de los datos que se distribuyen donde existe el archivo.
std::optional<fs::path> distribuido(const std::string& nombre, const LugaresDatos& l) {
    const fs::path junto = fs::path(l.programa) / nombre;
    if (existe(junto)) return junto;
    for (const std::string& carpeta : l.distribuidos) {
        const fs::path p = fs::path(carpeta) / nombre;
        if (existe(p)) return p;
    }
    return std::nullopt;
}

// La copia del usuario; la primera vez nace como copia del archivo que se distribuye y
// nunca se pisa. Nada si no se puede tener.
std::optional<std::string> copia_del_usuario(const std::string& nombre, const LugaresDatos& l) {
    if (l.usuario.empty()) return std::nullopt;
    const fs::path copia = fs::path(l.usuario) / nombre;
    if (existe(copia)) return copia.string();
    std::error_code ec;
    fs::create_directories(l.usuario, ec);
    if (ec || !sistema::se_puede_escribir_en(l.usuario)) return std::nullopt;
    if (const auto origen = distribuido(nombre, l)) {
        const sistema::ContenidoArchivo c = sistema::leer_archivo(origen->string());
        if (c.estado == sistema::EstadoLectura::leido) {
            try {
                // Exclusiva: otra copia del programa que la creó antes gana, nada se pisa.
                sistema::crear_exclusivo(copia.string(), c.bytes);
            } catch (const sistema::ErrorArchivo&) {
                return std::nullopt;
            }
        }
    }
    return copia.string();
}

}  // namespace

LugaresDatos lugares_datos() {
    LugaresDatos l;
    l.programa = directorio_programa();
    l.programa_escribible = sistema::se_puede_escribir_en(l.programa);
    l.distribuidos.push_back(
        (fs::path(l.programa).parent_path() / "share" / "velkor-tax").lexically_normal().string());
#ifdef VELKOR_DIR_DATOS
    l.distribuidos.emplace_back(VELKOR_DIR_DATOS);
#endif
    l.usuario = sistema::carpeta_datos_usuario();
    return l;
}

std::string directorio_programa() {
    fs::path exe = ruta_ejecutable();
    if (exe.empty()) {
        std::error_code ec;
        return fs::current_path(ec).string();
    }
    return exe.parent_path().string();
}

std::string obtener_ruta_recurso(const std::string& nombre_archivo) {
    return ubicar_recurso(nombre_archivo, lugares_datos());
}

std::string ubicar_recurso(const std::string& nombre_archivo, const LugaresDatos& lugares) {
    if (!lugares.programa_escribible && se_agrega(nombre_archivo)) {
        if (auto copia = copia_del_usuario(nombre_archivo, lugares)) return *copia;
    }
    if (const auto p = distribuido(nombre_archivo, lugares)) return p->string();
    if (existe(nombre_archivo)) {
        std::error_code ec;
        fs::path abs = fs::absolute(nombre_archivo, ec);
        if (!ec) return abs.string();
    }
    return (fs::path(lugares.programa) / nombre_archivo).string();
}

}  // namespace velkor

#include "conocimiento/ruta_recurso.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

std::string directorio_programa() {
    fs::path exe = ruta_ejecutable();
    if (exe.empty()) {
        std::error_code ec;
        return fs::current_path(ec).string();
    }
    return exe.parent_path().string();
}

std::string obtener_ruta_recurso(const std::string& nombre_archivo) {
    const fs::path candidato_a = fs::path(directorio_programa()) / nombre_archivo;
    if (existe(candidato_a)) return candidato_a.string();
#ifdef VELKOR_DIR_DATOS
    const fs::path candidato_b = fs::path(VELKOR_DIR_DATOS) / nombre_archivo;
    if (existe(candidato_b)) return candidato_b.string();
#endif
    if (existe(nombre_archivo)) {
        std::error_code ec;
        fs::path abs = fs::absolute(nombre_archivo, ec);
        if (!ec) return abs.string();
    }
    return candidato_a.string();
}

}  // namespace velkor

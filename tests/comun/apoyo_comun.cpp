/*
 * Gives the tests throwaway folders, raw file access, XML escaping, workbooks made with
 * libxlsxwriter, a settable VELKOR_HOY and, outside Windows, a way to run checks without root's
 * powers. CarpetaTemporal owns its directory from construction to destruction, and
 * como_usuario_sin_privilegios hands that directory to another user for the checks. File and
 * workbook writers throw when they fail, so a test does not carry on with a broken fixture.
 */
#include "apoyo_comun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velkor::prueba {

namespace fs = std::filesystem;

CarpetaTemporal::CarpetaTemporal() {
    // Como mkdtemp, pero también en Windows: create_directory falla si el nombre ya existe.
    static std::mt19937_64 azar{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (int intento = 0; intento < 100; ++intento) {
        // Fourteen characters of prefix, sixteen hex digits and the terminator make 31, which fits
        // in 32.
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "velkor-prueba-%016llx",
                      static_cast<unsigned long long>(azar()));
        if (fs::create_directory(base / nombre)) {
            _ruta = (base / nombre).string();
            return;
        }
    }
    throw std::runtime_error("no se pudo crear la carpeta temporal");
}

// Uses the error_code overloads throughout, since a destructor must not throw; if removal fails,
// the folder is left behind.
CarpetaTemporal::~CarpetaTemporal() {
    std::error_code ec;
    // Devuelve los permisos antes de borrar: una prueba pudo dejar carpetas sin escritura.
    fs::permissions(_ruta, fs::perms::owner_all, fs::perm_options::add, ec);
    // A directory gets its permissions back before increment steps into it; otherwise the walk
    // could not open it.
    for (auto it = fs::recursive_directory_iterator(_ruta, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(_ruta, ec);
}

// Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty string,
// not as an error.
std::string leer_archivo(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void escribir_archivo(const fs::path& ruta, std::string_view bytes) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closes before checking, because a buffered write may fail only when it is flushed.
    f.close();
    if (!f) throw std::runtime_error("no se pudo escribir " + ruta.string());
}

std::vector<std::string> archivos_de(const fs::path& carpeta) {
    std::vector<std::string> r;
    // A folder that does not exist gives an empty list. Sorting is needed because the iteration
    // order is unspecified.
    if (!fs::is_directory(carpeta)) return r;
    for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// Works in one pass, so an ampersand it has just produced is not escaped again. Bytes of UTF-8
// sequences pass through unchanged.
std::string escapar_xml(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string escribir_libro(const std::string& ruta,
                           const std::function<void(lxw_workbook*)>& llenar,
                           bool memoria_constante) {
    lxw_workbook_options op{};
    // In constant memory mode libxlsxwriter flushes rows as it goes, so llenar must write them in
    // ascending order.
    op.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* libro = workbook_new_opt(ruta.c_str(), &op);
    if (!libro) throw std::runtime_error("no se pudo crear " + ruta);
    llenar(libro);
    // Closing writes the file and frees the workbook, so llenar must not close it.
    if (workbook_close(libro) != LXW_NO_ERROR) throw std::runtime_error("no se cerró " + ruta);
    return ruta;
}

void fijar_hoy(const char* valor) {
#ifdef _WIN32
    _putenv_s("VELKOR_HOY", valor ? valor : "");
#else
    // A null valor clears the variable. The setting lasts for the whole process until the next
    // call.
    if (valor)
        ::setenv("VELKOR_HOY", valor, 1);
    else
        ::unsetenv("VELKOR_HOY");
#endif
}

#ifndef _WIN32
// Root bypasses permission bits, so under root the body runs in a forked child as nobody. Changes
// it makes to memory do not reach the caller.
void como_usuario_sin_privilegios(const CarpetaTemporal& propia,
                                  const std::function<void()>& cuerpo) {
    if (::geteuid() != 0) {
        cuerpo();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "las pruebas corren como root y no hay usuario nobody";
    // Copied out because getpwnam returns storage that later calls may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    namespace fs = std::filesystem;
    // The recursive walk does not yield the folder itself, so it is handed over separately.
    ASSERT_EQ(::chown(propia.ruta().c_str(), uid, gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(propia.ruta())) {
        ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0) << e.path();
    }
    // Flushed before fork; pending output would otherwise be printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t hijo = ::fork();
    ASSERT_NE(hijo, -1);
    if (hijo == 0) {
        // Groups go first: after setuid the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(120);
        cuerpo();
        std::fflush(stdout);
        // Skips exit handlers and destructors, so the child neither continues the test run nor
        // deletes the parent's folder.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    // The exit code is meaningful only after a normal exit, hence this check first.
    ASSERT_TRUE(WIFEXITED(estado)) << "el proceso hijo como nobody terminó por una señal";
    ASSERT_NE(WEXITSTATUS(estado), 120) << "no se pudo tomar la identidad de nobody";
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "las comprobaciones hechas como nobody fallaron (arriba)";
}
#endif

}  // namespace velkor::prueba

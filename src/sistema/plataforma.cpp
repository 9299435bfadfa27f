#include "sistema/plataforma.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "sistema/rutas.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h va después de windows.h.
#include <shellapi.h>
#endif

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velkor::sistema {

void bajar_prioridad_del_hilo() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // En Linux la cortesía (nice) es de cada hilo: se le pide al hilo por su identificador.
    const auto hilo = static_cast<id_t>(::syscall(SYS_gettid));
    const int actual = ::getpriority(PRIO_PROCESS, hilo);
    ::setpriority(PRIO_PROCESS, hilo, std::min(actual + 2, 19));
#endif
}

std::vector<std::string> argumentos_utf8(int argc, char** argv) {
#ifdef _WIN32
    (void)argv;
    int n = 0;
    LPWSTR* anchos = CommandLineToArgvW(GetCommandLineW(), &n);
    if (anchos) {
        std::vector<std::string> r;
        for (int i = 1; i < n; ++i) r.push_back(utf8_de_ruta(std::filesystem::path(anchos[i])));
        LocalFree(anchos);
        return r;
    }
    // Sin línea ancha (no debería pasar): los de main, aunque pierdan letras.
#endif
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#ifdef _WIN32
namespace {

// Página de códigos de salida que tenía la consola; 0 si no hay nada que devolver. El manejador
// de Ctrl+C corre en otro hilo: de ahí el atómico.
std::atomic<UINT> pagina_anterior{0};

void devolver_pagina() {
    const UINT antes = pagina_anterior.exchange(0);
    if (antes != 0) SetConsoleOutputCP(antes);
}

BOOL WINAPI al_interrumpir(DWORD) {
    devolver_pagina();
    return FALSE;  // sigue el manejador de siempre, que termina el proceso
}

}  // namespace

ConsolaUtf8::ConsolaUtf8() {
    const UINT antes = GetConsoleOutputCP();  // 0 sin consola
    if (antes == 0 || antes == CP_UTF8) return;
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    pagina_anterior = antes;
    SetConsoleCtrlHandler(al_interrumpir, TRUE);
}

ConsolaUtf8::~ConsolaUtf8() {
    SetConsoleCtrlHandler(al_interrumpir, FALSE);
    // Lo escrito aún en los búferes se muestra con la página UTF-8, no con la que vuelve.
    std::fflush(nullptr);
    devolver_pagina();
}
#else
ConsolaUtf8::ConsolaUtf8() = default;
ConsolaUtf8::~ConsolaUtf8() = default;
#endif

std::string carpeta_ejecutable() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // Zero means failure, and a result equal to the buffer size means a truncated path.
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return utf8_de_ruta(std::filesystem::path(buf).parent_path());
#else
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : utf8_de_ruta(p.parent_path());
#endif
}

}  // namespace velkor::sistema

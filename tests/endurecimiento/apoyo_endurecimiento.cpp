/*
 * Prints elapsed time and peak memory for worst cases measured by hand, and screens error texts
 * for broken UTF-8 and known English fragments. The two functions are independent; the first keeps
 * the time of the previous call in a static variable without a lock, so it expects calls from one
 * thread.
 */
#include "apoyo_endurecimiento.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "comprobaciones.h"

namespace velkor::pruebas {

void informar_medida(std::string_view caso) {
    // Set on the first call, just before ahora, so that call reports about 0 s and serves to start
    // the clock.
    static auto antes = std::chrono::steady_clock::now();
    const auto ahora = std::chrono::steady_clock::now();
    if (std::getenv("VELKOR_MEDIR")) {
        long mib = 0;
#ifndef _WIN32
        struct rusage uso {};
        ::getrusage(RUSAGE_SELF, &uso);
        // Linux gives this figure in KiB, so 204800 becomes 200 MiB. It is a peak and never goes
        // down: a light case after a heavy one shows the heavy one's figure.
        mib = uso.ru_maxrss / 1024;
#endif
        std::fprintf(stderr, "[medida] %.*s: %.2f s, memoria residente máxima %ld MiB\n",
                     static_cast<int>(caso.size()), caso.data(),
                     std::chrono::duration<double>(ahora - antes).count(), mib);
    }
    // Updated even when nothing is printed.
    antes = ahora;
}

bool es_mensaje_en_espanol(std::string_view m) {
    if (m.empty() || !comprobar::utf8_bien_formado(m)) return false;
    // Textos de libzip (zip_strerror), expat (XML_ErrorString) y strerror.
    static const char* const kIngles[] = {"Not a zip archive",
                                          "No such file",
                                          "Read error",
                                          "Zip archive inconsistent",
                                          "not well-formed",
                                          "undefined entity",
                                          "syntax error",
                                          "unclosed token",
                                          "Invalid argument",
                                          "Malloc failure",
                                          "CRC error",
                                          "Compression method not supported",
                                          "Encryption method not supported",
                                          "Permission denied",
                                          "Is a directory",
                                          "junk after document element",
                                          "mismatched tag",
                                          "invalid token",
                                          "bad_alloc",
                                          "basic_string",
                                          "vector::",
                                          "stoi",
                                          "stod",
                                          "std::"};
    // A case-sensitive substring search: "No such file or directory" fails because it contains "No
    // such file". Passing means that none of these fragments appear, not that the language was
    // recognised.
    for (const char* i : kIngles)
        if (m.find(i) != std::string_view::npos) return false;
    return true;
}

}  // namespace velkor::pruebas

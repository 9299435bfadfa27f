// Salida de errores del lote: las líneas que libxlsxwriter imprime por su cuenta, en inglés.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "lote/interno.h"

namespace velkor::lote {

namespace {

// The prefix counts only at position 0, so a line with "[ERROR]" further along is kept as the
// program's own.
bool es_de_la_biblioteca(std::string_view linea) {
    return linea.rfind("[ERROR]", 0) == 0 || linea.rfind("[WARNING]", 0) == 0;
}

}  // namespace

CapturaErrores::CapturaErrores() {
#ifndef _WIN32
    // Flush before redirecting, or text already buffered would land in the temporary file.
    std::cerr.flush();
    std::fflush(stderr);
    _archivo = std::tmpfile();
    if (!_archivo) return;
    _guardado = ::dup(2);
    // If either call fails, everything is undone and `_archivo` goes back to null, the mark that
    // nothing is being captured.
    if (_guardado < 0 || ::dup2(::fileno(_archivo), 2) < 0) {
        if (_guardado >= 0) ::close(_guardado);
        _guardado = -1;
        std::fclose(_archivo);
        _archivo = nullptr;
    }
#endif
}

CapturaErrores::~CapturaErrores() {
    (void)terminar();
}

std::size_t CapturaErrores::terminar() {
    std::size_t de_biblioteca = 0;
#ifndef _WIN32
    // Makes a second call, such as the destructor's after an explicit one, return 0 without
    // touching descriptor 2.
    if (!_archivo) return 0;
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(_guardado, 2);
    ::close(_guardado);
    _guardado = -1;
    std::string capturado;
    // The duplicated descriptor shares its offset with `_archivo`, which the captured writes left
    // at the end.
    std::rewind(_archivo);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, _archivo)) > 0;)
        capturado.append(buf, n);
    std::fclose(_archivo);
    _archivo = nullptr;
    // Lo demás (la línea de avance, los avisos propios) vuelve en su orden.
    std::string resto;
    for (std::size_t i = 0; i < capturado.size();) {
        std::size_t fin = capturado.find('\n', i);
        // A last line without a newline still counts: "ab\ncd" gives [0,3) and then [3,5).
        fin = fin == std::string::npos ? capturado.size() : fin + 1;
        const std::string_view linea(capturado.data() + i, fin - i);
        if (es_de_la_biblioteca(linea))
            ++de_biblioteca;
        else
            resto += linea;
        i = fin;
    }
    std::cerr << resto << std::flush;
#endif
    return de_biblioteca;
}

}  // namespace velkor::lote

/*
 * Gives the batch tests what they need around the program under test: it writes a small input
 * report, runs an executable while capturing its exit code and both outputs, and reads back the
 * resulting workbooks. The launcher has one implementation for Windows and another for POSIX with
 * the same result; both send the outputs to files in a temporary folder, wait for the child and
 * then read them. The functions share no state, and those that read a workbook open it again on
 * each call.
 */
#include "apoyo_lote.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <xlsxwriter.h>

#include <sstream>
#include <stdexcept>

#include "xlsx/xlsx.h"

#ifndef _WIN32
// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// inherits the environment of the tests.
extern char** environ;
#endif

namespace velkor::prueba {

// Rows and columns count from 0 in libxlsxwriter, so the titles at 13 are row 14 in Excel and the
// data starts at row 15. The labels go in column A and their values in C; a reader that locates
// the data by position depends on this layout.
void escribir_reporte(const std::filesystem::path& ruta, const std::string& nombre, int ano,
                      const std::vector<Partida>& partidas, const std::string& nit) {
    escribir_libro(ruta.string(), [&](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
        worksheet_write_string(ws, 0, 0, "REPORTE DE INFORMACIÓN EXÓGENA", nullptr);
        worksheet_write_string(ws, 2, 0, "Año al que se refiere la consulta:", nullptr);
        // The year is written as text, unlike the amounts below, which are real numbers.
        worksheet_write_string(ws, 2, 2, std::to_string(ano).c_str(), nullptr);
        worksheet_write_string(ws, 4, 0, "Número de Identificación:", nullptr);
        worksheet_write_string(ws, 4, 2, nit.c_str(), nullptr);
        worksheet_write_string(ws, 5, 0, "Nombres / Razón Social:", nullptr);
        worksheet_write_string(ws, 5, 2, nombre.c_str(), nullptr);
        const char* titulos[] = {"Nit", "Tercero", "", "", "Detalle", "Valor", "Uso", "Info"};
        for (lxw_col_t c = 0; c < 8; ++c) worksheet_write_string(ws, 13, c, titulos[c], nullptr);
        lxw_row_t fila = 14;
        for (const Partida& p : partidas) {
            // Column A, titled Nit, is left without a value in the data rows.
            worksheet_write_string(ws, fila, 1, p.tercero.c_str(), nullptr);
            worksheet_write_string(ws, fila, 4, p.detalle.c_str(), nullptr);
            worksheet_write_number(ws, fila, 5, p.valor, nullptr);
            worksheet_write_string(ws, fila, 6, p.uso.c_str(), nullptr);
            worksheet_write_string(ws, fila, 7, p.info_adic.c_str(), nullptr);
            ++fila;
        }
    });
}

#ifdef _WIN32
namespace {

// Converts UTF-8 to UTF-16 for the wide Windows calls. The empty string returns early because
// MultiByteToWideChar treats a length of 0 as an error.
std::wstring ancho(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call just measures. As the length is explicit, no terminator is counted and the
    // result has exactly n units.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

// Un argumento de la línea de órdenes tal como lo parte CommandLineToArgvW: entre comillas, con
// las barras inversas que preceden a una comilla duplicadas.
void agregar_argumento(std::wstring& linea, const std::wstring& a) {
    if (!linea.empty()) linea += L' ';
    linea += L'"';
    std::size_t barras = 0;
    for (const wchar_t c : a) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        // Pending backslashes are written once the next character is known. Before a quote, n of
        // them become 2n + 1, the last one escaping the quote: one backslash and a quote come out
        // as three backslashes and a quote. Before another character they stay as they were.
        linea.append(c == L'"' ? 2 * barras + 1 : barras, L'\\');
        barras = 0;
        linea += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise a folder ending in
    // one would escape that quote and swallow the next argument.
    linea.append(2 * barras, L'\\');
    linea += L'"';
}

// The TRUE in the attributes makes the handle inheritable; without it the child could not use it
// as a standard stream.
HANDLE abrir_heredable(const std::string& ruta, DWORD acceso, DWORD disposicion) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(ancho(ruta).c_str(), acceso, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposicion, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Files instead of pipes let the child write any amount to both outputs without blocking while the
// parent waits.
Salida ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                bool error_en_terminal) {
    if (error_en_terminal) throw std::runtime_error("sin pseudoterminal en Windows");
    const CarpetaTemporal dir;
    const std::string ruta_salida = dir.archivo("salida");
    const std::string ruta_error = dir.archivo("error");
    HANDLE entrada = abrir_heredable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE salida = abrir_heredable(ruta_salida, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE error = abrir_heredable(ruta_error, GENERIC_WRITE, CREATE_ALWAYS);
    if (entrada == INVALID_HANDLE_VALUE || salida == INVALID_HANDLE_VALUE ||
        error == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no se pudieron abrir los archivos de salida de " + programa);
    std::wstring linea;
    agregar_argumento(linea, ancho(programa));
    for (const std::string& a : argumentos) agregar_argumento(linea, ancho(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without this flag Windows ignores the three handles set below.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = entrada;
    si.hStdOutput = salida;
    si.hStdError = error;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command line, hence the writable buffer of `linea`. The TRUE
    // argument turns on handle inheritance.
    const BOOL lanzado = CreateProcessW(ancho(programa).c_str(), linea.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child holds its own copies, so the parent closes its handles whether or not the launch
    // worked.
    CloseHandle(entrada);
    CloseHandle(salida);
    CloseHandle(error);
    if (!lanzado) throw std::runtime_error("no se pudo lanzar " + programa);
    // The exit code is final once the process has ended; before that GetExitCodeProcess reports it
    // as still active.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD codigo = 0;
    GetExitCodeProcess(pi.hProcess, &codigo);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // La consola de Windows escribe texto con CR LF: las pruebas comparan las líneas.
    auto sin_cr = [](std::string t) {
        std::string r;
        // A CR is dropped when an LF follows it; a lone CR, as in a progress line, is kept.
        for (std::size_t i = 0; i < t.size(); ++i)
            if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) r += t[i];
        return r;
    };
    Salida s;
    s.codigo = static_cast<int>(codigo);
    s.salida = sin_cr(leer_archivo(ruta_salida));
    s.error = sin_cr(leer_archivo(ruta_error));
    return s;
}
#else
Salida ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                bool error_en_terminal) {
    const CarpetaTemporal dir;
    const std::string ruta_salida = dir.archivo("salida");
    const std::string ruta_error = dir.archivo("error");

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // With /dev/null as input, a child that tries to read gets end of file instead of waiting for
    // the keyboard.
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 1, ruta_salida.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int maestro = -1;
    if (error_en_terminal) {
        // O_NOCTTY keeps the pseudoterminal from becoming the controlling terminal of the test
        // process. grantpt and unlockpt must come before the other end is opened, which the child
        // does as its descriptor 2.
        maestro = posix_openpt(O_RDWR | O_NOCTTY);
        if (maestro < 0 || grantpt(maestro) != 0 || unlockpt(maestro) != 0)
            throw std::runtime_error("sin pseudoterminal");
        posix_spawn_file_actions_addopen(&acciones, 2, ptsname(maestro), O_WRONLY | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&acciones, 2, ruta_error.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // argv needs writable strings, so the arguments are copied. The pointers are taken after the
    // program name is inserted, since the insertion can move the strings; `copia` must live until
    // posix_spawn returns.
    std::vector<std::string> copia = argumentos;
    copia.insert(copia.begin(), programa);
    std::vector<char*> argv;
    for (std::string& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (r != 0) throw std::runtime_error("no se pudo lanzar " + programa);
    int estado = 0;
    // The output files are read after the child ends, when they are complete.
    waitpid(pid, &estado, 0);

    Salida s;
    // A child ended by a signal gives 128 plus its number, as in a shell: signal 11 gives 139.
    s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    s.salida = leer_archivo(ruta_salida);
    if (error_en_terminal) {
        // Lo escrito queda en la pseudoterminal; al cerrarse el otro extremo read da EIO.
        char buf[4096];
        for (ssize_t n; (n = read(maestro, buf, sizeof buf)) > 0;) s.error.append(buf, n);
        close(maestro);
    } else {
        s.error = leer_archivo(ruta_error);
    }
    return s;
}
#endif

Salida ejecutar_lote(const std::vector<std::string>& argumentos, bool error_en_terminal) {
    return ejecutar(VELKOR_LOTE, argumentos, error_en_terminal);
}

// Returns the sheet names in workbook order.
std::vector<std::string> hojas(const std::filesystem::path& libro) {
    const auto l = xlsx::LibroXlsx::abrir(libro.string());
    std::vector<std::string> r;
    for (std::size_t i = 0; i < l.numero_hojas(); ++i) r.push_back(l.nombre_hoja(i));
    return r;
}

// Returns the non-empty cell texts in the order recorrer_hoja visits them, without their
// positions. A name that matches no sheet gives an empty list, not an error.
std::vector<std::string> textos_hoja(const std::filesystem::path& libro,
                                     const std::string& nombre_hoja) {
    const auto l = xlsx::LibroXlsx::abrir(libro.string());
    std::vector<std::string> r;
    for (std::size_t i = 0; i < l.numero_hojas(); ++i) {
        if (l.nombre_hoja(i) != nombre_hoja) continue;
        l.recorrer_hoja(i, [&](const xlsx::Celda& c) {
            std::string t = xlsx::texto_de_valor(c.valor);
            if (!t.empty()) r.push_back(std::move(t));
        });
    }
    return r;
}

// A final line break adds no empty line, but blank lines in between count: "a\n\nb\n" gives a, an
// empty string and b.
std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

}  // namespace velkor::prueba

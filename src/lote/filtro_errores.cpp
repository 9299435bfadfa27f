// El filtro de la salida de errores: un tubo en el descriptor 2 y, al otro lado, quien quita
// las líneas de libxlsxwriter y pasa lo demás a la salida real.
#include "lote/filtro_errores.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <system_error>
#include <thread>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velkor::lote {

namespace {

// La salida real mientras hay un filtro; -1 si no lo hay.
int real_activa = -1;

// Decide línea por línea, sin guardar más que el comienzo de cada una: una línea que empieza
// por una de las marcas de libxlsxwriter se quita entera; cualquier otra pasa en cuanto se
// sabe que no es de la biblioteca, aunque no termine nunca (un informe cortado por la muerte
// del proceso).
class Criba {
  public:
    template <class Escribir>
    void pasar(const char* p, std::size_t n, Escribir&& escribir) {
        std::size_t i = 0;
        while (i < n) {
            if (_estado == Estado::pasando || _estado == Estado::quitando) {
                const void* fin = std::memchr(p + i, '\n', n - i);
                const std::size_t hasta =
                    fin ? static_cast<std::size_t>(static_cast<const char*>(fin) - p) + 1 : n;
                if (_estado == Estado::pasando) escribir(p + i, hasta - i);
                if (fin) _estado = Estado::inicio;
                i = hasta;
                continue;
            }
            _comienzo[_guardados++] = p[i++];
            const std::string_view visto(_comienzo, _guardados);
            if (visto == kError || visto == kAviso) {
                _estado = Estado::quitando;
                _guardados = 0;
                ++quitadas;
            } else if (!comienza(kError, visto) && !comienza(kAviso, visto)) {
                escribir(_comienzo, _guardados);
                _estado = visto.back() == '\n' ? Estado::inicio : Estado::pasando;
                _guardados = 0;
            }
        }
    }
    // Al final, lo que se guardaba del comienzo de una línea inacabada.
    template <class Escribir>
    void cerrar(Escribir&& escribir) {
        if (_guardados > 0) escribir(_comienzo, _guardados);
        _guardados = 0;
    }
    std::size_t quitadas = 0;

  private:
    static constexpr std::string_view kError = "[ERROR]";
    static constexpr std::string_view kAviso = "[WARNING]";
    static bool comienza(std::string_view marca, std::string_view visto) {
        return marca.substr(0, visto.size()) == visto;
    }
    enum class Estado { inicio, pasando, quitando };
    Estado _estado = Estado::inicio;
    char _comienzo[16] = {};
    std::size_t _guardados = 0;
};

#ifdef _WIN32
// Si el proceso muere con el filtro puesto, el hilo muere con él y lo que Windows, Wine o la
// biblioteca de C escriben en ese momento se queda en el tubo: el programa saldría sin una
// palabra. Estos avisos van derecho a la salida real, con WriteFile (sin cerrojos de la
// biblioteca de C, que el hilo que falló puede tener tomados).
HANDLE salida_de_auxilio = INVALID_HANDLE_VALUE;

void decir_en_auxilio(const char* texto) {
    if (salida_de_auxilio == INVALID_HANDLE_VALUE) return;
    DWORD escritos = 0;
    WriteFile(salida_de_auxilio, texto, static_cast<DWORD>(std::strlen(texto)), &escritos, nullptr);
}

// Una falla que nadie atrapó (acceso a memoria inválida, desbordamiento de la pila): se dice y
// el proceso termina con el código de la excepción, sin esperar un depurador ni un diálogo.
LONG WINAPI al_fallar(EXCEPTION_POINTERS* info) {
    char texto[200];
    std::snprintf(texto, sizeof texto,
                  "velkor-lote: error inesperado: el programa se detuvo por una falla interna "
                  "(excepción de Windows 0x%08lX).\r\n",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    decir_en_auxilio(texto);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort(), también el de std::terminate.
void al_abortar(int) {
    decir_en_auxilio(
        "velkor-lote: error inesperado: el programa se detuvo por una falla interna "
        "(abort de la biblioteca de C).\r\n");
}

void escribir_todo(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const int parte = n > 1u << 20 ? 1 << 20 : static_cast<int>(n);
        const int w = ::_write(fd, p, static_cast<unsigned>(parte));
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}
#else
void escribir_todo(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // una salida cerrada no detiene la lectura del tubo
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// El proceso hijo: lee el tubo (ya en el descriptor 0) hasta que el programa lo cierra o
// muere, y escribe en el 2, la salida real. No responde a Ctrl+C ni a la terminación: sale
// cuando no queda nadie que escriba, después de pasar lo último.
[[noreturn]] void filtrar_en_hijo(std::size_t* quitadas) {
    struct sigaction ignorar {};
    ignorar.sa_handler = SIG_IGN;
    for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
        ::sigaction(s, &ignorar, nullptr);
    Criba criba;
    const auto escribir = [](const char* p, std::size_t n) { escribir_todo(2, p, n); };
    static char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        criba.pasar(buf, static_cast<std::size_t>(n), escribir);
        *quitadas = criba.quitadas;
    }
    criba.cerrar(escribir);
    *quitadas = criba.quitadas;
    ::_exit(0);
}
#endif

}  // namespace

FiltroErrores::Directo::int_type FiltroErrores::Directo::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    escribir_todo(descriptor, &ch, 1);
    return c;
}

std::streamsize FiltroErrores::Directo::xsputn(const char* s, std::streamsize n) {
    escribir_todo(descriptor, s, static_cast<std::size_t>(n));
    return n;
}

#ifdef _WIN32

struct FiltroErrores::Hilo {
    std::thread hilo;
    std::size_t quitadas = 0;
    LPTOP_LEVEL_EXCEPTION_FILTER filtro_anterior = nullptr;
    void (*abortar_anterior)(int) = SIG_DFL;
};

FiltroErrores::FiltroErrores() {
    std::cerr.flush();
    std::fflush(stderr);
    int tubo[2];
    if (::_pipe(tubo, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) return;
    const int real = ::_dup(2);
    if (real < 0) {
        ::_close(tubo[0]);
        ::_close(tubo[1]);
        return;
    }
    // El hilo antes que el cambio del descriptor 2: si no se puede crear, nada cambió y lo que
    // el programa diga llega como siempre.
    auto hilo = std::make_unique<Hilo>();
    try {
        hilo->hilo = std::thread([lectura = tubo[0], real, h = hilo.get()] {
            Criba criba;
            const auto escribir = [real](const char* p, std::size_t n) {
                escribir_todo(real, p, n);
            };
            char buf[1 << 14];
            for (int n; (n = ::_read(lectura, buf, sizeof buf)) > 0;)
                criba.pasar(buf, static_cast<std::size_t>(n), escribir);
            criba.cerrar(escribir);
            ::_close(lectura);
            h->quitadas = criba.quitadas;
        });
    } catch (const std::system_error&) {
        ::_close(real);
        ::_close(tubo[0]);
        ::_close(tubo[1]);
        return;
    }
    if (::_dup2(tubo[1], 2) != 0) {
        ::_close(tubo[1]);  // el hilo ve el fin del tubo y termina
        hilo->hilo.join();
        ::_close(real);
        return;
    }
    ::_close(tubo[1]);
    salida_de_auxilio = reinterpret_cast<HANDLE>(::_get_osfhandle(real));
    hilo->filtro_anterior = SetUnhandledExceptionFilter(al_fallar);
    hilo->abortar_anterior = std::signal(SIGABRT, al_abortar);
    _real = real;
    _hilo = std::move(hilo);
    _directo.descriptor = _real;
    _anterior = std::cerr.rdbuf(&_directo);
    real_activa = _real;
}

std::size_t FiltroErrores::terminar() {
    if (_real < 0) return 0;
    std::cerr.rdbuf(_anterior);
    std::fflush(stderr);
    // Cerrar el último extremo de escritura del tubo le da al hilo el fin de lo que hay.
    ::_dup2(_real, 2);
    _hilo->hilo.join();
    // Sin el tubo, lo que se diga al morir ya llega solo a la salida real.
    SetUnhandledExceptionFilter(_hilo->filtro_anterior);
    std::signal(SIGABRT, _hilo->abortar_anterior == SIG_ERR ? SIG_DFL : _hilo->abortar_anterior);
    salida_de_auxilio = INVALID_HANDLE_VALUE;
    const std::size_t quitadas = _hilo->quitadas;
    _hilo.reset();
    ::_close(_real);
    _real = -1;
    real_activa = -1;
    return quitadas;
}

bool errores_en_terminal() {
    return ::_isatty(real_activa >= 0 ? real_activa : 2) != 0;
}

#else

FiltroErrores::FiltroErrores() {
    std::cerr.flush();
    std::fflush(stderr);
    void* compartido = ::mmap(nullptr, sizeof(std::size_t), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (compartido == MAP_FAILED) return;
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        ::munmap(compartido, sizeof(std::size_t));
        return;
    }
    _real = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    const pid_t hijo = _real < 0 ? -1 : ::fork();
    if (hijo == 0) {
        // Solo el tubo (como 0) y la salida real (el 2 de siempre): la salida estándar y
        // cualquier otro descriptor quedan para el programa, que los cierra cuando quiere.
        ::dup2(tubo[0], 0);
        ::close(1);
        if (::close_range(3, ~0u, 0) != 0)
            for (int fd = 3; fd < 65536; ++fd) ::close(fd);
        filtrar_en_hijo(static_cast<std::size_t*>(compartido));
    }
    ::close(tubo[0]);
    if (hijo < 0 || ::dup2(tubo[1], 2) < 0) {
        ::close(tubo[1]);
        if (hijo > 0)
            while (::waitpid(hijo, nullptr, 0) < 0 && errno == EINTR) {
            }
        if (_real >= 0) ::close(_real);
        _real = -1;
        ::munmap(compartido, sizeof(std::size_t));
        return;
    }
    ::close(tubo[1]);
    _hijo = hijo;
    _quitadas = static_cast<std::size_t*>(compartido);
    _directo.descriptor = _real;
    _anterior = std::cerr.rdbuf(&_directo);
    real_activa = _real;
}

std::size_t FiltroErrores::terminar() {
    if (_real < 0) return 0;
    std::cerr.rdbuf(_anterior);
    std::fflush(stderr);
    // El 2 vuelve a la salida real y, al cerrarse con eso el último extremo de escritura del
    // tubo, el hijo pasa lo que quede y sale.
    ::dup2(_real, 2);
    while (::waitpid(_hijo, nullptr, 0) < 0 && errno == EINTR) {
    }
    const std::size_t quitadas = *_quitadas;
    ::munmap(_quitadas, sizeof(std::size_t));
    _quitadas = nullptr;
    _hijo = -1;
    ::close(_real);
    _real = -1;
    real_activa = -1;
    return quitadas;
}

bool errores_en_terminal() {
    return ::isatty(real_activa >= 0 ? real_activa : 2) != 0;
}

#endif

FiltroErrores::~FiltroErrores() {
    (void)terminar();
}

}  // namespace velkor::lote

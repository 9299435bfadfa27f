// Operaciones de archivos sobre POSIX (Linux, macOS).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "sistema/archivos.h"
#include "sistema/aviso_espera.h"

namespace velkor::sistema {

namespace {

// Descriptor que se cierra solo; cerrar() informa el error de cierre a quien escribe.
class Descriptor {
  public:
    explicit Descriptor(int fd) : _fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    int get() const { return _fd; }
    bool valido() const { return _fd >= 0; }
    int cerrar() {
        const int r = ::close(_fd);
        _fd = -1;
        return r;
    }
    int soltar() {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

  private:
    int _fd;
};

// open() que vuelve a intentar si una señal lo interrumpe: en un montaje de red (CIFS, NFS) abrir
// puede esperar al servidor, y esa espera se interrumpe. No para O_EXCL: si la creación llegó
// al servidor antes de la señal, el segundo intento daría EEXIST por el archivo propio.
int abrir(const std::string& ruta, int banderas, mode_t modo = 0) {
    for (;;) {
        const int fd = ::open(ruta.c_str(), banderas | O_CLOEXEC, modo);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// Cuánto se espera a que otro devuelva un archivo que tiene prestado: un poco más que el plazo
// en que Linux se lo quita (lease-break-time, 45 s por omisión).
constexpr auto kEsperaPrestado = std::chrono::seconds(60);

// Abre para leer sin esperar a una FIFO (O_NONBLOCK). Con O_NONBLOCK, un archivo que otro tiene
// prestado con un «lease» (el servidor de archivos que lo comparte con otra máquina: Samba,
// NFS) da EAGAIN en vez de esperar a que lo devuelva. Al abrirlo el sistema ya se lo pidió:
// se vuelve a intentar hasta que lo devuelva. Un archivo prestado no es un archivo ilegible.
// Si falla, -1 y `err` dice por qué.
int abrir_para_leer(const std::string& ruta, int& err) {
    const auto limite = std::chrono::steady_clock::now() + kEsperaPrestado;
    auto pausa = std::chrono::milliseconds(1);
    for (;;) {
        const int fd = abrir(ruta, O_RDONLY | O_NONBLOCK);
        err = fd >= 0 ? 0 : errno;
        if (err != EAGAIN || std::chrono::steady_clock::now() >= limite) return fd;
        std::this_thread::sleep_for(pausa);
        pausa = std::min(pausa * 2, std::chrono::milliseconds(50));
    }
}

// Escribe todo el búfer con una sola llamada (el bucle solo cubre escrituras parciales). Si
// falla a medias, recorta lo escrito: lo nuestro es lo último del archivo (O_APPEND, o escrito
// desde el principio).
int escribir_todo(int fd, std::string_view buf) {
    // Counts the bytes already accepted. With 10 bytes and a first write that takes 6, the next
    // call starts at offset 6 and asks for 4. An empty buffer returns 0 without calling write.
    std::size_t hecho = 0;
    while (hecho < buf.size()) {
        const auto r = ::write(fd, buf.data() + hecho, buf.size() - hecho);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Saved first, because fstat and ftruncate can overwrite errno.
            const int err = errno;
            struct stat st {};
            const auto parcial = static_cast<off_t>(hecho);
            // If the file had 100 bytes and 40 of ours got in, st_size is 140 and the cut goes
            // back to 100. With hecho at 0 there is nothing to trim.
            if (hecho > 0 && ::fstat(fd, &st) == 0 && st.st_size >= parcial &&
                ::ftruncate(fd, st.st_size - parcial) != 0) {
                // Se informa el error de la escritura, que es el que explica el fallo.
            }
            return err;
        }
        hecho += static_cast<std::size_t>(r);
    }
    return 0;
}

// ruta only serves the error message and may differ from the file behind fd: crear_exclusivo
// writes to a temporary but reports the final name.
void escribir_y_cerrar(Descriptor& fd, const std::string& ruta, std::string_view buf) {
    if (const int err = escribir_todo(fd.get(), buf); err != 0) {
        lanzar_error("escribir en", ruta, err);
    }
    if (fd.cerrar() != 0) lanzar_error("escribir en", ruta, errno);
}

// "libro.csv" gives ".", "/libro.csv" gives "/" and "/datos/libro.csv" gives "/datos". Without the
// root case, the second would yield an empty string.
std::string carpeta_de(const std::string& ruta) {
    const auto barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return ruta.substr(0, barra);
}

// Lleva al disco el contenido de un archivo o las entradas de una carpeta.
int sincronizar(const std::string& ruta, int banderas) {
    Descriptor fd(abrir(ruta, banderas));
    if (!fd.valido()) return errno;
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace

ContenidoArchivo leer_archivo(const std::string& ruta) {
    ContenidoArchivo c;
    int err = 0;
    Descriptor fd(abrir_para_leer(ruta, err));
    if (!fd.valido()) {
        c.codigo = err;
        c.estado = c.codigo == ENOENT ? EstadoLectura::falta : EstadoLectura::error;
        return c;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        c.codigo = errno;
        c.estado = EstadoLectura::error;
        return c;
    }
    if (!S_ISREG(st.st_mode)) {
        c.estado = EstadoLectura::no_es_archivo;
        return c;
    }
    if (st.st_size > 0) c.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            c.codigo = errno;
            c.estado = EstadoLectura::error;
            c.bytes.clear();
            return c;
        }
        if (n == 0) break;
        c.bytes.append(buf, static_cast<std::size_t>(n));
    }
    c.estado = EstadoLectura::leido;
    return c;
}

bool existe(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0;
}

bool es_solo_lectura(const std::string& ruta) {
    // errno means something only after access fails, hence the order. A read-only file system
    // reports EROFS and therefore gives false.
    return existe(ruta) && ::access(ruta.c_str(), W_OK) != 0 && errno == EACCES;
}

bool se_puede_escribir_en(const std::string& carpeta) {
    // Creating an entry in a folder needs both write and search permission on it.
    return ::access(carpeta.c_str(), W_OK | X_OK) == 0;
}

std::string carpeta_datos_usuario() {
    // Solo una ruta absoluta cuenta (así lo pide XDG Base Directory).
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/velkor-tax";
    const char* casa = std::getenv("HOME");
    if (casa && casa[0] == '/') return std::string(casa) + "/.local/share/velkor-tax";
    return "";
}

// Reserves an empty temporary next to the destination, because rename can't cross file systems.
// The descriptor closes right away; escribir() and confirmar() reopen the file by name.
ReemplazoAtomico::ReemplazoAtomico(const std::string& destino) : _destino(destino) {
    const std::string carpeta = carpeta_de(destino);
    std::random_device azar;
    for (int intento = 0; intento < 16; ++intento) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string sufijo;
        for (int i = 0; i < 4; ++i) {
            // Each draw yields four hex digits from its low 16 bits, lowest first: 0x1A2B becomes
            // "b2a1". Four draws make a 16-digit suffix.
            for (unsigned v = azar(), k = 0; k < 4; ++k, v >>= 4) sufijo.push_back(kHex[v & 0xF]);
        }
        std::string ruta = carpeta + "/.velkor-" + sufijo + ".tmp";
        Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valido()) {
            _temporal = std::move(ruta);
            return;
        }
        // Only a name collision is worth another draw; any other error would repeat on each
        // attempt.
        if (errno != EEXIST) {
            const int err = errno;
            throw ErrorArchivo("No se puede escribir en la carpeta «" + carpeta +
                                   "»: " + describir_error(err) + ".",
                               err);
        }
    }
    throw ErrorArchivo("No se pudo reservar un archivo temporal en la carpeta «" + carpeta + "».",
                       EEXIST);
}

ReemplazoAtomico::~ReemplazoAtomico() {
    // An empty _temporal means confirmar() already renamed it; otherwise the unconfirmed temporary
    // is removed.
    if (!_temporal.empty()) ::unlink(_temporal.c_str());
}

void ReemplazoAtomico::conservar_permisos() {
    struct stat st {};
    if (::stat(_destino.c_str(), &st) != 0) return;
    // Dueño y grupo antes del modo (chown quita los bits de setuid y setgid). El dueño solo lo
    // puede dar root; el grupo, también quien pertenece a él. Si no se puede, el temporal queda
    // con los del que escribe y el modo sigue diciendo quién lee y escribe.
    if (::chown(_temporal.c_str(), st.st_uid, st.st_gid) != 0) {
        (void)::chown(_temporal.c_str(), static_cast<uid_t>(-1), st.st_gid);
    }
    if (::chmod(_temporal.c_str(), st.st_mode & 07777) != 0) {
        lanzar_error("escribir en", _destino, errno);
    }
}

void ReemplazoAtomico::escribir(std::string_view contenido) {
    Descriptor fd(abrir(_temporal, O_WRONLY | O_TRUNC));
    // Los errores nombran el archivo que el usuario conoce, no el temporal oculto.
    if (!fd.valido()) lanzar_error("escribir en", _destino, errno);
    escribir_y_cerrar(fd, _destino, contenido);
}

void ReemplazoAtomico::confirmar() {
    // Contenido en el disco antes del renombrado: un corte de luz no deja el destino vacío.
    if (const int err = sincronizar(_temporal, O_RDONLY); err != 0) {
        lanzar_error("escribir en", _destino, err);
    }
    if (::rename(_temporal.c_str(), _destino.c_str()) != 0) {
        const int err = errno;
        throw ErrorArchivo(
            "No se pudo reemplazar «" + _destino + "»: " + describir_error(err) + ".", err);
    }
    _temporal.clear();
    // El renombrado mismo, en el disco. Si esto falla el destino ya es el nuevo: no se informa.
    (void)sincronizar(carpeta_de(_destino), O_RDONLY | O_DIRECTORY);
}

void reemplazar_archivo(const std::string& destino, std::string_view contenido) {
    ReemplazoAtomico r(destino);
    r.escribir(contenido);
    r.confirmar();
}

bool crear_exclusivo(const std::string& ruta, std::string_view contenido) {
    // Se escribe aparte y se enlaza con el nombre final, que falla si otro lo creó antes.
    static std::atomic<unsigned> contador{0};
    // The process id separates processes and the counter separates calls within one process.
    const std::string temporal =
        ruta + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
    {
        Descriptor fd(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valido()) {
            // If the temporary name is taken, control goes on to the direct creation at the end.
            if (errno != EEXIST) lanzar_error("crear", ruta, errno);
        } else {
            try {
                escribir_y_cerrar(fd, ruta, contenido);
            } catch (...) {
                ::unlink(temporal.c_str());
                throw;
            }
            const int r = ::link(temporal.c_str(), ruta.c_str());
            // Saved before unlink, which can change errno. After a successful link the content
            // lives on under the final name, so the temporary name can go either way.
            const int err = r == 0 ? 0 : errno;
            ::unlink(temporal.c_str());
            if (r == 0) return true;
            if (err == EEXIST) return false;
            // These codes mean that linking isn't possible here, not that the file can't be
            // created, so they lead to the direct creation below.
            if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK &&
                err != EXDEV) {
                lanzar_error("crear", ruta, err);
            }
        }
    }
    // Sistema de archivos sin enlaces duros: creación exclusiva directa.
    Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
    if (!fd.valido()) {
        if (errno == EEXIST) return false;
        lanzar_error("crear", ruta, errno);
    }
    // O_EXCL guarantees that this call created the file, so deleting it after a failure can't
    // remove someone else's.
    try {
        escribir_y_cerrar(fd, ruta, contenido);
    } catch (...) {
        ::unlink(ruta.c_str());
        throw;
    }
    return true;
}

void sobrescribir(const std::string& ruta, std::string_view contenido) {
    Descriptor fd(abrir(ruta, O_WRONLY | O_TRUNC));
    if (!fd.valido()) lanzar_error("abrir", ruta, errno);
    escribir_y_cerrar(fd, ruta, contenido);
}

std::string ruta_real(const std::string& ruta) {
    char* real = ::realpath(ruta.c_str(), nullptr);
    if (!real) return ruta;
    std::string r(real);
    std::free(real);
    return r;
}

unsigned cantidad_de_enlaces(const std::string& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return 0;
    return static_cast<unsigned>(st.st_nlink);
}

namespace {

// Cierre de un byte del archivo de cierre. Por descripción de archivo abierto donde el sistema
// lo ofrece (Linux): dos hilos del mismo proceso también se excluyen, y cerrar otro descriptor
// del mismo archivo no lo suelta. Son cierres de rango como los de Wine (que los pone con
// fcntl en nombre de los programas de Windows) y los de un montaje SMB.
#ifdef F_OFD_SETLKW
constexpr int kCerrarYa = F_OFD_SETLK;
constexpr int kCerrarEsperando = F_OFD_SETLKW;
#else
constexpr int kCerrarYa = F_SETLK;
constexpr int kCerrarEsperando = F_SETLKW;
#endif

int cerrar_byte(int fd, off_t byte, short tipo, int orden) {
    struct flock f {};
    f.l_type = tipo;
    f.l_whence = SEEK_SET;
    f.l_start = byte;
    f.l_len = 1;
    while (::fcntl(fd, orden, &f) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Toma el byte; si otro lo tiene, avisa y lo espera.
int tomar_byte(int fd, off_t byte, const std::string& ruta, bool& avisado) {
    const int err = cerrar_byte(fd, byte, F_WRLCK, kCerrarYa);
    if (err != EAGAIN && err != EACCES) return err;
    if (!avisado) interno::avisar_espera(ruta);
    avisado = true;
    return cerrar_byte(fd, byte, F_WRLCK, kCerrarEsperando);
}

constexpr off_t kByteCierre = 0;
constexpr off_t kByteFila = 1;

}  // namespace

CierreExclusivo::CierreExclusivo(const std::string& ruta) {
    const std::string real = ruta_real(ruta);
    _ruta_cierre = real + ".cierre";
    // Lo crea quien llega primero, con el modo del archivo de datos: quien puede escribir los
    // datos puede tomar el cierre (un cierre de escritura pide abrir para escribir).
    int fd = ::open(_ruta_cierre.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        struct stat st {};
        if (::stat(real.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 0666);
    } else if (errno == EEXIST) {
        fd = abrir(_ruta_cierre, O_RDWR);
    }
    if (fd < 0) {
        _codigo = errno;
        return;
    }
    Descriptor cierre(fd);
    bool avisado = false;
    if (const int err = tomar_byte(fd, kByteFila, ruta, avisado); err != 0) {
        _codigo = err;
        return;
    }
    const int err = tomar_byte(fd, kByteCierre, ruta, avisado);
    (void)cerrar_byte(fd, kByteFila, F_UNLCK, kCerrarYa);
    if (err != 0) {
        _codigo = err;
        return;
    }
    _manejador = fd;
    (void)cierre.soltar();
}

CierreExclusivo::~CierreExclusivo() {
    if (tomado()) ::close(static_cast<int>(_manejador));
}

AgregadoAlFinal::AgregadoAlFinal(const std::string& ruta) : _ruta(ruta) {
    const int fd = abrir(ruta, O_WRONLY | O_APPEND);
    if (fd < 0) {
        _codigo = errno;
        return;
    }
    _manejador = fd;
}

AgregadoAlFinal::~AgregadoAlFinal() {
    if (abierto()) ::close(static_cast<int>(_manejador));
}

void AgregadoAlFinal::agregar(std::string_view datos) {
    if (!abierto()) lanzar_error("escribir en", _ruta, EBADF);
    if (const int err = escribir_todo(static_cast<int>(_manejador), datos); err != 0) {
        lanzar_error("escribir en", _ruta, err);
    }
}

void AgregadoAlFinal::cerrar() {
    if (!abierto()) return;
    Descriptor fd(static_cast<int>(_manejador));
    _manejador = kCerrado;
    if (fd.cerrar() != 0) lanzar_error("escribir en", _ruta, errno);
}

}  // namespace velkor::sistema

// Temporales de trabajo de libxlsxwriter: lxw_tmpfile propio sobre fopencookie (glibc), con
// los datos en memoria hasta el tope del guardado y, pasado el tope, en un archivo sin nombre
// de la carpeta pedida.
#include "escritura/temporales.h"

#if defined(__linux__) && defined(__GLIBC__)
#define VELKOR_TEMPORALES_PROPIOS 1
#endif

#ifdef VELKOR_TEMPORALES_PROPIOS
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#endif

#include <mutex>
#include <utility>

#include "sistema/archivos.h"

namespace velkor::escritura {

#ifdef VELKOR_TEMPORALES_PROPIOS
namespace {
struct Temporal;
}
#endif

// Lo común a los temporales de un guardado. Dos hojas se pueden escribir a la vez desde dos
// hilos, cada una en su temporal: lo de cada temporal es de quien lo escribe, y lo compartido
// (la memoria usada, las cuentas, el primer fallo, las partes, los abiertos) va bajo
// `cerrojo`. Las consultas de TemporalesDeGuardado llegan cuando ya no escribe nadie.
struct TemporalesDeGuardado::Estado {
    std::mutex cerrojo;
    std::size_t tope = 0;
    std::size_t en_memoria = 0;
    std::size_t creados = 0;
    std::size_t en_archivo = 0;
    bool cerrando = false;
    bool activo = true;
    std::string fallo;
    std::vector<ParteEntregada> partes;
    Estado* anterior = nullptr;
#ifdef VELKOR_TEMPORALES_PROPIOS
    std::map<Temporal*, std::unique_ptr<Temporal>> abiertos;
#endif

    void anotar(const char* accion, const std::string& carpeta, int codigo) {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        if (fallo.empty())
            fallo = std::string("no se pudo ") + accion + " un archivo de trabajo en la carpeta «" +
                    carpeta + "»: " + sistema::describir_error(codigo);
    }
};

#ifdef VELKOR_TEMPORALES_PROPIOS
namespace {

using Estado = TemporalesDeGuardado::Estado;

// El guardado en curso en este hilo, si lo hay.
thread_local Estado* t_activo = nullptr;

struct Temporal {
    Estado* estado = nullptr;
    std::FILE* archivo = nullptr;
    std::string carpeta;
    bool es_parte = false;
    std::string datos;          // el contenido, mientras está en memoria
    std::size_t reservado = 0;  // lo que cuenta en el tope del guardado
    int fd = -1;                // el archivo sin nombre, cuando ya no cupo
    std::uint64_t tamano = 0;
    std::uint64_t pos = 0;
    bool con_fallo = false;

    void fallar(const char* accion, int codigo) {
        con_fallo = true;
        estado->anotar(accion, carpeta, codigo);
    }
};

int escribir_en(int fd, const char* buf, std::size_t n, std::uint64_t pos) {
    while (n > 0) {
        const auto r = ::pwrite(fd, buf, n, static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) return EIO;
        buf += r;
        n -= static_cast<std::size_t>(r);
        pos += static_cast<std::uint64_t>(r);
    }
    return 0;
}

// Un archivo sin nombre en la carpeta: O_TMPFILE, o en un sistema de archivos que no lo
// admite, un nombre único que se borra en el acto. Nunca en otra carpeta.
int archivo_sin_nombre(const std::string& carpeta) {
    int fd = ::open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string plantilla = carpeta + "/.velkor-trabajo-XXXXXX";
    fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(plantilla.c_str());
    return fd;
}

// Lo que está en memoria pasa a un archivo sin nombre y deja libre su parte del tope.
bool pasar_a_archivo(Temporal& t) {
    const int fd = archivo_sin_nombre(t.carpeta);
    if (fd < 0) {
        t.fallar("crear", errno);
        return false;
    }
    if (const int err = escribir_en(fd, t.datos.data(), t.datos.size(), 0); err != 0) {
        ::close(fd);
        t.fallar("escribir", err);
        return false;
    }
    t.fd = fd;
    {
        Estado& e = *t.estado;
        const std::lock_guard<std::mutex> bajo_cerrojo(e.cerrojo);
        e.en_memoria -= t.reservado;
        ++e.en_archivo;
    }
    t.reservado = 0;
    std::string().swap(t.datos);
    return true;
}

// Verdadero si hay lugar en memoria para `fin` bytes; si hace falta, reserva más dentro del
// tope (al doble, para no copiar a cada escritura).
bool cabe_en_memoria(Temporal& t, std::uint64_t fin) {
    if (fin <= t.reservado) return true;
    Estado& e = *t.estado;
    const std::lock_guard<std::mutex> bajo_cerrojo(e.cerrojo);
    const std::size_t libre = e.tope - std::min(e.tope, e.en_memoria - t.reservado);
    if (fin > libre) return false;
    const std::size_t pedido =
        std::min(libre, std::max<std::size_t>(fin, std::max<std::size_t>(2 * t.reservado, 16384)));
    t.datos.reserve(pedido);
    e.en_memoria += pedido - t.reservado;
    t.reservado = pedido;
    return true;
}

ssize_t escribir(void* cookie, const char* buf, std::size_t n) {
    Temporal& t = *static_cast<Temporal*>(cookie);
    if (t.con_fallo) {
        errno = EIO;
        return -1;
    }
    try {
        if (t.fd < 0 && !cabe_en_memoria(t, t.pos + n) && !pasar_a_archivo(t)) {
            errno = EIO;
            return -1;
        }
        if (t.fd < 0) {
            if (t.pos > t.datos.size()) t.datos.resize(t.pos, '\0');
            const std::size_t encima = std::min<std::size_t>(n, t.datos.size() - t.pos);
            std::memcpy(t.datos.data() + t.pos, buf, encima);
            t.datos.append(buf + encima, n - encima);
        } else if (const int err = escribir_en(t.fd, buf, n, t.pos); err != 0) {
            t.fallar("escribir", err);
            errno = err;
            return -1;
        }
    } catch (const std::bad_alloc&) {
        t.fallar("escribir", ENOMEM);
        errno = ENOMEM;
        return -1;
    }
    t.pos += n;
    t.tamano = std::max(t.tamano, t.pos);
    return static_cast<ssize_t>(n);
}

ssize_t leer(void* cookie, char* buf, std::size_t n) {
    Temporal& t = *static_cast<Temporal*>(cookie);
    if (t.pos >= t.tamano) return 0;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, t.tamano - t.pos));
    if (t.fd < 0) {
        std::memcpy(buf, t.datos.data() + t.pos, k);
    } else {
        for (std::size_t hecho = 0; hecho < k;) {
            const auto r = ::pread(t.fd, buf + hecho, k - hecho, static_cast<off_t>(t.pos + hecho));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                // Más corto de lo que se escribió: alguien lo recortó.
                const int err = r < 0 ? errno : EIO;
                t.fallar("leer", err);
                errno = err;
                return -1;
            }
            hecho += static_cast<std::size_t>(r);
        }
    }
    t.pos += k;
    return static_cast<ssize_t>(k);
}

int buscar(void* cookie, off64_t* desde, int como) {
    Temporal& t = *static_cast<Temporal*>(cookie);
    const auto base = como == SEEK_SET   ? 0
                      : como == SEEK_CUR ? static_cast<off64_t>(t.pos)
                      : como == SEEK_END ? static_cast<off64_t>(t.tamano)
                                         : -1;
    if (base < 0 || base + *desde < 0) {
        errno = EINVAL;
        return -1;
    }
    t.pos = static_cast<std::uint64_t>(base + *desde);
    *desde = static_cast<off64_t>(t.pos);
    return 0;
}

// CRC-32 del contenido entero, como lo calcula el paquete zip de lo que recibe.
bool crc_del_contenido(Temporal& t, std::uint32_t& crc) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    if (t.fd < 0) {
        c = ::crc32_z(c, reinterpret_cast<const Bytef*>(t.datos.data()), t.datos.size());
    } else {
        char buf[65536];
        for (std::uint64_t p = 0; p < t.tamano;) {
            const auto r = ::pread(t.fd, buf, sizeof buf, static_cast<off_t>(p));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                t.fallar("leer", r < 0 ? errno : EIO);
                return false;
            }
            c = ::crc32_z(c, reinterpret_cast<const Bytef*>(buf), static_cast<std::size_t>(r));
            p += static_cast<std::uint64_t>(r);
        }
    }
    crc = static_cast<std::uint32_t>(c);
    return true;
}

int cerrar(void* cookie) {
    Temporal& t = *static_cast<Temporal*>(cookie);
    Estado& e = *t.estado;
    ParteEntregada p;
    if (t.es_parte) {
        p.bytes = t.tamano;
        p.entera = !t.con_fallo && crc_del_contenido(t, p.crc);
    }
    if (t.fd >= 0) ::close(t.fd);
    const std::lock_guard<std::mutex> bajo_cerrojo(e.cerrojo);
    if (t.es_parte) e.partes.push_back(p);
    e.en_memoria -= t.reservado;
    e.abiertos.erase(&t);  // destruye `t`
    return 0;
}

FILE* crear(Estado& e, const char* carpeta) {
    auto t = std::make_unique<Temporal>();
    t->estado = &e;
    t->carpeta = carpeta;
    {
        const std::lock_guard<std::mutex> bajo_cerrojo(e.cerrojo);
        t->es_parte = e.cerrando;
    }
    const cookie_io_functions_t funciones{leer, escribir, buscar, cerrar};
    std::FILE* archivo = ::fopencookie(t.get(), "w+", funciones);
    if (!archivo) {
        e.anotar("crear", t->carpeta, errno);
        return nullptr;
    }
    t->archivo = archivo;
    const std::lock_guard<std::mutex> bajo_cerrojo(e.cerrojo);
    ++e.creados;
    e.abiertos.emplace(t.get(), std::move(t));
    return archivo;
}

}  // namespace
#endif

TemporalesDeGuardado::TemporalesDeGuardado(std::size_t tope_memoria)
    : _e(std::make_unique<Estado>()) {
    _e->tope = tope_memoria;
#ifdef VELKOR_TEMPORALES_PROPIOS
    _e->anterior = t_activo;
    t_activo = _e.get();
#endif
}

TemporalesDeGuardado::~TemporalesDeGuardado() {
    terminar();
#ifdef VELKOR_TEMPORALES_PROPIOS
    // Los que la biblioteca ya no va a cerrar: su libro se liberó. fclose los saca de la lista.
    for (;;) {
        std::FILE* archivo = nullptr;
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(_e->cerrojo);
            if (_e->abiertos.empty()) break;
            archivo = _e->abiertos.begin()->second->archivo;
        }
        std::fclose(archivo);
    }
#endif
}

void TemporalesDeGuardado::empezar_cierre() {
    const std::lock_guard<std::mutex> bajo_cerrojo(_e->cerrojo);
    _e->cerrando = true;
}

void TemporalesDeGuardado::terminar() {
    if (!_e->activo) return;
    _e->activo = false;
#ifdef VELKOR_TEMPORALES_PROPIOS
    if (t_activo == _e.get()) t_activo = _e->anterior;
#endif
}

std::size_t TemporalesDeGuardado::creados() const {
    return _e->creados;
}
std::size_t TemporalesDeGuardado::en_archivo() const {
    return _e->en_archivo;
}
const std::string& TemporalesDeGuardado::fallo() const {
    return _e->fallo;
}
const std::vector<ParteEntregada>& TemporalesDeGuardado::partes() const {
    return _e->partes;
}

}  // namespace velkor::escritura

#ifdef VELKOR_TEMPORALES_PROPIOS
// La biblioteca compartida llama a lxw_tmpfile por la tabla de enlaces: esta definición, que el
// programa exporta (ver CMakeLists.txt), toma su lugar. Sin un guardado en curso en el hilo, o
// sin carpeta, hace lo mismo que la de la biblioteca.
extern "C" FILE* tmpfileplus(const char* dir, const char* prefix, char** pathname, int keep);

extern "C" FILE* lxw_tmpfile(char* tmpdir) {
    velkor::escritura::TemporalesDeGuardado::Estado* e = velkor::escritura::t_activo;
    if (!e || !tmpdir) return tmpfileplus(tmpdir, nullptr, nullptr, 0);
    return velkor::escritura::crear(*e, tmpdir);
}
#endif

// Compresión en paralelo de las partes del libro: funciones de minizip propias que el programa
// exporta (ver CMakeLists.txt) y que, fuera de un cierre nuestro, llaman a las de la biblioteca.
#include "libro/zip_diferido.h"

#if defined(__linux__) && defined(__GLIBC__)
#define VELKOR_ZIP_PROPIO 1
#endif

#ifdef VELKOR_ZIP_PROPIO
#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Lo que se usa de minizip 1.1 (zip.h), con sus mismos tipos.
extern "C" {
typedef void* zipFile;
typedef unsigned long long ZPOS64_T;
struct tm_zip {
    uInt tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year;
};
struct zip_fileinfo {
    tm_zip tmz_date;
    uLong dosDate;
    uLong internal_fa;
    uLong external_fa;
};
}
#endif

namespace velkor::libro {

namespace {
thread_local const OpcionesCompresion* t_opciones = nullptr;
}

OpcionesCompresionEnEsteHilo::OpcionesCompresionEnEsteHilo(const OpcionesCompresion& opciones)
    : _anteriores(t_opciones), _opciones(opciones) {
    t_opciones = &_opciones;
}

OpcionesCompresionEnEsteHilo::~OpcionesCompresionEnEsteHilo() {
    t_opciones = _anteriores;
}

#ifndef VELKOR_ZIP_PROPIO

struct CompresionEnParalelo::Estado {};
CompresionEnParalelo::CompresionEnParalelo() = default;
CompresionEnParalelo::~CompresionEnParalelo() = default;

#else

namespace {

constexpr int kZipOk = 0;
constexpr int kZipErrno = Z_ERRNO;
constexpr int kZipParametro = -102;
constexpr int kZipInterno = -104;

// Las funciones de minizip que el programa reemplaza, tal como las define la biblioteca.
struct Minizip {
    using Abrir = zipFile (*)(const char*, int);
    using AbrirParte = int (*)(zipFile, const char*, const zip_fileinfo*, const void*, uInt,
                               const void*, uInt, const char*, int, int, int, int, int, int,
                               const char*, uLong, uLong, uLong, int);
    using Escribir = int (*)(zipFile, const void*, unsigned);
    using CerrarParte = int (*)(zipFile);
    using CerrarCrudo = int (*)(zipFile, ZPOS64_T, uLong);
    using Cerrar = int (*)(zipFile, const char*);
    Abrir abrir = nullptr;
    AbrirParte abrir_parte = nullptr;
    Escribir escribir = nullptr;
    CerrarParte cerrar_parte = nullptr;
    CerrarCrudo cerrar_crudo = nullptr;
    Cerrar cerrar = nullptr;
};

template <typename F>
F siguiente(const char* nombre) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nombre));
}

const Minizip& minizip() {
    static const Minizip m = [] {
        Minizip r;
        r.abrir = siguiente<Minizip::Abrir>("zipOpen");
        r.abrir_parte = siguiente<Minizip::AbrirParte>("zipOpenNewFileInZip4_64");
        r.escribir = siguiente<Minizip::Escribir>("zipWriteInFileInZip");
        r.cerrar_parte = siguiente<Minizip::CerrarParte>("zipCloseFileInZip");
        r.cerrar_crudo = siguiente<Minizip::CerrarCrudo>("zipCloseFileInZipRaw64");
        r.cerrar = siguiente<Minizip::Cerrar>("zipClose");
        return r;
    }();
    return m;
}

// Una parte del paquete: cómo la abrió la biblioteca, su contenido y, ya comprimida, lo que
// se escribe. El resultado lo escribe quien comprime y se lee cuando `lista` (bajo cerrojo).
struct Parte {
    std::string nombre;
    zip_fileinfo info{};
    std::string extra_local, extra_global, comentario;
    bool con_comentario = false;
    int nivel = 0, ventana = 0, memoria = 0, estrategia = 0, zip64 = 0;
    uLong version = 0, banderas = 0;

    // El contenido, en bloques: crecer no copia lo ya recibido, y quien comprime suelta cada
    // bloque apenas lo pasa a zlib.
    struct Bloque {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t usados = 0, capacidad = 0;
    };
    std::vector<Bloque> bloques;
    std::size_t recibidos = 0;

    void agregar(const void* buf, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(buf);
        while (n > 0) {
            if (bloques.empty() || bloques.back().usados == bloques.back().capacidad) {
                // De 64 KiB al principio (las partes chicas son la mayoría) a 1 MiB.
                const std::size_t capacidad =
                    std::clamp<std::size_t>(recibidos, std::size_t{64} << 10, std::size_t{1} << 20);
                Bloque nuevo;
                nuevo.bytes = std::make_unique_for_overwrite<unsigned char[]>(capacidad);
                nuevo.capacidad = capacidad;
                bloques.push_back(std::move(nuevo));
            }
            Bloque& ultimo = bloques.back();
            const std::size_t k = std::min(n, ultimo.capacidad - ultimo.usados);
            std::memcpy(ultimo.bytes.get() + ultimo.usados, b, k);
            ultimo.usados += k;
            recibidos += k;
            b += k;
            n -= k;
        }
    }

    void soltar_datos() { std::vector<Bloque>().swap(bloques); }
    std::uint64_t tamano = 0;
    std::unique_ptr<unsigned char[]> comprimido;
    std::size_t comprimidos = 0;
    uLong crc = 0;
    bool texto = false;
    int error = kZipOk;
    bool lista = false;
};

// Abre la parte en el zip de verdad con sus parámetros; `crudo`, para escribirla ya comprimida.
int abrir_en(zipFile zip, const Parte& p, bool crudo) {
    zip_fileinfo info = p.info;
    // minizip anota en el directorio central si zlib vio texto al comprimir; sin comprimir
    // allí no lo ve, así que va en los atributos que recibe.
    if (crudo && p.texto) info.internal_fa = Z_TEXT;
    return minizip().abrir_parte(
        zip, p.nombre.c_str(), &info, p.extra_local.data(), static_cast<uInt>(p.extra_local.size()),
        p.extra_global.data(), static_cast<uInt>(p.extra_global.size()),
        p.con_comentario ? p.comentario.c_str() : nullptr, Z_DEFLATED, p.nivel, crudo ? 1 : 0,
        p.ventana, p.memoria, p.estrategia, nullptr, 0, p.version, p.banderas, p.zip64);
}

int escribir_en(zipFile zip, const unsigned char* datos, std::size_t n) {
    while (n > 0) {
        const auto k = static_cast<unsigned>(std::min<std::size_t>(n, UINT_MAX / 2));
        if (const int r = minizip().escribir(zip, datos, k); r < 0) return r;
        datos += k;
        n -= k;
    }
    return kZipOk;
}

// Lo que haría minizip con la parte entera: deflate crudo con los parámetros con que se abrió,
// y el CRC-32 de lo que recibió.
void comprimir(Parte& p) {
    z_stream s{};
    // minizip pasa la ventana siempre en negativo (deflate sin encabezado zlib).
    const int ventana = p.ventana > 0 ? -p.ventana : p.ventana;
    if (deflateInit2(&s, p.nivel, Z_DEFLATED, ventana, p.memoria, p.estrategia) != Z_OK) {
        p.error = kZipInterno;
        return;
    }
    const std::size_t n = p.recibidos;
    const std::size_t cota = deflateBound(&s, static_cast<uLong>(n));
    try {
        p.comprimido = std::make_unique_for_overwrite<unsigned char[]>(cota);
    } catch (const std::bad_alloc&) {
        deflateEnd(&s);
        p.error = kZipInterno;
        return;
    }
    // Bloque por bloque: zlib da la misma salida que con todo junto (o en los trozos de
    // minizip), y cada bloque ya leído se suelta.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t siguiente_bloque = 0;
    int r = Z_OK;
    s.next_out = p.comprimido.get();
    while (r == Z_OK) {
        if (s.avail_in == 0 && siguiente_bloque < p.bloques.size()) {
            if (siguiente_bloque > 0) p.bloques[siguiente_bloque - 1].bytes.reset();
            const Parte::Bloque& b = p.bloques[siguiente_bloque++];
            s.next_in = b.bytes.get();
            s.avail_in = static_cast<uInt>(b.usados);
            crc = crc32_z(crc, b.bytes.get(), b.usados);
        }
        const bool ultimo = siguiente_bloque == p.bloques.size();
        const std::size_t salida = cota - static_cast<std::size_t>(s.next_out - p.comprimido.get());
        s.avail_out = static_cast<uInt>(std::min<std::size_t>(salida, UINT_MAX / 2));
        r = deflate(&s, ultimo ? Z_FINISH : Z_NO_FLUSH);
        if (r == Z_BUF_ERROR && s.avail_out > 0 && !ultimo) r = Z_OK;
    }
    p.comprimidos = static_cast<std::size_t>(s.next_out - p.comprimido.get());
    p.texto = s.data_type == Z_TEXT;
    deflateEnd(&s);
    if (r != Z_STREAM_END) {
        p.error = kZipInterno;
        return;
    }
    p.crc = crc;
    p.tamano = n;
    p.soltar_datos();
}

}  // namespace

struct CompresionEnParalelo::Estado {
    OpcionesCompresion op;
    Estado* anterior = nullptr;
    zipFile zip = nullptr;
    int error = kZipOk;  // el primero; lo devuelven las llamadas siguientes
    std::unique_ptr<Parte> abierta;
    bool directa = false;  // la abierta va sin demora al zip de verdad
    // Cerradas y sin escribir, en el orden del paquete. Solo las toca el hilo del cierre.
    std::deque<std::unique_ptr<Parte> > cola;
    std::vector<std::thread> hilos;

    std::mutex cerrojo;
    std::condition_variable termino;
    std::size_t pendiente = 0;  // bytes sin comprimir de las que se están comprimiendo
    unsigned en_curso = 0;

    void fallar(int codigo) {
        if (error == kZipOk) error = codigo;
    }

    // El contenido recibido, tal cual, a la parte abierta en el zip de verdad.
    int escribir_bloques(const Parte& p) {
        for (const Parte::Bloque& b : p.bloques)
            if (const int r = escribir_en(zip, b.bytes.get(), b.usados); r != kZipOk) return r;
        return kZipOk;
    }

    // Escribe del frente de la cola las que ya están comprimidas.
    void escribir_listas() {
        while (!cola.empty()) {
            {
                const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
                if (!cola.front()->lista) return;
            }
            const std::unique_ptr<Parte> p = std::move(cola.front());
            cola.pop_front();
            if (error != kZipOk) continue;
            if (p->error != kZipOk) {
                fallar(p->error);
                continue;
            }
            int r = abrir_en(zip, *p, true);
            if (r == kZipOk) r = escribir_en(zip, p->comprimido.get(), p->comprimidos);
            // Cerrar también tras un fallo al escribir: la parte no queda abierta en el zip.
            const int r_cierre = minizip().cerrar_crudo(zip, p->tamano, p->crc);
            if (r == kZipOk) r = r_cierre;
            if (r != kZipOk) fallar(r);
        }
    }

    // Espera a que termine alguna de las que se están comprimiendo y escribe las listas.
    void esperar_una() {
        {
            std::unique_lock<std::mutex> bajo_cerrojo(cerrojo);
            const unsigned antes = en_curso;
            termino.wait(bajo_cerrojo, [&] { return en_curso < antes; });
        }
        escribir_listas();
    }

    void esperar_todas() {
        {
            std::unique_lock<std::mutex> bajo_cerrojo(cerrojo);
            termino.wait(bajo_cerrojo, [&] { return en_curso == 0; });
        }
        for (std::thread& h : hilos) h.join();
        hilos.clear();
        escribir_listas();
    }

    unsigned ocupados() {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        return en_curso;
    }

    std::size_t esperando() {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        return pendiente;
    }

    // Comprime en otro hilo; si no se puede crear, aquí.
    void encargar(Parte& p) {
        const std::size_t n = p.recibidos;
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            pendiente += n;
            ++en_curso;
        }
        const auto hacer = [this, &p, n] {
            comprimir(p);
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            p.lista = true;
            pendiente -= n;
            --en_curso;
            termino.notify_all();
        };
        try {
            hilos.emplace_back(hacer);
        } catch (const std::exception&) {
            hacer();
        }
    }

    // La parte abierta se escribe como la escribiría minizip, después de todas las anteriores.
    int pasar_a_directa() {
        esperar_todas();
        if (error != kZipOk) return error;
        Parte& p = *abierta;
        directa = true;
        int r = abrir_en(zip, p, false);
        if (r == kZipOk) r = escribir_bloques(p);
        p.soltar_datos();
        if (r != kZipOk) fallar(r);
        return r;
    }

    int abrir(const char* nombre, const zip_fileinfo* info, const void* extra_local,
              uInt n_extra_local, const void* extra_global, uInt n_extra_global,
              const char* comentario, int metodo, int nivel, int crudo, int ventana, int memoria,
              int estrategia, const char* clave, uLong crc_clave, uLong version, uLong banderas,
              int zip64) {
        if (abierta) {
            // minizip cierra la anterior al abrir otra.
            if (const int r = cerrar(); r != kZipOk) return r;
        }
        if (error != kZipOk) return error;
        try {
            auto p = std::make_unique<Parte>();
            p->nombre = nombre ? nombre : "-";
            if (info) p->info = *info;
            if (n_extra_local)
                p->extra_local.assign(static_cast<const char*>(extra_local), n_extra_local);
            if (n_extra_global)
                p->extra_global.assign(static_cast<const char*>(extra_global), n_extra_global);
            p->con_comentario = comentario != nullptr;
            if (comentario) p->comentario = comentario;
            p->nivel = nivel;
            p->ventana = ventana;
            p->memoria = memoria;
            p->estrategia = estrategia;
            p->version = version;
            p->banderas = banderas;
            p->zip64 = zip64;
            abierta = std::move(p);
        } catch (const std::bad_alloc&) {
            fallar(kZipInterno);
            return error;
        }
        // Lo que no es deflate de minizip sobre datos sin comprimir, o sin atributos donde
        // anotar el texto, va tal cual, tras las anteriores.
        if (metodo != Z_DEFLATED || crudo != 0 || clave != nullptr || info == nullptr) {
            esperar_todas();
            if (error != kZipOk) return error;
            directa = true;
            const int r = minizip().abrir_parte(zip, nombre, info, extra_local, n_extra_local,
                                                extra_global, n_extra_global, comentario, metodo,
                                                nivel, crudo, ventana, memoria, estrategia, clave,
                                                crc_clave, version, banderas, zip64);
            if (r != kZipOk) fallar(r);
            return r;
        }
        directa = false;
        return kZipOk;
    }

    int escribir(const void* buf, unsigned n) {
        if (!abierta) return kZipParametro;
        if (error != kZipOk) return error;
        if (!directa) {
            const std::size_t hace_falta = abierta->recibidos + n;
            if (hace_falta > op.tope_pendiente) {
                if (const int r = pasar_a_directa(); r != kZipOk) return r;
            } else {
                // Lo que espera a comprimirse, esta incluida, no pasa del tope.
                while (ocupados() > 0 && esperando() + hace_falta > op.tope_pendiente)
                    esperar_una();
                if (error != kZipOk) return error;
            }
        }
        if (directa) {
            const int r = minizip().escribir(zip, buf, n);
            if (r < 0) fallar(r);
            return r;
        }
        try {
            abierta->agregar(buf, n);
        } catch (const std::bad_alloc&) {
            fallar(kZipInterno);
            return error;
        }
        return kZipOk;
    }

    int cerrar() {
        if (!abierta) return kZipParametro;
        std::unique_ptr<Parte> p = std::move(abierta);
        if (directa) {
            directa = false;
            if (error != kZipOk) return error;
            const int r = minizip().cerrar_parte(zip);
            if (r != kZipOk) fallar(r);
            return r;
        }
        if (error != kZipOk) return error;
        const std::size_t n = p->recibidos;
        if (n <= op.en_este_hilo_hasta && cola.empty()) {
            // Nada por delante: la parte se escribe en este hilo, sin copiar nada más.
            int r = abrir_en(zip, *p, false);
            if (r == kZipOk) r = escribir_bloques(*p);
            const int r_cierre = minizip().cerrar_parte(zip);
            if (r == kZipOk) r = r_cierre;
            if (r != kZipOk) fallar(r);
            return r;
        }
        Parte& ref = *p;
        try {
            cola.push_back(std::move(p));
        } catch (const std::bad_alloc&) {
            fallar(kZipInterno);
            return error;
        }
        if (op.comprimidas_aparte) ++*op.comprimidas_aparte;
        if (n <= op.en_este_hilo_hasta || op.hilos == 0) {
            comprimir(ref);
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            ref.lista = true;
        } else {
            while (ocupados() >= op.hilos) esperar_una();
            encargar(ref);
        }
        escribir_listas();
        return error;
    }

    int cerrar_zip(const char* comentario_global) {
        abierta.reset();
        directa = false;
        esperar_todas();
        const zipFile z = zip;
        zip = nullptr;  // desde aquí todo pasa de largo a minizip
        const int r = minizip().cerrar(z, comentario_global);
        return error != kZipOk ? error : r;
    }
};

namespace {

thread_local CompresionEnParalelo::Estado* t_cierre = nullptr;

CompresionEnParalelo::Estado* cierre_de(zipFile zip) {
    CompresionEnParalelo::Estado* e = t_cierre;
    return e && zip && e->zip == zip ? e : nullptr;
}

}  // namespace

CompresionEnParalelo::CompresionEnParalelo() : _e(std::make_unique<Estado>()) {
    if (t_opciones) _e->op = *t_opciones;
    _e->anterior = t_cierre;
    t_cierre = _e.get();
}

CompresionEnParalelo::~CompresionEnParalelo() {
    {
        std::unique_lock<std::mutex> bajo_cerrojo(_e->cerrojo);
        _e->termino.wait(bajo_cerrojo, [&] { return _e->en_curso == 0; });
    }
    for (std::thread& h : _e->hilos) h.join();
    t_cierre = _e->anterior;
}

#endif

}  // namespace velkor::libro

#ifdef VELKOR_ZIP_PROPIO
// libxlsxwriter (biblioteca compartida) llama a minizip por la tabla de enlaces: estas
// definiciones, que el programa exporta, toman su lugar. Solo el zip de un cierre en curso en
// este hilo se arma aparte; cualquier otro va a la de minizip.
using velkor::libro::cierre_de;
using velkor::libro::minizip;

extern "C" zipFile zipOpen(const char* ruta, int agregar) {
    if (!minizip().abrir) return nullptr;
    const zipFile z = minizip().abrir(ruta, agregar);
    velkor::libro::CompresionEnParalelo::Estado* e = velkor::libro::t_cierre;
    if (z && e && !e->zip && e->op.en_paralelo && minizip().abrir_parte && minizip().escribir &&
        minizip().cerrar_parte && minizip().cerrar_crudo && minizip().cerrar)
        e->zip = z;
    return z;
}

extern "C" int zipOpenNewFileInZip4_64(zipFile zip, const char* nombre, const zip_fileinfo* info,
                                       const void* extra_local, uInt n_extra_local,
                                       const void* extra_global, uInt n_extra_global,
                                       const char* comentario, int metodo, int nivel, int crudo,
                                       int ventana, int memoria, int estrategia, const char* clave,
                                       uLong crc_clave, uLong version, uLong banderas, int zip64) {
    if (auto* e = cierre_de(zip))
        return e->abrir(nombre, info, extra_local, n_extra_local, extra_global, n_extra_global,
                        comentario, metodo, nivel, crudo, ventana, memoria, estrategia, clave,
                        crc_clave, version, banderas, zip64);
    if (!minizip().abrir_parte) return velkor::libro::kZipInterno;
    return minizip().abrir_parte(zip, nombre, info, extra_local, n_extra_local, extra_global,
                                 n_extra_global, comentario, metodo, nivel, crudo, ventana, memoria,
                                 estrategia, clave, crc_clave, version, banderas, zip64);
}

extern "C" int zipWriteInFileInZip(zipFile zip, const void* buf, unsigned n) {
    if (auto* e = cierre_de(zip)) return e->escribir(buf, n);
    if (!minizip().escribir) return velkor::libro::kZipInterno;
    return minizip().escribir(zip, buf, n);
}

extern "C" int zipCloseFileInZip(zipFile zip) {
    if (auto* e = cierre_de(zip)) return e->cerrar();
    if (!minizip().cerrar_parte) return velkor::libro::kZipInterno;
    return minizip().cerrar_parte(zip);
}

extern "C" int zipClose(zipFile zip, const char* comentario_global) {
    if (auto* e = cierre_de(zip)) return e->cerrar_zip(comentario_global);
    if (!minizip().cerrar) return velkor::libro::kZipInterno;
    return minizip().cerrar(zip, comentario_global);
}
#endif

// Compresión en paralelo de las partes del libro: funciones de minizip propias que el programa
// exporta (ver CMakeLists.txt) y que, fuera de un cierre nuestro, llaman a las de la biblioteca.
#include "escritura/zip_diferido.h"

#include "sistema/procesadores.h"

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

namespace velkor::escritura {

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

// Un tramo del contenido de una parte, comprimido aparte: deflate crudo cebado con los 32 KiB
// que lo preceden y terminado en un vaciado de sincronía (el último, con el final del flujo).
// Pegados en orden, los tramos son un solo flujo deflate que se descomprime en el contenido
// entero, como hace gzip en paralelo. Lo escribe quien comprime; `listo`, bajo cerrojo.
struct Tramo {
    std::unique_ptr<unsigned char[]> entrada;
    std::size_t n = 0;
    std::unique_ptr<unsigned char[]> diccionario;
    std::size_t n_diccionario = 0;
    bool ultimo = false;
    std::unique_ptr<unsigned char[]> salida;
    std::size_t n_salida = 0;
    uLong crc = 0;
    bool texto = false;
    int error = kZipOk;
};

// Lo que deflate ve hacia atrás: lo que se copia de un tramo para cebar el siguiente.
constexpr std::size_t kVentana = std::size_t{32} << 10;

// Una parte del paquete: cómo la abrió la biblioteca, su contenido y, ya comprimida, lo que
// se escribe.
struct Parte {
    std::string nombre;
    zip_fileinfo info{};
    std::string extra_local, extra_global, comentario;
    bool con_comentario = false;
    int nivel = 0, ventana = 0, memoria = 0, estrategia = 0, zip64 = 0;
    uLong version = 0, banderas = 0;

    // El contenido que aún no pasó a un tramo, en bloques: crecer no copia lo ya recibido, y
    // cada bloque lleno puede pasar tal cual a ser un tramo.
    struct Bloque {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t usados = 0, capacidad = 0;
    };
    std::vector<Bloque> bloques;
    std::size_t recibidos = 0;
    // Los tramos ya encargados, en orden (un deque no mueve los que ya tiene al crecer: los
    // hilos que comprimen guardan su dirección).
    std::deque<Tramo> tramos;
    std::vector<unsigned char> cola_de_entrada;  // los últimos 32 KiB ya encargados
    bool en_tramos = false;                      // desde que se encargó el primer tramo
    // Bajo el cerrojo del cierre: tramos sin comprimir, y si la parte ya se cerró.
    std::size_t faltan = 0;
    bool cerrada = false;
    bool lista = false;  // cerrada y sin tramos que falten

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

    // Bytes recibidos que no pasaron a un tramo.
    std::size_t sin_encargar() const {
        std::size_t n = 0;
        for (const Bloque& b : bloques) n += b.usados;
        return n;
    }

    void soltar_datos() { std::vector<Bloque>().swap(bloques); }
};

// Abre la parte en el zip de verdad con sus parámetros; `crudo`, para escribirla ya comprimida.
int abrir_en(zipFile zip, const Parte& p, bool crudo, bool texto) {
    zip_fileinfo info = p.info;
    // minizip anota en el directorio central si zlib vio texto al comprimir; sin comprimir
    // allí no lo ve, así que va en los atributos que recibe.
    if (crudo && texto) info.internal_fa = Z_TEXT;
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

// Deflate crudo del tramo con los parámetros con que se abrió la parte, y el CRC-32 de su
// entrada. Un tramo único (sin diccionario y último) da lo mismo que minizip con la parte.
void comprimir(const Parte& p, Tramo& t) {
    z_stream s{};
    // minizip pasa la ventana siempre en negativo (deflate sin encabezado zlib).
    const int ventana = p.ventana > 0 ? -p.ventana : p.ventana;
    if (deflateInit2(&s, p.nivel, Z_DEFLATED, ventana, p.memoria, p.estrategia) != Z_OK) {
        t.error = kZipInterno;
        return;
    }
    if (t.n_diccionario > 0 &&
        deflateSetDictionary(&s, t.diccionario.get(), static_cast<uInt>(t.n_diccionario)) != Z_OK) {
        deflateEnd(&s);
        t.error = kZipInterno;
        return;
    }
    // El vaciado de sincronía agrega unos bytes a la cota de un flujo terminado.
    const std::size_t cota = deflateBound(&s, static_cast<uLong>(t.n)) + 16;
    try {
        t.salida = std::make_unique_for_overwrite<unsigned char[]>(cota);
    } catch (const std::bad_alloc&) {
        deflateEnd(&s);
        t.error = kZipInterno;
        return;
    }
    s.next_in = t.entrada.get();
    s.avail_in = static_cast<uInt>(t.n);
    s.next_out = t.salida.get();
    s.avail_out = static_cast<uInt>(cota);
    const int r = deflate(&s, t.ultimo ? Z_FINISH : Z_SYNC_FLUSH);
    const bool completo =
        t.ultimo ? r == Z_STREAM_END : (r == Z_OK && s.avail_in == 0 && s.avail_out > 0);
    t.n_salida = static_cast<std::size_t>(s.next_out - t.salida.get());
    t.texto = s.data_type == Z_TEXT;
    deflateEnd(&s);
    if (!completo) {
        t.error = kZipInterno;
        return;
    }
    t.crc = crc32_z(crc32(0L, Z_NULL, 0), t.entrada.get(), t.n);
    t.entrada.reset();
    t.diccionario.reset();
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
    std::condition_variable hay_trabajo, termino;
    struct Trabajo {
        Parte* parte;
        Tramo* tramo;
    };
    std::deque<Trabajo> trabajos;
    bool parar = false;
    std::size_t pendiente = 0;  // bytes sin comprimir de los tramos encargados
    std::size_t en_curso = 0;   // tramos encargados sin terminar

    void fallar(int codigo) {
        if (error == kZipOk) error = codigo;
    }

    // Lo que hace un hilo de compresión: toma tramos hasta que se le pide parar.
    void trabajar() {
        std::unique_lock<std::mutex> bajo_cerrojo(cerrojo);
        for (;;) {
            hay_trabajo.wait(bajo_cerrojo, [&] { return parar || !trabajos.empty(); });
            if (trabajos.empty()) return;
            const Trabajo t = trabajos.front();
            trabajos.pop_front();
            bajo_cerrojo.unlock();
            comprimir(*t.parte, *t.tramo);
            bajo_cerrojo.lock();
            terminado(t);
        }
    }

    // Bajo cerrojo: el tramo está comprimido.
    void terminado(const Trabajo& t) {
        pendiente -= t.tramo->n;
        --en_curso;
        if (--t.parte->faltan == 0 && t.parte->cerrada) t.parte->lista = true;
        termino.notify_all();
    }

    // El tramo va a un hilo; sin hilos (o si no se puede crear ninguno), se comprime aquí.
    void encargar(Parte& p, Tramo& t) {
        // Contar los procesadores cuesta abrir varios archivos de /sys y /proc: solo lo paga
        // un libro con partes que van a otros hilos.
        if (op.hilos == OpcionesCompresion::kLosDisponibles)
            op.hilos = sistema::hilos_disponibles();
        const Trabajo trabajo{&p, &t};
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            ++p.faltan;
            ++en_curso;
            pendiente += t.n;
            if (op.hilos > 0) {
                trabajos.push_back(trabajo);
                hay_trabajo.notify_one();
            }
        }
        if (op.hilos > 0 && hilos.size() < op.hilos) {
            try {
                hilos.emplace_back([this] { trabajar(); });
            } catch (const std::exception&) {
            }
        }
        if (op.hilos > 0 && !hilos.empty()) return;
        // Aquí: si se había puesto en la lista y nadie la atiende, se saca de ella.
        bool mio = true;
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            if (op.hilos > 0) {
                const auto it = std::find_if(trabajos.begin(), trabajos.end(),
                                             [&](const Trabajo& x) { return x.tramo == &t; });
                mio = it != trabajos.end();
                if (mio) trabajos.erase(it);
            }
        }
        if (!mio) return;
        comprimir(p, t);
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        terminado(trabajo);
    }

    // Los bloques llenos de la abierta pasan a tramos (con `todo`, también el último, que
    // termina el flujo).
    bool encargar_bloques(Parte& p, bool todo) {
        try {
            // Una parte vacía es un tramo vacío que termina el flujo.
            if (todo && p.bloques.empty()) p.bloques.emplace_back();
            const std::size_t hasta = todo ? p.bloques.size() : p.bloques.size() - 1;
            for (std::size_t i = 0; i < hasta; ++i) {
                Parte::Bloque& b = p.bloques[i];
                Tramo& t = p.tramos.emplace_back();
                t.entrada = std::move(b.bytes);
                t.n = b.usados;
                t.ultimo = todo && i + 1 == p.bloques.size();
                if (!p.cola_de_entrada.empty()) {
                    t.n_diccionario = p.cola_de_entrada.size();
                    t.diccionario =
                        std::make_unique_for_overwrite<unsigned char[]>(t.n_diccionario);
                    std::memcpy(t.diccionario.get(), p.cola_de_entrada.data(), t.n_diccionario);
                }
                // Lo que cebará el siguiente: los últimos 32 KiB de lo encargado hasta aquí.
                const std::size_t k = std::min(t.n, kVentana);
                if (k < kVentana) {
                    const std::size_t sobra = std::min(p.cola_de_entrada.size(), kVentana - k);
                    p.cola_de_entrada.erase(p.cola_de_entrada.begin(),
                                            p.cola_de_entrada.end() - static_cast<long>(sobra));
                } else {
                    p.cola_de_entrada.clear();
                }
                if (t.entrada)
                    p.cola_de_entrada.insert(p.cola_de_entrada.end(), t.entrada.get() + t.n - k,
                                             t.entrada.get() + t.n);
                p.en_tramos = true;
                encargar(p, t);
            }
            p.bloques.erase(p.bloques.begin(), p.bloques.begin() + static_cast<long>(hasta));
        } catch (const std::bad_alloc&) {
            fallar(kZipInterno);
            return false;
        }
        return true;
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
            std::uint64_t tamano = 0;
            uLong crc = crc32(0L, Z_NULL, 0);
            for (const Tramo& t : p->tramos) {
                if (t.error != kZipOk) fallar(t.error);
                crc = crc32_combine(crc, t.crc, static_cast<z_off_t>(t.n));
                tamano += t.n;
            }
            if (error != kZipOk) continue;
            // zlib decide si es texto en el primer bloque que arma, como con la parte entera.
            int r = abrir_en(zip, *p, true, p->tramos.front().texto);
            for (const Tramo& t : p->tramos)
                if (r == kZipOk) r = escribir_en(zip, t.salida.get(), t.n_salida);
            // Cerrar también tras un fallo al escribir: la parte no queda abierta en el zip.
            const int r_cierre = minizip().cerrar_crudo(zip, tamano, crc);
            if (r == kZipOk) r = r_cierre;
            if (r != kZipOk) fallar(r);
        }
    }

    // Espera a que termine algún tramo y escribe las listas.
    void esperar_uno() {
        {
            std::unique_lock<std::mutex> bajo_cerrojo(cerrojo);
            const std::size_t antes = en_curso;
            termino.wait(bajo_cerrojo, [&] { return en_curso < antes; });
        }
        escribir_listas();
    }

    void esperar_tramos() {
        std::unique_lock<std::mutex> bajo_cerrojo(cerrojo);
        termino.wait(bajo_cerrojo, [&] { return en_curso == 0; });
    }

    void esperar_todas() {
        esperar_tramos();
        escribir_listas();
    }

    std::size_t ocupados() {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        return en_curso;
    }

    std::size_t esperando() {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        return pendiente;
    }

    void detener_hilos() {
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            parar = true;
            // Lo que nadie tomó no se comprime: su parte no llegará a escribirse.
            while (!trabajos.empty()) {
                terminado(trabajos.front());
                trabajos.pop_front();
            }
        }
        hay_trabajo.notify_all();
        for (std::thread& h : hilos) h.join();
        hilos.clear();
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
        if (directa) {
            const int r = minizip().escribir(zip, buf, n);
            if (r < 0) fallar(r);
            return r;
        }
        Parte& p = *abierta;
        try {
            p.agregar(buf, n);
        } catch (const std::bad_alloc&) {
            fallar(kZipInterno);
            return error;
        }
        // Una parte grande se comprime mientras llega: cada bloque lleno, detrás del cual hay
        // más, es un tramo.
        if (p.bloques.size() > 1 && (p.en_tramos || p.recibidos > op.en_este_hilo_hasta)) {
            // Lo que espera a comprimirse, el bloque que se llena incluido, no pasa del tope.
            while (ocupados() > 0 && esperando() + p.sin_encargar() > op.tope_pendiente)
                esperar_uno();
            if (error != kZipOk) return error;
            if (!encargar_bloques(p, false)) return error;
            escribir_listas();
        }
        return error;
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
        if (error != kZipOk) {
            // Sus tramos pueden estar comprimiéndose: la parte vive hasta que terminen.
            esperar_tramos();
            return error;
        }
        const std::size_t n = p->recibidos;
        if (!p->en_tramos && n <= op.en_este_hilo_hasta && cola.empty()) {
            // Nada por delante: la parte se escribe en este hilo, sin copiar nada más.
            int r = abrir_en(zip, *p, false, false);
            for (const Parte::Bloque& b : p->bloques)
                if (r == kZipOk) r = escribir_en(zip, b.bytes.get(), b.usados);
            const int r_cierre = minizip().cerrar_parte(zip);
            if (r == kZipOk) r = r_cierre;
            if (r != kZipOk) fallar(r);
            return r;
        }
        Parte& ref = *p;
        try {
            cola.push_back(std::move(p));
        } catch (const std::bad_alloc&) {
            esperar_tramos();
            fallar(kZipInterno);
            return error;
        }
        if (op.comprimidas_aparte) ++*op.comprimidas_aparte;
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            ref.cerrada = true;
        }
        // Una parte chica y sola se comprime aquí, entera: repartirla costaría más.
        const unsigned hilos_antes = op.hilos;
        if (!ref.en_tramos && n <= op.en_este_hilo_hasta) op.hilos = 0;
        encargar_bloques(ref, true);
        op.hilos = hilos_antes;
        {
            const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
            if (ref.faltan == 0) ref.lista = true;
        }
        escribir_listas();
        return error;
    }

    int cerrar_zip(const char* comentario_global) {
        if (abierta) {
            // Sus tramos pueden estar comprimiéndose: la parte vive hasta que terminen.
            esperar_tramos();
            abierta.reset();
        }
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
    _e->detener_hilos();
    t_cierre = _e->anterior;
}

#endif

}  // namespace velkor::escritura

#ifdef VELKOR_ZIP_PROPIO
// libxlsxwriter (biblioteca compartida) llama a minizip por la tabla de enlaces: estas
// definiciones, que el programa exporta, toman su lugar. Solo el zip de un cierre en curso en
// este hilo se arma aparte; cualquier otro va a la de minizip.
using velkor::escritura::cierre_de;
using velkor::escritura::minizip;

extern "C" zipFile zipOpen(const char* ruta, int agregar) {
    if (!minizip().abrir) return nullptr;
    const zipFile z = minizip().abrir(ruta, agregar);
    velkor::escritura::CompresionEnParalelo::Estado* e = velkor::escritura::t_cierre;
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
    if (!minizip().abrir_parte) return velkor::escritura::kZipInterno;
    return minizip().abrir_parte(zip, nombre, info, extra_local, n_extra_local, extra_global,
                                 n_extra_global, comentario, metodo, nivel, crudo, ventana, memoria,
                                 estrategia, clave, crc_clave, version, banderas, zip64);
}

extern "C" int zipWriteInFileInZip(zipFile zip, const void* buf, unsigned n) {
    if (auto* e = cierre_de(zip)) return e->escribir(buf, n);
    if (!minizip().escribir) return velkor::escritura::kZipInterno;
    return minizip().escribir(zip, buf, n);
}

extern "C" int zipCloseFileInZip(zipFile zip) {
    if (auto* e = cierre_de(zip)) return e->cerrar();
    if (!minizip().cerrar_parte) return velkor::escritura::kZipInterno;
    return minizip().cerrar_parte(zip);
}

extern "C" int zipClose(zipFile zip, const char* comentario_global) {
    if (auto* e = cierre_de(zip)) return e->cerrar_zip(comentario_global);
    if (!minizip().cerrar) return velkor::escritura::kZipInterno;
    return minizip().cerrar(zip, comentario_global);
}
#endif

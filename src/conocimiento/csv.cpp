#include "conocimiento/csv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "texto/texto.h"

namespace velkor {

namespace {

// Una celda más larga (en puntos de código, antes de recortar) invalida el archivo entero.
constexpr std::size_t kMaxCelda = 131072;

// Descriptor POSIX que se cierra solo; cerrar() informa el error de cierre a quien escribe.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valido() const { return fd_ >= 0; }
    int cerrar() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

  private:
    int fd_;
};

// Todos los bytes de un archivo regular; nada si no existe o no se puede leer como archivo
// (carpeta, sin permiso, dispositivo). O_NONBLOCK evita quedarse esperando en una FIFO.
std::optional<std::string> leer_bytes(const std::string& ruta) {
    Descriptor fd(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.valido()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool es_espacio_ascii(unsigned char b) {
    return b < 0x80 && texto::es_espacio(b);
}

// Línea vacía o de solo espacio en blanco. La mayoría de las líneas empieza por un carácter
// ASCII que no es espacio: eso se decide sin recorrer la línea.
bool es_linea_en_blanco(std::string_view linea) {
    if (linea.empty()) return true;
    const auto b = static_cast<unsigned char>(linea.front());
    if (b < 0x80 && !texto::es_espacio(b)) return false;
    return texto::recortar(linea).empty();
}

// Recorta sin copiar dos veces la celda que ya empieza y termina en ASCII que no es espacio.
std::string recortar_celda(std::string& celda) {
    if (!celda.empty()) {
        const auto a = static_cast<unsigned char>(celda.front());
        const auto z = static_cast<unsigned char>(celda.back());
        if (a < 0x80 && z < 0x80 && !es_espacio_ascii(a) && !es_espacio_ascii(z)) {
            return std::move(celda);
        }
    }
    return texto::recortar(celda);
}

bool celda_demasiado_larga(const std::string& celda) {
    // Cuatro bytes por punto de código como máximo: más allá no hace falta contar.
    if (celda.size() <= kMaxCelda) return false;
    if (celda.size() > 4 * kMaxCelda) return true;
    return texto::longitud(celda) > kMaxCelda;
}

// El texto decodificado sin BOM, con solo las líneas que no están en blanco, cada una
// terminada en un LF, y el delimitador que decide la primera de ellas.
struct Lineas {
    std::string texto;
    char delimitador = ';';
};

Lineas preparar_lineas(std::string_view bytes) {
    std::string dec = texto::decodificar_utf8(bytes);
    std::string_view s(dec);
    if (texto::empieza_con(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    Lineas r;
    r.texto.reserve(s.size() + 1);
    bool primera = true;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t fin = s.find_first_of("\r\n", i);
        if (fin == std::string_view::npos) fin = s.size();
        const std::string_view linea = s.substr(i, fin - i);
        const bool con_fin = fin < s.size();
        i = fin;
        if (con_fin) {
            // CR LF, CR solo o LF solo: cada uno termina una línea.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            ++i;
        }
        if (es_linea_en_blanco(linea)) continue;
        if (primera) {
            primera = false;
            std::size_t pc = 0;
            std::size_t comas = 0;
            for (char c : linea) {
                pc += c == ';';
                comas += c == ',';
            }
            r.delimitador = pc >= comas ? ';' : ',';
        }
        r.texto.append(linea);
        // La última línea sin fin de línea queda sin LF: una celda abierta hasta el final del
        // archivo no debe contar un carácter que el archivo no tiene.
        if (con_fin) r.texto.push_back('\n');
    }
    return r;
}

struct Analisis {
    TablaCsv tabla;
    bool valido = false;
    bool comilla_abierta_al_final = false;
    char delimitador = ';';
    bool solo_en_blanco = true;
};

// Lee los registros de los bytes de un archivo. Cualquier fallo deja la tabla vacía y
// `valido` en falso: nunca se devuelve un resultado parcial.
Analisis analizar(std::string_view bytes) {
    Analisis a;
    // Aun con un NUL hace falta saber el delimitador y si hay líneas: el agregado los usa.
    const Lineas l = preparar_lineas(bytes);
    a.delimitador = l.delimitador;
    a.solo_en_blanco = l.texto.empty();
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) return a;
    a.valido = true;
    const std::string_view s(l.texto);
    if (s.empty()) return a;

    const char delim = l.delimitador;
    const char fin_celda[] = {delim, '\n', '\0'};
    const std::size_t n = s.size();
    std::size_t i = 0;
    FilaCsv fila;
    std::string celda;
    for (;;) {
        celda.clear();
        if (i < n && s[i] == '"') {
            ++i;
            bool cerrada = false;
            while (i < n) {
                const std::size_t q = s.find('"', i);
                if (q == std::string_view::npos) {
                    celda.append(s.substr(i));
                    i = n;
                    break;
                }
                celda.append(s.substr(i, q - i));
                if (q + 1 < n && s[q + 1] == '"') {
                    celda.push_back('"');
                    i = q + 2;
                } else {
                    i = q + 1;
                    cerrada = true;
                    break;
                }
                if (celda.size() > 4 * kMaxCelda) break;
            }
            if (!cerrada && i >= n) a.comilla_abierta_al_final = true;
        }
        // Sin comillas, o lo que sigue a la comilla de cierre: tal cual hasta el delimitador.
        std::size_t fin = s.find_first_of(fin_celda, i);
        if (fin == std::string_view::npos) fin = n;
        celda.append(s.substr(i, fin - i));
        i = fin;
        if (celda_demasiado_larga(celda)) return Analisis{{}, false, false, delim, false};
        fila.push_back(recortar_celda(celda));
        if (i >= n) {
            a.tabla.push_back(std::move(fila));
            break;
        }
        if (s[i] == delim) {
            ++i;
            continue;
        }
        ++i;  // LF: fin del registro.
        a.tabla.push_back(std::move(fila));
        fila.clear();
        if (i >= n) break;
    }
    return a;
}

// Motivo en español de un error del sistema al escribir.
std::string motivo(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case ENOENT:
            return "la carpeta no existe";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case EISDIR:
            return "la ruta es una carpeta";
        case ENOSPC:
            return "no queda espacio en el disco";
#ifdef EDQUOT
        case EDQUOT:
            return "se agotó la cuota de disco";
#endif
        case EROFS:
            return "el sistema de archivos es de solo lectura";
        case ENAMETOOLONG:
            return "la ruta es demasiado larga";
        case ELOOP:
            return "demasiados enlaces simbólicos en la ruta";
        case EIO:
            return "error de entrada/salida";
        case EFBIG:
            return "el archivo es demasiado grande";
        case ETXTBSY:
            return "el archivo está en uso";
        case EEXIST:
            return "otro proceso lo creó al mismo tiempo";
        default:
            return "error del sistema " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

[[noreturn]] void fallar(const char* accion, const std::string& ruta, int err) {
    throw std::runtime_error(std::string("No se pudo ") + accion + " el archivo \"" + ruta +
                             "\": " + motivo(err) + ".");
}

// Escribe todo el búfer con una sola llamada (el bucle solo cubre escrituras parciales):
// en modo de agregado, otro proceso no puede intercalar nada dentro del registro. Si falla a
// medias, quita lo escrito para que el archivo conserve su contenido anterior.
int escribir_todo(int fd, std::string_view buf) {
    std::size_t hecho = 0;
    while (hecho < buf.size()) {
        const auto r = ::write(fd, buf.data() + hecho, buf.size() - hecho);
        if (r < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            struct stat st {};
            const auto parcial = static_cast<off_t>(hecho);
            if (hecho > 0 && ::fstat(fd, &st) == 0 && st.st_size >= parcial) {
                // Con O_APPEND lo nuestro es lo último del archivo.
                if (::ftruncate(fd, st.st_size - parcial) != 0) {
                    // Se informa el error de la escritura, que es el que explica el fallo.
                }
            }
            return err;
        }
        hecho += static_cast<std::size_t>(r);
    }
    return 0;
}

// Un registro con NUL o con una celda demasiado larga dejaría ilegible el archivo entero
// (el lector lo leería vacío): se rechaza antes de escribir nada.
void validar_celdas(const FilaCsv& celdas, const std::string& ruta) {
    for (const std::string& c : celdas) {
        if (c.find('\0') != std::string::npos) {
            throw std::runtime_error("No se pudo escribir en el archivo \"" + ruta +
                                     "\": un campo contiene un carácter nulo, que dejaría "
                                     "ilegible el archivo.");
        }
        if (celda_demasiado_larga(c)) {
            throw std::runtime_error("No se pudo escribir en el archivo \"" + ruta +
                                     "\": un campo supera los 131.072 caracteres, que dejaría "
                                     "ilegible el archivo.");
        }
    }
}

bool existe_algo(const std::string& ruta) {
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0;
}

void escribir_y_cerrar(Descriptor& fd, const std::string& ruta, std::string_view buf) {
    if (const int err = escribir_todo(fd.get(), buf); err != 0) fallar("escribir en", ruta, err);
    if (fd.cerrar() != 0) fallar("escribir en", ruta, errno);
}

// Sustituye el contenido (solo líneas en blanco) de un archivo que ya existe.
void reescribir(const std::string& ruta, std::string_view buf) {
    Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_TRUNC));
    if (!fd.valido()) fallar("abrir", ruta, errno);
    escribir_y_cerrar(fd, ruta, buf);
}

// Crea el archivo ya con su contenido: se escribe aparte y se enlaza con el nombre final,
// que falla si otra copia del programa lo creó antes. Así nadie ve nunca un archivo recién
// creado sin encabezado ni se escriben dos encabezados. Falso si el archivo ya existía.
bool crear_con_contenido(const std::string& ruta, std::string_view buf) {
    static std::atomic<unsigned> contador{0};
    const std::string temporal =
        ruta + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
    {
        Descriptor fd(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
        if (!fd.valido()) {
            if (errno != EEXIST) fallar("crear", ruta, errno);
        } else {
            try {
                escribir_y_cerrar(fd, ruta, buf);
            } catch (...) {
                ::unlink(temporal.c_str());
                throw;
            }
            const int r = ::link(temporal.c_str(), ruta.c_str());
            const int err = r == 0 ? 0 : errno;
            ::unlink(temporal.c_str());
            if (r == 0) return true;
            if (err == EEXIST) return false;
            if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK &&
                err != EXDEV) {
                fallar("crear", ruta, err);
            }
        }
    }
    // Sistema de archivos sin enlaces duros: creación exclusiva directa.
    Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0666));
    if (!fd.valido()) {
        if (errno == EEXIST) return false;
        fallar("crear", ruta, errno);
    }
    try {
        escribir_y_cerrar(fd, ruta, buf);
    } catch (...) {
        ::unlink(ruta.c_str());
        throw;
    }
    return true;
}

// Tramos de bytes de cada registro, con las mismas reglas del lector: BOM inicial, líneas
// terminadas en CR LF, CR o LF, líneas en blanco que no cuentan (tampoco dentro de una celda
// entre comillas) y celdas entre comillas que cruzan líneas. Solo miran bytes ASCII (comilla,
// delimitador, CR, LF), que la decodificación nunca altera.
struct Tramo {
    std::size_t inicio;     // primer byte de su primera línea
    std::size_t fin_texto;  // fin de su última línea, antes del fin de línea
    std::size_t fin;        // tras el fin de línea (o el fin del archivo)
};

std::vector<Tramo> ubicar_registros(std::string_view bytes, char delim) {
    std::vector<Tramo> tramos;
    std::size_t i = texto::empieza_con(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    bool en_registro = false;
    bool en_comillas = false;
    while (i < bytes.size()) {
        std::size_t fin = bytes.find_first_of("\r\n", i);
        if (fin == std::string_view::npos) fin = bytes.size();
        const std::string_view linea = bytes.substr(i, fin - i);
        std::size_t siguiente = fin;
        if (fin < bytes.size()) {
            const bool crlf =
                bytes[fin] == '\r' && fin + 1 < bytes.size() && bytes[fin + 1] == '\n';
            siguiente += crlf ? 2 : 1;
        }
        if (!es_linea_en_blanco(texto::decodificar_utf8(linea))) {
            if (!en_registro) tramos.push_back({i, fin, siguiente});
            en_registro = true;
            // Una línea que sigue a una celda abierta continúa dentro de ella.
            bool inicio_celda = !en_comillas;
            for (std::size_t k = 0; k < linea.size(); ++k) {
                const char c = linea[k];
                if (en_comillas) {
                    if (c != '"') continue;
                    if (k + 1 < linea.size() && linea[k + 1] == '"') {
                        ++k;
                        continue;
                    }
                    en_comillas = false;
                    continue;
                }
                if (inicio_celda && c == '"') {
                    en_comillas = true;
                    inicio_celda = false;
                    continue;
                }
                inicio_celda = c == delim;
            }
            tramos.back().fin_texto = fin;
            tramos.back().fin = siguiente;
            if (!en_comillas) en_registro = false;
        }
        i = siguiente;
    }
    return tramos;
}

// El descriptor abierto y la ruta nombran el mismo archivo: un reemplazo atómico hecho
// mientras se esperaba el cierre deja el descriptor en el archivo viejo, ya sin nombre.
bool mismo_archivo(int fd, const std::string& ruta) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::stat(ruta.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void cerrar_exclusivo(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Escribe `contenido` en un temporal de la carpeta de `ruta`, lo lleva al disco y lo renombra
// sobre `ruta`. El temporal recibe los permisos `modo` del original.
void reemplazar_atomico(const std::string& ruta, std::string_view contenido, mode_t modo) {
    static std::atomic<unsigned> contador{0};
    const std::string temporal =
        ruta + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
    Descriptor fd(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (!fd.valido()) fallar("escribir en", ruta, errno);
    auto deshacer = [&](int err) {
        ::unlink(temporal.c_str());
        fallar("escribir en", ruta, err);
    };
    if (::fchmod(fd.get(), modo) != 0) deshacer(errno);
    if (const int err = escribir_todo(fd.get(), contenido); err != 0) deshacer(err);
    if (::fsync(fd.get()) != 0) deshacer(errno);
    if (fd.cerrar() != 0) deshacer(errno);
    if (::rename(temporal.c_str(), ruta.c_str()) != 0) deshacer(errno);
    // El renombrado también debe llegar al disco: se sincroniza la carpeta.
    const std::size_t barra = ruta.find_last_of('/');
    const std::string carpeta = barra == std::string::npos ? "." : ruta.substr(0, barra + 1);
    Descriptor dir(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.valido()) ::fsync(dir.get());
}

}  // namespace

TablaCsv leer_csv_universal(const std::string& ruta_archivo) {
    try {
        const auto bytes = leer_bytes(ruta_archivo);
        if (!bytes) return {};
        Analisis a = analizar(*bytes);
        if (!a.valido) return {};
        return std::move(a.tabla);
    } catch (...) {
        // Sin memoria o texto imposible de decodificar: el lector nunca falla.
        return {};
    }
}

char delimitador_de_archivo(const std::string& ruta_archivo) {
    try {
        const auto bytes = leer_bytes(ruta_archivo);
        if (!bytes) return ';';
        return preparar_lineas(*bytes).delimitador;
    } catch (...) {
        return ';';
    }
}

std::string formatear_registro_csv(const FilaCsv& celdas, char delimitador) {
    const char especiales[] = {delimitador, '"', '\r', '\n', '\0'};
    std::string r;
    for (std::size_t k = 0; k < celdas.size(); ++k) {
        if (k > 0) r.push_back(delimitador);
        const std::string& c = celdas[k];
        if (c.find_first_of(especiales) == std::string::npos) {
            r.append(c);
            continue;
        }
        r.push_back('"');
        for (char ch : c) {
            if (ch == '"') r.push_back('"');
            r.push_back(ch);
        }
        r.push_back('"');
    }
    r.append("\r\n");
    return r;
}

void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const FilaCsv& registro) {
    validar_celdas(registro, ruta_archivo);
    agregar_registro_csv(ruta_archivo, encabezado, [&](const TablaCsv&) { return registro; });
}

void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const std::function<FilaCsv(const TablaCsv&)>& armar_registro) {
    validar_celdas(encabezado, ruta_archivo);

    constexpr int kIntentos = 8;
    for (int intento = 0; intento < kIntentos; ++intento) {
        // El cierre exclusivo (consultivo) hace de leer-decidir-escribir un solo paso frente a
        // otra copia del programa: sin él, la lectura puede ver a medias el registro que la
        // otra está escribiendo y decidir mal el prefijo (p. ej. cerrar una comilla que no
        // estaba abierta), lo que parte los registros de las dos. Se suelta al cerrar.
        Descriptor fd(::open(ruta_archivo.c_str(), O_WRONLY | O_APPEND));
        const int error_apertura = fd.valido() ? 0 : errno;
        if (fd.valido()) {
            cerrar_exclusivo(fd.get());
            // Una corrección reemplazó el archivo mientras se esperaba: se abre el nuevo.
            if (!mismo_archivo(fd.get(), ruta_archivo)) continue;
        }
        const auto bytes = leer_bytes(ruta_archivo);
        const bool existe = bytes.has_value() || existe_algo(ruta_archivo);
        std::optional<Analisis> a;
        try {
            if (bytes) a = analizar(*bytes);
        } catch (const std::exception&) {
            a.reset();  // Indecodificable (p. ej. demasiado grande): como si no se pudiera leer.
        }
        // Bajo el cierre: lo que el registro cuente del archivo es lo que de verdad tiene.
        static const TablaCsv kSinTabla;
        const FilaCsv registro = armar_registro(a && a->valido ? a->tabla : kSinTabla);
        validar_celdas(registro, ruta_archivo);

        if (!existe || (a && a->solo_en_blanco)) {
            // Archivo nuevo (o solo líneas en blanco): encabezado y registro, con punto y coma.
            const std::string buf =
                formatear_registro_csv(encabezado, ';') + formatear_registro_csv(registro, ';');
            if (existe) {
                reescribir(ruta_archivo, buf);
                return;
            }
            if (crear_con_contenido(ruta_archivo, buf)) return;
            continue;  // Otra copia del programa lo creó entretanto: se le agrega.
        }

        std::string buf;
        if (!a) {
            // Existe pero no se pudo leer: un CR LF de más solo deja una línea en blanco,
            // que el lector descarta; sin él, el registro podría pegarse a la última línea.
            buf = "\r\n";
        } else {
            const char ultimo = bytes->empty() ? '\n' : bytes->back();
            // Un archivo que termina dentro de una celda entre comillas sin cerrar se tragaría
            // el registro nuevo: se cierra la celda donde ya terminaba, sin cambiar su texto.
            if (a->valido && a->comilla_abierta_al_final) {
                buf = "\"\r\n";
            } else if (ultimo != '\n' && ultimo != '\r') {
                buf = "\r\n";
            }
        }
        const char delim = a ? a->delimitador : ';';
        buf += formatear_registro_csv(registro, delim);

        if (!fd.valido()) {
            // Apareció entretanto (otra copia lo creó): se vuelve a intentar con el cierre.
            if (error_apertura == ENOENT && intento + 1 < kIntentos) continue;
            fallar("abrir", ruta_archivo, error_apertura);
        }
        escribir_y_cerrar(fd, ruta_archivo, buf);
        return;
    }
    fallar("crear", ruta_archivo, EEXIST);
}

LecturaCsv leer_csv_para_corregir(const std::string& ruta_archivo) {
    LecturaCsv l;
    try {
        auto bytes = leer_bytes(ruta_archivo);
        l.existe = bytes.has_value() || existe_algo(ruta_archivo);
        if (!bytes) return l;
        l.bytes = std::move(*bytes);
        Analisis a = analizar(l.bytes);
        if (a.valido) l.tabla = std::move(a.tabla);
    } catch (...) {
        l.tabla.clear();  // como el lector: nunca falla
    }
    return l;
}

void reescribir_registros_csv(const std::string& ruta_archivo, const LecturaCsv& leida,
                              const std::vector<CambioRegistro>& cambios) {
    if (cambios.empty()) return;
    std::vector<const CambioRegistro*> por_indice(leida.tabla.size(), nullptr);
    for (const CambioRegistro& c : cambios) {
        if (c.indice >= leida.tabla.size())
            throw std::runtime_error("No se pudo corregir el archivo \"" + ruta_archivo +
                                     "\": el registro ya no está en él.");
        if (c.celdas) validar_celdas(*c.celdas, ruta_archivo);
        por_indice[c.indice] = &c;
    }

    constexpr int kIntentos = 8;
    for (int intento = 0; intento < kIntentos; ++intento) {
        Descriptor fd(::open(ruta_archivo.c_str(), O_RDONLY | O_NONBLOCK));
        if (!fd.valido()) {
            if (errno == ENOENT)
                throw ArchivoCambiado("El archivo \"" + ruta_archivo + "\" ya no existe.");
            fallar("abrir", ruta_archivo, errno);
        }
        cerrar_exclusivo(fd.get());
        if (!mismo_archivo(fd.get(), ruta_archivo)) continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) fallar("abrir", ruta_archivo, errno);

        const auto actuales = leer_bytes(ruta_archivo);
        if (!actuales || *actuales != leida.bytes)
            throw ArchivoCambiado("El archivo \"" + ruta_archivo +
                                  "\" cambió desde que se leyó: no se guardó nada.");

        const std::string_view bytes = leida.bytes;
        const char delim = preparar_lineas(bytes).delimitador;
        const std::vector<Tramo> tramos = ubicar_registros(bytes, delim);
        if (tramos.size() != leida.tabla.size())
            throw std::runtime_error("No se pudo corregir el archivo \"" + ruta_archivo +
                                     "\": sus registros no se pudieron ubicar.");

        std::string salida;
        salida.reserve(bytes.size() + 256);
        std::size_t pos = 0;
        for (std::size_t k = 0; k < tramos.size(); ++k) {
            const Tramo& t = tramos[k];
            salida.append(bytes.substr(pos, t.inicio - pos));
            pos = t.fin;
            const CambioRegistro* c = por_indice[k];
            if (!c) {
                salida.append(bytes.substr(t.inicio, t.fin - t.inicio));
            } else if (c->celdas) {
                std::string nuevo = formatear_registro_csv(*c->celdas, delim);
                nuevo.resize(nuevo.size() - 2);  // sin el CR LF: va el fin de línea propio
                salida.append(nuevo);
                salida.append(bytes.substr(t.fin_texto, t.fin - t.fin_texto));
            }
        }
        salida.append(bytes.substr(pos));
        reemplazar_atomico(ruta_archivo, salida, st.st_mode & 07777);
        return;  // el cierre se suelta al cerrar fd, ya con el archivo nuevo en su lugar
    }
    throw ArchivoCambiado("El archivo \"" + ruta_archivo +
                          "\" cambia sin cesar: no se guardó nada.");
}

}  // namespace velkor

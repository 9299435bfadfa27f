#include "conocimiento/csv.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "sistema/archivos.h"
#include "texto/texto.h"

namespace velkor::conocimiento {

namespace {

// Una celda más larga (en puntos de código, antes de recortar) invalida el archivo entero.
constexpr std::size_t kMaxCelda = 131072;

// Todos los bytes de un archivo regular; nada si no existe o no se puede leer como archivo
// (carpeta, sin permiso, dispositivo, FIFO).
std::optional<std::string> leer_bytes(const std::string& ruta) {
    sistema::ContenidoArchivo c = sistema::leer_archivo(ruta);
    if (c.estado != sistema::EstadoLectura::leido) return std::nullopt;
    return std::move(c.bytes);
}

// Lugar del primer `a` o `b` desde `i`, o npos. find_first_of con un conjunto hace una
// llamada por byte para buscarlo en el conjunto; aquí cada byte se compara en el lugar.
std::size_t primero_de(std::string_view s, std::size_t i, char a, char b) {
    const char* p = s.data();
    for (const std::size_t n = s.size(); i < n; ++i) {
        if (p[i] == a || p[i] == b) return i;
    }
    return std::string_view::npos;
}

// Línea vacía o de solo espacio en blanco. La mayoría de las líneas empieza por un carácter
// ASCII que no es espacio: eso se decide sin recorrer la línea.
bool es_linea_en_blanco(std::string_view linea) {
    if (linea.empty()) return true;
    const auto b = static_cast<unsigned char>(linea.front());
    if (b < 0x80 && !texto::es_espacio(b)) return false;
    return texto::recortar(linea).empty();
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

// `cola`: bytes agregados al final de un archivo ya leído, cuyo delimitador ya se conoce; su
// comienzo no es el del archivo, así que no lleva BOM.
Lineas preparar_lineas(std::string_view bytes, std::optional<char> delimitador_de_cola = {}) {
    std::string dec = texto::decodificar_utf8(bytes);
    std::string_view s(dec);
    if (!delimitador_de_cola && texto::empieza_con(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    Lineas r;
    r.texto.reserve(s.size() + 1);
    bool primera = !delimitador_de_cola;
    if (delimitador_de_cola) r.delimitador = *delimitador_de_cola;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t fin = primero_de(s, i, '\r', '\n');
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

// Bytes de UTF-16: con su marca de orden, o con el NUL que el texto ASCII lleva intercalado
// en una de las dos primeras posiciones de cada par.
bool es_utf16(std::string_view b) {
    if (texto::empieza_con(b, "\xFF\xFE") || texto::empieza_con(b, "\xFE\xFF")) return true;
    return b.size() >= 4 && ((b[0] == '\0' && b[2] == '\0') || (b[1] == '\0' && b[3] == '\0'));
}

// Bytes de UTF-32: con su marca de orden, o con los tres NUL que lleva cada carácter ASCII.
// Se prueba antes que UTF-16, cuya marca FF FE también empieza la de UTF-32 LE.
bool es_utf32(std::string_view b) {
    if (texto::empieza_con(b, std::string_view("\xFF\xFE\0\0", 4)) ||
        texto::empieza_con(b, std::string_view("\0\0\xFE\xFF", 4)))
        return true;
    return b.size() >= 8 && ((b[1] == '\0' && b[2] == '\0' && b[3] == '\0' && b[5] == '\0') ||
                             (b[0] == '\0' && b[1] == '\0' && b[2] == '\0' && b[4] == '\0'));
}

// Motivo de una tabla con NUL: la codificación ancha que lo explica, si la hay.
MotivoCsv motivo_de_nulo(std::string_view b) {
    if (es_utf32(b)) return MotivoCsv::utf32;
    if (es_utf16(b)) return MotivoCsv::utf16;
    return MotivoCsv::byte_nulo;
}

struct Analisis {
    TablaCsv tabla;
    bool valido = false;
    MotivoCsv motivo = MotivoCsv::leido;  // el de una tabla no válida
    bool comilla_abierta_al_final = false;
    char delimitador = ';';
    bool solo_en_blanco = true;
    std::size_t registro_largo = 0;  // con celda_larga: el registro de esa celda
};

// Lee los registros de los bytes de un archivo. Cualquier fallo deja la tabla vacía y
// `valido` en falso: nunca se devuelve un resultado parcial.
Analisis analizar(std::string_view bytes, std::optional<char> delimitador_de_cola = {}) {
    Analisis a;
    // Aun con un NUL hace falta saber el delimitador y si hay líneas: el agregado los usa.
    const Lineas l = preparar_lineas(bytes, delimitador_de_cola);
    a.delimitador = l.delimitador;
    a.solo_en_blanco = l.texto.empty();
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
        a.motivo = MotivoCsv::byte_nulo;
        return a;
    }
    a.valido = true;
    const std::string_view s(l.texto);
    if (s.empty()) return a;

    const char delim = l.delimitador;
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
        std::size_t fin = primero_de(s, i, delim, '\n');
        if (fin == std::string_view::npos) fin = n;
        celda.append(s.substr(i, fin - i));
        i = fin;
        if (celda_demasiado_larga(celda)) {
            Analisis larga{{}, false, MotivoCsv::celda_larga, false, delim, false};
            larga.registro_largo = a.tabla.size();
            return larga;
        }
        fila.push_back(texto::recortar_rapido(std::move(celda)));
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

// Resumen de 64 bits de los bytes en palabras de 8: cada paso es biyectivo en el estado, así
// que cambiar una sola palabra siempre cambia el resultado, y varias lo dejan igual con
// probabilidad de 2^-64. Sigue desde un estado anterior: el de un archivo que creció se
// calcula solo sobre lo agregado.
std::uint64_t resumir(std::uint64_t h, std::string_view palabras) {
    for (std::size_t i = 0; i + 8 <= palabras.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, palabras.data() + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    }
    return h;
}

constexpr std::uint64_t kResumenInicial = 0x243F6A8885A308D3ULL;

// La huella de `bytes` siguiendo la de sus primeros `previa.bytes` bytes (o desde cero).
HuellaCsv huella_de(std::string_view bytes, const Analisis& a, const HuellaCsv* previa) {
    HuellaCsv h;
    std::size_t desde = 0;
    h.resumen = kResumenInicial;
    if (previa) {
        desde = previa->bytes - previa->resto.size();
        h.resumen = previa->resumen;
    }
    const std::size_t enteras = bytes.size() / 8 * 8;
    h.resumen = resumir(h.resumen, bytes.substr(desde, enteras - desde));
    h.bytes = bytes.size();
    h.resto = std::string(bytes.substr(enteras));
    h.delimitador = previa ? previa->delimitador : a.delimitador;
    h.entre_registros = !a.comilla_abierta_al_final;
    h.fin_de_linea = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
    return h;
}

[[noreturn]] void fallar(const char* accion, const std::string& ruta, int err) {
    sistema::lanzar_error(accion, ruta, err);
}

// Un registro con NUL o con una celda demasiado larga dejaría ilegible el archivo entero
// (el lector lo leería vacío): se rechaza antes de escribir nada.
void validar_celdas(const FilaCsv& celdas, const std::string& ruta) {
    for (const std::string& c : celdas) {
        if (c.find('\0') != std::string::npos) {
            throw std::runtime_error("No se pudo escribir en el archivo «" + ruta +
                                     "»: un campo contiene un carácter nulo, que dejaría "
                                     "ilegible el archivo.");
        }
        if (celda_demasiado_larga(c)) {
            throw std::runtime_error("No se pudo escribir en el archivo «" + ruta +
                                     "»: un campo supera los 131.072 caracteres, que dejaría "
                                     "ilegible el archivo.");
        }
    }
}

// Tramos de bytes de cada registro, con las mismas reglas del lector: BOM inicial, líneas
// terminadas en CR LF, CR o LF, líneas en blanco que no cuentan (tampoco dentro de una celda
// entre comillas) y celdas entre comillas que cruzan líneas. Solo miran bytes ASCII (comilla,
// delimitador, CR, LF), que la decodificación nunca altera.
struct Tramo {
    std::size_t linea;      // número de su primera línea, desde 1
    std::size_t inicio;     // primer byte de su primera línea
    std::size_t fin_texto;  // fin de su última línea, antes del fin de línea
    std::size_t fin;        // tras el fin de línea (o el fin del archivo)
};

std::vector<Tramo> ubicar_registros(std::string_view bytes, char delim) {
    std::vector<Tramo> tramos;
    std::size_t i = texto::empieza_con(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    bool en_registro = false;
    bool en_comillas = false;
    std::size_t numero = 1;
    for (; i < bytes.size(); ++numero) {
        std::size_t fin = primero_de(bytes, i, '\r', '\n');
        if (fin == std::string_view::npos) fin = bytes.size();
        const std::string_view linea = bytes.substr(i, fin - i);
        std::size_t siguiente = fin;
        if (fin < bytes.size()) {
            const bool crlf =
                bytes[fin] == '\r' && fin + 1 < bytes.size() && bytes[fin + 1] == '\n';
            siguiente += crlf ? 2 : 1;
        }
        if (!es_linea_en_blanco(texto::decodificar_utf8(linea))) {
            if (!en_registro) tramos.push_back({numero, i, fin, siguiente});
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

[[noreturn]] void fallar_agregado(const std::string& ruta, const std::string& razon) {
    throw std::runtime_error("No se pudo escribir en el archivo «" + ruta + "»: " + razon +
                             "; lo que se agregara no se podría leer después.");
}

void rechazar_si_no_es_archivo_comun(const std::string& ruta) {
    std::error_code ec;
    const auto estado = std::filesystem::status(ruta, ec);
    if (ec || !std::filesystem::exists(estado) || std::filesystem::is_regular_file(estado)) return;
    fallar_agregado(ruta, std::filesystem::is_directory(estado)
                              ? "es una carpeta"
                              : "no es un archivo común (es un dispositivo o una tubería)");
}

}  // namespace

TablaCsv leer_csv_universal(const std::string& ruta_archivo) {
    return leer_csv_con_motivo(ruta_archivo).tabla;
}

TablaConMotivo leer_csv_con_motivo(const std::string& ruta_archivo) {
    return leer_csv_con_huella(ruta_archivo).first;
}

namespace {

// La lectura de todas las formas públicas. `al_analizar(bytes, análisis)`, si se da, mira lo
// leído antes de que la tabla pase al resultado, aun si no es válido; si lanza, la lectura
// falla como cualquier otra.
std::pair<TablaConMotivo, std::optional<HuellaCsv>> leer_tabla(
    const std::string& ruta_archivo,
    const std::function<void(std::string_view, const Analisis&)>& al_analizar) {
    TablaConMotivo r;
    std::optional<HuellaCsv> huella;
    try {
        sistema::ContenidoArchivo c = sistema::leer_archivo(ruta_archivo);
        switch (c.estado) {
            case sistema::EstadoLectura::leido:
                break;
            case sistema::EstadoLectura::falta:
                r.motivo = MotivoCsv::falta;
                return {std::move(r), std::nullopt};
            case sistema::EstadoLectura::no_es_archivo:
                r.motivo = MotivoCsv::no_es_archivo;
                return {std::move(r), std::nullopt};
            case sistema::EstadoLectura::error:
                r.motivo = MotivoCsv::ilegible;
                r.codigo = c.codigo;
                return {std::move(r), std::nullopt};
        }
        Analisis a = analizar(c.bytes);
        if (al_analizar) al_analizar(c.bytes, a);
        if (!a.valido) {
            r.motivo = a.motivo == MotivoCsv::byte_nulo ? motivo_de_nulo(c.bytes) : a.motivo;
            return {std::move(r), std::nullopt};
        }
        // Sin ninguna línea no hay delimitador decidido: lo que se agregue se lee de nuevo.
        if (!a.tabla.empty()) huella = huella_de(c.bytes, a, nullptr);
        r.tabla = std::move(a.tabla);
    } catch (const std::bad_alloc&) {
        r = TablaConMotivo{{}, MotivoCsv::sin_memoria, 0};
        huella.reset();
    } catch (const std::exception&) {
        // Texto imposible de decodificar: el lector nunca falla.
        r = TablaConMotivo{{}, MotivoCsv::ilegible, 0};
        huella.reset();
    }
    return {std::move(r), std::move(huella)};
}

}  // namespace

std::pair<TablaConMotivo, std::optional<HuellaCsv>> leer_csv_con_huella(
    const std::string& ruta_archivo) {
    return leer_tabla(ruta_archivo, {});
}

TablaConLineas leer_csv_con_lineas(const std::string& ruta_archivo) {
    TablaConLineas r;
    r.lectura = leer_tabla(ruta_archivo, [&](std::string_view bytes, const Analisis& a) {
                    // Solo se mira lo que se va a decir: la línea de cada registro leído o la
                    // del registro de la celda demasiado larga.
                    if (!a.valido && a.motivo != MotivoCsv::celda_larga) return;
                    const std::vector<Tramo> tramos = ubicar_registros(bytes, a.delimitador);
                    if (a.valido) {
                        r.lineas.reserve(a.tabla.size());
                        for (const Tramo& t : tramos) r.lineas.push_back(t.linea);
                        // Las dos lecturas siguen las mismas reglas; si alguna vez no
                        // coincidieran, ningún registro queda sin línea.
                        r.lineas.resize(a.tabla.size(), r.lineas.empty() ? 1 : r.lineas.back());
                    } else if (a.registro_largo < tramos.size()) {
                        r.linea_celda_larga = tramos[a.registro_largo].linea;
                    }
                    r.utf8_valido = texto::decodificar_utf8(bytes) == bytes;
                }).first;
    if (r.lectura.motivo != MotivoCsv::leido && r.lectura.motivo != MotivoCsv::celda_larga) {
        // Una lectura que falló a mitad (sin memoria) no deja líneas de una tabla que no está.
        r.lineas.clear();
        r.linea_celda_larga.reset();
    }
    return r;
}

std::optional<ColaCsv> leer_cola_csv(const std::string& ruta_archivo, const HuellaCsv& huella) {
    try {
        sistema::ContenidoArchivo c = sistema::leer_archivo(ruta_archivo);
        if (c.estado != sistema::EstadoLectura::leido) return std::nullopt;
        const std::string_view bytes(c.bytes);
        if (bytes.size() < huella.bytes) return std::nullopt;
        // Lo leído antes debe seguir byte a byte: se compara el resumen de todo ese tramo, no
        // una muestra, porque un editor que guarda en el mismo archivo puede cambiar una
        // letra en medio sin cambiar el largo, el comienzo ni el final.
        const std::size_t enteras = huella.bytes - huella.resto.size();
        if (resumir(kResumenInicial, bytes.substr(0, enteras)) != huella.resumen ||
            bytes.substr(enteras, huella.resto.size()) != huella.resto)
            return std::nullopt;
        const std::string_view cola = bytes.substr(huella.bytes);
        if (cola.empty()) return ColaCsv{{}, huella};
        // Lo agregado solo se lee aparte si empieza un registro: lo leído terminaba fuera de
        // comillas y en un fin de línea (o lo agregado empieza con uno). Si no, lo agregado
        // continúa el último registro leído.
        if (!huella.entre_registros) return std::nullopt;
        if (!huella.fin_de_linea && cola.front() != '\n' && cola.front() != '\r')
            return std::nullopt;
        Analisis a = analizar(cola, huella.delimitador);
        // Un NUL o una celda demasiado larga dejan ilegible el archivo entero: eso lo dice
        // la lectura completa.
        if (!a.valido) return std::nullopt;
        ColaCsv r;
        r.huella = huella_de(bytes, a, &huella);
        r.filas = std::move(a.tabla);
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string describir_motivo_csv(const TablaConMotivo& lectura) {
    switch (lectura.motivo) {
        case MotivoCsv::leido:
            return "";
        case MotivoCsv::falta:
            return "no existe";
        case MotivoCsv::no_es_archivo:
            return "no es un archivo (es una carpeta o un dispositivo)";
        case MotivoCsv::ilegible:
            return lectura.codigo != 0
                       ? "no se pudo leer: " + sistema::describir_error(lectura.codigo)
                       : "no se pudo leer";
        case MotivoCsv::utf16:
            return "está en UTF-16; guárdelo como UTF-8";
        case MotivoCsv::utf32:
            return "está en UTF-32; guárdelo como UTF-8";
        case MotivoCsv::byte_nulo:
            return "contiene un carácter nulo";
        case MotivoCsv::celda_larga:
            return "una celda supera los 131.072 caracteres";
        case MotivoCsv::sin_memoria:
            return "no cabe en la memoria";
    }
    return "";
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

namespace {

// Una tanda de registros se escribe en una sola escritura cuando pasa de este tamaño: una lista
// larga no se arma entera en memoria y cada tanda deja el archivo entre dos registros.
constexpr std::size_t kTamanoTanda = std::size_t{1} << 20;

[[noreturn]] void fallar_cierre(const std::string& ruta, const sistema::CierreExclusivo& c) {
    throw sistema::ErrorArchivo("No se pudo escribir en el archivo «" + ruta +
                                    "»: no se pudo tomar su cierre en «" + c.ruta_cierre() +
                                    "»: " + sistema::describir_error(c.codigo()) + ".",
                                c.codigo());
}

std::string carpeta_de(const std::string& ruta) {
    const auto barra = ruta.find_last_of("/\\");
    if (barra == std::string::npos) return ".";
    return barra == 0 ? ruta.substr(0, 1) : ruta.substr(0, barra);
}

}  // namespace

struct AgregadoCsv::Estado {
    std::string real;  // el archivo al que lleva la ruta
    sistema::CierreExclusivo cierre;
    std::optional<sistema::AgregadoAlFinal> archivo;
    enum class Como { crear, sobrescribir, agregar } como = Como::agregar;
    std::string encabezado;  // ya formateado, para crear o sobrescribir
    std::string prefijo;     // lo que cierra el final del archivo antes del primer registro
    char delimitador = ';';
    explicit Estado(const std::string& r) : real(sistema::ruta_real(r)), cierre(real) {}
};

AgregadoCsv::AgregadoCsv(const std::string& ruta_archivo, const FilaCsv& encabezado)
    : _ruta(ruta_archivo) {
    validar_celdas(encabezado, ruta_archivo);
    // El cierre hace de leer-decidir-escribir un solo paso frente a otra copia del programa:
    // sin él, la lectura puede ver a medias el registro que la otra está escribiendo y decidir
    // mal el prefijo (p. ej. cerrar una comilla que no estaba abierta), lo que parte los
    // registros de las dos.
    // Solo archivos comunes: a través de un enlace, /dev/zero se tragaría el registro sin
    // error, y abrir una tubería para escribir se quedaría esperando a un lector. Se mira
    // antes de crear el archivo de cierre a su lado, y otra vez con el cierre tomado.
    rechazar_si_no_es_archivo_comun(ruta_archivo);
    _estado = std::make_unique<Estado>(ruta_archivo);
    Estado& e = *_estado;
    if (!e.cierre.tomado()) fallar_cierre(ruta_archivo, e.cierre);
    sistema::limpiar_temporales_viejos(carpeta_de(e.real));
    rechazar_si_no_es_archivo_comun(e.real);
    sistema::ContenidoArchivo leido = sistema::leer_archivo(e.real);
    const bool existe = leido.estado != sistema::EstadoLectura::falta;
    std::optional<std::string> bytes;
    if (leido.estado == sistema::EstadoLectura::leido) bytes = std::move(leido.bytes);
    std::optional<Analisis> a;
    try {
        if (bytes) a = analizar(*bytes);
    } catch (const std::exception&) {
        a.reset();  // Indecodificable (p. ej. demasiado grande): como si no se pudiera leer.
    }
    // Un archivo que existe pero no se lee como tabla no recibe nada: el lector nunca vería el
    // registro (en un UTF-16 además mezclaría codificaciones).
    if (existe && !bytes) {
        fallar_agregado(ruta_archivo, leido.codigo != 0 ? "no se puede leer: " +
                                                              sistema::describir_error(leido.codigo)
                                                        : std::string("no se puede leer"));
    }
    if (existe && (!a || !a->valido)) {
        TablaConMotivo lectura;
        lectura.motivo = !a                                  ? MotivoCsv::ilegible
                         : a->motivo == MotivoCsv::byte_nulo ? motivo_de_nulo(*bytes)
                                                             : a->motivo;
        fallar_agregado(ruta_archivo, describir_motivo_csv(lectura));
    }
    if (!existe || a->solo_en_blanco) {
        // Archivo nuevo (o solo líneas en blanco): encabezado y registros, con punto y coma.
        e.como = existe ? Estado::Como::sobrescribir : Estado::Como::crear;
        e.encabezado = formatear_registro_csv(encabezado, ';');
        return;
    }
    const char ultimo = bytes->empty() ? '\n' : bytes->back();
    // Un archivo que termina dentro de una celda entre comillas sin cerrar se tragaría el
    // registro nuevo: se cierra la celda donde ya terminaba, sin cambiar su texto.
    if (a->comilla_abierta_al_final) {
        e.prefijo = "\"\r\n";
    } else if (ultimo != '\n' && ultimo != '\r') {
        e.prefijo = "\r\n";
    }
    e.delimitador = a->delimitador;
    _tabla = std::move(a->tabla);
}

AgregadoCsv::~AgregadoCsv() = default;

void AgregadoCsv::agregar(const FilaCsv& registro) {
    validar_celdas(registro, _ruta);
    _tanda += formatear_registro_csv(registro, _estado->delimitador);
    _fines.push_back(_tanda.size());
    ++_en_tanda;
    if (_tanda.size() >= kTamanoTanda) _escribir_tanda();
}

void AgregadoCsv::_escribir_tanda() {
    if (_en_tanda == 0) return;
    Estado& e = *_estado;
    const auto escribir = [&](std::string_view datos) {
        switch (e.como) {
            case Estado::Como::crear:
                // Con el cierre tomado ninguna copia del programa lo crea a la vez: si apareció,
                // lo creó otro programa.
                if (!sistema::crear_exclusivo(e.real, e.encabezado + std::string(datos)))
                    throw sistema::ErrorArchivo("No se pudo crear el archivo «" + _ruta +
                                                    "»: otro programa lo creó al mismo tiempo.",
                                                EEXIST);
                break;
            case Estado::Como::sobrescribir:
                sistema::sobrescribir(e.real, e.encabezado + std::string(datos));
                break;
            case Estado::Como::agregar:
                if (!e.archivo) e.archivo.emplace(e.real);
                if (!e.archivo->abierto()) fallar("abrir", _ruta, e.archivo->codigo());
                if (e.prefijo.empty()) {
                    e.archivo->agregar(datos);
                } else {
                    e.archivo->agregar(e.prefijo + std::string(datos));
                    e.prefijo.clear();
                }
                break;
        }
        e.como = Estado::Como::agregar;
    };
    try {
        escribir(_tanda);
        _escritos += _en_tanda;
    } catch (const std::exception&) {
        // La tanda no entró entera (p. ej. el disco se llenó) y no dejó nada: se escriben sus
        // registros uno por uno, así quedan los que caben y el fallo es el del primero que no.
        const std::string_view tanda = _tanda;
        std::size_t desde = 0;
        for (const std::size_t fin : _fines) {
            escribir(tanda.substr(desde, fin - desde));
            ++_escritos;
            desde = fin;
        }
        throw;  // no debería llegar aquí: la tanda falló y sus registros no
    }
    _en_tanda = 0;
    _tanda.clear();
    _fines.clear();
}

void AgregadoCsv::terminar() {
    _escribir_tanda();
    if (_estado->archivo) _estado->archivo->cerrar();
    _estado.reset();  // suelta el cierre, ya con todo escrito
}

void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const FilaCsv& registro) {
    validar_celdas(registro, ruta_archivo);
    agregar_registro_csv(ruta_archivo, encabezado, [&](const TablaCsv&) { return registro; });
}

void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const std::function<FilaCsv(const TablaCsv&)>& armar_registro) {
    AgregadoCsv agregado(ruta_archivo, encabezado);
    agregado.agregar(armar_registro(agregado.tabla()));
    agregado.terminar();
}

LecturaCsv leer_csv_para_corregir(const std::string& ruta_archivo) {
    LecturaCsv l;
    try {
        auto bytes = leer_bytes(ruta_archivo);
        l.existe = bytes.has_value() || sistema::existe(ruta_archivo);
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
            throw std::runtime_error("No se pudo corregir el archivo «" + ruta_archivo +
                                     "»: el registro ya no está en él.");
        if (c.celdas) validar_celdas(*c.celdas, ruta_archivo);
        por_indice[c.indice] = &c;
    }

    const std::string real = sistema::ruta_real(ruta_archivo);
    sistema::CierreExclusivo cierre(real);
    if (!cierre.tomado()) fallar_cierre(ruta_archivo, cierre);
    sistema::limpiar_temporales_viejos(carpeta_de(real));
    const auto actuales = leer_bytes(real);
    if (!actuales) {
        if (!sistema::existe(real))
            throw ArchivoCambiado("El archivo «" + ruta_archivo + "» ya no existe.");
        fallar("leer", ruta_archivo, sistema::leer_archivo(real).codigo);
    }
    const std::string_view bytes = leida.bytes;
    const auto cambiado = [&] {
        return ArchivoCambiado("El archivo «" + ruta_archivo +
                               "» cambió desde que se leyó: no se guardó nada.");
    };
    // Lo que otra copia del programa agregó al final entretanto se conserva tras lo corregido.
    // Cualquier otro cambio es de otra corrección o de otro programa: no se pisa.
    std::string_view agregado;
    if (*actuales != bytes) {
        const bool solo_agregado = actuales->size() > bytes.size() && !bytes.empty() &&
                                   std::string_view(*actuales).substr(0, bytes.size()) == bytes;
        if (!solo_agregado) throw cambiado();
        agregado = std::string_view(*actuales).substr(bytes.size());
        // La lectura se hace sin el cierre: pudo ver a medias el registro que otra copia estaba
        // escribiendo, o lo leído terminaba en una celda abierta que el agregado cerró. Entonces
        // el último registro leído sigue en lo agregado: lo anterior se corrige y él queda tal
        // cual. Corregirlo a él dejaría su resto como un registro más.
        const auto fin_de_linea = [](char c) { return c == '\r' || c == '\n'; };
        const bool entre_registros = !analizar(bytes).comilla_abierta_al_final &&
                                     (fin_de_linea(bytes.back()) || fin_de_linea(agregado.front()));
        if (!entre_registros && !por_indice.empty() && por_indice.back()) throw cambiado();
    }
    // Reemplazarlo separaría el otro nombre, que seguiría con lo de antes y recibiría después lo
    // que se aprenda por él.
    if (sistema::cantidad_de_enlaces(real) > 1)
        throw std::runtime_error(
            "No se pudo corregir el archivo «" + ruta_archivo +
            "»: tiene otro nombre en el disco (un enlace duro), y reemplazarlo "
            "lo separaría de ese nombre; no se guardó nada. Use un enlace "
            "simbólico o una sola copia del archivo.");

    const char delim = preparar_lineas(bytes).delimitador;
    const std::vector<Tramo> tramos = ubicar_registros(bytes, delim);
    if (tramos.size() != leida.tabla.size())
        throw std::runtime_error("No se pudo corregir el archivo «" + ruta_archivo +
                                 "»: sus registros no se pudieron ubicar.");

    std::string salida;
    salida.reserve(bytes.size() + agregado.size() + 256);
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
    salida.append(agregado);
    // Con el modo, el grupo y el dueño del original: corregir no cambia quién puede leerlo.
    sistema::ReemplazoAtomico reemplazo(real);
    reemplazo.conservar_permisos();
    reemplazo.escribir(salida);
    reemplazo.confirmar();
    // El cierre se suelta al destruirse, ya con el archivo nuevo en su lugar.
}

}  // namespace velkor::conocimiento

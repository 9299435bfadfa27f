// Operaciones de archivos que usan varios módulos: reemplazo atómico, creación exclusiva,
// agregado con cierre exclusivo en una sola escritura, lectura entera y las frases en español
// de los errores del sistema. La interfaz no depende del sistema operativo; cada uno tiene su
// archivos_<sistema>.cpp detrás de ella. Solo usa la biblioteca estándar.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor::sistema {

/// Frase en español de un código de error del sistema (errno), sin mayúscula inicial ni punto
/// final, para ir tras «…»: "permiso denegado", "no queda espacio en el disco". Un código sin
/// frase propia da "error del sistema N (texto del sistema)". Es la única tabla del programa.
std::string describir_error(int codigo);

/// Fallo de una operación de archivo. what() es la frase completa en español; codigo() el
/// código del sistema (0 si no lo hay).
class ErrorArchivo : public std::runtime_error {
  public:
    ErrorArchivo(const std::string& mensaje, int codigo)
        : std::runtime_error(mensaje), _codigo(codigo) {}
    int codigo() const { return _codigo; }

  private:
    int _codigo;
};

/// Lanza ErrorArchivo "No se pudo <accion> el archivo «<ruta>»: <describir_error(codigo)>.".
[[noreturn]] void lanzar_error(std::string_view accion, const std::string& ruta, int codigo);

/// Cómo terminó leer_archivo.
enum class EstadoLectura {
    leido,          ///< `bytes` tiene el contenido entero
    falta,          ///< no hay nada con ese nombre
    no_es_archivo,  ///< existe pero no es un archivo regular (carpeta, FIFO, dispositivo)
    error,          ///< no se pudo abrir o leer; `codigo` dice por qué
};

struct ContenidoArchivo {
    EstadoLectura estado = EstadoLectura::falta;
    std::string bytes;
    int codigo = 0;
};

/// Lee entero un archivo regular. Nunca lanza por el archivo (sí std::bad_alloc): una FIFO no
/// hace esperar, una carpeta o un dispositivo dan no_es_archivo.
ContenidoArchivo leer_archivo(const std::string& ruta);

/// Verdadero si hay algo (archivo, carpeta…) con ese nombre.
bool existe(const std::string& ruta);

/// Verdadero si el archivo existe y está marcado de solo lectura para este usuario. El
/// renombrado de un reemplazo atómico lo pisaría igual: quien no deba pisarlo lo pregunta antes.
bool es_solo_lectura(const std::string& ruta);

/// Verdadero si este usuario puede crear archivos en la carpeta.
bool se_puede_escribir_en(const std::string& carpeta);

/// Carpeta de los datos de este programa que son del usuario (lo que aprende): en Linux
/// $XDG_DATA_HOME/velkor-tax, por omisión ~/.local/share/velkor-tax; en Windows
/// %APPDATA%\Velkor Tax. Vacío si el sistema no dice dónde está. No la crea.
std::string carpeta_datos_usuario();

/// Reemplazo atómico de `destino`: el contenido nuevo va a un temporal con nombre único en la
/// misma carpeta (creado en exclusiva, nunca pisa otro archivo) y confirmar() lo lleva al
/// disco, lo renombra sobre el destino y lleva al disco la carpeta. Un fallo o un corte de luz
/// deja el destino anterior entero, nunca uno a medias. Sin confirmar, el temporal se borra.
class ReemplazoAtomico {
  public:
    /// Reserva el temporal. Lanza ErrorArchivo si la carpeta no se puede escribir.
    explicit ReemplazoAtomico(const std::string& destino);
    ReemplazoAtomico(const ReemplazoAtomico&) = delete;
    ReemplazoAtomico& operator=(const ReemplazoAtomico&) = delete;
    ~ReemplazoAtomico();

    /// Ruta del temporal, para quien escribe el contenido con su propia biblioteca.
    const std::string& ruta_temporal() const { return _temporal; }
    /// Da al temporal los permisos que tiene hoy el destino (si existe), para que el
    /// reemplazo no cambie quién puede leerlo o escribirlo.
    void conservar_permisos();
    /// Escribe `contenido` entero en el temporal. Lanza ErrorArchivo.
    void escribir(std::string_view contenido);
    /// Lleva el temporal al disco y lo pone en lugar del destino. Lanza ErrorArchivo.
    void confirmar();

  private:
    std::string _destino;
    std::string _temporal;
};

/// Reemplaza `destino` por `contenido` con un ReemplazoAtomico. Lanza ErrorArchivo.
void reemplazar_archivo(const std::string& destino, std::string_view contenido);

/// Crea `ruta` ya con `contenido` solo si no existe: nadie ve nunca el archivo a medio
/// escribir. Falso si ya existía (nada cambia). Lanza ErrorArchivo si no puede crearlo.
bool crear_exclusivo(const std::string& ruta, std::string_view contenido);

/// Sustituye el contenido de un archivo que ya existe (sin crearlo). Lanza ErrorArchivo.
void sobrescribir(const std::string& ruta, std::string_view contenido);

/// Para qué se abre un archivo con su cierre exclusivo.
enum class ModoCierre {
    agregar,  ///< para agregarle datos al final
    leer,     ///< solo para tener el cierre (p. ej. mientras se prepara su reemplazo)
};

/// Un archivo abierto con su cierre exclusivo tomado: dos copias del programa que lo abren así
/// pasan una tras otra (leer, decidir y escribir es un solo paso). El cierre es consultivo y
/// se suelta al cerrar o destruir el objeto.
class AgregadoExclusivo {
  public:
    /// Abre `ruta` (sin crearla) y espera el cierre. Si no se puede abrir, abierto() es falso
    /// y codigo() dice por qué.
    explicit AgregadoExclusivo(const std::string& ruta, ModoCierre modo = ModoCierre::agregar);
    AgregadoExclusivo(const AgregadoExclusivo&) = delete;
    AgregadoExclusivo& operator=(const AgregadoExclusivo&) = delete;
    ~AgregadoExclusivo();

    bool abierto() const { return _manejador != kCerrado; }
    int codigo() const { return _codigo; }
    /// Verdadero si la ruta aún nombra el archivo abierto. Un reemplazo atómico hecho mientras
    /// se esperaba el cierre deja abierto el archivo viejo, ya sin nombre: hay que volver a
    /// abrir.
    bool sigue_en_su_lugar() const;
    /// Agrega `datos` al final con una sola escritura (el bucle solo cubre escrituras
    /// parciales), así nadie intercala nada dentro; si falla a medias quita lo escrito. Luego
    /// cierra el archivo. Lanza ErrorArchivo ("escribir en").
    void agregar_y_cerrar(std::string_view datos);

  private:
    static constexpr std::intptr_t kCerrado = -1;
    std::string _ruta;
    std::intptr_t _manejador = kCerrado;  // descriptor o HANDLE, según el sistema
    std::intptr_t _cierre = kCerrado;     // Windows: el archivo de cierre aparte
    int _codigo = 0;
};

}  // namespace velkor::sistema

// Operaciones de archivos que usan varios módulos: reemplazo atómico, creación exclusiva,
// cierre exclusivo entre procesos y máquinas, agregado al final en una sola escritura, lectura
// entera y las frases en español de los errores del sistema. La interfaz no depende del sistema
// operativo; cada uno tiene su archivos_<sistema>.cpp detrás de ella. Solo usa la biblioteca
// estándar.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor::sistema {

/// Frase en español de un código de error del sistema (errno), sin mayúscula inicial ni punto
/// final, para ir tras «…»: "permiso denegado", "no queda espacio en el disco". Un código sin
/// frase propia da "error del sistema N (texto del sistema)". Es la única tabla del programa.
std::string describir_error(int codigo);

/// Lo que dice al usuario una excepción: su what(), salvo la falta de memoria, cuyo what() es
/// "std::bad_alloc" y se dice en español.
std::string describir_excepcion(const std::exception& e);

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
/// hace esperar, una carpeta o un dispositivo dan no_es_archivo. Un archivo que el servidor de
/// archivos tiene prestado a otra máquina (un «lease» de Linux) se espera hasta que lo devuelva.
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
    /// Da al temporal el modo, el grupo y, si se puede (root), el dueño que tiene hoy el
    /// destino (si existe), para que el reemplazo no cambie quién puede leerlo o escribirlo.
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

/// Ruta del archivo al que de verdad lleva `ruta`: sigue los enlaces simbólicos (del archivo
/// y de sus carpetas). La misma ruta si no existe o no hay enlaces. El cierre y el reemplazo
/// de un archivo de datos trabajan sobre ella: reemplazar el enlace lo separaría del archivo.
std::string ruta_real(const std::string& ruta);

/// Cuántos nombres (enlaces duros) tiene el archivo; 0 si no existe o no se puede saber.
unsigned cantidad_de_enlaces(const std::string& ruta);

/// Borra en la carpeta los temporales que dejó un reemplazo o una creación exclusiva que no
/// terminó (el programa cerrado a la fuerza): solo los de nuestro nombre, archivos comunes y
/// anteriores al comienzo de esta ejecución (menos un minuto, por los relojes gruesos), así
/// el de otra copia del programa que trabaja ahora mismo no se toca. Una vez por carpeta en
/// cada ejecución. Nunca falla.
void limpiar_temporales_viejos(const std::string& carpeta);

/// Quien va a esperar un cierre que otro tiene tomado lo avisa antes de bloquearse (con la
/// ruta del archivo de datos): la ventana puede decir que espera, y una prueba sabe que el otro
/// de verdad está esperando. Vacío: sin aviso. Vale para todo el proceso.
void al_esperar_cierre(std::function<void(const std::string& ruta)> aviso);

/// Cierre exclusivo de un archivo de datos entre procesos y entre máquinas, el mismo en Linux y
/// en Windows: se toma en un archivo aparte, «<archivo>.cierre» junto al archivo al que llevan
/// sus enlaces, que se crea si falta y nunca se lee, se escribe ni se reemplaza. El archivo de
/// datos se lee y se escribe con manejadores comunes, que el cierre no bloquea (en una carpeta
/// de red un cierre obligatorio sobre los datos mismos impediría leerlos), y se puede
/// reemplazar mientras se tiene el cierre. Quien abre el de datos después de tener el cierre
/// siempre abre el vigente.
///
/// Dos bytes del archivo de cierre: el 1 es la fila de espera y el 0 el cierre mismo. Se toma
/// el 1, luego el 0, y se suelta el 1: a lo sumo uno espera el 0, y quien suelta el 0 vuelve a
/// la fila detrás de los que ya esperaban, así una corrección no espera sin fin mientras otros
/// agregan sin pausa. Los cierres son de rango de bytes (fcntl en Linux, LockFileEx en
/// Windows), los mismos que Wine y un servidor SMB traducen entre sí.
class CierreExclusivo {
  public:
    /// Espera el cierre. Si no se pudo tomar, tomado() es falso y codigo() dice por qué.
    explicit CierreExclusivo(const std::string& ruta);
    CierreExclusivo(const CierreExclusivo&) = delete;
    CierreExclusivo& operator=(const CierreExclusivo&) = delete;
    ~CierreExclusivo();

    bool tomado() const { return _manejador != kSinCierre; }
    int codigo() const { return _codigo; }
    /// Ruta del archivo de cierre.
    const std::string& ruta_cierre() const { return _ruta_cierre; }

  private:
    static constexpr std::intptr_t kSinCierre = -1;
    std::string _ruta_cierre;
    std::intptr_t _manejador = kSinCierre;  // descriptor o HANDLE, según el sistema
    int _codigo = 0;
};

/// Un archivo que ya existe, abierto para agregarle datos al final (sin crearlo). Cada
/// agregar() es una sola escritura al final, así nadie intercala nada dentro.
class AgregadoAlFinal {
  public:
    /// Abre `ruta`. Si no se puede, abierto() es falso y codigo() dice por qué.
    explicit AgregadoAlFinal(const std::string& ruta);
    AgregadoAlFinal(const AgregadoAlFinal&) = delete;
    AgregadoAlFinal& operator=(const AgregadoAlFinal&) = delete;
    ~AgregadoAlFinal();

    bool abierto() const { return _manejador != kCerrado; }
    int codigo() const { return _codigo; }
    /// Agrega `datos` al final (el bucle solo cubre escrituras parciales); si falla a medias
    /// quita lo escrito en esta llamada. Lanza ErrorArchivo ("escribir en").
    void agregar(std::string_view datos);
    /// Cierra el archivo; un error al cerrar se informa. Lanza ErrorArchivo.
    void cerrar();

  private:
    static constexpr std::intptr_t kCerrado = -1;
    std::string _ruta;
    std::intptr_t _manejador = kCerrado;
    int _codigo = 0;
};

}  // namespace velkor::sistema

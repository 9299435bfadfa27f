// Lector tolerante de los archivos de datos delimitados (RAG.csv, Logica.csv) y el
// formato de escritura común de sus registros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velkor::conocimiento {

using FilaCsv = std::vector<std::string>;
using TablaCsv = std::vector<FilaCsv>;

/// Lee el archivo entero como tabla de celdas recortadas. Nunca falla: un archivo que
/// falta, no se puede leer, contiene NUL o una celda de más de 131.072 caracteres da una
/// tabla vacía. El delimitador (';' o ',') lo decide la primera línea no vacía.
TablaCsv leer_csv_universal(const std::string& ruta_archivo);

/// Por qué leer_csv_universal dio la tabla que dio.
enum class MotivoCsv {
    leido,          ///< se leyó (la tabla puede estar vacía: un archivo sin registros)
    falta,          ///< no existe
    no_es_archivo,  ///< existe pero es una carpeta, una FIFO o un dispositivo
    ilegible,       ///< no se pudo abrir o leer; `codigo` es el error del sistema
    utf16,          ///< está en UTF-16 (sus NUL intercalados lo dejan ilegible)
    utf32,          ///< está en UTF-32 (ídem)
    byte_nulo,      ///< contiene un carácter nulo
    celda_larga,    ///< una celda supera los 131.072 caracteres
    sin_memoria,    ///< no cupo en memoria
};

struct TablaConMotivo {
    TablaCsv tabla;
    MotivoCsv motivo = MotivoCsv::leido;
    int codigo = 0;
};

/// La misma lectura que leer_csv_universal (misma tabla, nunca falla), con el motivo de una
/// tabla vacía para quien deba decirlo.
TablaConMotivo leer_csv_con_motivo(const std::string& ruta_archivo);

/// La lectura de leer_csv_con_motivo con la línea del archivo en que empieza cada registro,
/// para los mensajes que señalan uno: se cuenta desde 1, tras el BOM, con cada fin de línea
/// (CR LF, CR o LF) y con las líneas en blanco, también las de dentro de una celda entre
/// comillas.
struct TablaConLineas {
    TablaConMotivo lectura;
    std::vector<std::size_t> lineas;  ///< una por registro de la tabla
    /// Con MotivoCsv::celda_larga, la línea en que empieza el registro de esa celda.
    std::optional<std::size_t> linea_celda_larga;
    /// Los bytes son UTF-8 válido: el lector no puso U+FFFD en ninguna celda.
    bool utf8_valido = true;
};
TablaConLineas leer_csv_con_lineas(const std::string& ruta_archivo);

/// Lo que queda de una lectura para saber después si el archivo solo creció con registros
/// agregados al final: su largo, un resumen de sus bytes, el delimitador y cómo terminaba.
struct HuellaCsv {
    std::uint64_t bytes = 0;
    std::uint64_t resumen = 0;  // de los primeros bytes / 8 · 8 bytes
    std::string resto;          // los bytes que siguen a esos (menos de 8)
    char delimitador = ';';
    bool entre_registros = true;  // no termina dentro de una celda entre comillas
    bool fin_de_linea = true;     // su último byte es un fin de línea
};

/// La misma lectura que leer_csv_con_motivo, y la huella de lo leído si se leyó al menos
/// una línea (sin ella, lo que se agregue se lee con el archivo entero).
std::pair<TablaConMotivo, std::optional<HuellaCsv>> leer_csv_con_huella(
    const std::string& ruta_archivo);

/// Los registros agregados al final de un archivo desde la lectura de `huella`.
struct ColaCsv {
    TablaCsv filas;    ///< los que leer_csv_universal leería tras los ya leídos
    HuellaCsv huella;  ///< la del archivo entero como está ahora
};
/// Lee solo lo agregado: lo ya leído debe seguir igual byte a byte y terminar entre dos
/// registros, y lo agregado debe leerse (sin NUL ni celdas demasiado largas). Entonces las
/// filas son las mismas que la lectura del archivo entero da tras las ya leídas. En cualquier
/// otro caso (más corto, cambiado, reemplazado por otro, ilegible) da nada: hay que leerlo
/// entero. Nunca lanza.
std::optional<ColaCsv> leer_cola_csv(const std::string& ruta_archivo, const HuellaCsv& huella);

/// El motivo en español, para ir tras «archivo»: ("no existe", "está en UTF-16; guárdelo como
/// UTF-8"…). Vacío si se leyó.
std::string describir_motivo_csv(const TablaConMotivo& lectura);

/// Delimitador que leer_csv_universal elegiría para el archivo (';' si no existe o no
/// tiene líneas). Los agregados escriben con él para que el registro se lea de vuelta.
char delimitador_de_archivo(const std::string& ruta_archivo);

/// Un registro en el formato de escritura: celdas separadas por `delimitador`, terminado en
/// CR LF; entre comillas solo la celda que contiene el delimitador, una comilla, CR o LF,
/// con las comillas internas dobladas.
std::string formatear_registro_csv(const FilaCsv& celdas, char delimitador = ';');

/// Agregado de registros a un archivo bajo un solo cierre exclusivo (el de
/// sistema::CierreExclusivo, que comparten todas las copias del programa, en Linux y en
/// Windows): leer, decidir y escribir es un solo paso frente a las demás. Al construirse toma el
/// cierre y lee el archivo; tabla() es lo que el lector ve en ese momento (vacía si no existe),
/// para decidir con ella, por ejemplo, el consecutivo o si un concepto ya está.
///
/// Si el archivo no existe o solo tiene líneas en blanco se escribe de nuevo con `encabezado`
/// (un archivo nuevo nace ya con él); si su última línea no termina en salto se escribe CR LF
/// antes, y si termina dentro de una celda entre comillas sin cerrar, se la cierra donde ya
/// terminaba (su texto no cambia), para que el primer registro nuevo no se pierda pegado a lo
/// anterior. Usa el delimitador del archivo; un archivo nuevo, ';'.
///
/// Los registros se escriben al final en tandas de registros enteros, cada tanda en una sola
/// escritura: el archivo se lee bien en todo momento, y si una escritura falla quedan los
/// registros de las tandas anteriores (escritos() dice cuántos). Lo que no se escribió antes de
/// destruirse sin terminar() se descarta.
///
/// Lanza std::runtime_error con una descripción en español (archivo y motivo) si no puede tomar
/// el cierre, crear, abrir o escribir el archivo, si el archivo existe pero no se lee como tabla
/// (lo agregado no se podría leer después), o si una celda tiene un NUL o más de 131.072
/// caracteres (el lector dejaría de leer el archivo entero; ese registro no se escribe).
class AgregadoCsv {
  public:
    AgregadoCsv(const std::string& ruta_archivo, const FilaCsv& encabezado);
    AgregadoCsv(const AgregadoCsv&) = delete;
    AgregadoCsv& operator=(const AgregadoCsv&) = delete;
    ~AgregadoCsv();

    const TablaCsv& tabla() const { return _tabla; }
    /// Agrega un registro (lo escribe con la tanda, o antes si la tanda se llenó).
    void agregar(const FilaCsv& registro);
    /// Escribe lo que queda y suelta el cierre.
    void terminar();
    /// Registros que ya están en el archivo.
    std::size_t escritos() const { return _escritos; }

  private:
    struct Estado;
    void _escribir_tanda();
    std::string _ruta;  // la que conoce el usuario, para los mensajes
    std::unique_ptr<Estado> _estado;
    TablaCsv _tabla;
    std::string _tanda;
    std::vector<std::size_t> _fines;  // dónde termina cada registro de la tanda
    std::size_t _en_tanda = 0;
    std::size_t _escritos = 0;
};

/// Agrega un solo registro con AgregadoCsv.
void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const FilaCsv& registro);

/// Igual, pero el registro lo arma `armar_registro` bajo el cierre, con la tabla que el lector
/// ve en ese momento: un dato que dependa de lo ya escrito, como el consecutivo de RAG.csv, no
/// se repite entre dos copias del programa que agregan a la vez.
void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const std::function<FilaCsv(const TablaCsv&)>& armar_registro);
/// Lo que hace falta para corregir un archivo: la tabla (la de leer_csv_universal) y los bytes
/// tal como se leyeron, con los que la reescritura comprueba que nadie lo cambió entretanto.
struct LecturaCsv {
    TablaCsv tabla;
    std::string bytes;
    bool existe = false;
};
LecturaCsv leer_csv_para_corregir(const std::string& ruta_archivo);

/// Un registro corregido: su índice en la tabla y sus celdas nuevas, o nada para quitarlo.
struct CambioRegistro {
    std::size_t indice = 0;
    std::optional<FilaCsv> celdas;
};

/// El archivo ya no es el que se leyó (otra ventana u otra copia del programa lo cambió): no
/// se escribió nada.
class ArchivoCambiado : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Reescribe el archivo leído en `leida` con los cambios. Todo lo demás queda byte a byte:
/// BOM, encabezado, delimitador, fines de línea, líneas en blanco y cada registro sin cambio.
/// Un registro corregido se escribe con el delimitador del archivo y conserva su propio fin
/// de línea (o su falta, si es el último); uno quitado se va con su fin de línea.
///
/// Toma el mismo cierre exclusivo que AgregadoCsv y compara el contenido con `leida.bytes`:
/// registros que otra copia del programa agregó al final entretanto se conservan tras lo
/// corregido; cualquier otro cambio lanza ArchivoCambiado sin escribir nada. Reemplaza de forma
/// atómica el archivo al que lleva la ruta (siguiendo sus enlaces simbólicos): temporal en su
/// carpeta, llevado al disco y renombrado encima, con el modo, el grupo y (si se puede) el dueño
/// del original. Un corte a mitad deja el archivo anterior entero; los temporales que dejó un
/// corte así se borran la próxima vez. Un archivo con otro enlace duro no se reemplaza (se
/// separaría del otro nombre): lanza std::runtime_error. También con la causa en español si no
/// puede escribir, o si una celda tiene un NUL o más de 131.072 caracteres.
void reescribir_registros_csv(const std::string& ruta_archivo, const LecturaCsv& leida,
                              const std::vector<CambioRegistro>& cambios);

}  // namespace velkor::conocimiento

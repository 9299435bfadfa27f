// Base de conocimiento de conceptos (RAG.csv): índice exacto, catálogos y aprendizaje.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "conocimiento/csv.h"

namespace velkor::conocimiento {

/// El registro de RAG.csv del que salió un dato aprendido: su consecutivo (celda 0 tal como
/// se lee), el nombre y el detalle recortados, el nombre en su propia escritura. Todo vacío
/// para una respuesta dada durante la corrida, que no viene del archivo.
struct Procedencia {
    std::string consecutivo;
    std::string tercero;
    std::string detalle;
    bool operator==(const Procedencia&) const = default;
};

struct EntradaRag {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    Procedencia procedencia = {};  // el registro de RAG.csv del que sale; vacía si es de la corrida
    bool operator==(const EntradaRag&) const = default;
};

/// Nombres comodín (vacío, GLOBAL, *, CUALQUIERA, GENERICO, TODOS): no nombran a un tercero
/// en particular, así que su registro no da llave par y entrena el motor solo con el
/// detalle. Se prueba tras pasar a mayúsculas y recortar: "global" y " Todos " lo son,
/// "GENÉRICO" con tilde no.
bool es_comodin(const std::string& llave_nombre);

/// Llave par de un concepto: el nombre en mayúsculas y recortado, el detalle recortado. Es
/// la del índice, y con ella una corrida reconoce un concepto que ya vio.
std::pair<std::string, std::string> llave_par(std::string_view nombre, std::string_view detalle);

/// Hash de una llave par (nombre, detalle): la del índice y la de los conceptos ya vistos en
/// una corrida.
struct HashLlavePar {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const;
    /// El mismo valor que la llave con std::string: sirve para mapas de vistas.
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const;
};

class RagDb;
struct ConceptoRag;
std::pair<RagDb, std::vector<ConceptoRag>> cargar_rag(
    const std::string& ruta, const std::function<void(const TablaConMotivo&)>& al_leer = {});
std::optional<std::vector<ConceptoRag>> cargar_rag_agregados(RagDb& db, const std::string& ruta);
struct ConceptoNuevo;
std::size_t guardar_lista_en_rag(
    const std::string& ruta, std::size_t cuantos,
    const std::function<std::optional<ConceptoNuevo>(const RagDb&, std::size_t)>& elegir,
    const std::function<void(std::size_t)>& al_escribir);

/// Índice exacto con dos clases de llave en un solo espacio: la llave par (nombre en
/// mayúsculas y recortado, detalle recortado) y la llave de detalle (el detalle solo). Una
/// llave par nunca coincide con una de detalle.
///
/// Las operaciones normalizan ellas mismas: el nombre se pasa a mayúsculas y se recorta, el
/// detalle solo se recorta (conserva sus mayúsculas). Así buscar_par("banco x", "Intereses")
/// encuentra lo cargado para "BANCO X", pero no lo que se cargó para "INTERESES".
class RagDb {
  public:
    /// Entrada de la llave par, o nullptr. El puntero vale hasta el próximo guardar.
    const EntradaRag* buscar_par(const std::string& nombre, const std::string& detalle) const;
    /// Entrada de la llave de detalle, o nullptr.
    const EntradaRag* buscar_detalle(const std::string& detalle) const;
    /// Guarda o reemplaza la entrada de una llave par (gana la última).
    void guardar_par(const std::string& nombre, const std::string& detalle, EntradaRag e);
    /// Guarda la entrada del detalle solo si aún no hay una (gana la primera).
    void guardar_detalle_si_falta(const std::string& detalle, EntradaRag e);
    /// Llaves par distintas más llaves de detalle distintas.
    std::size_t size() const { return _pares.size() + _detalles.size(); }

    /// De qué carga de RAG.csv viene el índice (un número distinto en cada carga), o 0 si no
    /// viene de un archivo. El motor entrenado en esa carga lleva el mismo.
    std::uint64_t origen() const { return _origen ? _origen->sello : 0; }
    /// Conceptos que dio el archivo en esa carga (los que entrenan el motor).
    std::size_t conceptos_cargados() const { return _origen ? _origen->conceptos : 0; }

  private:
    friend std::pair<RagDb, std::vector<ConceptoRag>> cargar_rag(
        const std::string& ruta, const std::function<void(const TablaConMotivo&)>& al_leer);
    friend std::optional<std::vector<ConceptoRag>> cargar_rag_agregados(RagDb& db,
                                                                        const std::string& ruta);
    friend std::size_t guardar_lista_en_rag(
        const std::string& ruta, std::size_t cuantos,
        const std::function<std::optional<ConceptoNuevo>(const RagDb&, std::size_t)>& elegir,
        const std::function<void(std::size_t)>& al_escribir);
    using LlavePar = std::pair<std::string, std::string>;
    // Un registro del archivo, con las reglas de la carga; da su concepto.
    ConceptoRag _agregar_registro(const std::vector<std::string>& celdas);
    // Igual, y toma las celdas que guarda tal cual de una fila que ya no hace falta.
    ConceptoRag _agregar_registro(std::vector<std::string>&& celdas);
    template <class Fila>
    ConceptoRag _agregar_registro_de(Fila&& celdas);
    // Deja cada llave cambiada desde la carga como la dejó el archivo.
    void _deshacer_cambios();

    std::unordered_map<LlavePar, EntradaRag, HashLlavePar> _pares;
    std::unordered_map<std::string, EntradaRag> _detalles;

    struct Origen {
        std::uint64_t sello = 0;
        std::size_t conceptos = 0;
        HuellaCsv huella;
    };
    std::optional<Origen> _origen;
    // Lo guardado desde la carga (las respuestas de una corrida): la entrada que el archivo
    // dio a cada llave cambiada, o nada si no la tenía. Una recarga lo deshace antes de
    // agregar los registros nuevos, como lo descartaría una carga completa.
    std::unordered_map<LlavePar, std::optional<EntradaRag>, HashLlavePar> _antes_par;
    std::unordered_map<std::string, std::optional<EntradaRag>> _antes_detalle;
};

/// Un registro de RAG.csv como lo aprende el motor: el texto (nombre en mayúsculas y
/// recortado, un espacio y el detalle recortado; solo el detalle si el nombre es comodín) y
/// lo que enseña.
struct ConceptoRag {
    std::string texto_completo;
    EntradaRag entrada;
};

/// Lee el archivo y devuelve un índice nuevo y los conceptos en el orden del archivo (para
/// entrenar el motor; ver cargar_rag_y_motor en clasificacion/rag_y_motor.h). Se salta el
/// primer registro (encabezado) y los de menos de seis celdas. Nunca falla por el contenido:
/// un archivo que falta o no se puede leer da un índice y una lista vacíos. `al_leer`, si se
/// da, recibe la lectura del archivo (con el motivo de una tabla vacía) en cuanto termina,
/// antes de armar el índice: quien deba avisar de una base que no se leyó no espera la carga
/// entera ni lee el archivo otra vez.
std::pair<RagDb, std::vector<ConceptoRag>> cargar_rag(
    const std::string& ruta, const std::function<void(const TablaConMotivo&)>& al_leer);

/// Pone `db` al día con los registros agregados al final de `ruta` desde que se cargó con
/// cargar_rag (o desde la última puesta al día) y devuelve sus conceptos en el orden del
/// archivo, vacío si no hay ninguno nuevo: queda como cargar_rag del archivo entero, también
/// en lo guardado en memoria desde entonces, que se deshace. Da nada, sin tocar `db`, si `db`
/// no viene de una carga o el archivo ya no es el cargado con registros agregados al final
/// (más corto, corregido, reemplazado, ilegible): hace falta cargarlo entero.
std::optional<std::vector<ConceptoRag>> cargar_rag_agregados(RagDb& db, const std::string& ruta);

struct CatalogosConocidos {
    std::vector<std::string> docs_lista;
    std::vector<std::string> grupos_lista;
    /// Grupo → subgrupos, en el orden de grupos_lista (más, quizá, el grupo vacío al final).
    std::vector<std::pair<std::string, std::vector<std::string>>> subgrupos_mapa;
    /// Subgrupos del grupo, o nullptr si el mapa no lo tiene.
    const std::vector<std::string>* subgrupos_de(const std::string& grupo) const;
};

/// Tablas incorporadas ampliadas con lo aprendido en el archivo; nuevas en cada llamada.
/// Documentos distintos ordenados por punto de código; grupos aprendidos tras "N/A" en orden
/// de aparición; el mapa puede tener una entrada para el grupo vacío que la lista no tiene.
CatalogosConocidos obtener_catalogos_conocidos(const std::string& ruta);
/// Copia de las tablas incorporadas, sin lo aprendido.
CatalogosConocidos catalogos_incorporados();

/// Agrega un concepto aprendido con su número consecutivo: el número de registros que el
/// lector ve en el archivo (encabezado y registros cortos incluidos), o 1 si no ve ninguno.
/// Las celdas se escriben tal cual, sin recortar. Un archivo nuevo o en blanco recibe antes
/// el encabezado. Lanza std::runtime_error con una descripción en español si no puede crear,
/// abrir o escribir el archivo; entonces el archivo conserva lo que tenía.
void guardar_en_rag(const std::string& ruta, const std::string& nombre, const std::string& detalle,
                    const std::string& doc, const std::string& grupo, const std::string& subgrupo);

/// Un concepto por aprender, con sus cinco celdas tal como se escriben (sin recortar).
struct ConceptoNuevo {
    std::string nombre;
    std::string detalle;
    std::string doc;
    std::string grupo;
    std::string subgrupo;
};

/// Aprende una lista de conceptos con un solo cierre de RAG.csv y una sola lectura del archivo:
/// `elegir(db, i)`, para i de 0 a `cuantos` - 1 en orden, decide con el índice del archivo tal
/// como está bajo el cierre, más lo ya agregado en esta llamada (así dos copias del programa
/// que aprenden la misma lista a la vez no la aprenden dos veces), y da el concepto a escribir
/// o nada para omitirlo. Cada registro lleva su consecutivo, seguidos y en orden, como los daría
/// guardar_en_rag uno por uno. Se escriben en tandas de registros enteros (ver AgregadoCsv);
/// `al_escribir(n)`, si se da, se llama tras cada tanda con los n ya escritos. Devuelve cuántos
/// escribió. Si algo falla lanza std::runtime_error en español, y lo escrito antes queda (el
/// último al_escribir dice cuánto).
std::size_t guardar_lista_en_rag(
    const std::string& ruta, std::size_t cuantos,
    const std::function<std::optional<ConceptoNuevo>(const RagDb&, std::size_t)>& elegir,
    const std::function<void(std::size_t)>& al_escribir = {});

}  // namespace velkor::conocimiento

// La corrida de procesamiento sin ventanas, común al programa de escritorio y a la
// herramienta por lotes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clasificacion/cascada.h"
#include "clasificacion/registro.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"
#include "resumen/indicadores.h"

namespace velkor::proceso {

/// Respuesta del diálogo de revisión.
struct ResultadoRevision {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    bool guardado = false;
    bool operator==(const ResultadoRevision&) const = default;
};

/// Lo que la corrida ofrece a quien revisa un concepto: los catálogos de la base y el
/// aprendizaje de una respuesta confirmada. Así el revisor solo pregunta y contesta.
struct ServiciosRevision {
    /// Catálogos conocidos (obtener_catalogos_conocidos), leídos de la base en cada llamada.
    std::function<conocimiento::CatalogosConocidos()> catalogos;
    /// Aprende la respuesta para el concepto en revisión (aprender_concepto). Devuelve la
    /// descripción del fallo, o nada si quedó aprendida. Quien confirma lo llama antes de
    /// devolver la respuesta con `guardado` true: si falla, aún puede usarla una vez.
    std::function<std::optional<std::string>(const ResultadoRevision&)> aprender;
    /// Cuánto va de la corrida: este es el concepto `numero` (desde 1) de `total` que irán
    /// a revisión. `total` es 0 si no se sabe (las filas se clasifican en su turno).
    std::size_t numero = 0;
    std::size_t total = 0;
};

/// Quien revisa un concepto nuevo: el diálogo en el escritorio, "sin respuesta" en lote,
/// un guion en las pruebas. Devuelve nada cuando se cierra sin respuesta.
class Revisor {
  public:
    virtual ~Revisor() = default;
    virtual std::optional<ResultadoRevision> revisar(
        const reporte::FilaExogena& fila, const clasificacion::Clasificacion& clasificacion,
        int ano_gravable, const ServiciosRevision& servicios) = 0;
};

/// Aprende una respuesta confirmada, como «Confirmar y Aprender»: pasa los años del
/// documento a marcadores (codificar_ano_relativo con `ano_gravable`), agrega el concepto
/// a `ruta_rag` con `tercero` y `detalle` tal como vinieron, y solo entonces guarda la
/// respuesta (el documento sin codificar) en `rag_db` bajo la llave par del concepto,
/// reemplazando la que hubiera. Lanza std::runtime_error con una descripción en español si
/// no pudo agregar; entonces ni el archivo ni `rag_db` cambian.
void aprender_concepto(const std::string& ruta_rag, conocimiento::RagDb& rag_db,
                       const std::string& tercero, const std::string& detalle,
                       const ResultadoRevision& respuesta, int ano_gravable);

/// Servicios de revisión de un concepto sobre la base `ruta_rag`: los catálogos de ese
/// archivo y aprender_concepto con `rag_db`. `rag_db` debe vivir mientras se usen.
ServiciosRevision servicios_revision(const std::string& ruta_rag, conocimiento::RagDb& rag_db,
                                     const std::string& tercero, const std::string& detalle,
                                     int ano_gravable);

}  // namespace velkor::proceso

namespace velkor::proceso {

/// Cuántas filas dio la cascada en cada origen (el origen de la clasificación, aunque una
/// respuesta la haya reemplazado después) y cuántos conceptos se pusieron a revisión.
struct EstadisticasCorrida {
    std::vector<std::pair<clasificacion::Origen, std::size_t>>
        filas_por_origen;  // en orden de aparición
    std::size_t conceptos_revisados = 0;
};

/// Pasos de clasificación de la corrida: clasifica cada fila en orden, consulta al revisor
/// una vez por concepto predicho o inferido (con servicios_revision sobre `ruta_rag`),
/// guarda sus respuestas en rag_db, resuelve los años del documento y devuelve un
/// RegistroProcesado por fila.
///
/// Un concepto ya visto en la corrida no vuelve al revisor: si se contestó, la búsqueda
/// exacta de la cascada encuentra la respuesta; si no, sus filas conservan su propia
/// clasificación. No escribe archivos ni recarga la base: el llamador recarga antes.
/// `estadisticas`, si se da, se reinicia y se llena con la corrida.
///
/// `hilos` como OpcionesCorrida::hilos: con valor, todas las filas se clasifican antes de
/// revisar (clasificar_pares), y cada consulta sabe cuántos conceptos irán a revisión. Lo
/// clasificado antes vale mientras el índice no cambie: desde la primera respuesta del
/// revisor, las filas siguientes se clasifican en su turno, y el resultado es el mismo que
/// sin valor.
std::vector<clasificacion::RegistroProcesado> procesar_filas(
    const reporte::InfoContribuyente& info, const std::vector<reporte::FilaExogena>& filas,
    conocimiento::RagDb& rag_db, const clasificacion::MotorVectorialRAG& motor, Revisor& revisor,
    const std::string& ruta_rag, EstadisticasCorrida* estadisticas = nullptr,
    std::optional<unsigned> hilos = std::nullopt);

/// Cómo terminó una corrida.
enum class FinCorrida {
    sin_partidas,   ///< el reporte no tiene filas: no se hizo nada
    sin_destino,    ///< no se eligió dónde guardar: nada se escribió ni se recargó
    libro_escrito,  ///< el libro quedó en `destino` y la base se recargó
    libro_fallido,  ///< el escritor falló en `destino` (`error`); la base no se recargó
};

/// Lo que distingue a un programa del otro en la corrida.
struct OpcionesCorrida {
    /// RAG.csv de la corrida: de aquí se recarga la base y aquí se agrega lo aprendido.
    std::string ruta_rag;
    /// Revisa los conceptos predichos o inferidos, una vez por concepto y corrida.
    Revisor* revisor = nullptr;
    /// Ruta del libro a partir del nombre sugerido, o nada para terminar sin escribir. Se
    /// llama tras revisar, justo antes de escribir.
    std::function<std::optional<std::string>(const std::string& nombre_sugerido)> elegir_destino;
    /// Recargar la base al empezar y tras escribir el libro. El lote carga una vez para
    /// todos sus reportes: sin respuestas nada en la base cambia entre uno y otro.
    bool recargar_base = true;
    /// Con valor, todas las filas se clasifican antes de revisar, en ese número de hilos
    /// (0: sistema::hilos_disponibles). Sin valor, cada fila se clasifica en su turno: el primer
    /// diálogo del escritorio no espera a que se clasifique el reporte entero.
    std::optional<unsigned> hilos;
    /// Con valor, la corrida calcula los indicadores de la obligación de declarar sobre las
    /// filas clasificadas con la UVT de esta tabla (el resumen del lote y del escritorio).
    const resumen::TablaUvt* tabla_uvt = nullptr;
    /// Con valor, lo que la lectura del reporte juntó para su copia (leer_reporte): el libro
    /// se escribe sin volver a abrir el reporte. Debe vivir durante la corrida.
    const reporte::CopiaReporte* copia = nullptr;
};

struct ResultadoCorrida {
    FinCorrida fin = FinCorrida::sin_partidas;
    std::string destino;              ///< ruta del libro (libro_escrito, libro_fallido)
    std::string error;                ///< descripción del fallo del escritor (libro_fallido)
    std::vector<std::string> avisos;  ///< los del escritor (libro_escrito), p. ej. la copia
    EstadisticasCorrida estadisticas;
    /// Con OpcionesCorrida::tabla_uvt, desde que las filas quedaron clasificadas.
    std::optional<resumen::Indicadores> indicadores;
};

/// La corrida de un reporte cargado, la misma en el escritorio y en el lote: recarga la
/// base en `rag_db` y `motor`, clasifica y revisa cada fila (procesar_filas), pide el
/// destino con el nombre sugerido, escribe el Libro Maestro y recarga la base otra vez.
/// Mostrar lo que pasó (mensajes, preguntas, líneas de texto) es de cada programa.
///
/// Un fallo del escritor vuelve como libro_fallido; uno de la clasificación, de la
/// revisión o de la resolución de años se propaga tal cual. Lo aprendido en RAG.csv queda
/// guardado termine como termine la corrida.
ResultadoCorrida ejecutar_corrida(const std::string& ruta_reporte,
                                  const reporte::InfoContribuyente& info,
                                  const std::vector<reporte::FilaExogena>& filas,
                                  conocimiento::RagDb& rag_db,
                                  clasificacion::MotorVectorialRAG& motor,
                                  const OpcionesCorrida& opciones);

}  // namespace velkor::proceso

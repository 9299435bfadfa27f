// La corrida de procesamiento sin ventanas, común al programa de escritorio y a la
// herramienta por lotes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clasificacion/cascada.h"
#include "conocimiento/rag.h"
#include "libro/libro.h"
#include "reporte/reporte.h"

namespace velkor {

/// Respuesta del diálogo de revisión.
struct ResultadoRevision {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    bool guardado = false;
    bool operator==(const ResultadoRevision&) const = default;
};

/// Quien revisa un concepto nuevo: el diálogo en el escritorio, "sin respuesta" en lote,
/// un guion en las pruebas. Devuelve nada cuando se cierra sin respuesta.
class Revisor {
  public:
    virtual ~Revisor() = default;
    virtual std::optional<ResultadoRevision> revisar(const FilaExogena& fila,
                                                     const Clasificacion& clasificacion,
                                                     int ano_gravable) = 0;
};

/// Llave de concepto: (tercero en mayúsculas y recortado, detalle recortado).
std::pair<std::string, std::string> llave_sesion(const std::string& tercero,
                                                 const std::string& detalle);

}  // namespace velkor

namespace velkor {

/// Cuántas filas dio la cascada en cada origen (el origen de la clasificación, aunque una
/// respuesta la haya reemplazado después) y cuántos conceptos se pusieron a revisión.
struct EstadisticasCorrida {
    std::vector<std::pair<std::string, std::size_t>> filas_por_origen;  // en orden de aparición
    std::size_t conceptos_revisados = 0;
};

/// Pasos de clasificación de la corrida: clasifica cada fila en orden, consulta al revisor
/// una vez por concepto predicho o inferido, guarda sus respuestas en rag_db, resuelve los
/// años del documento y devuelve un RegistroProcesado por fila.
///
/// Un concepto ya visto en la corrida no vuelve al revisor: si se contestó, la búsqueda
/// exacta de la cascada encuentra la respuesta; si no, sus filas conservan su propia
/// clasificación. No escribe archivos ni recarga la base: el llamador recarga antes.
/// `estadisticas`, si se da, se reinicia y se llena con la corrida.
std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              EstadisticasCorrida* estadisticas = nullptr);

/// Clasifica cada fila con la cascada repartiendo las filas entre `hilos` hilos (0: los que
/// tenga la máquina). La cascada es una decisión pura sobre un índice y un motor que solo
/// se leen, así que da lo mismo que clasificar en orden en un hilo. Es lo que hace costosa
/// una corrida larga (la predicción vectorial); la herramienta por lotes lo aprovecha.
std::vector<Clasificacion> clasificar_filas(const InfoContribuyente& info,
                                            const std::vector<FilaExogena>& filas,
                                            const RagDb& rag_db, const MotorVectorialRAG& motor,
                                            unsigned hilos = 0);

/// procesar_filas con las clasificaciones que clasificar_filas dio con el mismo rag_db y
/// motor. Valen mientras el índice no cambie: desde la primera respuesta del revisor, las
/// filas siguientes se clasifican en el momento, como en la corrida de siempre, y el
/// resultado es idéntico. Lanza std::invalid_argument si no hay una por fila.
std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              EstadisticasCorrida* estadisticas,
                                              const std::vector<Clasificacion>& precalculadas);

/// "Exogena_Renta_{nombre}_AG{año}.xlsx": del nombre quedan las letras y dígitos ASCII y el
/// "_"; cualquier otro carácter (acentos, espacios, puntuación) pasa a un "_", y se toman
/// los primeros 30 caracteres. Así el nombre sirve en cualquier sistema de archivos.
std::string sugerir_nombre_archivo(const InfoContribuyente& info);

}  // namespace velkor

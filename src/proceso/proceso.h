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

// Un reporte de una serie sin revisión (el lote, la temporada): la corrida con todo concepto
// nuevo sin respuesta, lo que quedó por revisar y su fila del resumen de clientes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clasificacion/cascada.h"
#include "proceso/proceso.h"
#include "resumen/plazos.h"
#include "resumen/resumen.h"

namespace velkor::proceso {

/// Un concepto que el escritorio habría puesto a revisión en un reporte.
struct ConceptoPendiente {
    std::string tercero;  // como en su primera fila del reporte
    std::string detalle;
    clasificacion::Clasificacion clasificacion;  // la que dio la cascada y quedó en el libro
    std::string motivo;                          // describir_motivo
    double total = 0.0;                          // suma de los valores de sus filas en el reporte
};

struct ResultadoCliente {
    /// El reporte no se pudo leer: nada más tiene valor y no se escribió nada.
    std::optional<std::string> error_lectura;
    reporte::InfoContribuyente info;
    std::size_t filas = 0;
    ResultadoCorrida corrida;
    std::vector<ConceptoPendiente> pendientes;  // en el orden de su primera fila
    /// El libro no parece un reporte de exógena (LecturaReporte): se procesó igual.
    bool sin_encabezado_de_exogena = false;
};

/// Lee `reporte` (leer_reporte) y hace su corrida sobre `rag_db` y `motor` ya cargados, sin
/// recargarlos: cada concepto nuevo queda sin respuesta, con la clasificación de la cascada,
/// y se anota como pendiente. `destino` da la ruta del libro a partir del nombre sugerido;
/// `al_leer`, si se da, recibe el encabezado en cuanto se leyó. La UVT de `tabla_uvt` da los
/// indicadores; `hilos` como en OpcionesCorrida. Nunca lanza por el reporte ni por el
/// escritor: un reporte ilegible vuelve con error_lectura y un fallo de la corrida como
/// libro_fallido.
ResultadoCliente procesar_cliente(
    const std::string& reporte, conocimiento::RagDb& rag_db,
    clasificacion::MotorVectorialRAG& motor, const std::string& ruta_rag,
    const resumen::TablaUvt& tabla_uvt,
    const std::function<std::string(const std::string&)>& destino, unsigned hilos,
    const std::function<void(const reporte::InfoContribuyente&)>& al_leer = {});

/// Fila del resumen de clientes de un reporte leído: sus cifras, o el error del libro.
resumen::FilaResumen fila_de_resumen(const std::string& reporte,
                                     const reporte::InfoContribuyente& info, std::size_t filas,
                                     const ResultadoCorrida& corrida,
                                     const resumen::TablaPlazos& plazos);

/// Fila del resumen de un reporte que no se pudo leer.
resumen::FilaResumen fila_de_resumen_ilegible(const std::string& reporte, const std::string& error);

/// La fila del resumen de un resultado de procesar_cliente.
resumen::FilaResumen fila_de_resumen(const std::string& reporte, const ResultadoCliente& resultado,
                                     const resumen::TablaPlazos& plazos);

}  // namespace velkor::proceso

// Clasificación de un reporte entero repartida entre hilos: lo que hace costosa una corrida
// larga es la predicción vectorial de cada par (tercero, detalle) distinto.
#pragma once

#include <cstdint>
#include <vector>

#include "clasificacion/cascada.h"
#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"

namespace velkor::clasificacion {

/// Clasifica cada fila con la cascada repartiendo las filas entre `hilos` hilos (0: los de
/// sistema::hilos_disponibles). Cada par (tercero, detalle) distinto se clasifica una sola vez. La
/// cascada es una decisión pura sobre un índice y un motor que solo se leen, así que da lo mismo
/// que clasificar en orden en un hilo. Es lo que hace costosa una corrida larga (la predicción
/// vectorial); la herramienta por lotes lo aprovecha.
std::vector<Clasificacion> clasificar_filas(const reporte::InfoContribuyente& info,
                                            const std::vector<reporte::FilaExogena>& filas,
                                            const conocimiento::RagDb& rag_db,
                                            const MotorVectorialRAG& motor, unsigned hilos = 0);

/// Clasificaciones de un reporte, una por par (tercero, detalle) distinto: la de la fila i
/// es `por_par[par_de[i]]`. Los pares van en el orden de su primera fila.
struct ClasificacionesPorPar {
    std::vector<Clasificacion> por_par;
    std::vector<std::uint32_t> par_de;  // una por fila
};

/// Lo mismo que clasificar_filas sin repetir la clasificación en cada fila de su par: en un
/// reporte largo los pares se repiten mucho y copiar los textos y el motivo a cada fila
/// cuesta tanto como clasificar.
ClasificacionesPorPar clasificar_pares(const reporte::InfoContribuyente& info,
                                       const std::vector<reporte::FilaExogena>& filas,
                                       const conocimiento::RagDb& rag_db,
                                       const MotorVectorialRAG& motor, unsigned hilos = 0);

}  // namespace velkor::clasificacion

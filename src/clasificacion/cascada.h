// Cascada de clasificación de una fila del reporte: reglas duras, búsquedas exactas en la
// base de conocimiento, predicción vectorial e inferencia por palabras clave.
#pragma once

#include <string>

#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"

namespace velkor {

struct Clasificacion {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    std::string origen;
    double confianza = 0.0;
    bool operator==(const Clasificacion&) const = default;
};

/// Decide documento, grupo y subgrupo de una fila del reporte y cómo se decidió (`origen`).
/// Ocho etapas en orden, la primera que aplica decide: filas informativas, documentos
/// soporte, el par (tercero, detalle) en `rag_db`, el detalle solo en `rag_db`, activos
/// movibles, posesión y notarías, la predicción del motor (umbral 0.25, una consulta a lo
/// sumo) y la inferencia por palabras clave. Lo aprendido gana a las etapas 5 y 6, nunca a
/// la 1 y la 2. Una respuesta "RAG" es copia de lo guardado, marcadores de año incluidos; la
/// predicción sale con los años resueltos. `uso` e `info_adic` no intervienen. Es pura: no
/// cambia el índice ni el motor, y se puede llamar desde varios hilos a la vez.
Clasificacion clasificar_con_capa_dinamica(const std::string& tercero, const std::string& detalle,
                                           const std::string& uso, const std::string& info_adic,
                                           int ag, const RagDb& rag_db,
                                           const MotorVectorialRAG& motor_vector);

}  // namespace velkor

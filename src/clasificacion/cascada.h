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

Clasificacion clasificar_con_capa_dinamica(const std::string& tercero, const std::string& detalle,
                                           const std::string& uso, const std::string& info_adic,
                                           int ag, const RagDb& rag_db,
                                           const MotorVectorialRAG& motor_vector);

}  // namespace velkor

#include "clasificacion/rag_y_motor.h"

#include <vector>

namespace velkor {

std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor(const std::string& ruta) {
    auto [db, conceptos] = cargar_rag(ruta);
    std::vector<RegistroVector> registros;
    registros.reserve(conceptos.size());
    for (ConceptoRag& c : conceptos) {
        registros.push_back({std::move(c.texto_completo), std::move(c.entrada.doc),
                             std::move(c.entrada.grupo), std::move(c.entrada.subgrupo),
                             std::move(c.entrada.procedencia)});
    }
    MotorVectorialRAG motor;
    motor.entrenar(registros);
    return {std::move(db), std::move(motor)};
}

std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor() {
    return cargar_rag_y_motor(ruta_rag());
}

}  // namespace velkor

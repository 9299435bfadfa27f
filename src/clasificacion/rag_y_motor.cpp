/*
 * Builds the knowledge index and the vector engine as a matching pair, and later brings that pair
 * up to date. Both carry the same origin mark, which a reload compares to decide whether it can
 * index just the appended records. When that short path does not apply or throws, the full load
 * replaces both objects.
 */
#include "clasificacion/rag_y_motor.h"

#include <exception>
#include <utility>
#include <vector>

namespace velkor::clasificacion {

std::pair<conocimiento::RagDb, MotorVectorialRAG> cargar_rag_y_motor(const std::string& ruta) {
    return cargar_rag_y_motor(ruta, {});
}

std::pair<conocimiento::RagDb, MotorVectorialRAG> cargar_rag_y_motor(
    const std::string& ruta,
    const std::function<void(const conocimiento::TablaConMotivo&)>& al_leer) {
    auto [db, conceptos] = conocimiento::cargar_rag(ruta, al_leer);
    MotorVectorialRAG motor;
    motor.entrenar_con_conceptos(std::move(conceptos));
    // The mark is read from db before the return moves it away.
    motor.marcar_origen(db.origen());
    return {std::move(db), std::move(motor)};
}

Recarga recargar_rag_y_motor(const std::string& ruta, conocimiento::RagDb& db,
                             MotorVectorialRAG& motor) {
    return recargar_rag_y_motor(ruta, db, motor, {});
}

Recarga recargar_rag_y_motor(
    const std::string& ruta, conocimiento::RagDb& db, MotorVectorialRAG& motor,
    const std::function<void(const conocimiento::TablaConMotivo&)>& al_leer) {
    // Equal marks are not enough: the counts must agree too, so an engine holding more or fewer
    // records than the index loaded goes to the full load.
    const bool de_una_carga = db.origen() != 0 && motor.origen() == db.origen() &&
                              motor.numero_registros() == db.conceptos_cargados();
    if (de_una_carga) {
        try {
            // An empty optional falls through to the full load, while an empty list means there is
            // nothing to add.
            if (auto nuevos = conocimiento::cargar_rag_agregados(db, ruta)) {
                if (nuevos->empty()) return Recarga::sin_cambios;
                motor.agregar_conceptos(std::move(*nuevos));
                // Marked again so that the next reload still sees the two as a pair.
                motor.marcar_origen(db.origen());
                return Recarga::agregados;
            }
        } catch (const std::exception&) {
            // Sin memoria a medio camino: la carga completa deja todo como debe quedar.
        }
    }
    auto [d, m] = cargar_rag_y_motor(ruta, al_leer);
    db = std::move(d);
    motor = std::move(m);
    return Recarga::completa;
}

}  // namespace velkor::clasificacion

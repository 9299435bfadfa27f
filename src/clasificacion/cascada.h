// Cascada de clasificación de una fila del reporte: reglas duras, búsquedas exactas en la
// base de conocimiento, predicción vectorial e inferencia por palabras clave.
#pragma once

#include <string>

#include "clasificacion/motivo.h"
#include "clasificacion/motor_vectorial.h"
#include "clasificacion/origen.h"
#include "conocimiento/rag.h"

namespace velkor::clasificacion {

struct Clasificacion {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    Origen origen = Origen::inferencia_logica;
    double confianza = 0.0;
    Motivo motivo = {};
    /// Iguales si deciden lo mismo (los cinco campos): el motivo explica la decisión, no es
    /// parte de ella.
    bool operator==(const Clasificacion& o) const {
        return doc == o.doc && grupo == o.grupo && subgrupo == o.subgrupo && origen == o.origen &&
               confianza == o.confianza;
    }
};

/// Motivo en una línea, para el diálogo de revisión y la lista de revisión del lote:
/// "Aprendido (registro 12): BANCO X — Intereses", "Basado en: BANCOLOMBIA S.A. — Saldo de
/// cuentas de ahorro (36,82 %)", "Regla por palabra clave: CESANTIAS (fila B3)", "Regla fija
/// de filas informativas: DIAN". Vacío para un origen desconocido.
std::string describir_motivo(const Clasificacion& clasificacion);

/// Decide documento, grupo y subgrupo de una fila del reporte y cómo se decidió (`origen`).
/// Ocho etapas en orden, la primera que aplica decide: filas informativas, documentos
/// soporte, el par (tercero, detalle) en `rag_db`, el detalle solo en `rag_db`, activos
/// movibles, posesión y notarías, la predicción del motor (umbral 0.25, una consulta a lo
/// sumo) y la inferencia por palabras clave. Lo aprendido gana a las etapas 5 y 6, nunca a
/// la 1 y la 2. Una respuesta "RAG" es copia de lo guardado, marcadores de año incluidos; la
/// predicción sale con los años resueltos. `uso` e `info_adic` no intervienen. Es pura: no
/// cambia el índice ni el motor, y se puede llamar desde varios hilos a la vez. El resultado
/// lleva su motivo (ver Motivo).
Clasificacion clasificar_con_capa_dinamica(const std::string& tercero, const std::string& detalle,
                                           const std::string& uso, const std::string& info_adic,
                                           int ag, const conocimiento::RagDb& rag_db,
                                           const MotorVectorialRAG& motor_vector);

/// ¿La etapa 1 de la cascada toma la fila como informativa (origen "INFORMATIVO")? Decide
/// solo con el tercero y el detalle, y nada la anula: lo aprendido y la revisión vienen
/// después.
bool es_fila_informativa(const std::string& tercero, const std::string& detalle);

}  // namespace velkor::clasificacion

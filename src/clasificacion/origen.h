// Origen de una clasificación: qué etapa de la cascada la decidió. Dentro del programa se
// compara el enum; sus textos ("RAG", "PREDICCION_VECTORIAL"…) son los que ven el usuario y
// los archivos, y solo se usan en los bordes.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace velkor::clasificacion {

enum class Origen {
    informativo,                ///< "INFORMATIVO"
    regla_doc_soporte_control,  ///< "REGLA_DOC_SOPORTE_CONTROL"
    regla_doc_soporte_ajuste,   ///< "REGLA_DOC_SOPORTE_AJUSTE"
    rag,                        ///< "RAG"
    regla_activo_movible,       ///< "REGLA_ACTIVO_MOVIBLE"
    capa_dinamica_posesion,     ///< "CAPA_DINAMICA_POSESION"
    prediccion_vectorial,       ///< "PREDICCION_VECTORIAL"
    inferencia_logica,          ///< "INFERENCIA_LOGICA"
};

/// El texto del origen.
std::string_view texto_origen(Origen o);
/// El origen de un texto, o nada si no es uno de los ocho.
std::optional<Origen> origen_de_texto(std::string_view texto);
/// Los orígenes que se preguntan al revisor: la predicción y la inferencia.
inline bool requiere_revision(Origen o) {
    return o == Origen::prediccion_vectorial || o == Origen::inferencia_logica;
}
inline std::ostream& operator<<(std::ostream& s, Origen o) {
    return s << texto_origen(o);
}

}  // namespace velkor::clasificacion

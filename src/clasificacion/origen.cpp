/*
 * Converts between Origen values and their texts by scanning one shared table in both directions,
 * so a pair edited there changes both conversions together.
 */
#include "clasificacion/origen.h"

#include <array>
#include <utility>

namespace velkor::clasificacion {

namespace {

// A new enumerator needs its own pair here and a larger array size; without the pair, texto_origen
// returns an empty text for it.
constexpr std::array<std::pair<Origen, std::string_view>, 8> kTextos = {{
    {Origen::informativo, "INFORMATIVO"},
    {Origen::regla_doc_soporte_control, "REGLA_DOC_SOPORTE_CONTROL"},
    {Origen::regla_doc_soporte_ajuste, "REGLA_DOC_SOPORTE_AJUSTE"},
    {Origen::rag, "RAG"},
    {Origen::regla_activo_movible, "REGLA_ACTIVO_MOVIBLE"},
    {Origen::capa_dinamica_posesion, "CAPA_DINAMICA_POSESION"},
    {Origen::prediccion_vectorial, "PREDICCION_VECTORIAL"},
    {Origen::inferencia_logica, "INFERENCIA_LOGICA"},
}};

}  // namespace

std::string_view texto_origen(Origen o) {
    for (const auto& [origen, texto] : kTextos) {
        if (origen == o) return texto;
    }
    return "";
}

// The match is exact and case-sensitive: "RAG" gives Origen::rag, "rag" gives nullopt.
std::optional<Origen> origen_de_texto(std::string_view texto) {
    for (const auto& [origen, t] : kTextos) {
        if (t == texto) return origen;
    }
    return std::nullopt;
}

}  // namespace velkor::clasificacion

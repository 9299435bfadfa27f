// Por qué una fila recibió su clasificación: el registro aprendido o la palabra clave que
// decidió. Solo explica; nunca cambia lo decidido.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conocimiento/rag.h"

namespace velkor::clasificacion {

/// Palabra clave que hizo aplicar una regla. `fila` es la fila de la tabla de inferencia
/// (A1…C9) o vacía en las reglas fijas; `palabra`, la de la regla ("CESANT"); `fragmento`,
/// el tramo del texto en mayúsculas que la contiene, extendido hasta el espacio en blanco
/// ("CESANTIAS"), que es lo que el asesor reconoce en su reporte.
struct Disparo {
    std::string fila;
    std::string palabra;
    std::string fragmento;
    bool en_tercero = false;
    bool operator==(const Disparo&) const = default;
};

/// La primera palabra de la lista que aparece en `texto`, con su fragmento; nada si
/// ninguna aparece. Misma prueba de subcadena que las reglas.
std::optional<Disparo> buscar_disparo(std::string_view texto,
                                      std::span<const std::string_view> palabras, bool en_tercero);

/// Tramo de `texto` alrededor de [pos, pos + largo), extendido hasta el espacio en blanco (a
/// lo sumo 30 caracteres por lado; un corte se marca con "…"). pos y largo en bytes, en
/// límites de carácter.
std::string fragmento_de(std::string_view texto, std::size_t pos, std::size_t largo);

/// Motivo de una clasificación, según su origen:
/// - "RAG": `registro`, el aprendido que coincidió; `solo_detalle` si fue por el detalle solo;
/// - "PREDICCION_VECTORIAL": `registro`, el aprendido más parecido (el puntaje es la confianza);
/// - "INFERENCIA_LOGICA": `por_grupo` (fila de las cadenas A o B que fijó grupo y subgrupo) y
///   `por_documento` (fila de la cadena C); vacíos si quedaron los valores iniciales;
/// - reglas fijas: `palabras`, las que hicieron aplicar la regla (dos en el ajuste de
///   documento soporte: la del documento y la del ajuste).
struct Motivo {
    conocimiento::Procedencia registro;
    bool solo_detalle = false;
    std::vector<Disparo> palabras;
    std::optional<Disparo> por_grupo = {};
    std::optional<Disparo> por_documento = {};
    bool operator==(const Motivo&) const = default;
};

}  // namespace velkor::clasificacion

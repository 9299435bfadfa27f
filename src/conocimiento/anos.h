// Marcadores de año relativos al año gravable: [A.G], [A.G. - 1], [A.G. + 1].
#pragma once

#include <string>
#include <string_view>

namespace velkor::conocimiento {

/// Sustituye los marcadores (en todas sus formas escritas) por los años concretos de `ag`
/// y recorta. Un texto vacío o exactamente "N/A" da "N/A". Nunca falla.
std::string resolver_ano_relativo(std::string_view texto, int ag);

/// Sustituye los años concretos (ag, ag − 1, ag + 1, en ese orden) por los marcadores que
/// escribe el programa. No recorta. Nunca falla.
std::string codificar_ano_relativo(std::string_view texto, int ag);

}  // namespace velkor::conocimiento

// Aprender de un archivo de revisión corregido en una hoja de cálculo: cada fila se aprende
// como si el asesor la hubiera confirmado en el diálogo de revisión.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkor {

/// Una fila que no se aprendió: la línea del archivo en que empieza y por qué.
struct FilaNoAprendida {
    std::size_t linea = 0;
    std::string motivo;
};

struct ResultadoAprenderRevision {
    /// El archivo no se puede usar (no se lee, otra codificación, sin registros, sin las
    /// columnas de una revisión): no se agregó nada.
    std::optional<std::string> rechazo;
    std::size_t aprendidos = 0;
    /// Filas omitidas (mal formadas, con un campo vacío o que la base ya tiene igual).
    std::vector<FilaNoAprendida> omitidos;
    /// El agregado que falló: la corrida se detuvo en esa fila; lo anterior quedó guardado.
    std::optional<FilaNoAprendida> detenido;
};

/// El archivo de revisión más grande que se aprende de una vez (unas 800.000 filas).
inline constexpr std::uintmax_t kTamanoMaximoRevision = std::uintmax_t{128} << 20;

/// Avance de un aprendizaje largo: conceptos ya escritos en la base y filas de la lista.
using ProgresoAprender = std::function<void(std::size_t aprendidas, std::size_t filas)>;

/// Lee `ruta_revision` con el lector tolerante (con «;» o «,», con o sin BOM, en UTF-8; una
/// página de códigos o UTF-16 se rechaza diciendo cómo guardarlo; uno de más de
/// kTamanoMaximoRevision también) y aprende cada fila en `ruta_base` como aprender_concepto:
/// el mismo recorte de los tres valores y los marcadores del año de la fila. Toda la lista va
/// con un solo cierre de la base y una sola lectura de ella (guardar_lista_en_rag): si la base
/// ya tiene la fila igual se omite, decidido contra la base como está bajo el cierre más lo ya
/// aprendido de la lista (una fila repetida se omite en su segunda aparición). `progreso`, si
/// se da, se llama tras cada tanda escrita. Si una escritura falla, lo escrito antes queda y
/// `detenido` dice la fila donde se detuvo.
ResultadoAprenderRevision aprender_revision(const std::string& ruta_revision,
                                            const std::string& ruta_base,
                                            const ProgresoAprender& progreso = {});

}  // namespace velkor

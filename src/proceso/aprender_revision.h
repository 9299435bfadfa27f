// Aprender de un archivo de revisión corregido en una hoja de cálculo: cada fila se aprende
// como si el asesor la hubiera confirmado en el diálogo de revisión.
#pragma once

#include <cstddef>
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

/// Lee `ruta_revision` con el lector tolerante (con «;» o «,», con o sin BOM, en UTF-8; una
/// página de códigos o UTF-16 se rechaza diciendo cómo guardarlo) y aprende cada fila en
/// `ruta_base` con aprender_concepto: el mismo recorte de los tres valores, los marcadores del
/// año de la fila y un agregado por concepto. El índice se carga una vez y crece con cada
/// concepto, así que una fila repetida se omite en su segunda aparición.
ResultadoAprenderRevision aprender_revision(const std::string& ruta_revision,
                                            const std::string& ruta_base);

}  // namespace velkor

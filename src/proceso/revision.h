// El archivo de revisión: los conceptos que el programa de escritorio habría preguntado, en
// un CSV que el asesor corrige en una hoja de cálculo (lo escribe velkor-lote --revision), y
// el aprendizaje de ese archivo corregido (--aprender), con las mismas columnas en los dos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clasificacion/cascada.h"
#include "conocimiento/csv.h"
#include "reporte/reporte.h"

namespace velkor::proceso {

/// Las columnas del archivo de revisión, en su orden.
const conocimiento::FilaCsv& encabezado_revision();

/// El comienzo de un archivo de revisión: el BOM (un doble clic en Excel muestra las tildes)
/// y el encabezado.
std::string inicio_archivo_revision();

/// El registro de un concepto de `nombre_reporte`, terminado en CR LF. El año y la confianza
/// (con coma decimal, que la hoja de cálculo en español lee como número) van como números; las
/// demás celdas, con un «'» delante si la hoja de cálculo las tomaría por fórmula.
std::string registro_revision(const std::string& nombre_reporte, const reporte::FilaExogena& fila,
                              const clasificacion::Clasificacion& clasificacion, int ano_gravable);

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

}  // namespace velkor::proceso

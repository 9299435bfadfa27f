// Celdas de un CSV que una hoja de cálculo tomaría por fórmula. Un tercero o un detalle del
// reporte como «=HYPERLINK(…)» o «+cmd|…» se volvería un enlace o una orden al abrir el
// archivo, y al guardarlo de nuevo se perdería el texto: se escribe con un «'» delante, que
// la hoja muestra como texto, y quien lee el archivo de vuelta lo quita.
#pragma once

#include <string>

namespace velkor::conocimiento {

/// La celda tal cual, o con un «'» delante si empieza (tras cero o más «'») por «=», «+»,
/// «-», «@», tabulador o CR. Solo para celdas de texto: un número escrito como número no pasa
/// por aquí. «'=1» también lleva su «'»: así quitar_proteccion_de_formula devuelve siempre
/// lo que se escribió.
std::string proteger_de_formula(std::string celda);

/// Lo inverso de proteger_de_formula: quita exactamente el «'» que ella agregó.
std::string quitar_proteccion_de_formula(std::string celda);

}  // namespace velkor::conocimiento

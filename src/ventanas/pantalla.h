// Ventanas que caben en cualquier pantalla: el tamaño de diseño es el de la escala 100 %,
// ninguna ventana se abre más grande que el área disponible ni fuera de ella.
#pragma once

#include <QSize>

class QWidget;

namespace velkor::pantalla {

/// Da a `w` (ya mostrada) su tamaño de diseño `tamano`, en píxeles lógicos, acotado al área
/// disponible de su pantalla con el marco incluido, sin bajar del mínimo que su diseño pide,
/// y la centra sobre `sobre` (o sobre el área disponible si no hay) sin salirse de ella.
void ajustar(QWidget* w, QSize tamano, const QWidget* sobre = nullptr);

/// Mueve `w` lo justo para que su marco quede dentro del área disponible de su pantalla.
void meter_en_pantalla(QWidget* w);

}  // namespace velkor::pantalla

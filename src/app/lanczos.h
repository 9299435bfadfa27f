// Redimensionado Lanczos (a = 3) sobre QImage, para el logo de 70 × 70 del encabezado.
#pragma once

#include <QImage>

namespace velkor::app {

/// Devuelve `origen` redimensionada a exactamente ancho × alto (sin conservar la proporción)
/// con remuestreo Lanczos separable de tres lóbulos, en RGBA de 8 bits. Al reducir, el
/// núcleo se ensancha en la proporción de la reducción para no producir aliasing. Se
/// filtra sobre alfa premultiplicado, de modo que los píxeles transparentes no tiñen los
/// bordes. Una imagen vacía o un tamaño no positivo dan una imagen vacía.
QImage redimensionar_lanczos(const QImage& origen, int ancho, int alto);

}  // namespace velkor::app

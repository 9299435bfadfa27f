// Colores de las ventanas del programa, en un solo lugar: la ventana principal, el diálogo
// de revisión y la ventana de administración comparten los mismos tonos; los de la marca
// salen de escritura/marca.h, el mismo lugar del que los toman los libros que escribe el programa.
#pragma once

#include <QColor>
#include <QString>

#include "escritura/marca.h"

namespace velkor::paleta {

inline const QColor azul_marino(QRgb{marca::azul_marino});  // bandas de encabezado
inline const QColor azul_marino_secundario(QRgb{
    marca::azul_marino_secundario});                       // botones sobre el encabezado
inline const QColor azul_marino_activo(0x2C, 0x52, 0x82);  // botón de administración presionado
inline const QColor oro(QRgb{marca::oro});
inline const QColor verde(QRgb{marca::verde});  // acciones que confirman, corrida habilitada
inline const QColor verde_activo(0x16, 0x3A, 0x20);
inline const QColor rojo(0xDC, 0x26, 0x26);   // base de conocimiento vacía
inline const QColor ambar(0xB4, 0x53, 0x09);  // indicación de que debe declarar
inline const QColor celeste(0x38, 0xBD, 0xF8);
inline const QColor pizarra(QRgb{marca::pizarra});
inline const QColor pizarra_media(QRgb{marca::pizarra_media});
inline const QColor pizarra_clara(QRgb{marca::pizarra_clara});
inline const QColor tinta(0x0F, 0x17, 0x2A);
inline const QColor tinta_zona(0x1E, 0x29, 0x3B);  // texto de la zona de carga
inline const QColor fondo_ventana(0xF1, 0xF5, 0xF9);
inline const QColor fondo_dialogo(QRgb{marca::fondo_claro});
inline const QColor fondo_pie(0xE2, 0xE8, 0xF0);
inline const QColor borde(QRgb{marca::borde});
inline const QColor surco(0xC8, 0xC8, 0xC8);     // borde acanalado de la tarjeta
inline const QColor inactivo(0xA3, 0xA3, 0xA3);  // texto de un botón deshabilitado
inline const QColor blanco(QRgb{marca::blanco});
inline const QColor negro(0x00, 0x00, 0x00);

/// El color como lo escribe una hoja de estilo ("#rrggbb").
inline QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

}  // namespace velkor::paleta

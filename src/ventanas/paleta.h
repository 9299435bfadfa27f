// Colores de las ventanas del programa, en un solo lugar: la ventana principal, el diálogo
// de revisión y la ventana de administración comparten los mismos tonos.
#pragma once

#include <QColor>
#include <QString>

namespace velkor::paleta {

inline const QColor navy(0x0E, 0x2A, 0x47);             // bandas de encabezado
inline const QColor navy_secundario(0x1B, 0x3B, 0x6F);  // botones sobre el encabezado
inline const QColor navy_activo(0x2C, 0x52, 0x82);      // botón de administración presionado
inline const QColor oro(0xD4, 0xAF, 0x37);
inline const QColor verde(0x1E, 0x4D, 0x2B);  // acciones que confirman, corrida habilitada
inline const QColor verde_activo(0x16, 0x3A, 0x20);
inline const QColor rojo(0xDC, 0x26, 0x26);   // base de conocimiento vacía
inline const QColor ambar(0xB4, 0x53, 0x09);  // indicación de que debe declarar
inline const QColor celeste(0x38, 0xBD, 0xF8);
inline const QColor pizarra(0x47, 0x55, 0x69);
inline const QColor pizarra_media(0x64, 0x74, 0x8B);
inline const QColor pizarra_clara(0x94, 0xA3, 0xB8);
inline const QColor tinta(0x0F, 0x17, 0x2A);
inline const QColor tinta_zona(0x1E, 0x29, 0x3B);  // texto de la zona de carga
inline const QColor fondo_ventana(0xF1, 0xF5, 0xF9);
inline const QColor fondo_dialogo(0xF8, 0xFA, 0xFC);
inline const QColor fondo_pie(0xE2, 0xE8, 0xF0);
inline const QColor borde(0xCB, 0xD5, 0xE1);
inline const QColor surco(0xC8, 0xC8, 0xC8);     // borde acanalado de la tarjeta
inline const QColor inactivo(0xA3, 0xA3, 0xA3);  // texto de un botón deshabilitado
inline const QColor blanco(0xFF, 0xFF, 0xFF);
inline const QColor negro(0x00, 0x00, 0x00);

/// El color como lo escribe una hoja de estilo ("#rrggbb").
inline QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

}  // namespace velkor::paleta

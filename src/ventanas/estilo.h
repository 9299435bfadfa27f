// Piezas de estilo comunes a las ventanas del programa: fuentes con sustitutos, colores
// de fondo y de texto, márgenes exteriores y botones planos.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace velkor::estilo {

/// Segoe UI (o, donde falta, una sans-serif instalada) en `puntos`. Las caras de emoji van
/// al final de la lista para los símbolos de los textos (📄, ⚡, 💡…).
QFont segoe(int puntos, bool negrita = false, bool cursiva = false);
/// Georgia (o una serif instalada), para la línea de marca.
QFont georgia(int puntos, bool negrita = false);

/// Fondo propio pintado por el widget.
void fondo(QWidget* w, const QColor& color);
/// Color del texto de una etiqueta o marco.
void texto(QWidget* w, const QColor& color);

/// Etiqueta con fuente, color de texto y fondo.
QLabel* etiqueta(const QString& texto, const QFont& fuente, const QColor& color,
                 const QColor& fondo_color, QWidget* padre = nullptr);

/// Contenedor que rodea a `w` con márgenes exteriores (el espacio alrededor del widget)
/// y hereda el fondo de `fondo_color`.
QWidget* con_margenes(QWidget* w, const QMargins& margenes, const QColor& fondo_color);

/// Cuándo un botón plano toma su fondo activo.
enum class Activo { al_presionar, al_apuntar_o_presionar };

/// Botón plano con cursor de mano: fondo normal y fondo activo al presionarlo (o también al
/// apuntarlo). `relleno` es el espacio interior horizontal y vertical.
void boton_plano(QPushButton* b, const QFont& fuente, const QColor& texto_color,
                 const QColor& fondo_normal, const QColor& fondo_activo, int relleno_h,
                 int relleno_v, Activo cuando = Activo::al_presionar);

/// UTF-8 del núcleo a QString y de vuelta: la única frontera de conversión de texto.
QString q(const std::string& s);
std::string s(const QString& q);

}  // namespace velkor::estilo

#include "app/capacidades.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QList>

namespace velkor::app {

Capacidades detectar_capacidades() {
    Capacidades c;
    // Qt trae el soltar archivos en toda plataforma con ventanas; la plataforma "minimal"
    // no entrega eventos de arrastre.
    c.arrastrar_archivos = QGuiApplication::instance() != nullptr &&
                           QGuiApplication::platformName() != QStringLiteral("minimal");
    c.imagenes = QImageReader::supportedImageFormats().contains(QByteArrayLiteral("png"));
    return c;
}

}  // namespace velkor::app

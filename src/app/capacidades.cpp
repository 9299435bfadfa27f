#include "app/capacidades.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QList>

namespace velkor {

bool HAS_DND = false;
bool HAS_IMG = false;

void detectar_capacidades() {
    // Qt trae el soltar archivos en toda plataforma con ventanas; la plataforma "minimal"
    // no entrega eventos de arrastre.
    HAS_DND = QGuiApplication::instance() != nullptr &&
              QGuiApplication::platformName() != QStringLiteral("minimal");
    HAS_IMG = QImageReader::supportedImageFormats().contains(QByteArrayLiteral("png"));
}

}  // namespace velkor

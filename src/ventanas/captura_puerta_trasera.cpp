/*
 * Renders the two tabs of an administration window to PNG files: it makes sure the folder exists,
 * builds the window, then selects, paints and saves one tab at a time. The first failure throws,
 * and an image already saved stays on disk.
 */
#include "ventanas/captura_puerta_trasera.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <memory>
#include <stdexcept>
#include <utility>

#include "ventanas/puerta_trasera.h"

namespace velkor::ventanas {

void capturar_puerta_trasera(const std::string& carpeta,
                             std::function<std::string(const std::string&)> ubicar) {
    const QDir destino(QString::fromUtf8(carpeta.data(), static_cast<qsizetype>(carpeta.size())));
    if (!destino.exists() && !QDir().mkpath(destino.path())) {
        throw std::runtime_error("No se pudo crear la carpeta de capturas: " + carpeta);
    }

    // Propiedad local: la ventana no se cierra, así que WA_DeleteOnClose no interviene.
    auto ventana = std::make_unique<PuertaTraseraManager>(std::move(ubicar));
    // Each position is the index of the tab it pictures, so the names must follow the tab order of
    // the window.
    const char* nombres[] = {"puerta_trasera_logica.png", "puerta_trasera_rag.png"};
    for (int pestana = 0; pestana < 2; ++pestana) {
        ventana->findChild<QTabWidget*>(QStringLiteral("notebook"))->setCurrentIndex(pestana);
        // Handles the events queued by the tab change before the window is grabbed.
        QApplication::processEvents();
        const QString ruta = destino.filePath(QString::fromLatin1(nombres[pestana]));
        if (!ventana->grab().save(ruta, "PNG")) {
            throw std::runtime_error("No se pudo guardar la captura " + ruta.toStdString());
        }
    }
}

}  // namespace velkor::ventanas

/*
 * Keeps one folder path in the user's settings and passes it to the knowledge module, both when it
 * is saved and when the stored one is applied. Every call opens the settings anew, so no copy is
 * held here.
 */
#include "ventanas/carpeta_compartida.h"

#include <QSettings>

#include "conocimiento/ruta_recurso.h"
#include "ventanas/estilo.h"

namespace velkor::ventanas {

namespace {

constexpr const char* kClave = "conocimiento/carpeta_compartida";

// Los ajustes del programa, con el mismo nombre aunque la aplicación no lo haya puesto.
QSettings ajustes() {
    // QSettings cannot be copied; returning it unnamed builds it directly in the caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velkor"),
                     QStringLiteral("Velkor Tax"));
}

}  // namespace

QString carpeta_conocimiento_compartida() {
    return ajustes().value(QLatin1String(kClave)).toString();
}

void guardar_carpeta_conocimiento_compartida(const QString& carpeta) {
    QSettings a = ajustes();
    // Removing the key makes a later read yield an empty string.
    if (carpeta.isEmpty()) {
        a.remove(QLatin1String(kClave));
    } else {
        a.setValue(QLatin1String(kClave), carpeta);
    }
    a.sync();
    conocimiento::usar_carpeta_compartida(estilo::s(carpeta));
}

void aplicar_carpeta_conocimiento_compartida() {
    conocimiento::usar_carpeta_compartida(estilo::s(carpeta_conocimiento_compartida()));
}

}  // namespace velkor::ventanas

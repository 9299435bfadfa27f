/*
 * Shows the interface in Spanish with two stacked translators: Qt's own qtbase catalogue and,
 * above it, a small fixed table of phrases. Qt asks the translator installed last first, and goes
 * on to the earlier one when the answer is a null string, so the table needs to hold just the
 * phrases that must win.
 */
#include "ventanas/traduccion.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <cstring>

namespace velkor::ventanas {

namespace {

struct Frase {
    const char* fuente;
    const char* espanol;
};

// Sin contexto: la misma frase inglesa dice lo mismo en cualquier parte del kit.
constexpr Frase kFrases[] = {
    {"Folder", "Carpeta"},
    {"Drive", "Unidad"},
    {"Shortcut", "Acceso directo"},
    {"File", "Archivo"},
    {"%1 File", "Archivo %1"},
    {"File Folder", "Carpeta de archivos"},
    {"File &name:", "&Nombre de archivo:"},
    {"Files of type:", "Archivos de tipo:"},
    {"All Files (*)", "Todos los archivos (*)"},
    {"Cancel", "Cancelar"},
};

}  // namespace

QString TraduccionPropia::translate(const char*, const char* fuente, const char*, int) const {
    if (!fuente) return {};
    for (const Frase& f : kFrases)
        if (std::strcmp(f.fuente, fuente) == 0) return QString::fromUtf8(f.espanol);
    // Null, not merely empty: Qt takes a null result as "not found here" and asks the next
    // translator.
    return {};
}

void instalar_traducciones(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    auto* qt = new QTranslator(&app);
    const QLocale espanol(QLocale::Spanish);
    const bool cargada =
        qt->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qt->load(
            espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")));
    // If neither folder yields the catalogue, qt stays out of the chain, still owned by app, and
    // only the table translates.
    if (cargada) QCoreApplication::installTranslator(qt);
    // Instalada después: se consulta antes que la de Qt.
    QCoreApplication::installTranslator(new TraduccionPropia(&app));
}

}  // namespace velkor::ventanas

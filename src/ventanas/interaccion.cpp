/*
 * Shows message boxes and file dialogs and turns each outcome into a plain value: a bool, or an
 * optional path that is empty on cancel. Callers reach them through interaccion(), which returns
 * the installed object or, with none installed, one shared Qt object. The Qt methods set up a
 * dialog on the stack and hand it to one of two helpers, which open it and run a local event loop
 * until it finishes. Only the folder of the last opened file is remembered between calls.
 */
#include "ventanas/interaccion.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace velkor::ventanas {

namespace {

// Abre la caja con open() y espera en un bucle local: la caja queda alcanzable para una
// prueba (QApplication::activeModalWidget) mientras el llamador espera su respuesta.
enum class Botones { aceptar, si_no, si_no_con_no };

// Returns the button pressed, after blocking the caller but not event handling. Escape or the
// window's close button counts as the single button of an "aceptar" box and as No in a yes/no box,
// so a dismissed question is never a yes.
QMessageBox::StandardButton mostrar_caja(QWidget* padre, QMessageBox::Icon icono,
                                         const QString& titulo, const QString& texto,
                                         Botones botones) {
    QMessageBox caja(icono, titulo, texto, QMessageBox::NoButton, padre);
    if (botones != Botones::aceptar) {
        caja.addButton(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
        caja.addButton(QMessageBox::No)->setText(QStringLiteral("No"));
        // The default button is looked up among those already added, so this has to follow both
        // addButton calls.
        caja.setDefaultButton(botones == Botones::si_no ? QMessageBox::Yes : QMessageBox::No);
    } else {
        caja.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    }
    QEventLoop bucle;
    // Connected before open(), so the loop cannot miss the signal that ends it.
    QObject::connect(&caja, &QMessageBox::finished, &bucle, &QEventLoop::quit);
    caja.open();
    bucle.exec();
    return caja.standardButton(caja.clickedButton());
}

std::optional<QString> mostrar_dialogo_archivo(QFileDialog& dialogo) {
    QEventLoop bucle;
    QObject::connect(&dialogo, &QFileDialog::finished, &bucle, &QEventLoop::quit);
    dialogo.open();
    bucle.exec();
    // Acceptance is checked first because a cancelled dialog may still report a selected file. An
    // accepted one without a usable path also counts as a cancel.
    if (dialogo.result() != QDialog::Accepted) return std::nullopt;
    const QStringList elegidos = dialogo.selectedFiles();
    if (elegidos.isEmpty() || elegidos.front().isEmpty()) return std::nullopt;
    return elegidos.front();
}

InteraccionQt& interaccion_real() {
    // Built on first use and kept until the program ends, which is what lets _carpeta_abrir last
    // from one dialog to the next.
    static InteraccionQt real;
    return real;
}

// Null means the real Qt object is in use. The pointer does not own what it points to.
Interaccion* g_actual = nullptr;

}  // namespace

void InteraccionQt::informar(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Information, titulo, texto, Botones::aceptar);
}

void InteraccionQt::advertir(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Warning, titulo, texto, Botones::aceptar);
}

void InteraccionQt::error(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Critical, titulo, texto, Botones::aceptar);
}

bool InteraccionQt::preguntar(QWidget* padre, const QString& titulo, const QString& texto) {
    return mostrar_caja(padre, QMessageBox::Question, titulo, texto, Botones::si_no) ==
           QMessageBox::Yes;
}

bool InteraccionQt::preguntar_sin_vuelta_atras(QWidget* padre, const QString& titulo,
                                               const QString& texto) {
    return mostrar_caja(padre, QMessageBox::Warning, titulo, texto, Botones::si_no_con_no) ==
           QMessageBox::Yes;
}

QString InteraccionQt::carpeta_abrir() const {
    // The remembered folder is checked on every call, since it may have been deleted or
    // disconnected since the last choice.
    if (!_carpeta_abrir.isEmpty() && QFileInfo(_carpeta_abrir).isDir()) return _carpeta_abrir;
    // La primera vez, Documentos: nunca la carpeta del programa (la de trabajo al abrirlo
    // desde un acceso directo), donde un libro quedaría entre los archivos del programa.
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documentos.isEmpty() && QFileInfo(documentos).isDir()) return documentos;
    return QDir::homePath();
}

std::optional<QString> InteraccionQt::elegir_archivo_abrir(QWidget* padre, const QString& titulo,
                                                           const QString& filtro) {
    QFileDialog dialogo(padre, titulo);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setNameFilter(filtro);
    dialogo.setDirectory(carpeta_abrir());
    auto elegido = mostrar_dialogo_archivo(dialogo);
    // Only a successful choice moves the starting folder; a cancel leaves it as it was. Neither
    // the save dialog nor the folder dialogs change it.
    if (elegido) _carpeta_abrir = QFileInfo(*elegido).absolutePath();
    return elegido;
}

std::optional<QString> InteraccionQt::elegir_archivo_guardar(QWidget* padre, const QString& titulo,
                                                             const QString& nombre_inicial,
                                                             const QString& filtro,
                                                             const QString& extension) {
    QFileDialog dialogo(padre, titulo);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setFileMode(QFileDialog::AnyFile);
    dialogo.setNameFilter(filtro);
    QString sufijo = extension;
    // ".xlsx" and "xlsx" both end up as "xlsx", the suffix the dialog adds when the typed name has
    // none.
    if (sufijo.startsWith(QLatin1Char('.'))) sufijo.remove(0, 1);
    dialogo.setDefaultSuffix(sufijo);
    // Con una ruta completa, el diálogo abre en su carpeta con su nombre ya escrito.
    const QFileInfo inicial(nombre_inicial);
    // For example, "/libros/resumen.xlsx" opens in "/libros" with "resumen.xlsx" filled in, while
    // a bare "resumen.xlsx" sets the name and no folder.
    if (inicial.isAbsolute()) {
        dialogo.setDirectory(inicial.absolutePath());
        dialogo.selectFile(inicial.fileName());
    } else {
        dialogo.selectFile(nombre_inicial);
    }
    return mostrar_dialogo_archivo(dialogo);
}

std::optional<QString> InteraccionQt::elegir_carpeta(QWidget* padre, const QString& titulo) {
    QFileDialog dialogo(padre, titulo);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly, true);
    dialogo.setDirectory(carpeta_abrir());
    return mostrar_dialogo_archivo(dialogo);
}

void InteraccionQt::abrir_con_aplicacion(const QString& ruta) {
    // openUrl reports failure only through its return value. The exception carries it to the
    // caller, where atender can show it as an error dialog.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ruta))) {
        throw std::runtime_error(
            "El sistema no tiene un programa asociado a los archivos .xlsx, o no se pudo iniciar.");
    }
}

std::optional<QString> Interaccion::elegir_carpeta(QWidget*, const QString&, const QString&) {
    return std::nullopt;
}

// Starts where the caller says and neither reads nor updates _carpeta_abrir, unlike the overload
// without a folder, which starts at carpeta_abrir().
std::optional<QString> InteraccionQt::elegir_carpeta(QWidget* padre, const QString& titulo,
                                                     const QString& inicial) {
    QFileDialog dialogo(padre, titulo, inicial);
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly, true);
    return mostrar_dialogo_archivo(dialogo);
}

Interaccion& interaccion() {
    return g_actual ? *g_actual : interaccion_real();
}

// The previous pointer is saved before it is replaced, so installations can nest. With A and then
// B installed, destroying B brings back A, and destroying A brings back the Qt object. They must
// be destroyed in reverse order, and `nueva` must outlive this object.
InteraccionInstalada::InteraccionInstalada(Interaccion& nueva) : _anterior(g_actual) {
    g_actual = &nueva;
}

InteraccionInstalada::~InteraccionInstalada() {
    g_actual = _anterior;
}

}  // namespace velkor::ventanas

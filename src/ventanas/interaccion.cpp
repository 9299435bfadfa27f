/*
 * Puts message boxes, file dialogs and the opening of files behind one replaceable object, and
 * turns each dialog's asynchronous open() into a call that returns its answer. Callers reach the
 * object through interaccion(), which gives the shared Qt one unless an InteraccionInstalada has
 * put another in g_actual. The Qt methods build their dialog on the stack and hand it to a helper
 * that runs a local event loop until finished arrives. Other events are still delivered during
 * that wait, so a caller's state can change before the call returns.
 */
#include "ventanas/interaccion.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace velkor {

namespace {

// Abre la caja con open() y espera en un bucle local: la caja queda alcanzable para una
// prueba (QApplication::activeModalWidget) mientras el llamador espera su respuesta.
QMessageBox::StandardButton mostrar_caja(QWidget* padre, QMessageBox::Icon icono,
                                         const QString& titulo, const QString& texto,
                                         bool con_si_no) {
    QMessageBox caja(icono, titulo, texto, QMessageBox::NoButton, padre);
    if (con_si_no) {
        // Only the caption changes; the button keeps its standard identity, so the answer can
        // still be compared with QMessageBox::Yes.
        caja.addButton(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
        caja.addButton(QMessageBox::No)->setText(QStringLiteral("No"));
        caja.setDefaultButton(QMessageBox::Yes);
    } else {
        caja.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    }
    QEventLoop bucle;
    // Connected before open() so that the signal that ends exec() cannot be missed.
    QObject::connect(&caja, &QMessageBox::finished, &bucle, &QEventLoop::quit);
    caja.open();
    bucle.exec();
    // With no clicked button this yields NoButton, which preguntar treats the same as a no.
    return caja.standardButton(caja.clickedButton());
}

std::optional<QString> mostrar_dialogo_archivo(QFileDialog& dialogo) {
    QEventLoop bucle;
    QObject::connect(&dialogo, &QFileDialog::finished, &bucle, &QEventLoop::quit);
    dialogo.open();
    bucle.exec();
    if (dialogo.result() != QDialog::Accepted) return std::nullopt;
    const QStringList elegidos = dialogo.selectedFiles();
    // An accepted dialog without a usable path counts as cancelled, so a returned path is never
    // empty.
    if (elegidos.isEmpty() || elegidos.front().isEmpty()) return std::nullopt;
    return elegidos.front();
}

InteraccionQt& interaccion_real() {
    static InteraccionQt real;
    return real;
}

// Not owned; null means that interaccion() falls back to the shared Qt object.
Interaccion* g_actual = nullptr;

}  // namespace

void InteraccionQt::informar(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Information, titulo, texto, false);
}

void InteraccionQt::advertir(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Warning, titulo, texto, false);
}

void InteraccionQt::error(QWidget* padre, const QString& titulo, const QString& texto) {
    mostrar_caja(padre, QMessageBox::Critical, titulo, texto, false);
}

bool InteraccionQt::preguntar(QWidget* padre, const QString& titulo, const QString& texto) {
    return mostrar_caja(padre, QMessageBox::Question, titulo, texto, true) == QMessageBox::Yes;
}

std::optional<QString> InteraccionQt::elegir_archivo_abrir(QWidget* padre, const QString& titulo,
                                                           const QString& filtro) {
    QFileDialog dialogo(padre, titulo);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setNameFilter(filtro);
    return mostrar_dialogo_archivo(dialogo);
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
    // Drops one leading dot, so ".csv" and "csv" both give the suffix "csv".
    if (sufijo.startsWith(QLatin1Char('.'))) sufijo.remove(0, 1);
    dialogo.setDefaultSuffix(sufijo);
    dialogo.selectFile(nombre_inicial);
    return mostrar_dialogo_archivo(dialogo);
}

void InteraccionQt::abrir_con_aplicacion(const QString& ruta) {
    // fromLocalFile builds a file URL, so a drive letter such as "C:" is not taken for a URL
    // scheme.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ruta))) {
        throw std::runtime_error("El escritorio no tiene una aplicación asociada que pueda abrir " +
                                 ruta.toStdString());
    }
}

Interaccion& interaccion() {
    return g_actual ? *g_actual : interaccion_real();
}

// Saving the previous pointer lets installations nest, provided they are destroyed in reverse
// order. The installed object must outlive this one, because only its address is kept.
InteraccionInstalada::InteraccionInstalada(Interaccion& nueva) : _anterior(g_actual) {
    g_actual = &nueva;
}

InteraccionInstalada::~InteraccionInstalada() {
    g_actual = _anterior;
}

}  // namespace velkor

// La costura real abre cada diálogo con open() y un bucle local: una prueba lo encuentra
// como diálogo modal activo, lee lo que muestra y lo contesta.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "ventanas/interaccion.h"

using namespace velkor;

namespace {

// Cuando aparezca un diálogo modal del tipo T, lo pasa a `accion`. Devuelve el reloj que vigila,
// para dejar de vigilar si no aparece.
template <typename T>
QPointer<QTimer> al_aparecer(QObject* contexto, std::function<void(T*)> accion) {
    // Arm this before the call that opens the dialog: that call blocks in the dialog's own event
    // loop, and the timer ticks inside it. Being a child of contexto, a timer that never finds its
    // dialog is destroyed with it.
    auto* reloj = new QTimer(contexto);
    reloj->setInterval(5);
    // accion is captured by value because the parameter is gone once this function returns, before
    // the first tick.
    QObject::connect(reloj, &QTimer::timeout, contexto, [reloj, accion] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            // Stopped before accion runs, since accion may let events through and a second tick
            // would handle the same dialog again. Deletion is deferred because this code runs
            // inside the timer's own signal.
            reloj->stop();
            reloj->deleteLater();
            accion(d);
        }
    });
    reloj->start();
    return reloj;
}

// The match is on the exact text, and null means that no button shows it.
QPushButton* boton_con_texto(QMessageBox* caja, const QString& texto) {
    for (QAbstractButton* b : caja->buttons()) {
        if (b->text() == texto) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. The tests share no fields; each one builds its own InteraccionQt and
// passes this only as the context of the timers.
class PruebaModalAvisos : public QObject {
    Q_OBJECT

  private slots:
    void cajas_de_un_boton_data() {
        // clase picks the method that is called and icono is the icon its box must show; for
        // example, row advertir calls advertir and expects Warning.
        QTest::addColumn<int>("clase");
        QTest::addColumn<int>("icono");
        QTest::newRow("informar") << 0 << int(QMessageBox::Information);
        QTest::newRow("advertir") << 1 << int(QMessageBox::Warning);
        QTest::newRow("error") << 2 << int(QMessageBox::Critical);
    }

    void cajas_de_un_boton() {
        QFETCH(int, clase);
        QFETCH(int, icono);
        QString titulo, texto;
        // No icon has the value -1, so a box that was never seen cannot pass the comparison below.
        int icono_visto = -1;
        bool con_aceptar = false;
        al_aparecer<QMessageBox>(this, [&](QMessageBox* caja) {
            titulo = caja->windowTitle();
            texto = caja->text();
            icono_visto = caja->icon();
            QPushButton* aceptar = boton_con_texto(caja, QStringLiteral("Aceptar"));
            con_aceptar = aceptar != nullptr && caja->buttons().size() == 1;
            // The box must be closed even when the button is missing, or the call that opened it
            // would not return. The failure is reported afterwards through con_aceptar.
            if (aceptar)
                aceptar->click();
            else
                caja->reject();
        });
        const QString t = QStringLiteral("Error de Lectura");
        const QString x = QStringLiteral("No se pudo procesar el archivo MUISCA:\nfalta");
        ventanas::InteraccionQt real;
        // Whichever call runs returns only after the box is answered, so the captured variables
        // are already filled when they are compared.
        if (clase == 0) real.informar(nullptr, t, x);
        if (clase == 1) real.advertir(nullptr, t, x);
        if (clase == 2) real.error(nullptr, t, x);
        QCOMPARE(titulo, t);
        QCOMPARE(texto, x);
        QCOMPARE(icono_visto, icono);
        QVERIFY(con_aceptar);
    }

    void pregunta_si_no_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("respuesta");
        // The boolean is what preguntar must return when the button with that text is clicked.
        QTest::newRow("sí") << QStringLiteral("Sí") << true;
        QTest::newRow("no") << QStringLiteral("No") << false;
    }

    void pregunta_si_no() {
        QFETCH(QString, boton);
        QFETCH(bool, respuesta);
        al_aparecer<QMessageBox>(this, [&](QMessageBox* caja) {
            QCOMPARE(caja->buttons().size(), 2);
            boton_con_texto(caja, boton)->click();
        });
        ventanas::InteraccionQt real;
        QCOMPARE(real.preguntar(nullptr, QStringLiteral("Éxito Operativo • Velkor Insights"),
                                QStringLiteral("¿Abrir?")),
                 respuesta);
    }

    void cerrar_la_pregunta_es_no() {
        // QMessageBox ignores a close request when it has no escape button, so this also requires
        // the question to have one.
        al_aparecer<QMessageBox>(this, [](QMessageBox* caja) { caja->close(); });
        ventanas::InteraccionQt real;
        QVERIFY(!real.preguntar(nullptr, QStringLiteral("t"), QStringLiteral("x")));
    }

    // Lo que no se puede deshacer se pregunta con "No" por omisión: un Intro no borra nada.
    void pregunta_sin_vuelta_atras_con_no_por_omision() {
        QString por_omision;
        al_aparecer<QMessageBox>(this, [&](QMessageBox* caja) {
            // Read before the key is sent, because Return closes the box.
            por_omision = caja->defaultButton() ? caja->defaultButton()->text() : QString();
            // The key goes to the box and not to a particular button, so the box's default decides
            // the answer.
            QTest::keyClick(caja, Qt::Key_Return);
        });
        ventanas::InteraccionQt real;
        QVERIFY(!real.preguntar_sin_vuelta_atras(nullptr, QStringLiteral("Confirmar Eliminación"),
                                                 QStringLiteral("¿Eliminar 1 registro?")));
        QCOMPARE(por_omision, QStringLiteral("No"));
    }

    // El diálogo de abrir empieza en Documentos (nunca en la carpeta del programa) y después
    // en la carpeta de la última elección; el de guardar, en la carpeta de la ruta dada.
    void carpetas_iniciales_de_los_dialogos() {
        ventanas::InteraccionQt real;
        const QString documentos =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A system without a Documents folder is expected to start in the home folder.
        const QString esperada = QFileInfo(documentos).isDir() ? documentos : QDir::homePath();
        QCOMPARE(real.carpeta_abrir(), esperada);
        QVERIFY(QDir(real.carpeta_abrir()) != QDir(QCoreApplication::applicationDirPath()));
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("reporte.xlsx"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString carpeta_vista;
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            // The folder is read while the dialog is open, and then the dialog is cancelled, which
            // must give an empty result.
            carpeta_vista = d->directory().absolutePath();
            d->reject();
        });
        QVERIFY(!real.elegir_archivo_abrir(nullptr, QStringLiteral("t"), QStringLiteral("f (*)")));
        // QDir objects are compared instead of strings, so a different spelling of the same folder
        // does not fail the test.
        QCOMPARE(QDir(carpeta_vista), QDir(esperada));
        QString guardar_en, nombre;
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            guardar_en = d->directory().absolutePath();
            nombre = d->selectedFiles().value(0);
            d->reject();
        });
        // The path is given whole: its folder must become the starting folder and its last part
        // the suggested name. Libro.xlsx does not exist, which is no obstacle to suggesting it.
        QVERIFY(!real.elegir_archivo_guardar(
            nullptr, QStringLiteral("t"), dir.filePath(QStringLiteral("Libro.xlsx")),
            QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral(".xlsx")));
        QCOMPARE(QDir(guardar_en), QDir(dir.path()));
        QVERIFY2(nombre.endsWith(QStringLiteral("/Libro.xlsx")), qPrintable(nombre));
    }

    void dialogo_de_guardar_configurado_y_cancelable() {
        QTemporaryDir dir;
        QString titulo, sufijo, elegido;
        QStringList filtros;
        bool guardar = false;
        // The settings are copied from the live dialog before it is rejected, because they cannot
        // be read once the call returns.
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            titulo = d->windowTitle();
            sufijo = d->defaultSuffix();
            filtros = d->nameFilters();
            guardar = d->acceptMode() == QFileDialog::AcceptSave;
            elegido = d->selectedFiles().value(0);
            d->reject();
        });
        ventanas::InteraccionQt real;
        // The suggestion is a bare name with no folder, so only the end of the selected path is
        // checked below.
        const auto r = real.elegir_archivo_guardar(
            nullptr, QStringLiteral("Guardar Libro Maestro Velkor"),
            QStringLiteral("Exogena_Renta_X_AG2025.xlsx"),
            QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral(".xlsx"));
        QVERIFY(!r.has_value());
        QCOMPARE(titulo, QStringLiteral("Guardar Libro Maestro Velkor"));
        // The suffix is passed with its dot, and QFileDialog keeps it without one.
        QCOMPARE(sufijo, QStringLiteral("xlsx"));
        QCOMPARE(filtros, QStringList{QStringLiteral("Excel Workbook (*.xlsx)")});
        QVERIFY(guardar);
        QVERIFY2(elegido.endsWith(QStringLiteral("/Exogena_Renta_X_AG2025.xlsx")),
                 qPrintable(elegido));
    }

    void dialogo_de_abrir_devuelve_la_ruta() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("reporte.xlsx"));
        QFile f(ruta);
        // The file has to exist, since the dialog for opening warns about a name it cannot find.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList filtros;
        QString fallo;
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            filtros = d->nameFilters();
            d->selectFile(ruta);
            // El modelo del diálogo se llena en otro hilo: aceptar antes de que muestre la carpeta
            // y tenga el nombre en su caja puede abrir el aviso de «archivo no encontrado» o
            // dejar el diálogo abierto. Se espera ese estado, con un tope que cierra el diálogo y
            // hace fallar la prueba en vez de colgarla.
            auto* esperar = new QTimer(d);
            // Shared ownership is needed because the ticks come after this lambda has returned.
            // fallo can be captured by reference because it belongs to the test, which is still
            // blocked in elegir_archivo_abrir.
            auto inicio = std::make_shared<QElapsedTimer>();
            inicio->start();
            QObject::connect(esperar, &QTimer::timeout, d, [d, ruta, esperar, inicio, &fallo] {
                auto* nombre = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* modelo = d->findChild<QFileSystemModel*>();
                const bool listo =
                    nombre && modelo && QDir(d->directory()) == QFileInfo(ruta).absoluteDir() &&
                    modelo->index(ruta).isValid() && nombre->text() == QFileInfo(ruta).fileName();
                // Ready means four things at once: both child objects exist, the dialog is in the
                // file's folder, the model knows the file, and the name box holds exactly its
                // name.
                if (listo) {
                    esperar->stop();
                    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept es protegido
                    return;
                }
                // After 20 seconds rejecting unblocks the test, and the text in fallo makes it
                // fail with what the name box held.
                if (inicio->elapsed() > 20000) {
                    esperar->stop();
                    fallo =
                        QStringLiteral(
                            "en 20 s el diálogo no mostró la carpeta con «%1» en "
                            "su caja de nombre (caja: «%2»)")
                            .arg(QFileInfo(ruta).fileName(), nombre ? nombre->text() : QString());
                    d->reject();
                }
            });
            esperar->start(10);
        });
        // Un aviso del diálogo (archivo no encontrado) es un fallo, no una espera sin fin.
        QPointer<QTimer> vigia_aviso = al_aparecer<QMessageBox>(this, [&](QMessageBox* caja) {
            fallo = QStringLiteral("el diálogo de abrir mostró un aviso: ") + caja->text();
            caja->reject();
            // Closing the message box alone would leave the file dialog open and the test still
            // blocked.
            if (auto* d = qobject_cast<QDialog*>(caja->parentWidget())) d->reject();
        });
        ventanas::InteraccionQt real;
        const auto r =
            real.elegir_archivo_abrir(nullptr, QStringLiteral("Seleccionar Reporte MUISCA"),
                                      QStringLiteral("Archivos de Excel (*.xlsx *.xls)"));
        // Usually no warning appears and the watcher is still running. Left alive, it would catch
        // a message box of a later test and write to fallo, which no longer exists by then. If it
        // did fire, the QPointer is null once the timer is gone, and deleting null does nothing.
        delete vigia_aviso.data();
        // Checked first so that a failure gives its reason instead of just a missing path.
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));
        QCOMPARE(filtros, QStringList{QStringLiteral("Archivos de Excel (*.xlsx *.xls)")});
        QVERIFY(r.has_value());
        QCOMPARE(*r, ruta);
        // El próximo diálogo de abrir empieza donde se eligió este.
        QCOMPARE(QDir(real.carpeta_abrir()), QFileInfo(ruta).absoluteDir());
    }

    void costura_instalada_y_devuelta() {
        ventanas::InteraccionQt otra;
        ventanas::Interaccion* antes = &ventanas::interaccion();
        {
            // The replacement lasts as long as this object: inside the braces interaccion()
            // returns otra, and leaving them must bring back the previous one, compared by address
            // below.
            ventanas::InteraccionInstalada instalada(otra);
            // QCOMPARE needs both sides to have the same type, hence the cast to the base class.
            QCOMPARE(&ventanas::interaccion(), static_cast<ventanas::Interaccion*>(&otra));
        }
        QCOMPARE(&ventanas::interaccion(), antes);
    }
};

// QTEST_MAIN creates the QApplication that the dialogs need and runs the slots. The moc output is
// included after it because the class with Q_OBJECT is declared in a .cpp and not in a header.
QTEST_MAIN(PruebaModalAvisos)
#include "prueba_modal_avisos.moc"

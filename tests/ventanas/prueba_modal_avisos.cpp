// La costura real abre cada diálogo con open() y un bucle local: una prueba lo encuentra
// como diálogo modal activo, lee lo que muestra y lo contesta.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ventanas/interaccion.h"

using namespace velkor;

namespace {

// Cuando aparezca un diálogo modal del tipo T, lo pasa a `accion`.
template <typename T>
void al_aparecer(QObject* contexto, std::function<void(T*)> accion) {
    // Must be called before the code that opens the dialog, because that call blocks in its own
    // event loop and only a timer can act meanwhile. The timer belongs to the context object,
    // which would destroy it if no dialog ever came.
    auto* reloj = new QTimer(contexto);
    reloj->setInterval(5);
    // Timer and action are captured by value because this function returns long before the first
    // tick. The action may hold references to the test's locals, since the blocking call ends
    // before the test does.
    QObject::connect(reloj, &QTimer::timeout, contexto, [reloj, accion] {
        // The cast gives null both when there is no modal widget and when it is of another type;
        // in those cases the timer just ticks again.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            // Stopped before the action runs, because the action may process events and a second
            // tick would answer the same dialog twice. Deletion is deferred because the timer is
            // still emitting the signal that runs this lambda.
            reloj->stop();
            reloj->deleteLater();
            accion(d);
        }
    });
    reloj->start();
}

// The text must match exactly, so a mnemonic mark such as "&" would make the search fail. Returns
// null when no button has that text.
QPushButton* boton_con_texto(QMessageBox* caja, const QString& texto) {
    for (QAbstractButton* b : caja->buttons()) {
        if (b->text() == texto) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots as test functions; one whose name ends in _data supplies the rows
// for the slot of the same name, which reads them with QFETCH.
class PruebaModalAvisos : public QObject {
    Q_OBJECT

  private slots:
    void cajas_de_un_boton_data() {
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
        // -1 is not a QMessageBox icon, so the comparison below cannot pass unless the box was
        // really seen.
        int icono_visto = -1;
        bool con_aceptar = false;
        // The values are copied out first because the box is gone once the blocking call returns.
        al_aparecer<QMessageBox>(this, [&](QMessageBox* caja) {
            titulo = caja->windowTitle();
            texto = caja->text();
            icono_visto = caja->icon();
            QPushButton* aceptar = boton_con_texto(caja, QStringLiteral("Aceptar"));
            con_aceptar = aceptar != nullptr && caja->buttons().size() == 1;
            // Without the expected button the box is rejected anyway; otherwise its local loop
            // would keep waiting and the test would hang instead of failing.
            if (aceptar)
                aceptar->click();
            else
                caja->reject();
        });
        const QString t = QStringLiteral("Error de Lectura");
        const QString x = QStringLiteral("No se pudo procesar el archivo MUISCA:\nfalta");
        InteraccionQt real;
        if (clase == 0) real.informar(nullptr, t, x);
        if (clase == 1) real.advertir(nullptr, t, x);
        if (clase == 2) real.error(nullptr, t, x);
        // Compared out here because a failed QCOMPARE only returns from the function it is in.
        // Inside the lambda it would leave the box open.
        QCOMPARE(titulo, t);
        QCOMPARE(texto, x);
        QCOMPARE(icono_visto, icono);
        QVERIFY(con_aceptar);
    }

    void pregunta_si_no_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("respuesta");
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
        InteraccionQt real;
        QCOMPARE(real.preguntar(nullptr, QStringLiteral("Éxito Operativo • Velkor Insights"),
                                QStringLiteral("¿Abrir?")),
                 respuesta);
    }

    void cerrar_la_pregunta_es_no() {
        // No button is pressed here: closing the box has to count as a refusal, so nothing is done
        // without an explicit yes.
        al_aparecer<QMessageBox>(this, [](QMessageBox* caja) { caja->close(); });
        InteraccionQt real;
        QVERIFY(!real.preguntar(nullptr, QStringLiteral("t"), QStringLiteral("x")));
    }

    void dialogo_de_guardar_configurado_y_cancelable() {
        QTemporaryDir dir;
        QString titulo, sufijo, elegido;
        QStringList filtros;
        bool guardar = false;
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            titulo = d->windowTitle();
            sufijo = d->defaultSuffix();
            filtros = d->nameFilters();
            guardar = d->acceptMode() == QFileDialog::AcceptSave;
            // value(0) yields an empty string if nothing is selected, where indexing would be out
            // of range.
            elegido = d->selectedFiles().value(0);
            d->reject();
        });
        InteraccionQt real;
        const auto r = real.elegir_archivo_guardar(
            nullptr, QStringLiteral("Guardar Libro Maestro Velkor"),
            QStringLiteral("Exogena_Renta_X_AG2025.xlsx"),
            QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral(".xlsx"));
        QVERIFY(!r.has_value());
        QCOMPARE(titulo, QStringLiteral("Guardar Libro Maestro Velkor"));
        // The suffix is passed as ".xlsx", but QFileDialog drops the leading dot when it stores
        // it.
        QCOMPARE(sufijo, QStringLiteral("xlsx"));
        QCOMPARE(filtros, QStringList{QStringLiteral("Excel Workbook (*.xlsx)")});
        QVERIFY(guardar);
        // Only the end is checked, since the starting folder depends on the machine.
        QVERIFY2(elegido.endsWith(QStringLiteral("/Exogena_Renta_X_AG2025.xlsx")),
                 qPrintable(elegido));
    }

    void dialogo_de_abrir_devuelve_la_ruta() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("reporte.xlsx"));
        QFile f(ruta);
        // An empty file is enough, but it has to exist: the test accepts the dialog with this path
        // as an existing selection.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QStringList filtros;
        al_aparecer<QFileDialog>(this, [&](QFileDialog* d) {
            filtros = d->nameFilters();
            // El modelo del diálogo se llena en otro hilo: con la máquina cargada, la primera
            // aceptación puede llegar antes de que el archivo elegido figure y el diálogo sigue
            // abierto. Se insiste hasta que cierre (el reloj muere con el diálogo).
            auto* insistir = new QTimer(d);
            // Parented to the dialog, so retries stop when it is destroyed and d cannot dangle
            // inside the lambda.
            QObject::connect(insistir, &QTimer::timeout, d, [d, ruta] {
                d->selectFile(ruta);
                // accept is virtual, so going through QDialog only gets past the access check;
                // QFileDialog's own version still runs.
                static_cast<QDialog*>(d)->accept();  // QFileDialog::accept es protegido
            });
            insistir->start(20);
            d->selectFile(ruta);
            static_cast<QDialog*>(d)->accept();
        });
        InteraccionQt real;
        const auto r =
            real.elegir_archivo_abrir(nullptr, QStringLiteral("Seleccionar Reporte MUISCA"),
                                      QStringLiteral("Archivos de Excel (*.xlsx *.xls)"));
        QCOMPARE(filtros, QStringList{QStringLiteral("Archivos de Excel (*.xlsx *.xls)")});
        QVERIFY(r.has_value());
        QCOMPARE(*r, ruta);
    }

    void costura_instalada_y_devuelta() {
        InteraccionQt otra;
        Interaccion* antes = &interaccion();
        {
            // Installation lasts as long as this object: the inner braces end its life, and the
            // previous object must then be active again. Addresses are compared because identity
            // is what matters here.
            InteraccionInstalada instalada(otra);
            QCOMPARE(&interaccion(), static_cast<Interaccion*>(&otra));
        }
        QCOMPARE(&interaccion(), antes);
    }
};

QTEST_MAIN(PruebaModalAvisos)
#include "prueba_modal_avisos.moc"

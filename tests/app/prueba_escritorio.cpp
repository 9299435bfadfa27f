// La ventana principal como programa de escritorio: teclado (Ctrl+O, Tab e Intro en la zona
// de carga, Ctrl+G), el contador que sigue a RAG.csv cuando otro lo cambia, "Acerca de" (F1)
// y todas las ventanas dentro de pantallas de 1366 × 768 y 1920 × 1080 a 100, 150 y 200 %.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "sistema/version.h"
#include "ventanas/estilo.h"
#include "ventanas/modal_concepto_nuevo.h"
#include "ventanas/puerta_trasera.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;
using estilo::s;

namespace {

const std::string kRag = kEncabezadoRag +
                         "1;BANCOLOMBIA S.A.;Saldo de cuentas de ahorro;Certificado "
                         "[A.G];Activos;Bancos\r\n"
                         "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes "
                         "Pensión\r\n";

const char* kVariableHijo = "VELKOR_PRUEBA_PANTALLA";

// Ventanas visibles que no caben o quedan cortadas: marco fuera del área disponible, más
// grandes que su tamaño de diseño o más chicas que el mínimo de su contenido.
QStringList problemas_de_ventanas() {
    QStringList r;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        const QRect area = w->screen()->availableGeometry();
        const QString nombre = w->windowTitle();
        if (!area.contains(w->frameGeometry()))
            r << nombre + QStringLiteral(": fuera de la pantalla");
        const QSize minimo = w->minimumSizeHint();
        if (w->width() < minimo.width() || w->height() < minimo.height())
            r << nombre + QStringLiteral(": más chica que su contenido");
    }
    return r;
}

// El proceso hijo: abre cada ventana en la pantalla que le dieron y dice qué no cabe.
int revisar_ventanas_en_esta_pantalla() {
    Entorno e;
    e.escribir("RAG.csv", kRag);
    const std::string reporte = e.ruta("reporte.xlsx");
    escribir_reporte(reporte, std::string(90, 'N') + " S.A.S.", "900123456", 2024,
                     {{"BANCO", "Saldo", 1, "", ""}});
    InteraccionGuion guion;
    ventanas::InteraccionInstalada instalada(guion);
    app::AppGemeloDravinExecutive app(app::detectar_capacidades(), e.ubicador());
    app.procesar_ruta_cargada(reporte);
    QStringList problemas = problemas_de_ventanas();
    hijo<QPushButton>(&app, "btn_admin")->click();
    auto* admin = app.findChild<ventanas::PuertaTraseraManager*>();
    hijo<QTreeWidget>(admin, "tree_r")->topLevelItem(0)->setSelected(true);
    hijo<QPushButton>(admin, "btn_editar_r")->click();
    QApplication::processEvents();
    problemas << problemas_de_ventanas();
    for (QDialog* d : admin->findChildren<QDialog*>()) d->close();
    admin->close();
    app.abrir_acerca_de();
    QApplication::processEvents();
    problemas << problemas_de_ventanas();
    for (QDialog* d : app.findChildren<QDialog*>()) d->close();
    conocimiento::RagDb sin_uso;  // el diálogo no aprende aquí
    auto* modal = new ventanas::ModalConceptoNuevo(
        &app, "COLPENSIONES", "Saldo de cuenta de ahorro para el fomento de la construcción",
        clasificacion::Clasificacion{"Certificado 2024", "Activos", "Bancos",
                                     clasificacion::Origen::prediccion_vectorial, 80.0},
        2024,
        proceso::servicios_revision(e.ruta("RAG.csv"), sin_uso, "COLPENSIONES", "Saldo", 2024),
        7200000.0);
    QApplication::processEvents();
    problemas << problemas_de_ventanas();
    modal->close();
    for (const QString& p : problemas) std::fprintf(stderr, "%s\n", p.toUtf8().constData());
    return problemas.isEmpty() ? 0 : 1;
}

}  // namespace

class PruebaEscritorio : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<app::AppGemeloDravinExecutive> _app;

    void activar() {
        _app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_app.get()));
    }

  private slots:
    void init() {
        armar_escena();
        _e->escribir("RAG.csv", kRag);
        _app = std::make_unique<app::AppGemeloDravinExecutive>(app::detectar_capacidades(),
                                                               _e->ubicador());
    }

    void cleanup() {
        _app.reset();
        soltar_escena();
    }

    void ctrl_o_y_la_zona_de_carga_con_el_teclado() {
        activar();
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, "ANA PÉREZ", "52123456", 2024,
                         {{"BANCO UNO", "Intereses de mora", 10, "", ""}});
        // Ctrl+O abre el diálogo de abrir desde cualquier parte de la ventana.
        _guion->respuestas_abrir.push_back(std::nullopt);
        QTest::keyClick(_app.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(_guion->de_tipo("abrir").size(), std::size_t{1});
        // La zona se alcanza con Tab y se abre con Intro o con la barra espaciadora.
        auto* zona = hijo<QWidget>(_app.get(), "drop_frame");
        for (int i = 0; i < 8 && QApplication::focusWidget() != zona; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : _app.get(),
                            Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), zona);
        _guion->respuestas_abrir.push_back(std::nullopt);
        QTest::keyClick(zona, Qt::Key_Return);
        _guion->respuestas_abrir.push_back(q(reporte));
        QTest::keyClick(zona, Qt::Key_Space);
        QCOMPARE(_guion->de_tipo("abrir").size(), std::size_t{3});
        QVERIFY(_app->estado().reporte());
        QCOMPARE(_app->estado().reporte()->ruta, reporte);
    }

    void ctrl_g_genera_solo_con_el_boton_habilitado() {
        activar();
        QTest::keyClick(_app.get(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(_guion->llamadas.empty());  // sin reporte: nada
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, "ANA PÉREZ", "52123456", 2024, {});
        _app->procesar_ruta_cargada(reporte);
        QTest::keyClick(_app.get(), Qt::Key_G, Qt::ControlModifier);
        // El reporte sin partidas: Ctrl+G hace lo que el botón, que lo dice.
        QCOMPARE(_guion->de_tipo("informar").size(), std::size_t{1});
    }

    // Otra copia del programa (o un colega) agrega a RAG.csv: el contador lo muestra sin
    // reiniciar.
    void el_contador_sigue_a_un_agregado_de_afuera() {
        auto* contador = hijo<QLabel>(_app.get(), "lbl_rag");
        QCOMPARE(contador->text(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        QFile f(q(_e->ruta("RAG.csv")));
        QVERIFY(f.open(QIODevice::Append));
        f.write("3;PORVENIR;Aportes voluntarios;Certificado [A.G];INCRNGO;Aportes Pensión\r\n");
        f.close();
        QTRY_COMPARE_WITH_TIMEOUT(contador->text(),
                                  QStringLiteral("Tuplas Vectorizadas en Memoria: 6"), 5000);
        QVERIFY(_app->estado().base().db().buscar_par("PORVENIR", "Aportes voluntarios"));
        // Reemplazado entero (guardado con otro nombre y renombrado encima), también.
        const std::string nuevo = _e->ruta("RAG.nuevo");
        _e->escribir("RAG.nuevo", kEncabezadoRag + "1;X;Y;Doc;Activos;Bancos\r\n");
        QVERIFY(QFile::remove(q(_e->ruta("RAG.csv"))));
        QVERIFY(QFile::rename(q(nuevo), q(_e->ruta("RAG.csv"))));
        QTRY_COMPARE_WITH_TIMEOUT(contador->text(),
                                  QStringLiteral("Tuplas Vectorizadas en Memoria: 2"), 5000);
    }

    // Un nombre que no cabe en la tarjeta se recorta con "…" y la ayuda lo lleva entero; la
    // ventana agrandada da ese ancho a la tarjeta y a la zona de carga.
    void nombre_largo_recortado_y_la_ventana_crece() {
        const std::string nombre =
            "COMERCIALIZADORA INTERNACIONAL DE PRODUCTOS AGROINDUSTRIALES "
            "Y DE CONSUMO MASIVO DEL NORTE DEL VALLE S.A.S.";
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, nombre, "900123456", 2024, {{"BANCO", "Saldo", 1, "", ""}});
        _app->procesar_ruta_cargada(reporte);
        auto* lbl = hijo<QLabel>(_app.get(), "lbl_nom");
        const QString completo = QStringLiteral("Nombre: ") + q(nombre);
        QCOMPARE(lbl->toolTip(), completo);
        QVERIFY(lbl->text().endsWith(u'…'));
        QVERIFY(completo.startsWith(lbl->text().chopped(1)));
        auto* zona = hijo<QWidget>(_app.get(), "drop_frame");
        const int ancho_zona = zona->width();
        _app->resize(1300, 700);
        QTRY_VERIFY(zona->width() > ancho_zona + 500);
        QTRY_COMPARE(lbl->text(), completo);
    }

    void acerca_de_con_f1_version_archivos_y_uvt() {
        _e->escribir("UVT.csv", "Año;UVT\r\n2024;47065\r\n2025;49799\r\n");
        activar();
        QTest::keyClick(_app.get(), Qt::Key_F1);
        QDialog* d = nullptr;
        QTRY_VERIFY((d = hijo<QDialog>(_app.get(), "dlg_acerca_de")) && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("Acerca de Velkor Tax"));
        QVERIFY(hijo<QLabel>(d, "lbl_version")->text().contains(q(kVersionPrograma)));
        // Las rutas enteras, con los separadores del sistema; la que falta lo dice.
        QCOMPARE(hijo<QLineEdit>(d, "ent_ruta_RAG.csv")->text(),
                 QDir::toNativeSeparators(q(_e->ruta("RAG.csv"))));
        QCOMPARE(hijo<QLineEdit>(d, "ent_ruta_Logica.csv")->text(),
                 QDir::toNativeSeparators(q(_e->ruta("Logica.csv"))) +
                     QStringLiteral(" (aún no existe)"));
        QCOMPARE(hijo<QLabel>(d, "lbl_anos_uvt")->text(), QStringLiteral("2024 y 2025"));
        // También desde el pie, con un clic.
        hijo<QPushButton>(d, "btn_cerrar")->click();
        QTRY_VERIFY(!hijo<QDialog>(_app.get(), "dlg_acerca_de"));
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_acerca"), Qt::LeftButton);
        QTRY_VERIFY(hijo<QDialog>(_app.get(), "dlg_acerca_de"));
    }

    // Cada ventana cabe entera en cada pantalla y escala: un proceso por combinación, porque
    // la escala se fija al arrancar la aplicación.
    void cada_ventana_cabe_en_la_pantalla_data() {
        QTest::addColumn<QSize>("pantalla");
        QTest::addColumn<QString>("escala");
        for (const QSize p : {QSize(1366, 768), QSize(1920, 1080)})
            for (const char* e : {"1", "1.5", "2"})
                QTest::addRow("%dx%d a %s", p.width(), p.height(), e)
                    << p << QString::fromLatin1(e);
    }

    void cada_ventana_cabe_en_la_pantalla() {
        QFETCH(QSize, pantalla);
        QFETCH(QString, escala);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("pantalla.json"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("{\"screens\": [{\"name\": \"P\", \"x\": 0, \"y\": 0, \"width\": "
                               "%1, \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                               "\"dpr\": 1}]}")
                    .arg(pantalla.width())
                    .arg(pantalla.height())
                    .toUtf8());
        f.close();
        QProcess hijo_p;
        QProcessEnvironment ent = QProcessEnvironment::systemEnvironment();
        ent.insert(QString::fromLatin1(kVariableHijo), QStringLiteral("1"));
        ent.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config);
        ent.insert(QStringLiteral("QT_SCALE_FACTOR"), escala);
        hijo_p.setProcessEnvironment(ent);
        hijo_p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(hijo_p.waitForFinished(60000));
        const QByteArray errores = hijo_p.readAllStandardError();
        QVERIFY2(hijo_p.exitStatus() == QProcess::NormalExit && hijo_p.exitCode() == 0,
                 errores.constData());
    }
};

int main(int argc, char** argv) {
    if (std::getenv(kVariableHijo)) {
        QApplication app(argc, argv);
        return revisar_ventanas_en_esta_pantalla();
    }
    QApplication app(argc, argv);
    PruebaEscritorio prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_escritorio.moc"

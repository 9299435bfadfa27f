// La base de conocimiento de la firma en una carpeta compartida (aquí, una carpeta temporal que
// hace de recurso de red): elegirla en la ventana de administración, usarla, verla en «Acerca
// de» y volver a la carpeta personal; y el contador y el índice de la ventana principal
// siguiendo lo que otro proceso aprende en ella.
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "conocimiento/rag.h"
#include "conocimiento/ruta_recurso.h"
#include "ventanas/carpeta_compartida.h"
#include "ventanas/estilo.h"
#include "ventanas/puerta_trasera.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;

namespace {

const std::string kRagPersonal =
    kEncabezadoRag +
    "1;BANCOLOMBIA S.A.;Saldo de cuentas de ahorro;Certificado Tributario [A.G];Activos;Bancos\r\n"
    "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n";

const std::string kRagFirma =
    kEncabezadoRag +
    "1;PORVENIR;Aportes obligatorios;Certificado [A.G];INCRNGO;Aportes Pensión\r\n"
    "2;NOTARÍA 5;Escritura;Certificado [A.G];Ingresos;Posible Ganancia Ocasional\r\n"
    "3;BANCO DE OCCIDENTE;CDT;Certificado Tributario [A.G];Activos;Inversiones\r\n";

const std::string kRevision =
    "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento Propuesto;Grupo;Subgrupo\r\n"
    "r.xlsx;2024;BANCO DE BOGOTÁ;CDT;Certificado Tributario 2024;Activos;Inversiones\r\n";

}  // namespace

class PruebaBaseCompartida : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<app::AppGemeloDravinExecutive> _app;
    std::unique_ptr<CarpetaTemporal> _ajustes;
    std::unique_ptr<CarpetaTemporal> _firma;

    QString contador() const { return hijo<QLabel>(_app.get(), "lbl_rag")->text(); }

    ventanas::PuertaTraseraManager* abrir_admin() {
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_admin"), Qt::LeftButton);
        const auto ventanas = _app->findChildren<ventanas::PuertaTraseraManager*>();
        return ventanas.isEmpty() ? nullptr : ventanas.last();
    }

    // Elige la carpeta de la firma en la ventana de administración, con un clic.
    ventanas::PuertaTraseraManager* elegir_firma() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        _guion->respuestas_carpeta.push_back(q(_firma->ruta()));
        QTest::mouseClick(hijo<QPushButton>(v, "btn_carpeta_compartida"), Qt::LeftButton);
        return v;
    }

    // Otro asesor aprende en la base con velkor-lote --aprender, en otro proceso.
    void otro_proceso_aprende(const std::string& base) {
        _e->escribir("revision.csv", kRevision);
        QProcess lote;
        lote.start(QStringLiteral(VELKOR_DIR_BUILD "/velkor-lote"),
                   {QStringLiteral("--base"), q(base), QStringLiteral("--aprender"),
                    q(_e->ruta("revision.csv"))});
        QVERIFY(lote.waitForFinished(30000));
        QCOMPARE(lote.exitCode(), 0);
    }

  private slots:
    void initTestCase() {
        // Los ajustes de la prueba en su propia carpeta, nunca en los del usuario.
        _ajustes = std::make_unique<CarpetaTemporal>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(_ajustes->ruta()));
    }

    void init() {
        armar_escena();
        ventanas::guardar_carpeta_conocimiento_compartida(QString());
        _e->escribir("RAG.csv", kRagPersonal);
        _firma = std::make_unique<CarpetaTemporal>();
        escribir_archivo(_firma->archivo("RAG.csv"), kRagFirma);
        _app = std::make_unique<app::AppGemeloDravinExecutive>(app::detectar_capacidades(),
                                                               _e->ubicador());
    }

    void cleanup() {
        _app.reset();
        ventanas::guardar_carpeta_conocimiento_compartida(QString());
        _firma.reset();
        soltar_escena();
    }

    void elegir_usar_y_dejar_la_carpeta_compartida() {
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        ventanas::PuertaTraseraManager* v = elegir_firma();
        // La base de la firma no se pisa; Logica.csv, que no tenía, llega de lo distribuido.
        QCOMPARE(leer_archivo(_firma->archivo("RAG.csv")), kRagFirma);
        QCOMPARE(leer_archivo(_firma->archivo("Logica.csv")),
                 leer_archivo(VELKOR_DIR_BUILD "/Logica.csv"));
        QCOMPARE(ventanas::carpeta_conocimiento_compartida(), q(_firma->ruta()));
        QCOMPARE(QSettings(QStringLiteral("Velkor"), QStringLiteral("Velkor Tax"))
                     .value(QStringLiteral("conocimiento/carpeta_compartida"))
                     .toString(),
                 q(_firma->ruta()));
        QCOMPARE(_guion->de_tipo("informar").back().titulo,
                 QStringLiteral("Carpeta de Conocimiento"));
        QVERIFY(hijo<QLabel>(v, "lbl_carpeta")->text().contains(q(_firma->ruta())));
        QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 3);
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 6"));
        QVERIFY(_app->estado().base().db().buscar_par("BANCO DE OCCIDENTE", "CDT"));

        // «Acerca de» dice qué carpeta se usa y que RAG.csv es el de ella.
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_acerca"), Qt::LeftButton);
        QDialog* d = nullptr;
        QTRY_VERIFY((d = hijo<QDialog>(_app.get(), "dlg_acerca_de")) && d->isVisible());
        QVERIFY(hijo<QLineEdit>(d, "ent_ruta_Carpeta compartida")
                    ->text()
                    .contains(QFileInfo(q(_firma->ruta())).fileName()));
        QVERIFY(hijo<QLineEdit>(d, "ent_ruta_RAG.csv")
                    ->text()
                    .contains(QFileInfo(q(_firma->ruta())).fileName()));
        d->close();

        // De vuelta a la personal: su base, intacta, vuelve al contador.
        QPushButton* personal = hijo<QPushButton>(v, "btn_carpeta_personal");
        QVERIFY(personal->isVisible());
        QTest::mouseClick(personal, Qt::LeftButton);
        QVERIFY(ventanas::carpeta_conocimiento_compartida().isEmpty());
        QVERIFY(conocimiento::carpeta_compartida().empty());
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 2);
        QVERIFY(!personal->isVisible());
        QCOMPARE(leer_archivo(_firma->archivo("RAG.csv")), kRagFirma);
    }

    // Una carpeta que no existe no cambia nada y se dice por qué.
    void una_carpeta_que_no_sirve_no_cambia_nada() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        _guion->respuestas_carpeta.push_back(q(_firma->archivo("no-existe")));
        QTest::mouseClick(hijo<QPushButton>(v, "btn_carpeta_compartida"), Qt::LeftButton);
        QCOMPARE(_guion->de_tipo("error").size(), std::size_t{1});
        QVERIFY(_guion->de_tipo("error")[0].texto.contains(QStringLiteral("no existe")));
        QVERIFY(ventanas::carpeta_conocimiento_compartida().isEmpty());
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        // Cancelar el diálogo tampoco.
        _guion->respuestas_carpeta.push_back(std::nullopt);
        QTest::mouseClick(hijo<QPushButton>(v, "btn_carpeta_compartida"), Qt::LeftButton);
        QVERIFY(ventanas::carpeta_conocimiento_compartida().isEmpty());
    }

    // Con la ventana quieta, lo que otro proceso aprende en la carpeta compartida llega al
    // contador y al índice.
    void el_contador_sigue_lo_que_otro_proceso_aprende() {
        elegir_firma();
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 6"));
        otro_proceso_aprende(_firma->archivo("RAG.csv"));
        QTRY_COMPARE_WITH_TIMEOUT(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 7"),
                                  10000);
        QVERIFY(_app->estado().base().db().buscar_par("BANCO DE BOGOTÁ", "CDT"));
    }

    // Donde el sistema de archivos no avisa (una carpeta de red), la revisión de tamaño y hora
    // que hacen el reloj y cada corrida lo nota: aquí sin pasar por el bucle de eventos.
    void la_revision_de_tamano_y_hora_nota_el_cambio() {
        elegir_firma();
        otro_proceso_aprende(_firma->archivo("RAG.csv"));
        _app->revisar_base();
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 7"));
        QVERIFY(_app->estado().base().db().buscar_par("BANCO DE BOGOTÁ", "CDT"));
    }

    // Desde que se elige la carpeta de la firma, la corrida de la ventana principal aprende en
    // su RAG.csv; el de la carpeta personal queda como estaba.
    void la_corrida_aprende_en_la_carpeta_elegida() {
        elegir_firma()->close();
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, "ANA PÉREZ", "52123456", 2024,
                         {{"FERRETERÍA EL TORNILLO", "Compras de insumos varios", 350000, "", ""}});
        _app->procesar_ruta_cargada(reporte);
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        _guion->respuestas_guardar.push_back(q(_e->ruta("Libro.xlsx")));
        _guion->respuestas_preguntar.push_back(false);
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_run"), Qt::LeftButton);
        QCOMPARE(contestador.vistos.size(), std::size_t{1});
        QVERIFY(
            q(leer_archivo(_firma->archivo("RAG.csv")))
                .contains(QStringLiteral(";FERRETERÍA EL TORNILLO;Compras de insumos varios;")));
        QCOMPARE(leer_archivo(_firma->archivo("RAG.csv")).rfind(kRagFirma, 0), 0u);
        QCOMPARE(_e->leer("RAG.csv"), kRagPersonal);
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));
    }

    // Otra ventana cambia la carpeta sin avisar a la principal: su revisión periódica (aquí
    // llamada sin esperar al reloj) vuelve a ubicar la base, y «Acerca de» la nombra.
    void un_cambio_de_carpeta_hecho_en_otra_parte_llega_a_la_ventana() {
        ventanas::guardar_carpeta_conocimiento_compartida(q(_firma->ruta()));
        _app->revisar_base();
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 6"));
        QCOMPARE(_app->rutas_datos().rag, _firma->archivo("RAG.csv"));
        QCOMPARE(_app->rutas_datos().uvt, _e->ruta("UVT.csv"));  // los demás, donde estaban
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_acerca"), Qt::LeftButton);
        QDialog* d = nullptr;
        QTRY_VERIFY((d = hijo<QDialog>(_app.get(), "dlg_acerca_de")) && d->isVisible());
        QCOMPARE(hijo<QLineEdit>(d, "ent_ruta_RAG.csv")->text(),
                 QDir::toNativeSeparators(q(_firma->archivo("RAG.csv"))));
        d->close();
        // Y de vuelta: la personal, sin haber tocado ninguno de los dos archivos.
        ventanas::guardar_carpeta_conocimiento_compartida(QString());
        _app->revisar_base();
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        QCOMPARE(_app->rutas_datos().rag, _e->ruta("RAG.csv"));
    }
};

QTEST_MAIN(PruebaBaseCompartida)
#include "prueba_base_compartida.moc"

// Las capturas de make capturas salen completas y del tamaño de cada ventana.
#include <QImage>
#include <QTest>

#include "apoyo_app.h"
#include "app/capacidades.h"
#include "app/capturas.h"

using namespace velkor;
using namespace velkor::prueba;

class PruebaCapturas : public QObject {
    Q_OBJECT

  private slots:
    void capturas_de_cada_ventana() {
        app::detectar_capacidades();
        Entorno e;
        e.copiar_recurso("RAG.csv");
        e.copiar_recurso("velkor_logo_small.png");
        const std::string reporte = e.ruta("reporte.xlsx");
        escribir_reporte(reporte, "INVERSIONES ÁLAMO S.A.S.", "900123456", 2024,
                         {{"BANCOLOMBIA S.A.", "Saldo cuenta de ahorros", 1500000, "", ""},
                          {"FERRETERÍA EL TORNILLO", "Compras de insumos varios", 350000, "", ""}});
        const std::string carpeta = e.ruta("capturas");
        // The report and the data locator both point into the temporary folder, so the captures
        // depend on the two resources copied above and not on a user's own files. The returned
        // list is searched by bare file name, without the folder.
        const auto hechos = app::generar_capturas(carpeta, reporte, e.ubicador());
        // Sizes are exact pixels. The first two captures share 670 by 510, so size cannot tell
        // them apart; the pixel comparison after the loop does.
        const std::pair<const char*, QSize> esperadas[] = {{"ventana_vacia.png", {670, 510}},
                                                           {"ventana_con_reporte.png", {670, 510}},
                                                           {"modal_prediccion.png", {640, 480}},
                                                           {"modal_inferencia.png", {640, 480}},
                                                           {"temporada.png", {1640, 600}}};
        for (const auto& [nombre, tamano] : esperadas) {
            QVERIFY2(std::find(hechos.begin(), hechos.end(), nombre) != hechos.end(), nombre);
            // QImage does not throw on a missing or unreadable file: it stays null with size 0 by
            // 0, so the size check also catches a listed capture that cannot be loaded.
            const QImage img(QString::fromStdString(carpeta + "/" + nombre));
            QCOMPARE(img.size(), tamano);
        }
        // La ventana cargada muestra el archivo: difiere de la vacía.
        QVERIFY(QImage(QString::fromStdString(carpeta + "/ventana_vacia.png")) !=
                QImage(QString::fromStdString(carpeta + "/ventana_con_reporte.png")));
    }
};

// Supplies main() and the application object Qt needs before any widget exists.
QTEST_MAIN(PruebaCapturas)
#include "prueba_capturas.moc"

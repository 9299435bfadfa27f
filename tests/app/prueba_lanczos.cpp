// Remuestreo Lanczos del logo: tamaño exacto, identidad a escala 1, colores planos
// intactos, sin halo de los píxeles transparentes y sin aliasing al reducir.
#include <QImage>
#include <QTest>
#include <cmath>

#include "app/lanczos.h"

using namespace velkor;

// Feeds app::redimensionar_lanczos with small images built in memory whose right answer is known
// beforehand, and compares pixels of the result. The cases go from flat colours of several shapes,
// through a same-size copy, to a half-transparent picture, one-pixel stripes and empty input. Each
// test makes its own QImage, so they share no state and can run in any order.
class PruebaLanczos : public QObject {
    Q_OBJECT

  private slots:
    void tamano_exacto_sin_conservar_proporcion_data() {
        QTest::addColumn<QSize>("origen");
        QTest::newRow("mayor y apaisada") << QSize(300, 120);
        QTest::newRow("menor") << QSize(20, 35);
        QTest::newRow("un píxel") << QSize(1, 1);
        QTest::newRow("misma") << QSize(70, 70);
    }

    void tamano_exacto_sin_conservar_proporcion() {
        QFETCH(QSize, origen);
        QImage img(origen, QImage::Format_RGBA8888);
        img.fill(QColor(10, 20, 30));
        const QImage r = app::redimensionar_lanczos(img, 70, 70);
        QCOMPARE(r.size(), QSize(70, 70));
        QCOMPARE(r.format(), QImage::Format_RGBA8888);
        QCOMPARE(r.pixelColor(35, 35), QColor(10, 20, 30));
        QCOMPARE(r.pixelColor(0, 69), QColor(10, 20, 30));
    }

    void misma_escala_es_identidad() {
        QImage img(70, 70, QImage::Format_RGBA8888);
        for (int y = 0; y < 70; ++y) {
            // The products wrap at 256 (x = 7 gives 259 % 256 = 3), so neighbouring pixels differ
            // sharply and a shift or slight blur would break the equality below.
            for (int x = 0; x < 70; ++x)
                img.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, (x * y) % 256));
        }
        QCOMPARE(app::redimensionar_lanczos(img, 70, 70), img);
    }

    void transparente_no_tine_el_borde() {
        // Mitad izquierda roja pero transparente, mitad derecha azul opaca.
        QImage img(140, 140, QImage::Format_RGBA8888);
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 140; ++x) {
                img.setPixelColor(x, y, x < 70 ? QColor(255, 0, 0, 0) : QColor(0, 0, 255, 255));
            }
        }
        const QImage r = app::redimensionar_lanczos(img, 70, 70);
        QCOMPARE(r.pixelColor(5, 30).alpha(), 0);
        QCOMPARE(r.pixelColor(65, 30), QColor(0, 0, 255));
        for (int x = 30; x < 40; ++x) {
            const QColor c = r.pixelColor(x, 30);
            // The seam falls at output column 70 / 2 = 35, inside the range scanned. Pixels with
            // alpha up to 8 are skipped, since rounding dominates the colour of something almost
            // invisible.
            if (c.alpha() > 8) QVERIFY2(c.red() <= 8, qPrintable(QString::number(x)));
        }
    }

    void reducir_promedia_un_patron_fino() {
        // Rayas de un píxel blancas y negras: reducidas a la cuarta parte dan un gris parejo,
        // que un muestreo sin filtro no daría.
        QImage img(280, 280, QImage::Format_RGBA8888);
        for (int y = 0; y < 280; ++y) {
            for (int x = 0; x < 280; ++x) img.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
        }
        const QImage r = app::redimensionar_lanczos(img, 70, 70);
        for (int x = 5; x < 65; x += 7) {
            // Each output pixel covers four source columns, two black and two white, so the mean
            // is 127.5; the tolerance of 3 leaves room for rounding.
            QVERIFY2(std::abs(r.pixelColor(x, 35).red() - 128) <= 3,
                     qPrintable(QString::number(r.pixelColor(x, 35).red())));
        }
    }

    void entradas_vacias() {
        QVERIFY(app::redimensionar_lanczos(QImage(), 70, 70).isNull());
        QImage img(4, 4, QImage::Format_RGBA8888);
        img.fill(Qt::white);
        QVERIFY(app::redimensionar_lanczos(img, 0, 70).isNull());
    }
};

QTEST_MAIN(PruebaLanczos)
#include "prueba_lanczos.moc"

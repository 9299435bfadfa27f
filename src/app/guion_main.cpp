// Corrida con guion para comprobar la instalación de Windows (bajo Wine, sin QtTest):
//   velkor-guion REPORTE.xlsx SALIDA.xlsx
//   velkor-guion --estado
// Abre la ventana principal real con los archivos de datos junto al ejecutable, carga el
// reporte, corre el proceso y confirma cada diálogo de revisión como lo haría una persona, de
// modo que lo aprendido queda en el RAG.csv instalado. Escribe en la salida una línea por
// concepto confirmado y termina con 0 si hubo al menos uno y se escribió el libro.
// Con --estado solo dice lo que la ventana halló al abrir: si tiene el logo, si la base se
// cargó fuera del hilo de la ventana, cuántos registros tiene, el tamaño que pide su contenido
// frente al de la pantalla y los textos cuyo ancho no es creíble.
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>

#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/modal_concepto_nuevo.h"

namespace {

// Contesta los diálogos de archivo con la salida dada y no abre el libro al final.
class InteraccionGuion : public velkor::ventanas::Interaccion {
  public:
    explicit InteraccionGuion(QString salida) : _salida(std::move(salida)) {}
    void informar(QWidget*, const QString& t, const QString& x) override {
        anotar("informar", t, x);
    }
    void advertir(QWidget*, const QString& t, const QString& x) override {
        anotar("advertir", t, x);
    }
    void error(QWidget*, const QString& t, const QString& x) override { anotar("error", t, x); }
    bool preguntar(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> elegir_archivo_abrir(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> elegir_archivo_guardar(QWidget*, const QString&, const QString&,
                                                  const QString&, const QString&) override {
        return _salida;
    }
    void abrir_con_aplicacion(const QString&) override {}

  private:
    static void anotar(const char* tipo, const QString& titulo, const QString& texto) {
        std::printf("%s: %s: %s\n", tipo, titulo.toUtf8().constData(), texto.toUtf8().constData());
    }
    QString _salida;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    // QApplication da los argumentos en UTF-16 también en Windows (los toma de la línea ancha).
    const QStringList args = QApplication::arguments();
    if (args.size() == 2 && args.at(1) == QStringLiteral("--estado")) {
        velkor::app::AppGemeloDravinExecutive app(velkor::app::detectar_capacidades());
        std::printf("logo: %s\n", app.logo() ? "sí" : "no");
        std::printf("icono: %s\n", app.windowIcon().isNull() ? "no" : "sí");
        std::printf("carga: %s\n", app.cargando_base() ? "en segundo plano" : "en el acto");
        app.esperar_base();
        std::printf("registros: %zu\n", app.estado().base().db().size());
        // Lo que la ventana pide para su contenido y lo que la pantalla le da: un texto mal
        // medido (un emoji sin anchos fiables) la hace pedir millones de píxeles.
        // Los hijos agregados con la ventana ya a la vista se muestran desde el bucle de eventos.
        QApplication::processEvents();
        const QSize pide = app.sizeHint();
        const QRect area = app.screen()->availableGeometry();
        std::printf("medida: %dx%d\n", pide.width(), pide.height());
        std::printf("pantalla: %dx%d\n", area.width(), area.height());
        // Cada texto de la ventana, medido con su letra: ninguno mide menos de nada ni más de
        // dos altos de letra por carácter.
        int mal_medidos = 0;
        for (const QWidget* w : app.findChildren<QWidget*>()) {
            QString texto;
            if (const auto* b = qobject_cast<const QAbstractButton*>(w)) texto = b->text();
            if (const auto* l = qobject_cast<const QLabel*>(w)) texto = l->text();
            if (texto.isEmpty()) continue;
            const QFontMetrics medidas(w->font());
            const long long ancho = medidas.horizontalAdvance(texto);
            if (ancho >= 0 && ancho <= 2LL * medidas.height() * texto.size()) continue;
            ++mal_medidos;
            std::printf("mal medido: «%s» (%lld px)\n", texto.toUtf8().constData(), ancho);
        }
        std::printf("textos mal medidos: %d\n", mal_medidos);
        return 0;
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "Uso: velkor-guion REPORTE.xlsx SALIDA.xlsx | --estado\n");
        return 2;
    }
    InteraccionGuion guion(args.at(2));
    velkor::ventanas::InteraccionInstalada instalada(guion);
    velkor::app::AppGemeloDravinExecutive app(velkor::app::detectar_capacidades());
    app.procesar_ruta_cargada(velkor::estilo::s(args.at(1)));
    if (!app.estado().reporte() || app.estado().reporte()->filas.empty()) {
        std::fprintf(stderr, "velkor-guion: el reporte no cargó\n");
        return 1;
    }

    int confirmados = 0;
    QTimer revisor;
    QObject::connect(&revisor, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<velkor::ventanas::ModalConceptoNuevo*>(w);
            if (!d || !d->isVisible()) continue;
            if (auto* b = d->findChild<QPushButton*>(QStringLiteral("btn_confirmar"))) {
                b->click();
                ++confirmados;
            }
        }
    });
    revisor.start(50);
    if (auto* run = app.findChild<QPushButton*>(QStringLiteral("btn_run"))) run->click();
    revisor.stop();
    std::printf("confirmados: %d\n", confirmados);
    return confirmados > 0 && QFileInfo::exists(args.at(2)) ? 0 : 1;
}

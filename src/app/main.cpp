// Entrada del programa de escritorio: detecta las funciones opcionales, crea la ventana
// raíz oculta, se la entrega al controlador y corre el bucle de eventos.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <memory>

#include "app/app_gemelo.h"
#include "app/capacidades.h"

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    // La interfaz es en español: los diálogos de archivo del kit también.
    QTranslator traduccion;
    if (traduccion.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&traduccion);
    }

    const velkor::Capacidades capacidades = velkor::detectar_capacidades();
    auto raiz = std::make_unique<QWidget>();
    raiz->hide();  // nada se dibuja antes de configurarla
    velkor::AppGemeloDravinExecutive app(std::move(raiz), capacidades);
    return app.mainloop();
}

// Entrada del programa de escritorio: detecta las funciones opcionales, crea la ventana
// raíz oculta, se la entrega al controlador y corre el bucle de eventos.
#include <QApplication>
#include <QWidget>
#include <memory>

#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "ventanas/carpeta_compartida.h"
#include "ventanas/traduccion.h"

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    // La interfaz es en español: los diálogos de archivo del kit también.
    velkor::instalar_traducciones(aplicacion);
    // La carpeta de conocimiento de la firma, si el asesor eligió una, antes de cargar la base.
    velkor::aplicar_carpeta_conocimiento_compartida();

    const velkor::Capacidades capacidades = velkor::detectar_capacidades();
    auto raiz = std::make_unique<QWidget>();
    raiz->hide();  // nada se dibuja antes de configurarla
    velkor::AppGemeloDravinExecutive app(std::move(raiz), capacidades);
    return app.mainloop();
}

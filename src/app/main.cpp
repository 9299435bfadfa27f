// Entrada del programa de escritorio: detecta las funciones opcionales, abre la ventana
// principal y corre el bucle de eventos.
#include <QApplication>

#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "ventanas/carpeta_compartida.h"
#include "ventanas/traduccion.h"

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    // La interfaz es en español: los diálogos de archivo del kit también.
    velkor::ventanas::instalar_traducciones(aplicacion);
    // La carpeta de conocimiento de la firma, si el asesor eligió una, antes de cargar la base.
    velkor::ventanas::aplicar_carpeta_conocimiento_compartida();

    const velkor::app::Capacidades capacidades = velkor::app::detectar_capacidades();
    velkor::app::AppGemeloDravinExecutive app(capacidades);
    return app.mainloop();
}

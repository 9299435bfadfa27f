// Programa de capturas: velkor-capturas CARPETA [REPORTE.xlsx]. Corre con la plataforma
// offscreen; lee los archivos de datos que están junto al ejecutable y no escribe en ellos.
#include <QApplication>
#include <QStringList>
#include <exception>
#include <iostream>
#include <string>

#include "app/capacidades.h"
#include "app/capturas.h"
#include "ventanas/estilo.h"

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    // Las rutas de QApplication::arguments: en Windows, las de argv vienen en la página ANSI.
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::cerr << "Uso: velkor-capturas CARPETA [REPORTE.xlsx]\n";
        return 2;
    }
    velkor::app::detectar_capacidades();
    const std::string carpeta = velkor::estilo::s(args.at(1));
    try {
        const auto hechos = velkor::app::generar_capturas(
            carpeta, args.size() > 2 ? velkor::estilo::s(args.at(2)) : "");
        for (const auto& h : hechos) std::cout << carpeta << '/' << h << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}

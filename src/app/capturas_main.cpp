// Programa de capturas: velkor-capturas CARPETA [REPORTE.xlsx]. Corre con la plataforma
// offscreen; lee los archivos de datos que están junto al ejecutable y no escribe en ellos.
#include <QApplication>
#include <exception>
#include <iostream>
#include <string>

#include "app/capacidades.h"
#include "app/capturas.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Uso: velkor-capturas CARPETA [REPORTE.xlsx]\n";
        return 2;
    }
    QApplication aplicacion(argc, argv);
    velkor::detectar_capacidades();
    try {
        const auto hechos = velkor::generar_capturas(argv[1], argc > 2 ? argv[2] : "");
        for (const auto& h : hechos) std::cout << argv[1] << '/' << h << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}

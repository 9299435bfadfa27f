// Una fila del reporte ya clasificada: lo que la corrida entrega al Libro Maestro, al resumen y
// a los indicadores.
#pragma once

#include <string>

namespace velkor::clasificacion {

struct RegistroProcesado {
    std::string tercero;
    std::string detalle;
    double valor = 0.0;
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    std::string info_adic;
    bool operator==(const RegistroProcesado&) const = default;
};

}  // namespace velkor::clasificacion

// Apoyo de las pruebas del reporte: escribe reportes pequeños con libxlsxwriter.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "apoyo_comun.h"

namespace velkor::prueba {

struct Fecha {
    int ano, mes, dia;
};
struct Celda {
    int fila;         // desde 1
    const char* col;  // "B"
    std::variant<std::monostate, std::string, double, bool, Fecha> v;
};
struct Combinado {
    const char* rango;  // "A1:D1"
};

/// Escribe un reporte de una hoja (o con una primera hoja de relleno y la del reporte
/// activa, si `en_segunda_hoja`).
std::string escribir_reporte(const std::string& ruta, const std::vector<Celda>& celdas,
                             const std::vector<Combinado>& combinados = {},
                             bool en_segunda_hoja = false);

}  // namespace velkor::prueba

// Lector del reporte de exógena (MUISCA/DIAN) y conversión de montos.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xlsx/xlsx.h"

namespace velkor {

struct InfoContribuyente {
    std::string nombre = "CONTRIBUYENTE DECLARANTE";
    std::string nit = "S/N";
    int ano_gravable = 2025;
    bool operator==(const InfoContribuyente&) const = default;
};

struct FilaExogena {
    std::string tercero;
    std::string detalle;
    double valor = 0.0;
    std::string uso;
    std::string info_adic;
    bool operator==(const FilaExogena&) const = default;
};

/// Lee la hoja activa: encabezado en las filas 1 a 13, partidas desde la fila 15.
/// Lanza xlsx::ErrorXlsx cuando el archivo no se puede abrir o leer.
std::pair<InfoContribuyente, std::vector<FilaExogena>> parsear_reporte(const std::string& ruta);
/// Igual, desde los bytes de un libro en memoria.
std::pair<InfoContribuyente, std::vector<FilaExogena>> parsear_reporte_desde_memoria(
    std::string bytes);

/// Convierte un valor de celda en monto. Nunca falla; lo que no se lee da 0.0.
double limpiar_valor(const xlsx::Valor& v);

}  // namespace velkor

// Lector del reporte de exógena (MUISCA/DIAN) y conversión de montos.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "reporte/copia_reporte.h"
#include "xlsx/xlsx.h"

namespace velkor::reporte {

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

/// Una lectura del reporte para todo un trabajo: las partidas y lo que su copia necesita.
struct LecturaReporte {
    InfoContribuyente info;
    std::vector<FilaExogena> filas;
    CopiaReporte copia;
    /// Ninguna de las tres etiquetas del encabezado (nombre, identificación, año) está en
    /// las filas 1 a 13: el libro no parece un reporte de exógena. Se lee igual, por
    /// posición; quien lo muestra avisa con aviso_no_exogena().
    bool sin_encabezado_de_exogena = false;
};

/// "«nombre» no parece un reporte de exógena de la DIAN: no tiene nombre, identificación
/// ni año en el encabezado" (sin punto final: cada quien dice qué hizo con él).
std::string aviso_no_exogena(const std::string& nombre);

/// parsear_reporte y, en la misma pasada por la hoja activa, la copia del reporte (hasta
/// `tope_copia` bytes de valores). Lo que parsear_reporte lee, esta lo lee igual: si la
/// hoja solo falla en una celda que las partidas no miran, las partidas salen de una
/// segunda pasada y la copia queda sin leer, para que quien escribe el libro la intente por
/// su cuenta y dé el mismo aviso. Lanza xlsx::ErrorXlsx.
LecturaReporte leer_reporte(const std::string& ruta, std::size_t tope_copia = kTopeCopiaEnMemoria);

/// Convierte un valor de celda en monto. Nunca falla; lo que no se lee da 0.0.
double limpiar_valor(const xlsx::Valor& v);

}  // namespace velkor::reporte

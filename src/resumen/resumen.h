// Resumen de clientes de un lote: una fila por reporte con sus cifras, los indicadores de
// la obligación de declarar y el Libro Maestro escrito, en .csv o en .xlsx.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reporte/reporte.h"
#include "resumen/indicadores.h"
#include "resumen/plazos.h"

namespace velkor::resumen {

struct FilaResumen {
    std::string reporte;               // como se dio
    std::optional<std::string> error;  // un reporte que falló: solo Reporte y el error
    reporte::InfoContribuyente info;
    std::size_t filas = 0;
    std::size_t por_revisar = 0;             // conceptos que el escritorio habría preguntado
    std::optional<Indicadores> indicadores;  // nada: columnas de cifras vacías (sin partidas)
    std::string libro_maestro;               // ruta escrita, o por qué no hay libro
    std::optional<Vencimiento> vencimiento;  // nada: "Vence" y "Días restantes" vacías
};

/// Títulos de las columnas, en orden.
const std::vector<std::string>& columnas_resumen();

/// Celdas de una fila como texto del CSV: montos con coma decimal y sin separador de miles
/// ("18452300,55"), cifras en UVT enteras; vacías las que no aplican. "Vence" lleva la fecha
/// ("2025-08-12") o, sin ella, "Sin fecha: " y la razón; "Días restantes", los días de `hoy`
/// a la fecha (negativos si ya pasó).
std::vector<std::string> celdas_csv_resumen(const FilaResumen& fila, Fecha hoy = fecha_de_hoy());

/// Archivo CSV completo: BOM UTF-8, ";" y CR LF, para que una hoja de cálculo en español lo
/// abra con sus tildes y sus números.
std::string formatear_resumen_csv(const std::vector<FilaResumen>& filas,
                                  Fecha hoy = fecha_de_hoy());

/// Escribe el resumen en `ruta` según su extensión (.csv o .xlsx, sin distinguir
/// mayúsculas), con reemplazo atómico: un fallo deja intacto el archivo anterior. Lanza
/// std::runtime_error con la causa en español; std::invalid_argument si la extensión no es
/// ninguna de las dos. En el .xlsx "Vence" es una celda de fecha. Los días restantes se
/// cuentan desde `hoy`.
void escribir_resumen(const std::string& ruta, const std::vector<FilaResumen>& filas,
                      Fecha hoy = fecha_de_hoy());

/// ¿La ruta termina en .csv o .xlsx (sin distinguir mayúsculas)?
bool es_ruta_de_resumen(const std::string& ruta);

}  // namespace velkor::resumen

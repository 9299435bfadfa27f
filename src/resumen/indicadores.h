// Indicadores de la obligación de declarar renta de un reporte: patrimonio, deudas,
// ingresos, consumos con tarjeta y compras con factura electrónica, en pesos y en UVT, y
// si algún tope se supera. Es una indicación según lo que informaron terceros.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clasificacion/registro.h"

namespace velkor::resumen {

/// Valor de la UVT por año gravable, en pesos.
using TablaUvt = std::map<int, long long>;

/// Lee UVT.csv (encabezado "Año;UVT", una fila por año) con el lector tolerante. Nunca
/// falla: un archivo que falta da una tabla vacía, y una fila cuyo año o valor no es un
/// entero positivo se salta. El programa nunca escribe este archivo: el asesor agrega el
/// valor de cada año nuevo con una línea.
TablaUvt leer_tabla_uvt(const std::string& ruta);

/// Cifras de un reporte expresadas en UVT del año, redondeadas hacia abajo.
struct CifrasEnUvt {
    long long patrimonio_bruto = 0;
    long long deudas = 0;
    long long ingresos_brutos = 0;
    long long consumos_tarjeta = 0;
    long long compras_factura = 0;
    bool operator==(const CifrasEnUvt&) const = default;
};

struct Indicadores {
    // Sumas en pesos, redondeadas al centavo.
    double patrimonio_bruto = 0.0;    // grupo "Activos" sin el subgrupo "Retenciones"
    double deudas = 0.0;              // grupo "Pasivos"
    double ingresos_brutos = 0.0;     // grupo "Ingresos"
    double ganancia_ocasional = 0.0;  // de ellos, subgrupo "Posible Ganancia Ocasional"
    double consumos_tarjeta = 0.0;    // detalle con "CONSUMOS CON TARJETA"
    double compras_factura = 0.0;     // detalle con "FACTURACIÓN ELECTRÓNICA" y "COMPRA"
    std::optional<long long> uvt;     // valor de la UVT del año; nada si no está en la tabla
    std::optional<CifrasEnUvt> en_uvt;
    /// "Sí", "No, según el reporte", o vacío cuando falta la UVT del año.
    std::string debe_declarar;
    std::string motivo;
};

inline constexpr const char* kDebeDeclararSi = "Sí";
inline constexpr const char* kDebeDeclararNo = "No, según el reporte";

/// Calcula los indicadores sobre las filas ya clasificadas (las de la hoja "Grupos y
/// Subgrupos"). Las filas que la cascada toma como informativas (es_fila_informativa) no
/// cuentan en patrimonio, deudas ni ingresos; sí en consumos y compras, que el reporte trae
/// justamente en esas filas. Los topes: patrimonio bruto > 4.500 UVT, ingresos brutos ≥ 1.400 UVT,
/// consumos con tarjeta > 1.400 UVT, compras con factura electrónica > 1.400 UVT. Se
/// compara en centavos, así un tope exacto no depende del redondeo de la suma. El motivo
/// nombra, en ese orden, cada tope superado; el de ingresos dice cuánto de ellos es posible
/// ganancia ocasional, si hay. Sin la UVT del año no adivina: deja vacío
/// "Debe declarar" y el motivo dice que falta. Un monto no finito no se suma (el libro lo
/// muestra como error). Función pura.
Indicadores calcular_indicadores(const std::vector<clasificacion::RegistroProcesado>& registros,
                                 int ano_gravable, const TablaUvt& tabla_uvt);

/// Entero con "." de miles, como se escribe en Colombia: 27912 → "27.912".
std::string formatear_miles(long long n);

/// Pesos con "." de miles: "$18.452.301". Con `centavos`, los que no sean cero van tras una
/// coma ("$18.452.300,55"); sin ella se redondea al peso.
std::string formatear_pesos(double valor, bool centavos = false);

}  // namespace velkor::resumen

// Comparación de dos reportes de exógena de un mismo contribuyente: qué conceptos son
// nuevos, cuáles ya no aparecen y cuáles cambiaron de valor, y el libro que lo muestra.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"

namespace velkor::comparacion {

enum class EstadoComparacion { nuevo, ya_no_aparece, cambio, igual };

/// Texto de la columna Estado: "Nuevo", "Ya no aparece", "Cambió" o "Igual".
const char* texto_estado(EstadoComparacion estado);

/// Un concepto (tercero, detalle) con su valor en cada reporte, ya sumadas sus repeticiones.
struct FilaComparacion {
    std::string tercero;   // como lo da el reporte actual (el anterior si solo está allí)
    std::string concepto;  // el detalle, igual
    std::string grupo;
    std::string subgrupo;
    double valor_anterior = 0.0;
    double valor_actual = 0.0;
    EstadoComparacion estado = EstadoComparacion::igual;
    double diferencia() const { return valor_actual - valor_anterior; }
    bool operator==(const FilaComparacion&) const = default;
};

struct ReporteLeido {
    reporte::InfoContribuyente info;
    std::vector<reporte::FilaExogena> filas;
};

struct Comparacion {
    reporte::InfoContribuyente anterior;
    reporte::InfoContribuyente actual;
    /// En el orden del libro: grupo según el orden preferido del Libro Maestro, subgrupo
    /// igual, y dentro de cada subgrupo la mayor diferencia absoluta primero (a igualdad,
    /// en el orden en que aparecen: primero el reporte actual, luego el anterior).
    std::vector<FilaComparacion> filas;
};

/// Empareja las filas de los dos reportes por la llave de concepto de la base de
/// conocimiento (tercero en mayúsculas y recortado, detalle recortado) y suma los valores
/// de una llave repetida dentro de un reporte. Clasifica cada concepto una sola vez con la
/// cascada sobre `rag_db` y `motor`, sin revisión: nada se aprende ni se escribe. Un valor
/// que difiere en menos de medio centavo cuenta como "Igual" (las sumas en otro orden no
/// dan el mismo último bit). `hilos` como en clasificar_filas.
Comparacion comparar_reportes(const ReporteLeido& anterior, const ReporteLeido& actual,
                              const conocimiento::RagDb& rag_db,
                              const clasificacion::MotorVectorialRAG& motor, unsigned hilos = 0);

/// Aviso cuando los dos reportes son de identificaciones distintas (se comparan las cifras
/// del NIT/CC, así "900.123.456" y "900123456" son la misma), o nada.
std::optional<std::string> aviso_nit_distinto(const Comparacion& c);

/// Escribe el libro de la hoja "Comparación" en un temporal de la carpeta destino y lo
/// renombra sobre `ruta`, como el Libro Maestro: un fallo deja intacto lo que hubiera y llega
/// como std::runtime_error con la causa en español. Los totales por grupo son fórmulas con
/// su resultado guardado; el grupo "N/A" se lista pero no se totaliza.
void escribir_libro_comparacion(const Comparacion& c, const std::string& ruta);

}  // namespace velkor::comparacion

// Piezas de valores de celda comunes al recorrido de hojas y al texto de un valor:
// referencias "B15", números tal como los escribe el archivo, y números de serie de
// fecha del sistema 1900 (con su 29 de febrero de 1900 ficticio).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::xlsx {
struct RangoCombinado;
}

namespace velkor::xlsx::interno {

constexpr std::uint32_t kMaxFilas = 1'048'576;
constexpr std::uint32_t kMaxColumnas = 16'384;
/// Mayor número de serie de fecha (9999-12-31) más uno.
constexpr double kFinDeFechas = 2'958'466.0;

enum class EstadoReferencia { valida, no_valida, fuera_de_limites };

/// "B15" → fila 15, columna 2. Admite "$" delante de letras y dígitos.
EstadoReferencia leer_referencia(std::string_view ref, std::uint32_t& fila, std::uint32_t& columna);

/// Rango de un <mergeCell>: "A1:C2", una celda sola "B3", columnas enteras "A:A", "B:D" y
/// filas enteras "1:1", "2:4" (con "$" o sin él). Deja los extremos ordenados. Si un
/// extremo cae fuera de la hoja, `fuera` lo recibe.
EstadoReferencia leer_rango(std::string_view ref, RangoCombinado& rango, std::string_view& fuera);

/// Número escrito por el archivo: signo opcional, dígitos, punto y exponente opcionales.
/// `entero` cuando no hay punto ni exponente; entonces `digitos` recibe su forma decimal
/// canónica (sin "+", sin ceros a la izquierda, "0" para el cero). Falso si no se lee.
bool leer_numero(std::string_view s, double& numero, bool& entero, std::string& digitos);

/// Fecha ISO 8601 de una celda t="d": "AAAA-MM-DD", con "THH:MM[:SS[.fff]]" opcional y
/// zona ignorada, o solo la hora. Falso si no se lee o cae fuera del calendario de Excel.
bool serial_desde_iso(std::string_view s, double& serial, bool& solo_hora);

struct FechaHora {
    int ano, mes, dia, hora, minuto, segundo;
};
/// Número de serie (sistema 1900) → fecha y hora, redondeado al segundo.
FechaHora fecha_desde_serial(double serial);

/// Quita espacio XML (espacio, tab, CR, LF) de ambos extremos.
std::string_view sin_espacio_xml(std::string_view s);

}  // namespace velkor::xlsx::interno

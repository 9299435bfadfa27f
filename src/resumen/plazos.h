// Vencimiento de la declaración de renta de una persona natural: el calendario nacional por
// los dos últimos dígitos del NIT/CC (Decreto 2229 de 2023, para las declaraciones de 2024 en
// adelante) y las fechas que el asesor fija en Plazos.csv cuando la autoridad publica otra.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "resumen/calendario.h"

namespace velkor::resumen {

/// Par de dígitos finales: 1 es "01-02", 2 es "03-04" … 50 es "99-00".
std::string texto_par(int par);

/// Par de los dos últimos dígitos del NIT/CC, sin el dígito de verificación (lo que sigue al
/// último "-") y sin puntos ni espacios. Nada si no queda un número de al menos dos dígitos.
std::optional<int> par_de_digitos(const std::string& nit);

/// Fechas de Plazos.csv: (año gravable, par) → fecha límite.
using TablaPlazos = std::map<std::pair<int, int>, Fecha>;

/// Lee Plazos.csv (encabezado "Año gravable;Dígitos;Fecha", filas como "2024;01-02;2025-08-12")
/// con el lector tolerante. Nunca falla: un archivo que falta da una tabla vacía, y una fila
/// sin año, con un par que no es de la tabla o con una fecha que no existe se salta. Un par
/// repetido: vale la última línea. El programa nunca escribe este archivo.
TablaPlazos leer_tabla_plazos(const std::string& ruta);

/// Fecha del calendario nacional para el par en el año siguiente al gravable: pares 1 a 13
/// en los días hábiles 7 a 19 de agosto, 14 a 33 en los días 1 a 20 de septiembre y 34 a 50
/// en los días 1 a 17 de octubre. Nada antes del año gravable 2023, cuando el calendario no
/// regía, o con un par fuera de 1 a 50.
std::optional<Fecha> vencimiento_segun_calendario(int par, int ano_gravable);

inline constexpr const char* kSegunCalendario = "según el calendario";
inline constexpr const char* kSegunPlazos = "según Plazos.csv";

struct Vencimiento {
    std::optional<Fecha> fecha;
    std::string fuente;   ///< con fecha: kSegunCalendario o kSegunPlazos
    std::string razon;    ///< sin fecha: por qué ("el reporte no trae el NIT/CC")
    std::string digitos;  ///< el par, "01-02"; vacío si el NIT/CC no lo da
};

/// Vencimiento de la declaración de `nit` para `ano_gravable`: la fecha de Plazos.csv para
/// ese año y par si la hay, si no la del calendario. Un NIT/CC que falta o no da dos dígitos
/// no tiene fecha, con la razón: nunca se adivina.
Vencimiento calcular_vencimiento(const std::string& nit, int ano_gravable,
                                 const TablaPlazos& plazos);

/// "faltan 41 días", "falta 1 día", "vence hoy", "venció hace 1 día", "venció hace 3 días".
std::string texto_dias_restantes(long long dias);

/// La fecha de hoy en la hora del equipo. La variable de entorno VELKOR_HOY (AAAA-MM-DD) la
/// fija: así se ve un resumen como el día que se entregue, y las pruebas no dependen del día.
Fecha fecha_de_hoy();

}  // namespace velkor::resumen

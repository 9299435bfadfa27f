// Fechas del calendario civil y días hábiles de Colombia: fines de semana y festivos
// nacionales (fijos, trasladados al lunes y los que dependen de la Pascua), y las fechas
// escritas en español sin depender del locale.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::resumen {

/// Fecha del calendario gregoriano, sin hora.
struct Fecha {
    int ano = 1970;
    int mes = 1;  // 1 a 12
    int dia = 1;  // 1 a 31
    auto operator<=>(const Fecha&) const = default;
};

/// ¿Existe la fecha? (años 1 a 9999).
bool es_fecha_valida(const Fecha& f);

/// Días desde el 1 de enero de 1970 (negativos antes), y su inversa.
long long dias_desde_1970(const Fecha& f);
Fecha fecha_de_dias(long long dias);

/// Días de `desde` a `hasta`: negativo si `hasta` es anterior.
long long dias_entre(const Fecha& desde, const Fecha& hasta);

/// 0 lunes … 6 domingo.
int dia_de_semana(const Fecha& f);

/// Domingo de Pascua del año (calendario gregoriano).
Fecha domingo_de_pascua(int ano);

/// Festivos nacionales de Colombia del año, en orden y sin repetir: 1 ene, 1 may, 20 jul,
/// 7 ago, 8 dic y 25 dic en su fecha; 6 ene, 19 mar, 29 jun, 15 ago, 12 oct, 1 nov y 11 nov
/// el lunes siguiente si no caen en lunes (Ley 51 de 1983); jueves y viernes santos; y la
/// Ascensión, el Corpus Christi y el Sagrado Corazón, en lunes (Pascua + 43, + 64 y + 71).
std::vector<Fecha> festivos_de(int ano);

/// Ni sábado, ni domingo, ni festivo.
bool es_dia_habil(const Fecha& f);

/// El día hábil número `n` (desde 1) del mes, o nada si el mes no tiene tantos.
std::optional<Fecha> dia_habil_del_mes(int ano, int mes, int n);

/// "2025-08-12"; lee solo esa forma, con una fecha que exista.
std::string fecha_iso(const Fecha& f);
std::optional<Fecha> leer_fecha_iso(std::string_view texto);

/// "martes 12 de agosto de 2025".
std::string fecha_larga(const Fecha& f);

}  // namespace velkor::resumen

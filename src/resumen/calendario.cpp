/*
 * Turns dates into a day count whose zero is 1 January 1970 and back, and builds weekdays,
 * Colombian holidays, business days and date texts on top. Shifting a date goes through that
 * count, so month ends and leap years need no handling of their own. Holiday lists are computed on
 * each call and returned sorted, which the binary searches rely on.
 */
#include "resumen/calendario.h"

#include <algorithm>
#include <charconv>

namespace velkor::resumen {

namespace {

bool es_bisiesto(int a) {
    return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
}

int dias_del_mes(int a, int m) {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table is indexed unchecked, so m must already be 1 to 12.
    return m == 2 && es_bisiesto(a) ? 29 : dias[m - 1];
}

Fecha sumar_dias(const Fecha& f, long long n) {
    return fecha_de_dias(dias_desde_1970(f) + n);
}

// El lunes de esa semana o el siguiente: la fecha misma si ya es lunes.
Fecha al_lunes(const Fecha& f) {
    // Tuesday (1) moves 6 days and Sunday (6) moves 1; the outer % 7 turns Monday's 7 into 0.
    return sumar_dias(f, (7 - dia_de_semana(f)) % 7);
}

constexpr const char* kDias[] = {"lunes",   "martes", "miércoles", "jueves",
                                 "viernes", "sábado", "domingo"};
constexpr const char* kMeses[] = {"enero",      "febrero", "marzo",     "abril",
                                  "mayo",       "junio",   "julio",     "agosto",
                                  "septiembre", "octubre", "noviembre", "diciembre"};

std::string con_ceros(int n, int cifras) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < cifras)
        s.insert(0, static_cast<std::size_t>(cifras) - s.size(), '0');
    return s;
}

}  // namespace

bool es_fecha_valida(const Fecha& f) {
    return f.ano >= 1 && f.ano <= 9999 && f.mes >= 1 && f.mes <= 12 && f.dia >= 1 &&
           f.dia <= dias_del_mes(f.ano, f.mes);
}

// Conteo de días civiles por eras de 400 años (el ciclo del calendario gregoriano).
long long dias_desde_1970(const Fecha& f) {
    // Years start in March here, so the leap day falls at the end and shifts no other month.
    const long long a = f.ano - (f.mes <= 2 ? 1 : 0);
    // Division truncates toward zero; the -399 makes negative years round down, so year -1 lands
    // in era -1.
    const long long era = (a >= 0 ? a : a - 399) / 400;
    const long long ano_de_era = a - era * 400;
    const long long mes_desde_marzo = f.mes > 2 ? f.mes - 3 : f.mes + 9;
    // Gives the days before each month counted from March: for 1 May, (153 * 2 + 2) / 5 = 61,
    // which is 31 + 30.
    const long long dia_del_ano = (153 * mes_desde_marzo + 2) / 5 + f.dia - 1;
    const long long dia_de_era = ano_de_era * 365 + ano_de_era / 4 - ano_de_era / 100 + dia_del_ano;
    return era * 146097 + dia_de_era - 719468;
}

Fecha fecha_de_dias(long long dias) {
    const long long z = dias + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dia_de_era = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 1460 is the era's first 29 February:
    // (1460 - 1) / 365 = 3 keeps it in its year, where 1460 / 365 would give 4.
    const long long ano_de_era =
        (dia_de_era - dia_de_era / 1460 + dia_de_era / 36524 - dia_de_era / 146096) / 365;
    const long long dia_del_ano =
        dia_de_era - (365 * ano_de_era + ano_de_era / 4 - ano_de_era / 100);
    // Inverse of the month formula: day 60 gives 302 / 153 = 1 (April), day 61 gives 307 / 153 = 2
    // (May).
    const long long mp = (5 * dia_del_ano + 2) / 153;
    const int dia = static_cast<int>(dia_del_ano - (153 * mp + 2) / 5 + 1);
    const int mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int ano = static_cast<int>(ano_de_era + era * 400 + (mes <= 2 ? 1 : 0));
    return {ano, mes, dia};
}

long long dias_entre(const Fecha& desde, const Fecha& hasta) {
    return dias_desde_1970(hasta) - dias_desde_1970(desde);
}

int dia_de_semana(const Fecha& f) {
    // El 1 de enero de 1970 fue jueves (3).
    const long long d = (dias_desde_1970(f) + 3) % 7;
    // Before 1970 the remainder can be negative: 28 December 1969 is day -4, giving -1, then 6
    // (Sunday).
    return static_cast<int>(d < 0 ? d + 7 : d);
}

// Algoritmo anónimo gregoriano (Meeus/Jones/Butcher).
Fecha domingo_de_pascua(int ano) {
    // For 2025, h = 23, l = 6 and m = 0, so 143 / 31 = 4 and 143 % 31 + 1 = 20: 20 April.
    const int a = ano % 19;
    const int b = ano / 100;
    const int c = ano % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int mes = (h + l - 7 * m + 114) / 31;
    const int dia = (h + l - 7 * m + 114) % 31 + 1;
    return {ano, mes, dia};
}

std::vector<Fecha> festivos_de(int ano) {
    std::vector<Fecha> f = {{ano, 1, 1}, {ano, 5, 1},  {ano, 7, 20},
                            {ano, 8, 7}, {ano, 12, 8}, {ano, 12, 25}};
    for (const auto& [mes, dia] :
         {std::pair{1, 6}, {3, 19}, {6, 29}, {8, 15}, {10, 12}, {11, 1}, {11, 11}})
        f.push_back(al_lunes({ano, mes, dia}));
    const Fecha pascua = domingo_de_pascua(ano);
    // Thursday and Friday before Easter, then three offsets that are already Mondays (43 = 6 * 7 +
    // 1), so al_lunes isn't needed.
    for (int desde_pascua : {-3, -2, 43, 64, 71}) f.push_back(sumar_dias(pascua, desde_pascua));
    // unique only removes adjacent duplicates, so the sort must come first.
    std::sort(f.begin(), f.end());
    // Dos festivos pueden caer el mismo lunes (29 de junio y Sagrado Corazón en 2025).
    f.erase(std::unique(f.begin(), f.end()), f.end());
    return f;
}

bool es_dia_habil(const Fecha& f) {
    if (dia_de_semana(f) >= 5) return false;
    const std::vector<Fecha> festivos = festivos_de(f.ano);
    return !std::binary_search(festivos.begin(), festivos.end(), f);
}

// In January 2025 the third business day is the 7th, as the 1st and 6th are holidays. Asking for
// more than the month holds gives nullopt. The list is built once here, while es_dia_habil would
// rebuild it for each day.
std::optional<Fecha> dia_habil_del_mes(int ano, int mes, int n) {
    if (n < 1 || mes < 1 || mes > 12) return std::nullopt;
    const std::vector<Fecha> festivos = festivos_de(ano);
    int contados = 0;
    for (int d = 1; d <= dias_del_mes(ano, mes); ++d) {
        const Fecha f{ano, mes, d};
        if (dia_de_semana(f) >= 5 || std::binary_search(festivos.begin(), festivos.end(), f))
            continue;
        if (++contados == n) return f;
    }
    return std::nullopt;
}

std::string fecha_iso(const Fecha& f) {
    return con_ceros(f.ano, 4) + "-" + con_ceros(f.mes, 2) + "-" + con_ceros(f.dia, 2);
}

std::optional<Fecha> leer_fecha_iso(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto numero = [&](std::size_t desde, std::size_t largo) -> std::optional<int> {
        int n = 0;
        const char* inicio = t.data() + desde;
        // Digits are checked first because from_chars would accept a minus sign or stop early at a
        // letter.
        for (std::size_t i = 0; i < largo; ++i)
            if (inicio[i] < '0' || inicio[i] > '9') return std::nullopt;
        std::from_chars(inicio, inicio + largo, n);
        return n;
    };
    const auto a = numero(0, 4), m = numero(5, 2), d = numero(8, 2);
    if (!a || !m || !d) return std::nullopt;
    const Fecha f{*a, *m, *d};
    // Rejects well-formed text that names no real day, such as 2025-02-29.
    if (!es_fecha_valida(f)) return std::nullopt;
    return f;
}

std::string fecha_larga(const Fecha& f) {
    return std::string(kDias[dia_de_semana(f)]) + " " + std::to_string(f.dia) + " de " +
           kMeses[f.mes - 1] + " de " + std::to_string(f.ano);
}

}  // namespace velkor::resumen

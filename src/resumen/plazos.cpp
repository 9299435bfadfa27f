/*
 * Turns a taxpayer number into a filing deadline, with the reason when there is none. The number
 * is reduced to a pair index from 1 to 50, which is looked up with the tax year in the table read
 * from the CSV; only when that finds nothing is the date computed by counting business days in the
 * following year. The reading, printing and digit functions must agree on this pair numbering, or
 * table rows would match the wrong taxpayers. The current date and the wording of remaining days
 * stand apart from that path.
 */
#include "resumen/plazos.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "conocimiento/csv.h"
#include "texto/texto.h"

namespace velkor::resumen {

namespace {

constexpr int kPares = 50;
constexpr int kPrimerAnoDelCalendario = 2023;  // declaraciones presentadas en 2024

// The digit loop comes first because from_chars accepts a leading minus sign; a value too large
// for int comes back through ec and also gives nothing.
std::optional<int> numero(std::string_view s) {
    int n = 0;
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return n;
}

// "01-02" → 1 … "99-00" → 50; nada para lo que no es un par de la tabla.
std::optional<int> leer_par(const std::string& celda) {
    const std::string t = texto::recortar(celda);
    const std::size_t guion = t.find('-');
    if (guion == std::string::npos) return std::nullopt;
    const auto a = numero(texto::recortar(t.substr(0, guion)));
    const auto b = numero(texto::recortar(t.substr(guion + 1)));
    // The first number must be odd and the second its successor modulo 100, so "99-00" passes,
    // while "02-03" and "01-03" are rejected.
    if (!a || !b || *a > 99 || *b > 99 || *a % 2 == 0 || *b != (*a + 1) % 100) return std::nullopt;
    return (*a + 1) / 2;
}

}  // namespace

std::string texto_par(int par) {
    auto dos = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // The modulo matters only for pair 50, where 2 * 50 = 100 has to print as "00".
    return dos(2 * par - 1) + "-" + dos((2 * par) % 100);
}

std::optional<int> par_de_digitos(const std::string& nit) {
    std::string t = texto::recortar(nit);
    const std::size_t guion = t.rfind('-');
    // Cutting at the last hyphen drops the check digit: "900.123.456-7" leaves 900123456, whose
    // final 56 gives pair (56 + 1) / 2 = 28.
    if (guion != std::string::npos) t.resize(guion);
    std::string digitos;
    for (char c : t) {
        if (c == '.' || c == ' ') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digitos += c;
    }
    if (digitos.size() < 2) return std::nullopt;
    const int ultimos = (digitos[digitos.size() - 2] - '0') * 10 + (digitos.back() - '0');
    // "00" closes the last pair, but the formula would turn it into 0, outside the 1 to 50 range.
    return ultimos == 0 ? kPares : (ultimos + 1) / 2;
}

TablaPlazos leer_tabla_plazos(const std::string& ruta) {
    TablaPlazos tabla;
    for (const conocimiento::FilaCsv& fila : conocimiento::leer_csv_universal(ruta)) {
        if (fila.size() < 3) continue;
        const auto ano = numero(texto::recortar(fila[0]));
        const auto par = leer_par(fila[1]);
        const auto fecha = leer_fecha_iso(texto::recortar(fila[2]));
        // The year stops at 9998 because the deadline falls one year later and dates end at 9999.
        if (!ano || *ano < 1 || *ano > 9998 || !par || !fecha) continue;
        tabla[{*ano, *par}] = *fecha;
    }
    return tabla;
}

std::optional<Fecha> vencimiento_segun_calendario(int par, int ano_gravable) {
    if (par < 1 || par > kPares || ano_gravable < kPrimerAnoDelCalendario || ano_gravable > 9998)
        return std::nullopt;
    const int ano = ano_gravable + 1;
    if (par <= 13) return dia_habil_del_mes(ano, 8, par + 6);
    if (par <= 33) return dia_habil_del_mes(ano, 9, par - 13);
    return dia_habil_del_mes(ano, 10, par - 33);
}

Vencimiento calcular_vencimiento(const std::string& nit, int ano_gravable,
                                 const TablaPlazos& plazos) {
    Vencimiento v;
    const std::string recortado = texto::recortar(nit);
    const std::optional<int> par = par_de_digitos(recortado);
    if (!par) {
        // "S/N" es lo que deja el lector cuando el reporte no trae el número.
        v.razon = recortado.empty() || texto::a_mayusculas(recortado) == "S/N"
                      ? "el reporte no trae el NIT/CC"
                      : "el NIT/CC «" + recortado + "» no termina en dos dígitos";
        return v;
    }
    v.digitos = texto_par(*par);
    // The table goes first so that its dates override the calendar and also cover years before the
    // calendar begins.
    if (const auto it = plazos.find({ano_gravable, *par}); it != plazos.end()) {
        v.fecha = it->second;
        v.fuente = kSegunPlazos;
        return v;
    }
    v.fecha = vencimiento_segun_calendario(*par, ano_gravable);
    if (v.fecha) {
        v.fuente = kSegunCalendario;
    } else {
        v.razon = "el calendario rige desde el año gravable " +
                  std::to_string(kPrimerAnoDelCalendario) + "; la de " +
                  std::to_string(ano_gravable) + " se agrega en Plazos.csv";
    }
    return v;
}

std::string texto_dias_restantes(long long dias) {
    if (dias == 0) return "vence hoy";
    if (dias == 1) return "falta 1 día";
    if (dias > 1) return "faltan " + std::to_string(dias) + " días";
    if (dias == -1) return "venció hace 1 día";
    return "venció hace " + std::to_string(-dias) + " días";
}

Fecha fecha_de_hoy() {
    if (const char* fijada = std::getenv("VELKOR_HOY")) {
        // An unreadable value is ignored and the system clock is used instead.
        if (const auto f = leer_fecha_iso(fijada)) return *f;
    }
    const std::time_t ahora = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &ahora);
#else
    localtime_r(&ahora, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two adjustments.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace velkor::resumen

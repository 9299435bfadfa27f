/*
 * Converts between the text a sheet stores and the values the program uses: references and ranges
 * to row and column numbers, number text to a double plus its digits, ISO dates to 1900-system
 * serials, and values back to text. The functions share no mutable state, and the readers report
 * bad input through their return value instead of throwing. Two inverse calendar helpers carry
 * both date directions, which must agree on the shift before serial 61, where the fictitious 29
 * February 1900 sits.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "xlsx/valores.h"
#include "xlsx/xlsx.h"

namespace velkor::xlsx {

namespace interno {

namespace {

// Días desde 1970-01-01 (algoritmo de calendario civil proléptico gregoriano).
long long dias_desde_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous one and the
    // leap day falls at the end.
    y -= m <= 2;
    // Subtracting 399 makes the truncating division round down for negative years. An era is 400
    // years, or 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * m + 2) / 5 gives the days before a month: 31 for April, 61 for
    // May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era is 4 and
    // doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Exact inverse of dias_desde_civil, which lets serial_desde_iso detect impossible dates by a
// round trip.
void civil_desde_dias(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days accumulated so far before dividing by 365. The last term keeps day
    // 146096, the final one of the era, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months 10 and 11 of the March-based year are January and February, which is why the next
    // line adds one to the year for them.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30, día 0 de las series a partir del 1 de marzo de 1900.
constexpr long long kDia0 = -25569;

// Reads exactly n digits and advances i only on success. After a failure v may hold a partial
// value.
bool leer_digitos(std::string_view s, std::size_t& i, std::size_t n, int& v) {
    if (i + n > s.size()) return false;
    v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    i += n;
    return true;
}

bool es_espacio_xml(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view sin_espacio_xml(std::string_view s) {
    while (!s.empty() && es_espacio_xml(s.front())) s.remove_prefix(1);
    while (!s.empty() && es_espacio_xml(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts letters followed by digits with nothing left over, and writes fila and columna only when
// the result is valida. "AA10" gives column 1 * 26 + 1 = 27 and row 10.
EstadoReferencia leer_referencia(std::string_view ref, std::uint32_t& fila,
                                 std::uint32_t& columna) {
    std::size_t i = 0;
    if (i < ref.size() && ref[i] == '$') ++i;
    std::uint64_t col = 0;
    std::size_t letras = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        // Accumulation stops after four letters while the count goes on, so a very long run cannot
        // overflow col and is still reported as out of limits. The digits below follow the same
        // scheme with eight.
        if (++letras <= 4) col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    }
    if (letras == 0) return EstadoReferencia::no_valida;
    if (i < ref.size() && ref[i] == '$') ++i;
    std::uint64_t f = 0;
    std::size_t digitos = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c < '0' || c > '9') break;
        if (++digitos <= 8) f = f * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digitos == 0 || i != ref.size()) return EstadoReferencia::no_valida;
    // Limits are tested before the zero row, so "XFE0" is fuera_de_limites (column 16385) while
    // "A0" is no_valida.
    if (letras > 3 || col > kMaxColumnas || digitos > 7 || f > kMaxFilas)
        return EstadoReferencia::fuera_de_limites;
    if (f == 0) return EstadoReferencia::no_valida;
    fila = static_cast<std::uint32_t>(f);
    columna = static_cast<std::uint32_t>(col);
    return EstadoReferencia::valida;
}

namespace {

// Solo letras ("A", "$XFD") o solo dígitos ("1", "$20"): columna o fila entera. 0 si no.
std::uint64_t columna_entera(std::string_view s) {
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    // Four letters are let through, one more than a real column has, so that leer_rango can report
    // "ZZZZ:A" as out of limits rather than malformed.
    if (s.empty() || s.size() > 4) return 0;
    std::uint64_t c = 0;
    for (char k : s) {
        if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
        if (k < 'A' || k > 'Z') return 0;
        c = c * 26 + static_cast<std::uint64_t>(k - 'A' + 1);
    }
    return c;
}
std::uint64_t fila_entera(std::string_view s) {
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    // Eight digits fit easily and still allow an oversized row to be recognised. Row "0" returns
    // 0, the same as text that is not a row.
    if (s.empty() || s.size() > 8) return 0;
    std::uint64_t f = 0;
    for (char k : s) {
        if (k < '0' || k > '9') return 0;
        f = f * 10 + static_cast<std::uint64_t>(k - '0');
    }
    return f;
}

}  // namespace

// Tries whole columns, then whole rows, then plain cells. On fuera_de_limites, fuera is a view
// into ref naming the first end that exceeds the sheet; in other outcomes it is left untouched.
EstadoReferencia leer_rango(std::string_view ref, RangoCombinado& rango, std::string_view& fuera) {
    const auto dos_puntos = ref.find(':');
    const std::string_view a = ref.substr(0, dos_puntos);
    // A single cell is treated as a range whose two ends are the same, so "B3" gives 3, 2, 3, 2.
    const std::string_view b =
        dos_puntos == std::string_view::npos ? a : ref.substr(dos_puntos + 1);
    if (dos_puntos != std::string_view::npos) {
        // Columnas enteras (todas las filas) o filas enteras (todas las columnas).
        const std::uint64_t ca = columna_entera(a), cb = columna_entera(b);
        const std::uint64_t fa = fila_entera(a), fb = fila_entera(b);
        // Both ends must be of the same kind. A mix such as "A:5" falls through to
        // leer_referencia, which rejects it for lacking digits.
        if (ca && cb) {
            if (ca > kMaxColumnas || cb > kMaxColumnas) {
                fuera = ca > kMaxColumnas ? a : b;
                return EstadoReferencia::fuera_de_limites;
            }
            // "D:B" gives rows 1 to 1048576 and columns 2 to 4.
            rango = {1, static_cast<std::uint32_t>(std::min(ca, cb)), kMaxFilas,
                     static_cast<std::uint32_t>(std::max(ca, cb))};
            return EstadoReferencia::valida;
        }
        if (fa && fb) {
            if (fa > kMaxFilas || fb > kMaxFilas) {
                fuera = fa > kMaxFilas ? a : b;
                return EstadoReferencia::fuera_de_limites;
            }
            rango = {static_cast<std::uint32_t>(std::min(fa, fb)), 1,
                     static_cast<std::uint32_t>(std::max(fa, fb)), kMaxColumnas};
            return EstadoReferencia::valida;
        }
    }
    std::uint32_t f[2] = {}, c[2] = {};
    for (int k = 0; k < 2; ++k) {
        const auto estado = leer_referencia(k == 0 ? a : b, f[k], c[k]);
        if (estado == EstadoReferencia::fuera_de_limites) fuera = k == 0 ? a : b;
        if (estado != EstadoReferencia::valida) return estado;
    }
    // Rows and columns are ordered separately, so "C1:A5" also becomes A1:C5.
    rango = {std::min(f[0], f[1]), std::min(c[0], c[1]), std::max(f[0], f[1]),
             std::max(c[0], c[1])};
    return EstadoReferencia::valida;
}

// Checks the grammar by hand before converting, because from_chars alone would also accept words
// such as "inf" and "nan". On failure entero may already have changed, but numero and digitos have
// not.
bool leer_numero(std::string_view s, double& numero, bool& entero, std::string& digitos) {
    std::size_t i = 0;
    bool negativo = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    const std::size_t inicio_mantisa = i;
    std::size_t n_digitos = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n_digitos;
    const std::size_t fin_entera = i;
    entero = true;
    if (i < s.size() && s[i] == '.') {
        entero = false;
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++n_digitos;
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." does not.
    if (n_digitos == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        entero = false;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    // from_chars no admite "+": se lee desde la mantisa y se aplica el signo.
    double v = 0;
    const auto r = std::from_chars(s.data() + inicio_mantisa, s.data() + s.size(), v);
    // A value outside the range of a double, such as "1e999", is refused here even though its
    // grammar is correct.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    numero = negativo ? -v : v;
    if (entero) {
        std::string_view d = s.substr(inicio_mantisa, fin_entera - inicio_mantisa);
        while (d.size() > 1 && d.front() == '0') d.remove_prefix(1);
        digitos.clear();
        if (negativo && d != "0") digitos.push_back('-');
        digitos.append(d);
    }
    return true;
}

bool serial_desde_iso(std::string_view s, double& serial, bool& solo_hora) {
    std::size_t i = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    double fraccion = 0;
    bool con_fecha = false;
    // A dash in fifth place selects the date form; the length test makes that index valid, as well
    // as the first separator read below.
    if (s.size() >= 10 && s[4] == '-') {
        if (!leer_digitos(s, i, 4, y) || s[i++] != '-' || !leer_digitos(s, i, 2, mo) ||
            i >= s.size() || s[i++] != '-' || !leer_digitos(s, i, 2, d))
            return false;
        // The calendar formula needs a month from 1 to 12, so this check must come before the
        // round trip.
        if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
        int yy = 0, mm = 0, dd = 0;
        civil_desde_dias(dias_desde_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)),
                         yy, mm, dd);
        if (yy != y || mm != mo || dd != d) return false;  // 31 de abril y semejantes
        con_fecha = true;
        if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) ++i;
    }
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (!leer_digitos(s, i, 2, h) || i >= s.size() || s[i++] != ':' ||
            !leer_digitos(s, i, 2, mi))
            return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!leer_digitos(s, i, 2, se)) return false;
            if (i < s.size() && s[i] == '.') {
                // Starting at the point lets from_chars read ".25" as 0.25. With no digits after
                // it, fraccion stays 0.
                const std::size_t ini = i;
                ++i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
                std::from_chars(s.data() + ini, s.data() + i, fraccion);
            }
        }
        // 24 is accepted only as exactly 24:00:00, which adds a full day to the serial.
        if (h > 24 || mi > 59 || se > 59 || (h == 24 && (mi || se || fraccion > 0))) return false;
        // Zona horaria: se ignora (la celda guarda la hora de pared).
        if (i < s.size() && s[i] == 'Z')
            ++i;
        else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            int zh = 0, zm = 0;
            ++i;
            if (!leer_digitos(s, i, 2, zh)) return false;
            if (i < s.size() && s[i] == ':') ++i;
            if (i < s.size() && !leer_digitos(s, i, 2, zm)) return false;
        }
    } else if (!con_fecha) {
        return false;
    }
    if (i != s.size()) return false;
    // Time as a fraction of a day: 18:30 is 66600 / 86400, about 0.7708.
    const double hora = (h * 3600.0 + mi * 60.0 + se + fraccion) / 86400.0;
    if (!con_fecha) {
        serial = hora;
        solo_hora = true;
        return true;
    }
    // 1900-03-01 gives 61 and needs no change. 1900-02-28 gives 60 and drops to 59, so serial 60
    // is never produced; 1900-01-01 drops from 2 to 1, and earlier dates are refused.
    long long dias =
        dias_desde_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kDia0;
    if (dias < 61) {
        // Antes del 1 de marzo de 1900 las series van un día detrás (el 29 de febrero ficticio).
        dias -= 1;
        if (dias < 1) return false;
    }
    serial = static_cast<double>(dias) + hora;
    solo_hora = false;
    // 24:00:00 on 9999-12-31 reaches the limit exactly and is refused, although serial has already
    // been written.
    return serial < kFinDeFechas;
}

FechaHora fecha_desde_serial(double serial) {
    // Rounding the whole serial before splitting it lets the carry reach the date: 1.999999
    // becomes 172800 seconds, that is day 2 at 00:00:00 and not day 1 with 60 seconds.
    const long long segundos = std::llround(serial * 86400.0);
    long long dias = segundos / 86400;
    long long resto = segundos % 86400;
    // Division truncates toward zero, so a negative remainder borrows a day to keep the time
    // between 0 and 86399 seconds.
    if (resto < 0) resto += 86400, --dias;
    FechaHora f{};
    f.hora = static_cast<int>(resto / 3600);
    f.minuto = static_cast<int>(resto / 60 % 60);
    f.segundo = static_cast<int>(resto % 60);
    if (dias == 60) {
        f.ano = 1900, f.mes = 2, f.dia = 29;  // el día que Excel cree que existió
    } else if (dias < 60) {
        if (dias == 0) {
            f.ano = 1900, f.mes = 1, f.dia = 0;  // así lo muestra Excel
        } else {
            // The extra day undoes the subtraction made in serial_desde_iso: serial 1 maps back to
            // 1900-01-01.
            civil_desde_dias(dias + kDia0 + 1, f.ano, f.mes, f.dia);
        }
    } else {
        civil_desde_dias(dias + kDia0, f.ano, f.mes, f.dia);
    }
    return f;
}

}  // namespace interno

std::uint32_t columna_desde_letras(const std::string& letras) {
    // Three letters at most keep the sum far from overflow; "XFD" is 16384, the last column, and
    // "XFE" returns 0. A "$" is not accepted here.
    if (letras.empty() || letras.size() > 3) return 0;
    std::uint32_t col = 0;
    for (char c : letras) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return 0;
        col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    return col <= interno::kMaxColumnas ? col : 0;
}

std::string letras_de_columna(std::uint32_t columna) {
    std::string r;
    while (columna > 0) {
        // There is no zero digit in this base 26, hence the subtraction before both operations: 28
        // leaves remainder 1 ("B") and quotient 1 ("A"), giving "AB". Column 0 returns an empty
        // string.
        const std::uint32_t resto = (columna - 1) % 26;
        r.insert(r.begin(), static_cast<char>('A' + resto));
        columna = (columna - 1) / 26;
    }
    return r;
}

std::string texto_de_numero(double v) {
    // Forma más corta que se relee igual; con exponente solo fuera de [1e-4, 1e16), como
    // la escribe la notación habitual de los lenguajes de guion, y siempre con fracción.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars yields the fewest digits that read back to the same double.
    // The rest of the function only moves the point: 2024 arrives as "2.024e+03".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto pe = sci.find('e');
    std::string_view mant = sci.substr(0, pe);
    int exp = 0;
    {
        std::string_view e = sci.substr(pe + 1);
        const bool neg = e.front() == '-';
        // to_chars always writes a sign in the exponent and from_chars does not take "+", so it is
        // removed and applied by hand.
        e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exp);
        if (neg) exp = -exp;
    }
    std::string signo;
    if (!mant.empty() && mant.front() == '-') {
        signo = "-";
        mant.remove_prefix(1);
    }
    std::string digitos;
    for (char c : mant)
        if (c != '.') digitos.push_back(c);
    if (exp < -4 || exp >= 16) {
        std::string s = signo + digitos.substr(0, 1);
        if (digitos.size() > 1) s += "." + digitos.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return s + e;
    }
    std::string s;
    if (exp < 0) {
        // For 0.0015 the exponent is -3, so two zeros go between the point and "15".
        s = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digitos;
    } else {
        // Number of digits before the point. 1500 has digits "15" and exponent 3, so it is padded
        // to four and becomes "1500.0"; 12.5 is split after two.
        const auto enteros = static_cast<std::size_t>(exp) + 1;
        if (digitos.size() <= enteros) {
            s = digitos + std::string(enteros - digitos.size(), '0') + ".0";
        } else {
            s = digitos.substr(0, enteros) + "." + digitos.substr(enteros);
        }
    }
    return signo + s;
}

std::string texto_de_valor(const Valor& v) {
    switch (v.tipo) {
        case TipoValor::vacio:
            return {};
        case TipoValor::texto:
        case TipoValor::error:
            return v.texto;
        case TipoValor::booleano:
            return v.numero != 0 ? "True" : "";
        case TipoValor::numero:
            // Negative zero compares equal to 0 and so also gives empty text.
            if (v.numero == 0) return {};
            if (v.entero) {
                // The file's own digits come first, because a double may have lost some of them.
                if (!v.texto.empty()) return v.texto;
                // Valor armado sin los dígitos del archivo: se escribe el entero.
                if (std::trunc(v.numero) == v.numero && std::fabs(v.numero) < 1e300) {
                    // Below 1e300 the fixed form takes at most 300 digits and a sign, so it fits.
                    char buf[320];
                    const auto r =
                        std::to_chars(buf, buf + sizeof buf, v.numero, std::chars_format::fixed, 0);
                    // to_chars does not write a terminating null, so the end comes from r.ptr.
                    return std::string(buf, r.ptr);
                }
            }
            return texto_de_numero(v.numero);
            return texto_de_numero(v.numero);
        case TipoValor::fecha_hora: {
            // Un valor armado fuera del calendario de Excel no es una fecha: su número.
            if (!(v.numero >= 0 && v.numero < interno::kFinDeFechas))
                return texto_de_numero(v.numero);
            // The negated comparison above also turns away NaN, so only serials within the
            // calendar are converted.
            const auto f = interno::fecha_desde_serial(v.numero);
            char buf[40];
            if (v.solo_hora)
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hora, f.minuto, f.segundo);
            else
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.ano, f.mes, f.dia,
                              f.hora, f.minuto, f.segundo);
            return buf;
        }
    }
    // Reached only if tipo holds none of the listed enumerators, since every case returns.
    return {};
}

}  // namespace velkor::xlsx

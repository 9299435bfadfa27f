/*
 * Two checks over arbitrary bytes, each returning an empty string or a description of the first
 * broken property. One gives the bytes to the report parser as a whole file and accepts either an
 * ErrorXlsx with a message or a result with trimmed text and finite amounts. The other builds a
 * single cell from the bytes and compares its amount with one computed here: the separators are
 * settled first, and only an unambiguous decimal is then parsed and compared exactly.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "reporte/reporte.h"
#include "texto/texto.h"

namespace velkor::comprobar {

namespace {

std::string revisar_texto(const std::string& s, const char* campo) {
    if (!utf8_bien_formado(s)) return std::string(campo) + " con UTF-8 mal formado: " + mostrar(s);
    if (texto::recortar(s) != s) return std::string(campo) + " sin recortar: " + mostrar(s);
    return "";
}

// Lo que queda del texto tras quitar "$" y espacios, recortar y decidir los separadores.
std::string normalizar_monto(std::string s) {
    std::erase(s, '$');
    std::erase(s, ' ');
    s = texto::recortar(s);
    const auto punto = s.rfind('.');
    const auto coma = s.rfind(',');
    // With both separators present, the later one is the decimal mark and the other is removed:
    // "1.234,56" and "1,234.56" both become "1234.56".
    if (punto != std::string::npos && coma != std::string::npos) {
        if (coma > punto) {
            std::erase(s, '.');
            for (char& c : s)
                if (c == ',') c = '.';
        } else {
            std::erase(s, ',');
        }
    } else if (coma != std::string::npos) {
        // Without points a comma is decimal whatever follows it, so "1,234" becomes "1.234";
        // "1,2,3" becomes "1.2.3", which decimal_claro refuses.
        for (char& c : s)
            if (c == ',') c = '.';
    } else if (punto != std::string::npos) {
        // Without commas, points are grouping only when three characters follow the last one:
        // "1.234" becomes "1234", while "1.23" stays as it is.
        if (texto::longitud(std::string_view(s).substr(punto + 1)) == 3) std::erase(s, '.');
    }
    return s;
}

// ¿Es un decimal sin ambigüedad: signo opcional, cifras, fracción y exponente opcionales?
bool decimal_claro(std::string_view s) {
    std::size_t i = 0;
    // Moves the shared cursor over digits and tells whether it advanced, so each part needs at
    // least one: "-12.5e+3" passes, but ".5", "5." and "1e" fail.
    auto cifras = [&] {
        const std::size_t a = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > a;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!cifras()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!cifras()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!cifras()) return false;
    }
    return i == s.size();
}

}  // namespace

std::string reporte(std::string_view bytes) {
    std::pair<reporte::InfoContribuyente, std::vector<reporte::FilaExogena>> r;
    try {
        r = reporte::parsear_reporte_desde_memoria(std::string(bytes));
    } catch (const xlsx::ErrorXlsx& e) {
        // Rejecting the bytes is an allowed outcome as long as the message says something; the
        // handlers below turn other exceptions into failures.
        if (std::string_view(e.what()).empty()) return "ErrorXlsx sin mensaje";
        return "";
    } catch (const std::exception& e) {
        return std::string("escapó una excepción que no es ErrorXlsx: ") + e.what();
    } catch (...) {
        return "escapó algo que no es std::exception";
    }
    const auto& [info, filas] = r;
    if (info.nombre.empty() || info.nit.empty()) return "nombre o nit vacío";
    for (const auto& f : {revisar_texto(info.nombre, "nombre"), revisar_texto(info.nit, "nit")})
        if (!f.empty()) return f;
    if (info.ano_gravable < 0 || info.ano_gravable > 9999)
        return "año gravable fuera de cuatro cifras: " + std::to_string(info.ano_gravable);
    for (const reporte::FilaExogena& f : filas) {
        for (const auto& m :
             {revisar_texto(f.tercero, "tercero"), revisar_texto(f.detalle, "detalle"),
              revisar_texto(f.uso, "uso"), revisar_texto(f.info_adic, "info_adic")})
            if (!m.empty()) return m;
        if (!std::isfinite(f.valor)) return "monto no finito en la fila de " + mostrar(f.detalle);
    }
    return "";
}

std::string limpiar_valor(std::string_view bytes) {
    if (bytes.empty()) return "";
    xlsx::Valor v;
    // The remainder picks one of six cell types: byte 8 gives 2, a number. Without the unsigned
    // cast, a negative char would give a negative remainder.
    const int tipo = static_cast<unsigned char>(bytes[0]) % 6;
    bytes.remove_prefix(1);
    double numero = 0.0;
    // Copies raw bits, so NaN and infinities can appear; input too short for a double leaves 0.0.
    // The flag below is the low bit of the byte right after it.
    if (bytes.size() >= sizeof numero) std::memcpy(&numero, bytes.data(), sizeof numero);
    const bool marca = bytes.size() > sizeof numero && (bytes[sizeof numero] & 1);
    switch (tipo) {
        case 0:
            v.tipo = xlsx::TipoValor::vacio;
            break;
        case 1:
            v.tipo = xlsx::TipoValor::texto;
            v.texto = std::string(bytes);
            break;
        case 2:
            v.tipo = xlsx::TipoValor::numero;
            v.numero = numero;
            v.entero = marca;
            break;
        case 3:
            v.tipo = xlsx::TipoValor::booleano;
            v.numero = bytes.empty() ? 0.0 : (bytes[0] & 1);
            break;
        case 4:
            v.tipo = xlsx::TipoValor::fecha_hora;
            v.numero = numero;
            v.solo_hora = marca;
            break;
        default:
            v.tipo = xlsx::TipoValor::error;
            v.texto = std::string(bytes);
            break;
    }
    double r;
    std::string texto_valor;
    try {
        r = velkor::reporte::limpiar_valor(v);
        texto_valor = xlsx::texto_de_valor(v);
    } catch (const std::exception& e) {
        return std::string("limpiar_valor o texto_de_valor lanzó: ") + e.what();
    }
    // The cell text may itself be malformed, so well-formed output is demanded only when the input
    // was.
    if (utf8_bien_formado(v.texto) && !utf8_bien_formado(texto_valor))
        return "texto_de_valor dio UTF-8 mal formado";
    const std::string ctx = " (tipo " + std::to_string(tipo) + ", " + mostrar(v.texto) + ")";
    switch (v.tipo) {
        case xlsx::TipoValor::vacio:
            if (r != 0.0) return "una celda vacía no dio 0.0";
            return "";
        case xlsx::TipoValor::numero:
        case xlsx::TipoValor::booleano:
            // NaN differs from itself, so a plain comparison would report a NaN that came through
            // intact. Infinities must also come out unchanged, hence no finiteness test here.
            if (std::isnan(v.numero) ? !std::isnan(r) : r != v.numero)
                return "un número no salió igual" + ctx;
            return "";
        case xlsx::TipoValor::fecha_hora:
            // Las fechas que el lector entrega (de 1900 a 9999) tienen un texto que no es
            // número; una armada fuera de ese calendario solo debe dar un monto finito.
            if (v.numero >= 0.0 && v.numero < 2958466.0 && r != 0.0)
                return "una fecha no dio 0.0" + ctx;
            // NaN fails both bounds above, so it reaches this test along with negative and too
            // large values.
            if (!std::isfinite(r)) return "una fecha dio un monto no finito" + ctx;
            return "";
        default:
            break;
    }
    if (!std::isfinite(r)) return "un texto dio un monto no finito: " + std::to_string(r) + ctx;
    // Error cells stop here: they only owe a finite amount, whatever their text says.
    if (v.tipo != xlsx::TipoValor::texto) return "";
    const std::string n = normalizar_monto(v.texto);
    if (decimal_claro(n)) {
        // from_chars does not accept a leading plus, which decimal_claro allows. Reading n[0] is
        // valid because a clear decimal has at least one digit.
        const std::string_view sin_mas = n[0] == '+' ? std::string_view(n).substr(1) : n;
        double esperado = 0.0;
        const auto [p, ec] =
            std::from_chars(sin_mas.data(), sin_mas.data() + sin_mas.size(), esperado);
        // The exact comparison applies only if the whole text was converted; "1e999" is out of
        // range for a double, so only the finiteness test above covers it.
        if (ec == std::errc() && p == sin_mas.data() + sin_mas.size() && r != esperado)
            return "el decimal " + mostrar(n) + " dio " + std::to_string(r) + ctx;
    } else if (n.find_first_not_of("0123456789+-.eE") != std::string::npos && r != 0.0) {
        // A character outside the number alphabet, as in "12x", requires 0.0. Text such as "1.2.3"
        // uses only allowed characters without being a clear decimal, so its amount is not judged.
        return "un texto que no es número dio " + std::to_string(r) + ctx;
    }
    return "";
}

}  // namespace velkor::comprobar

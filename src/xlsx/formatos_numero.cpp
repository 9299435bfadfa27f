/*
 * Sorts number formats into number, date, time or elapsed time, so that a cell's style index tells
 * how to read its value. The XML handler gathers two tables while the styles part is parsed: the
 * book's own format codes by id, and the format id of each cell style in order of appearance. Once
 * parsing ends, clases_de_estilo joins them, sending own codes to clase_de_codigo and the
 * remaining ids to clase_de_formato_integrado.
 */
#include "xlsx/formatos_numero.h"

#include <charconv>
#include <cstring>

namespace velkor::xlsx::interno {

namespace {

// A missing, malformed or overflowing id becomes 0, which is a plain number unless the book
// defines its own format 0.
std::uint32_t leer_id(const char* v) {
    if (!v) return 0;
    std::uint32_t id = 0;
    const auto fin = v + std::strlen(v);
    const auto r = std::from_chars(v, fin, id);
    return (r.ec == std::errc() && r.ptr == fin) ? id : 0;
}

// [h], [hh], [mm], [ss]…: tiempo transcurrido.
bool es_tiempo_transcurrido(std::string_view dentro) {
    if (dentro.empty()) return false;
    const char c = dentro[0];
    if (c != 'h' && c != 'H' && c != 'm' && c != 'M' && c != 's' && c != 'S') return false;
    // The same letter must repeat in the same case: "hh" passes, while "Red" or "hm" do not.
    for (char k : dentro)
        if (k != c) return false;
    return true;
}

}  // namespace

ClaseFormato clase_de_formato_integrado(std::uint32_t id) {
    if (id == 46) return ClaseFormato::transcurrido;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || id == 45 || id == 47)
        return ClaseFormato::hora;
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return ClaseFormato::fecha;
    return ClaseFormato::numero;
}

// One pass that only notes which letters appear; the class is decided at the end, because an m
// cannot be judged until the whole code is seen. An elapsed-time bracket settles it at once,
// whatever came before.
ClaseFormato clase_de_codigo(std::string_view codigo) {
    bool fecha = false, hora = false, mes_o_minuto = false;
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        const char c = codigo[i];
        if (c == '"') {
            const auto cierre = codigo.find('"', i + 1);
            // An unclosed quote swallows the rest of the code, so the letters seen so far decide.
            if (cierre == std::string_view::npos) break;
            i = cierre;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // el carácter siguiente es literal
        } else if (c == '[') {
            const auto cierre = codigo.find(']', i + 1);
            if (cierre == std::string_view::npos) break;
            if (es_tiempo_transcurrido(codigo.substr(i + 1, cierre - i - 1)))
                return ClaseFormato::transcurrido;
            // Colours, conditions and locale marks are skipped whole, so the d in "[Red]" does not
            // count as a day.
            i = cierre;
        } else {
            switch (c) {
                case 'd':
                case 'D':
                case 'y':
                case 'Y':
                    fecha = true;
                    break;
                case 'h':
                case 'H':
                case 's':
                case 'S':
                    hora = true;
                    break;
                case 'm':
                case 'M':
                    mes_o_minuto = true;
                    break;
                default:
                    break;
            }
        }
    }
    // The order matters: "dd/mm/yyyy hh:mm" has both flags and is a date, "mm:ss" has only hora
    // and is a time, and "mmm" reaches the last line as a month.
    if (fecha) return ClaseFormato::fecha;
    if (hora) return ClaseFormato::hora;
    return mes_o_minuto ? ClaseFormato::fecha : ClaseFormato::numero;
}

void ManejadorEstilos::inicio(std::string_view nombre, const char** atributos) {
    ++_profundidad;  // la raíz es el nivel 1
    if (!_raiz_vista) {
        _raiz_vista = true;
        if (nombre != "styleSheet")
            throw ErrorXlsx("El libro está dañado: la parte «" + _parte +
                            "» no es una hoja de estilos.");
        return;
    }
    // Los formatos de <dxfs> (formato condicional) no son la tabla del libro: solo cuentan
    // los de styleSheet/numFmts.
    if (nombre == "numFmts" && _profundidad == 2) {
        _en_formatos = true;
    } else if (nombre == "numFmt" && _en_formatos && _profundidad == 3) {
        const char* id = atributo(atributos, "numFmtId");
        const char* codigo = atributo(atributos, "formatCode");
        // If an id is repeated, the last code wins.
        if (id && codigo) _formatos[leer_id(id)] = codigo;
    } else if (nombre == "cellXfs" && _profundidad == 2) {
        _en_xfs = true;
    } else if (nombre == "xf" && _en_xfs && _profundidad == 3) {
        // One entry per xf, even without a numFmtId, because a cell refers to its style by
        // position and a gap would shift the styles after it.
        _formato_de_estilo.push_back(leer_id(atributo(atributos, "numFmtId")));
    }
}

void ManejadorEstilos::fin(std::string_view nombre) {
    // The level is tested before it is lowered, so the closing tag is seen at the same depth as
    // its opening one in inicio.
    if (_profundidad == 2) {
        if (nombre == "cellXfs") _en_xfs = false;
        if (nombre == "numFmts") _en_formatos = false;
    }
    if (_profundidad) --_profundidad;
}

std::vector<ClaseFormato> ManejadorEstilos::clases_de_estilo() const {
    std::vector<ClaseFormato> r;
    r.reserve(_formato_de_estilo.size());
    for (std::uint32_t id : _formato_de_estilo) {
        // Un formato propio con el mismo número que uno integrado lo reemplaza.
        const auto propio = _formatos.find(id);
        r.push_back(propio != _formatos.end() ? clase_de_codigo(propio->second)
                                              : clase_de_formato_integrado(id));
    }
    return r;
}

}  // namespace velkor::xlsx::interno

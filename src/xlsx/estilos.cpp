/*
 * Works out which cell styles show a date or time. While the XML is read, the handler collects the
 * number formats the workbook defines and the format id of each cell style. Once reading has
 * ended, estilos_de_fecha resolves each id, first against the workbook's own codes and then
 * against the built-in ranges.
 */
#include "xlsx/estilos.h"

#include <charconv>
#include <cstring>

namespace velkor::xlsx::interno {

namespace {

// Missing, malformed or overflowing ids become 0, which is outside the built-in date ranges.
// Trailing characters also count as malformed.
std::uint32_t leer_id(const char* v) {
    if (!v) return 0;
    std::uint32_t id = 0;
    const auto fin = v + std::strlen(v);
    const auto r = std::from_chars(v, fin, id);
    return (r.ec == std::errc() && r.ptr == fin) ? id : 0;
}

bool es_letra_de_fecha(char c) {
    switch (c) {
        case 'd':
        case 'D':
        case 'm':
        case 'M':
        case 'y':
        case 'Y':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            return false;
    }
}

// [h], [hh], [mm], [ss]…: tiempo transcurrido.
bool es_tiempo_transcurrido(std::string_view dentro) {
    if (dentro.empty()) return false;
    const char c = dentro[0];
    if (c != 'h' && c != 'H' && c != 'm' && c != 'M' && c != 's' && c != 'S') return false;
    // Every character must repeat the first one, case included, so hh passes while Red or hH does
    // not.
    for (char k : dentro)
        if (k != c) return false;
    return true;
}

}  // namespace

bool es_formato_integrado_de_fecha(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Scans left to right and stops at the first date letter that counts. In 0.00" days" the quoted
// part is jumped over, so its d, y and s are ignored and the result is false. An unclosed quote or
// bracket also gives false.
bool es_codigo_de_fecha(std::string_view codigo) {
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        const char c = codigo[i];
        if (c == '"') {
            const auto cierre = codigo.find('"', i + 1);
            if (cierre == std::string_view::npos) return false;
            i = cierre;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // el carácter siguiente es literal
        } else if (c == '[') {
            const auto cierre = codigo.find(']', i + 1);
            if (cierre == std::string_view::npos) return false;
            if (es_tiempo_transcurrido(codigo.substr(i + 1, cierre - i - 1))) return true;
            i = cierre;
        } else if (es_letra_de_fecha(c)) {
            return true;
        }
    }
    return false;
}

void ManejadorEstilos::inicio(std::string_view nombre, const char** atributos) {
    if (!_raiz_vista) {
        _raiz_vista = true;
        if (nombre != "styleSheet")
            throw ErrorXlsx("El libro está dañado: la parte «" + _parte +
                            "» no es una hoja de estilos.");
        return;
    }
    if (nombre == "numFmt") {
        const char* id = atributo(atributos, "numFmtId");
        const char* codigo = atributo(atributos, "formatCode");
        if (id && codigo) _formatos[leer_id(id)] = codigo;
    } else if (nombre == "cellXfs") {
        _en_xfs = true;
    } else if (nombre == "xf" && _en_xfs) {
        // An xf without a readable format id still takes a place, because cells refer to styles by
        // position. Entries outside cellXfs are skipped, as they would shift those positions.
        _formato_de_estilo.push_back(leer_id(atributo(atributos, "numFmtId")));
    }
}

void ManejadorEstilos::fin(std::string_view nombre) {
    if (nombre == "cellXfs") _en_xfs = false;
}

std::vector<bool> ManejadorEstilos::estilos_de_fecha() const {
    std::vector<bool> r;
    r.reserve(_formato_de_estilo.size());
    // Resolving here and not in inicio makes the result independent of whether the formats or the
    // styles come first in the part.
    for (std::uint32_t id : _formato_de_estilo) {
        // Un formato propio con el mismo número que uno integrado lo reemplaza.
        const auto propio = _formatos.find(id);
        r.push_back(propio != _formatos.end() ? es_codigo_de_fecha(propio->second)
                                              : es_formato_integrado_de_fecha(id));
    }
    return r;
}

}  // namespace velkor::xlsx::interno

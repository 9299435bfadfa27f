/*
 * Reads the relationship list that accompanies a package part and turns each target into a part
 * name that can be looked up. leer_relaciones derives the .rels path, returns an empty list if
 * that part is absent, and otherwise runs a ManejadorRelaciones over its XML. For each internal
 * relationship the handler calls resolver_destino, whose failure is kept inside the entry, so one
 * bad target does not stop the rest from being read. Structural faults, such as a wrong root
 * element or too many entries, do throw.
 */
#include "xlsx/relaciones.h"

#include "xlsx/paquete.h"

namespace velkor::xlsx::interno {

namespace {

// Decodes in a single pass, so "a%20b" gives "a b" but "%2541" gives "%41", not "A". A "%" without
// two hex digits after it is kept as a literal character.
std::string decodificar_porcentajes(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int a = valor_hex(s[i + 1]), b = valor_hex(s[i + 2]);
            if (a >= 0 && b >= 0) {
                r.push_back(static_cast<char>(a * 16 + b));
                i += 2;
                continue;
            }
        }
        r.push_back(s[i]);
    }
    return r;
}

}  // namespace

std::string ruta_relaciones(std::string_view parte) {
    const auto barra = parte.rfind('/');
    if (barra == std::string_view::npos) return "_rels/" + std::string(parte) + ".rels";
    return std::string(parte.substr(0, barra + 1)) + "_rels/" +
           std::string(parte.substr(barra + 1)) + ".rels";
}

std::string resolver_destino(std::string_view origen, std::string_view destino) {
    // Decoding comes before splitting, so an encoded ".." or "/" obeys the same rules as a plain
    // one. The string must outlive resto, which is a view into it.
    const std::string d = decodificar_porcentajes(destino);
    std::vector<std::string> segmentos;
    std::string_view resto = d;
    if (!resto.empty() && resto.front() == '/') {
        resto.remove_prefix(1);
    } else {
        // Carpeta de la parte de origen.
        const auto barra = origen.rfind('/');
        std::string_view carpeta =
            barra == std::string_view::npos ? std::string_view() : origen.substr(0, barra);
        // From "xl/worksheets/sheet1.xml" this stacks "xl" and "worksheets"; a target
        // "../styles.xml" then pops one and gives "xl/styles.xml".
        while (!carpeta.empty()) {
            const auto p = carpeta.find('/');
            segmentos.emplace_back(carpeta.substr(0, p));
            if (p == std::string_view::npos) break;
            carpeta.remove_prefix(p + 1);
        }
    }
    for (;;) {
        const auto p = resto.find('/');
        const std::string_view seg = resto.substr(0, p);
        if (seg == "..") {
            if (segmentos.empty())
                throw ErrorXlsx("El libro está dañado: la relación «" + std::string(destino) +
                                "» apunta fuera del paquete.");
            segmentos.pop_back();
        } else if (!seg.empty() && seg != ".") {
            // Empty segments and "." are dropped, so "a//./b" becomes "a/b".
            segmentos.emplace_back(seg);
        }
        if (p == std::string_view::npos) break;
        resto.remove_prefix(p + 1);
    }
    std::string r;
    for (const auto& s : segmentos) {
        if (!r.empty()) r += '/';
        r += s;
    }
    if (r.empty())
        throw ErrorXlsx("El libro está dañado: " +
                        (destino.empty() ? std::string("una relación sin destino")
                                         : "la relación «" + std::string(destino) + "»") +
                        " no nombra ninguna parte.");
    return r;
}

// The slash before the suffix is required so that a longer last word ending in the same letters
// does not match. The strict size comparison keeps that index in range.
bool es_tipo(std::string_view tipo, std::string_view sufijo) {
    return tipo.size() > sufijo.size() && tipo.substr(tipo.size() - sufijo.size()) == sufijo &&
           tipo[tipo.size() - sufijo.size() - 1] == '/';
}

void ManejadorRelaciones::inicio(std::string_view nombre, const char** atributos) {
    // The first element seen must be the root, so a handler serves one document only.
    if (!_raiz_vista) {
        _raiz_vista = true;
        if (nombre != "Relationships")
            throw ErrorXlsx("El libro está dañado: la parte «" + _parte +
                            "» no es una lista de relaciones.");
        return;
    }
    if (nombre != "Relationship") return;
    // Una relación interna nombra una parte; más relaciones que partes no son un libro.
    if (relaciones.size() >= _max)
        throw ErrorXlsx("La parte «" + _parte + "» del libro declara más de " +
                        std::to_string(_max) + " relaciones: se rechaza.");
    Relacion r;
    const char* id = atributo(atributos, "Id");
    const char* tipo = atributo(atributos, "Type");
    const char* destino = atributo(atributos, "Target");
    const char* modo = atributo(atributos, "TargetMode");
    if (!id || !destino) return;  // una relación incompleta no se puede seguir
    r.id = id;
    r.tipo = tipo ? tipo : "";
    // A missing TargetMode, or any value other than exactly "External", makes the relationship
    // internal.
    r.externa = modo && std::string_view(modo) == "External";
    // Una relación que no se sigue (externa) no hace falta resolverla.
    if (!r.externa) {
        try {
            r.destino = resolver_destino(_origen, destino);
        } catch (const ErrorXlsx& e) {
            r.error = e.what();  // solo falla quien la siga
        }
    }
    relaciones.push_back(std::move(r));
}

std::vector<Relacion> leer_relaciones(const Paquete& paquete, std::string_view origen) {
    const std::string parte = ruta_relaciones(origen);
    if (!paquete.existe(parte)) return {};
    ManejadorRelaciones m{std::string(origen), parte, paquete.limites().max_entradas};
    analizar_parte(paquete, parte, paquete.limites().max_bytes_parte, m);
    // A member of a local object is not moved implicitly on return; without std::move the vector
    // would be copied.
    return std::move(m.relaciones);
}

}  // namespace velkor::xlsx::interno

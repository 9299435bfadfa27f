/*
 * Collects the sheets in document order, the date system and the active tab while the XML parser
 * reports elements, rejecting a root other than workbook; hoja_activa() is meant for after
 * parsing, since it compares the tab with the number of sheets gathered.
 */
#include "xlsx/parte_libro.h"

#include <charconv>
#include <cstring>

namespace velkor::xlsx::interno {

bool es_verdadero(const char* v) {
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

void ManejadorLibro::inicio(std::string_view nombre, const char** atributos) {
    if (!_raiz_vista) {
        _raiz_vista = true;
        if (nombre != "workbook")
            throw ErrorXlsx("El archivo no es un libro de Excel (.xlsx): la parte «" + _parte +
                            "» no describe un libro de hojas de cálculo.");
        return;
    }
    if (nombre == "sheet") {
        const char* n = atributo(atributos, "name");
        const char* id = atributo_de_relacion(atributos, "id");
        if (hojas.size() >= _max_hojas)
            throw ErrorXlsx("El libro declara más de " + std::to_string(_max_hojas) +
                            " hojas: se rechaza.");
        // Missing attributes become empty strings, so the sheet still takes up its index.
        hojas.push_back({n ? n : "", id ? id : ""});
    } else if (nombre == "workbookView") {
        if (_vista_vista) return;  // solo cuenta la primera vista
        _vista_vista = true;
        if (const char* a = atributo(atributos, "activeTab")) {
            long long v = -1;
            const auto fin = a + std::strlen(a);
            const auto r = std::from_chars(a, fin, v);
            // The whole text must be a number: "2x" is ignored and the tab stays at -1.
            if (r.ec == std::errc() && r.ptr == fin) pestana_activa = v;
        }
    } else if (nombre == "workbookPr") {
        fecha_1904 = es_verdadero(atributo(atributos, "date1904"));
    }
}

std::size_t ManejadorLibro::hoja_activa() const {
    // With three sheets, tab 2 is kept and tab 3 falls back to 0.
    if (pestana_activa < 0 || static_cast<unsigned long long>(pestana_activa) >= hojas.size())
        return 0;
    return static_cast<std::size_t>(pestana_activa);
}

}  // namespace velkor::xlsx::interno

/*
 * Builds small .xlsx packages from hand-written XML and reads their active sheet back as a flat
 * list of cells for the tests to assert on. libro_a_mano fills in default parts and hands the list
 * to zip_con, which writes a ZIP in a temporary folder and returns its bytes. leer_activa_de_bytes
 * opens such bytes with the reader and gathers the cells through leer_activa. error_de turns a
 * rejection by the reader into a string the tests can search.
 */
#include "apoyo_libros.h"

#include <zip.h>

#include <stdexcept>

namespace velkor::prueba {

std::string zip_con(const std::vector<std::pair<std::string, std::string>>& entradas) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("p.zip");
    int err = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [nombre, contenido] : entradas) {
        // libzip copia los datos al cerrar; se mantienen vivos hasta entonces.
        zip_source_t* s = zip_source_buffer(z, contenido.data(), contenido.size(), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry, so the last pair with
        // a given name wins. zip_file_add returns an index, or a negative value on failure.
        if (!s || zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add");
    }
    // The archive reaches the disk here, so the file can be read back only after this call
    // succeeds.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    return leer_archivo(ruta);
}

namespace {
const char* const kNs = VELKOR_NS_HOJA;
const char* const kRel = VELKOR_NS_REL;
}  // namespace

std::string libro_a_mano(const PartesLibro& p) {
    const std::string tipos =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)";
    const std::string rels_paquete =
        std::string(
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")") +
        kRel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // A custom workbook must still point its sheet at rId1, because the relationships below are
    // generated regardless of it.
    const std::string libro =
        !p.libro.empty()
            ? p.libro
            : std::string(R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")") + kNs +
                  R"(" xmlns:r=")" + kRel +
                  R"("><sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // Ids are fixed per part: styles keep rId3 even when there are no shared strings and rId2 is
    // absent.
    std::string rels_libro =
        std::string(
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")") +
        kRel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (!p.cadenas.empty())
        rels_libro += std::string(R"(<Relationship Id="rId2" Type=")") + kRel +
                      R"(/sharedStrings" Target="sharedStrings.xml"/>)";
    if (!p.estilos.empty())
        rels_libro += std::string(R"(<Relationship Id="rId3" Type=")") + kRel +
                      R"(/styles" Target="styles.xml"/>)";
    rels_libro += "</Relationships>";
    // A full sheet in p.hoja takes over the part, and then datos and despues_de_datos are ignored.
    const std::string hoja =
        !p.hoja.empty()
            ? p.hoja
            : std::string(R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")") + kNs +
                  R"("><sheetData>)" + p.datos + "</sheetData>" + p.despues_de_datos +
                  "</worksheet>";
    std::vector<std::pair<std::string, std::string>> e = {
        {"[Content_Types].xml", tipos},     {"_rels/.rels", rels_paquete},
        {"xl/workbook.xml", libro},         {"xl/_rels/workbook.xml.rels", rels_libro},
        {"xl/worksheets/sheet1.xml", hoja},
    };
    if (!p.cadenas.empty()) e.emplace_back("xl/sharedStrings.xml", p.cadenas);
    if (!p.estilos.empty()) e.emplace_back("xl/styles.xml", p.estilos);
    // Extras go last, so one that reuses a default part's name replaces that part in zip_con.
    for (const auto& x : p.extra) e.push_back(x);
    return zip_con(e);
}

// Linear search that returns the first match. The pointer refers into celdas, so it is valid while
// this object lives and the vector is unchanged; null means no such cell was delivered.
const xlsx::Valor* HojaLeida::en(std::uint32_t fila, std::uint32_t columna) const {
    for (const auto& c : celdas)
        if (c.fila == fila && c.columna == columna) return &c.valor;
    return nullptr;
}

HojaLeida leer_activa(const xlsx::LibroXlsx& libro) {
    HojaLeida h;
    h.resumen = libro.recorrer_hoja(libro.hoja_activa(),
                                    [&](const xlsx::Celda& c) { h.celdas.push_back(c); });
    return h;
}

HojaLeida leer_activa_de_bytes(std::string bytes) {
    return leer_activa(xlsx::LibroXlsx::desde_memoria(std::move(bytes)));
}

// Other exception types are not caught and reach the caller.
std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const xlsx::ErrorXlsx& e) {
        return e.what();
    }
    return "";
}

}  // namespace velkor::prueba

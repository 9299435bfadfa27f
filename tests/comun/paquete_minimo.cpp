/*
 * Builds the parts of a small one-sheet workbook as plain strings, so that a test can alter or
 * leave out a single part. paquete_minimo joins what hoja_xml, cadenas_xml, estilos_xml and
 * libro_xml return, adds the content types and relationships, and hands back the entries without
 * writing a zip. escribir_reporte_real is separate: it has libxlsxwriter write a report straight
 * to disk.
 */
#include "paquete_minimo.h"

#include <xlsxwriter.h>

#include <utility>

#include "apoyo_comun.h"

namespace velkor::pruebas {

using velkor::prueba::escapar_xml;

namespace {

// An XML declaration is only allowed at the very start of a part, so this goes before the root
// element.
const char* const kEncabezadoXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                   "\n";
const char* const kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kNsPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace

// filas goes in unescaped, so whatever the test passes, even broken XML, reaches the part.
std::string hoja_xml(std::string_view filas) {
    return std::string(kEncabezadoXml) + "<worksheet xmlns=\"" + kNsMain + "\" xmlns:r=\"" +
           kNsRel + "\"><sheetData>" + std::string(filas) + "</sheetData></worksheet>";
}

// Repeated texts are not merged, so a text's position in textos is the index that cells of type
// "s" must use: {"a", "a"} gives indexes 0 and 1 and a uniqueCount of 2.
std::string cadenas_xml(const std::vector<std::string>& textos) {
    std::string r = std::string(kEncabezadoXml) + "<sst xmlns=\"" + kNsMain + "\" count=\"" +
                    std::to_string(textos.size()) + "\" uniqueCount=\"" +
                    std::to_string(textos.size()) + "\">";
    for (const auto& t : textos) r += "<si><t>" + escapar_xml(t) + "</t></si>";
    return r + "</sst>";
}

// A cell's s is a position in formatos: with {0, 14}, s = 1 selects format 14.
std::string estilos_xml(const std::vector<int>& formatos) {
    std::string r = std::string(kEncabezadoXml) + "<styleSheet xmlns=\"" + kNsMain +
                    "\"><cellXfs count=\"" + std::to_string(formatos.size()) + "\">";
    for (int f : formatos) r += "<xf numFmtId=\"" + std::to_string(f) + "\"/>";
    return r + "</cellXfs></styleSheet>";
}

// rId1 must match the sheet's id in the relationships that paquete_minimo writes.
std::string libro_xml() {
    return std::string(kEncabezadoXml) + "<workbook xmlns=\"" + kNsMain + "\" xmlns:r=\"" + kNsRel +
           "\"><sheets><sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

std::vector<EntradaZip> paquete_minimo(std::string hoja, std::string cadenas, std::string estilos,
                                       std::string libro, std::string relaciones_libro) {
    const std::string ct =
        std::string(kEncabezadoXml) + kTiposDelLibro +
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">"
        "</Types>";
    const std::string rels = std::string(kEncabezadoXml) + "<Relationships xmlns=\"" + kNsPkgRel +
                             "\"><Relationship Id=\"rId1\" Type=\"" + kNsRel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // An empty argument here means the default relationships, so unlike the other parameters this
    // part cannot be left out that way.
    if (relaciones_libro.empty()) {
        relaciones_libro =
            std::string(kEncabezadoXml) + "<Relationships xmlns=\"" + kNsPkgRel +
            "\"><Relationship Id=\"rId1\" Type=\"" + kNsRel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            kNsRel + "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" + kNsRel +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    }
    std::vector<EntradaZip> e = {{"[Content_Types].xml", ct},
                                 {"_rels/.rels", rels},
                                 {"xl/workbook.xml", std::move(libro)},
                                 {"xl/_rels/workbook.xml.rels", std::move(relaciones_libro)},
                                 {"xl/worksheets/sheet1.xml", std::move(hoja)},
                                 {"xl/sharedStrings.xml", std::move(cadenas)},
                                 {"xl/styles.xml", std::move(estilos)}};
    // Only the entry goes: the default relationships still name it. With empty cadenas, rId3
    // points to an absent sharedStrings.xml.
    std::erase_if(e, [](const EntradaZip& x) { return x.datos.empty(); });
    return e;
}

void escribir_reporte_real(const std::string& ruta) {
    velkor::prueba::escribir_libro(ruta, [](lxw_workbook* wb) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
        // Rows and columns count from 0 here: (2, 0) is A3 and (3, 2) is C4.
        worksheet_write_string(ws, 2, 0, "Año al que se refiere la consulta:", nullptr);
        worksheet_write_number(ws, 2, 2, 2024, nullptr);
        worksheet_write_string(ws, 3, 0, "Identificación:", nullptr);
        worksheet_write_string(ws, 3, 2, "CC 1020304050", nullptr);
        worksheet_write_string(ws, 4, 0, "Nombres / Razón Social:", nullptr);
        worksheet_write_string(ws, 4, 2, "MARÍA PEÑA", nullptr);
        worksheet_write_string(ws, 13, 1, "Tercero", nullptr);
        // Fills rows 15 to 17 with the same name in column B, while column F gets 1000.5, 2001 and
        // 3001.5.
        for (int i = 0; i < 3; ++i) {
            worksheet_write_string(ws, 14 + i, 1, "BANCOLOMBIA", nullptr);
            worksheet_write_string(ws, 14 + i, 4, "Saldo", nullptr);
            worksheet_write_number(ws, 14 + i, 5, 1000.5 * (i + 1), nullptr);
        }
    });
}

}  // namespace velkor::pruebas

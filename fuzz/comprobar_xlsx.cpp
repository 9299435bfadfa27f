/*
 * Feeds arbitrary bytes to the xlsx reader and returns an empty string when its properties hold,
 * or a text naming the broken one. Both entry points end in abrir_y_revisar: xlsx hands over the
 * input as a whole workbook, while xlsx_partes first packs pieces of it into a zip around fixed
 * package parts. The bytes are read twice with opposite inflate settings and the two transcripts
 * compared, then opened again with default limits and walked by revisar_libro. An ErrorXlsx with a
 * readable message counts as a correct rejection; other exceptions are failures.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "xlsx/xlsx.h"
#include "zip_escritor.h"

namespace velkor::comprobar {

namespace {

// Sheet limits of the xlsx format, 2^20 rows and 2^14 columns. Positions here count from 1, so the
// limits themselves are still valid.
constexpr std::uint32_t kMaxFila = 1048576;
constexpr std::uint32_t kMaxColumna = 16384;

std::string revisar_valor(const xlsx::Valor& v) {
    if (!utf8_bien_formado(v.texto)) return "texto con UTF-8 mal formado: " + mostrar(v.texto);
    // Only these types must carry a finite numero; for the others the field is not examined.
    if ((v.tipo == xlsx::TipoValor::numero || v.tipo == xlsx::TipoValor::fecha_hora ||
         v.tipo == xlsx::TipoValor::booleano) &&
        !std::isfinite(v.numero))
        return "valor numérico no finito";
    // Exact comparison is fine because 0 and 1 have exact double representations; 0.5 or 2 fails.
    if (v.tipo == xlsx::TipoValor::booleano && v.numero != 0.0 && v.numero != 1.0)
        return "booleano distinto de 0 y 1";
    // Also exercises the conversion to text, whose result must be valid UTF-8 like the source.
    const std::string t = xlsx::texto_de_valor(v);
    if (!utf8_bien_formado(t)) return "texto_de_valor con UTF-8 mal formado: " + mostrar(t);
    return "";
}

std::string revisar_libro(const xlsx::LibroXlsx& libro) {
    const std::size_t n = libro.numero_hojas();
    if (n == 0) return "un libro abierto sin hojas";
    // The active sheet is an index from 0: with two sheets, 0 and 1 pass and 2 fails.
    if (libro.hoja_activa() >= n) return "hoja activa fuera de las hojas";
    // Walks at most four sheets, which bounds the work per input; lectura_entera applies the same
    // cap.
    for (std::size_t h = 0; h < n && h < 4; ++h) {
        if (!utf8_bien_formado(libro.nombre_hoja(h))) return "nombre de hoja mal formado";
        std::string fallo;
        // Reset for each sheet. Zero sorts before every valid position, so a first cell at row 1,
        // column 1 passes the order check.
        std::uint32_t fila_ant = 0, col_ant = 0, max_fila = 0, max_col = 0;
        xlsx::ResumenHoja resumen;
        try {
            resumen = libro.recorrer_hoja(h, [&](const xlsx::Celda& c) {
                // The callback returns nothing that could stop the walk, so later cells are
                // skipped to keep the first failure.
                if (!fallo.empty()) return;
                if (c.fila < 1 || c.fila > kMaxFila || c.columna < 1 || c.columna > kMaxColumna) {
                    fallo = "celda fuera de la hoja: fila " + std::to_string(c.fila) +
                            ", columna " + std::to_string(c.columna);
                    return;
                }
                // Cells must come strictly row by row: after (3,5), both (3,6) and (4,1) pass,
                // while a repeated (3,5) or (2,9) fails.
                if (c.fila < fila_ant || (c.fila == fila_ant && c.columna <= col_ant)) {
                    fallo = "celdas fuera de orden";
                    return;
                }
                fila_ant = c.fila;
                col_ant = c.columna;
                max_fila = std::max(max_fila, c.fila);
                // Columns may drop on a new row, so the maximum is tracked apart: (1,8) then (2,3)
                // leaves row 2, column 8.
                max_col = std::max(max_col, c.columna);
                fallo = revisar_valor(c.valor);
            });
        } catch (const xlsx::ErrorXlsx&) {
            continue;  // Una hoja dañada se rechaza; el resto de las propiedades no aplica.
        }
        if (!fallo.empty()) return fallo;
        // The summary may reach beyond the delivered cells but not fall short of them.
        if (resumen.ultima_fila < max_fila || resumen.ultima_columna < max_col)
            return "última fila o columna menor que una celda entregada";
        if (resumen.ultima_fila > kMaxFila || resumen.ultima_columna > kMaxColumna)
            return "última fila o columna fuera de la hoja";
        // Both ends are inclusive, so a range of one cell passes.
        for (const auto& r : resumen.combinados) {
            if (r.fila_inicio < 1 || r.columna_inicio < 1 || r.fila_inicio > r.fila_fin ||
                r.columna_inicio > r.columna_fin || r.fila_fin > kMaxFila ||
                r.columna_fin > kMaxColumna)
                return "rango combinado imposible";
        }
    }
    return "";
}

// Todo lo que da la lectura de un libro (hojas, celdas con cada campo del valor, resúmenes)
// o el mensaje con que se rechaza, como texto para comparar dos lecturas.
std::string lectura_entera(const std::string& bytes, const xlsx::Limites& limites) {
    // Kept outside the try so that text gathered before a rejection stays, and the comparison
    // covers how far the reading got.
    std::string r;
    auto numero = [&](std::uint64_t n) {
        // The comma keeps 1 followed by 23 distinct from 12 followed by 3.
        r += std::to_string(n);
        r += ',';
    };
    try {
        const auto libro = xlsx::LibroXlsx::desde_memoria(bytes, limites);
        numero(libro.hoja_activa());
        for (std::size_t h = 0; h < libro.numero_hojas() && h < 4; ++h) {
            r += "\nhoja " + libro.nombre_hoja(h) + ": ";
            try {
                const auto resumen = libro.recorrer_hoja(h, [&](const xlsx::Celda& c) {
                    const xlsx::Valor& v = c.valor;
                    std::uint64_t bits = 0;
                    // Compares the double bit by bit; decimal text would round and could hide a
                    // difference.
                    std::memcpy(&bits, &v.numero, sizeof bits);
                    // The text length precedes the text, so content with digits or commas cannot
                    // pass for neighbouring fields.
                    for (std::uint64_t n :
                         {std::uint64_t{c.fila}, std::uint64_t{c.columna},
                          static_cast<std::uint64_t>(v.tipo), bits, std::uint64_t{v.entero},
                          std::uint64_t{v.solo_hora}, std::uint64_t{v.texto.size()}})
                        numero(n);
                    r += v.texto;
                });
                r += "\nresumen ";
                numero(resumen.ultima_fila);
                numero(resumen.ultima_columna);
                for (const auto& m : resumen.combinados)
                    for (std::uint32_t n :
                         {m.fila_inicio, m.columna_inicio, m.fila_fin, m.columna_fin})
                        numero(n);
            } catch (const xlsx::ErrorXlsx& e) {
                // Caught inside the loop, so the sheets after a rejected one are still read.
                r += "\nrechazo de la hoja: ";
                r += e.what();
            }
        }
    } catch (const xlsx::ErrorXlsx& e) {
        r += "\nrechazo del libro: ";
        r += e.what();
    }
    return r;
}

std::string abrir_y_revisar(std::string bytes) {
    try {
        // Descomprimir en otro hilo mientras se analiza no cambia nada: ni lo leído ni
        // el error, aunque la descompresión falle después de un error de XML o antes.
        xlsx::Limites en_un_hilo, aparte;
        en_un_hilo.inflado_aparte_desde = UINT64_MAX;
        aparte.inflado_aparte_desde = 0;
        if (lectura_entera(bytes, en_un_hilo) != lectura_entera(bytes, aparte))
            return "la lectura con la descompresión en otro hilo difiere de la de un solo hilo";
        // Moves the bytes away, so it has to come after the two readings that share them.
        const auto libro = xlsx::LibroXlsx::desde_memoria(std::move(bytes));
        return revisar_libro(libro);
    } catch (const xlsx::ErrorXlsx& e) {
        // Must precede the general handlers, which would report a normal rejection as a failure.
        if (std::string_view(e.what()).empty()) return "ErrorXlsx sin mensaje";
        if (!utf8_bien_formado(e.what())) return "ErrorXlsx con mensaje mal formado";
        return "";
    } catch (const std::exception& e) {
        return std::string("escapó una excepción que no es ErrorXlsx: ") + e.what();
    } catch (...) {
        return "escapó algo que no es std::exception";
    }
}

// Declares the four variable parts even when xlsx_partes leaves one out, so the reader can meet a
// declared part that is absent.
const char* const kTiposContenido =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)";

const char* const kRelsRaiz =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

// Targets are relative to xl/, so they must match the names used in xlsx_partes; rId1 is the id
// that kLibro gives its sheet.
const char* const kRelsLibro =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

const char* const kLibro =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

}  // namespace

std::string xlsx(std::string_view bytes) {
    return abrir_y_revisar(std::string(bytes));
}

std::string xlsx_partes(std::string_view bytes) {
    // Hoja, cadenas compartidas, estilos y libro; un trozo vacío omite la parte.
    const auto trozos = partir(bytes, '\0');
    // The default serves only for pieces that do not exist. With two pieces, styles are left out
    // and kLibro is the workbook; an empty fourth piece leaves the workbook out instead.
    auto trozo = [&](std::size_t i, const char* omision) -> std::string {
        return i < trozos.size() ? std::string(trozos[i]) : std::string(omision);
    };
    std::vector<pruebas::EntradaZip> e;
    e.push_back({"[Content_Types].xml", kTiposContenido, false});
    e.push_back({"_rels/.rels", kRelsRaiz, false});
    e.push_back({"xl/_rels/workbook.xml.rels", kRelsLibro, false});
    const char* nombres[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                             "xl/workbook.xml"};
    const char* omisiones[] = {"", "", "", kLibro};
    for (std::size_t i = 0; i < 4; ++i) {
        std::string datos = trozo(i, omisiones[i]);
        if (!datos.empty()) e.push_back({nombres[i], std::move(datos), false});
    }
    return abrir_y_revisar(pruebas::zip_en_memoria(e));
}

}  // namespace velkor::comprobar

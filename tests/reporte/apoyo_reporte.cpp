/*
 * Builds a small workbook for the tests out of a list of cells and merged ranges. The callback
 * given to escribir_libro adds the sheets, then the merges, then the cells, and the alternative
 * held by each cell's variant picks the libxlsxwriter call that writes it.
 */
#include "apoyo_reporte.h"

#include <xlsxwriter.h>

namespace velkor::prueba {

std::string escribir_reporte(const std::string& ruta, const std::vector<Celda>& celdas,
                             const std::vector<Combinado>& combinados, bool en_segunda_hoja) {
    return escribir_libro(ruta, [&](lxw_workbook* wb) {
        if (en_segunda_hoja) {
            // The filler goes in first, so the report becomes the second sheet. Indices 14 to 19
            // are sheet rows 15 to 20, where a reader on the wrong sheet would find text in column
            // B.
            lxw_worksheet* otra = workbook_add_worksheet(wb, "Portada");
            worksheet_write_string(otra, 0, 1, "no es el reporte", nullptr);
            for (int f = 14; f < 20; ++f) worksheet_write_string(otra, f, 1, "Portada", nullptr);
        }
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
        if (en_segunda_hoja) worksheet_activate(ws);
        lxw_format* fecha = workbook_add_format(wb);
        format_set_num_format(fecha, "yyyy-mm-dd");
        for (const auto& c : combinados) {
            lxw_row_t f1, f2;
            lxw_col_t c1, c2;
            f1 = lxw_name_to_row(c.rango);
            c1 = lxw_name_to_col(c.rango);
            f2 = lxw_name_to_row_2(c.rango);
            c2 = lxw_name_to_col_2(c.rango);
            // Cells are written after the merges, so a covered cell can still carry a value in the
            // file.
            worksheet_merge_range(ws, f1, c1, f2, c2, "", nullptr);
        }
        for (const auto& c : celdas) {
            // Celda counts rows from 1 and the library from 0: row 15 becomes 14.
            const auto f = static_cast<lxw_row_t>(c.fila - 1);
            const auto col = lxw_name_to_col(c.col);
            if (std::holds_alternative<std::monostate>(c.v)) {
                // The library skips a blank cell that has no format, so bold is what gets the
                // empty cell into the file.
                lxw_format* visible = workbook_add_format(wb);
                format_set_bold(visible);
                worksheet_write_blank(ws, f, col, visible);
            } else if (const auto* s = std::get_if<std::string>(&c.v)) {
                worksheet_write_string(ws, f, col, s->c_str(), nullptr);
            } else if (const auto* n = std::get_if<double>(&c.v)) {
                worksheet_write_number(ws, f, col, *n, nullptr);
            } else if (const auto* b = std::get_if<bool>(&c.v)) {
                worksheet_write_boolean(ws, f, col, *b ? 1 : 0, nullptr);
            } else if (const auto* d = std::get_if<Fecha>(&c.v)) {
                // A date is stored as a serial number; its number format sets it apart from a
                // plain number.
                lxw_datetime dt = {d->ano, d->mes, d->dia, 0, 0, 0};
                worksheet_write_datetime(ws, f, col, &dt, fecha);
            }
        }
    });
}

}  // namespace velkor::prueba

// Los tipos de libxlsxwriter que nombran las cabeceras del módulo, sin su cabecera: quien solo
// arma celdas con estas funciones no recibe la biblioteca entera. Quien llama a libxlsxwriter
// directamente incluye <xlsxwriter.h>, y las dos declaraciones son del mismo tipo.
#pragma once

#include <cstdint>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace velkor::escritura {

/// Fila y columna desde 0, del mismo tipo que lxw_row_t y lxw_col_t.
using Fila = std::uint32_t;
using Columna = std::uint16_t;

}  // namespace velkor::escritura

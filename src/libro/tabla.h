// Piezas del Libro Maestro que comparten otros libros del programa (el resumen de clientes):
// los formatos de una tabla con su aspecto, la escritura de celdas y el guardado seguro.
#pragma once

#include <xlsxwriter.h>

#include <functional>
#include <string>
#include <string_view>

namespace velkor::libro {

/// Formatos de una tabla con el aspecto del Libro Maestro: la fila de títulos como la fila 4
/// (fuente blanca en negrita sobre azul marino) y los datos como las filas de detalle
/// (Segoe UI 10 con el marco fino).
struct FormatosTabla {
    lxw_format* encabezado;  // títulos de columna
    lxw_format* texto;       // dato de texto
    lxw_format* pesos;       // monto "$#,##0", a la derecha
    lxw_format* miles;       // entero "#,##0", a la derecha
    lxw_format* entero;      // entero sin separador (un año), a la derecha
};

FormatosTabla crear_formatos_tabla(lxw_workbook* libro);

/// Lanza std::runtime_error con la causa en español si err no es LXW_NO_ERROR.
/// fila y columna desde 0; el mensaje se arma solo cuando hay fallo.
void comprobar(lxw_error err, const char* hoja, lxw_row_t fila, lxw_col_t columna);

/// Causa en español de un código de libxlsxwriter.
std::string describir_error_lxw(lxw_error err);

/// Escribe siempre una celda de texto, nunca una fórmula, aunque empiece con "=".
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    std::string_view texto, lxw_format* formato);

/// Fija el ancho guardado de las columnas [primera, ultima]. libxlsxwriter suma el relleno
/// de celda (5/7 de carácter) a lo que recibe; se le resta para que quede el ancho pedido.
void fijar_ancho(lxw_worksheet* hoja, const char* nombre_hoja, lxw_col_t primera, lxw_col_t ultima,
                 double ancho);

/// Arma un libro en un temporal de la carpeta de `destino` (`llenar` lo escribe), lo cierra,
/// lo lleva al disco y lo renombra sobre `destino`. Un fallo, en `llenar` o al guardar, deja
/// intacto el archivo anterior y llega como std::runtime_error en español.
void guardar_libro(const std::string& destino, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar);

}  // namespace velkor::libro

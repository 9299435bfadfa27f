// Formatos de celda con el aspecto del Libro Maestro, para todo libro que escribe el programa.
#pragma once

#include "escritura/tipos.h"

namespace velkor::escritura {

/// Formatos de una tabla con el aspecto del Libro Maestro: la fila de títulos como la fila 4
/// (fuente blanca en negrita sobre azul marino) y los datos como las filas de detalle
/// (Segoe UI 10 con el marco fino).
struct FormatosTabla {
    lxw_format* encabezado;  // títulos de columna
    lxw_format* texto;       // dato de texto
    lxw_format* pesos;       // monto "$#,##0", a la derecha
    lxw_format* miles;       // entero "#,##0", a la derecha
    lxw_format* entero;      // entero sin separador (un año), a la derecha
    lxw_format* fecha;       // fecha "yyyy-mm-dd", a la derecha
};

FormatosTabla crear_formatos_tabla(lxw_workbook* libro);

/// Formatos del libro, creados una sola vez por llamada. Cada campo reúne fuente, relleno,
/// borde, formato numérico y alineación de un tipo de celda.
struct Estilos {
    lxw_format* titulo;             // A1 de las hojas 1 y 2
    lxw_format* subtitulo;          // A2 de las hojas 1 y 2
    lxw_format* encabezado;         // encabezados de la fila 4 sin alineación horizontal
    lxw_format* encabezado_izq;     // A4 y B4 de la hoja 2
    lxw_format* encabezado_centro;  // C4 de la hoja 2
    lxw_format* documento;          // fila de documento (hoja 1)
    lxw_format* entidad;            // fila de entidad (hoja 1)
    lxw_format* grupo;              // encabezado de grupo (hoja 2)
    lxw_format* subgrupo;           // encabezado de subgrupo (hoja 2)
    lxw_format* detalle_a;
    lxw_format* detalle_b;
    lxw_format* detalle_c;
    lxw_format* subtotal_a;
    lxw_format* subtotal_b;
    lxw_format* subtotal_c;
    lxw_format* total_a;
    lxw_format* total_b;
    lxw_format* total_c;
    lxw_format* fecha_hora;  // fechas copiadas del reporte (hoja 3)
    lxw_format* hora;        // horas sin fecha copiadas del reporte (hoja 3)
};

Estilos crear_estilos(lxw_workbook* libro);

/// Formato nuevo igual al estilo `estilo` de crear_estilos (fuente, relleno, borde y
/// alineación) con otro formato numérico: una variante sin repetir la receta.
lxw_format* crear_variante(lxw_workbook* libro, lxw_format* Estilos::*estilo,
                           const char* formato_numero);

}  // namespace velkor::escritura

// Piezas del Libro Maestro que comparten otros libros del programa (el resumen de clientes,
// la comparación de reportes): sus formatos, la escritura de celdas y el guardado seguro.
#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "libro/temporales.h"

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

/// Lanza std::runtime_error con la causa en español si err no es LXW_NO_ERROR.
/// fila y columna desde 0; el mensaje se arma solo cuando hay fallo.
void comprobar(lxw_error err, const char* hoja, lxw_row_t fila, lxw_col_t columna);

/// Causa en español de un código de libxlsxwriter.
std::string describir_error_lxw(lxw_error err);

/// Escribe siempre una celda de texto, nunca una fórmula, aunque empiece con "=".
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    std::string_view texto, lxw_format* formato);
/// Igual; un texto que no necesita escapes se pasa sin copiarlo.
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    const std::string& texto, lxw_format* formato);
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    const char* texto, lxw_format* formato);

/// Fija el ancho guardado de las columnas [primera, ultima]. libxlsxwriter suma el relleno
/// de celda (5/7 de carácter) a lo que recibe; se le resta para que quede el ancho pedido.
void fijar_ancho(lxw_worksheet* hoja, const char* nombre_hoja, lxw_col_t primera, lxw_col_t ultima,
                 double ancho);

/// Fórmula con su resultado guardado, para que un visor que no recalcula muestre la cifra
/// correcta. Un resultado no finito no cabe en el archivo como número: se guarda el error que
/// la aplicación calcularía (#NUM!).
void escribir_formula(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila,
                      lxw_col_t columna, const std::string& formula, double valor,
                      lxw_format* formato);

/// Monto como número; uno no finito sale como el error #NUM!.
void escribir_monto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    double valor, lxw_format* formato);

/// Ajuste de impresión de una hoja, sin tocar ninguna celda: carta, una página de ancho y las
/// que haga falta de alto, filas de títulos repetidas, centrado horizontal, el nombre del
/// contribuyente en el encabezado y "Página &P de &N" al pie. El asesor imprime el libro o lo
/// manda en PDF: sin esto la columna A sola llena varias páginas.
struct Impresion {
    bool horizontal = false;
    lxw_row_t ultima_fila_repetida = 0;  // desde 0: se repiten las filas 0..ultima
};
void preparar_impresion(lxw_worksheet* hoja, const char* nombre_hoja, const Impresion& impresion,
                        std::string_view nombre_contribuyente);

/// Arma un libro en un temporal de la carpeta de `destino` (`llenar` lo escribe), lo cierra,
/// lo comprueba, lo lleva al disco y lo renombra sobre `destino`. Un fallo, en `llenar`, al
/// escribir o al comprobar, deja intacto el archivo anterior y llega como std::runtime_error
/// en español. Los temporales de trabajo de libxlsxwriter van en memoria hasta
/// `tope_temporales` bytes entre todos y, pasado eso, a archivos sin nombre de la misma
/// carpeta; con ellos, cualquier fallo al escribirlos hace fallar el guardado y basta
/// comprobar que el archivo es el paquete armado (cada entrada con el tamaño y el CRC de su
/// parte). Donde la biblioteca usa sus propios temporales (o el archivo no pasa esa
/// comprobación) se lee entero con el lector propio: abre, cada parte se descomprime entera,
/// cada hoja llega a la fila escrita. Los temporales nuestros anteriores a esta ejecución que
/// haya en la carpeta (de un guardado que murió a mitad) se borran, una vez por carpeta.
/// `antes_de_verificar` recibe la ruta del temporal ya escrito (las pruebas lo estropean).
void guardar_libro(const std::string& destino, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar,
                   const std::function<void(const std::string&)>& antes_de_verificar = {},
                   std::size_t tope_temporales = kTopeTemporalesEnMemoria);

}  // namespace velkor::libro

// Escritura de celdas, hojas e impresión sobre libxlsxwriter, con cada fallo dicho en español:
// lo que comparten el Libro Maestro, el resumen de clientes y la comparación.
#pragma once

#include <string>
#include <string_view>

#include "escritura/tipos.h"

namespace velkor::escritura {

/// Lanza std::runtime_error con la causa en español si `err` (un lxw_error) no es
/// LXW_NO_ERROR. fila y columna desde 0; el mensaje se arma solo cuando hay fallo.
void comprobar(int err, const char* hoja, Fila fila, Columna columna);

/// Causa en español de un código de libxlsxwriter (un lxw_error).
std::string describir_error_lxw(int err);

/// Agrega al libro la hoja `nombre`, detrás de las que ya tiene; lanza std::runtime_error si
/// no se pudo crear.
lxw_worksheet* agregar_hoja(lxw_workbook* libro, const char* nombre);

/// Texto listo para una celda: el "_" de cada secuencia _xHHHH_ literal se escapa como
/// _x005F_ (el formato reserva esas secuencias para caracteres escapados), y el NUL y los no
/// caracteres U+FFFE y U+FFFF, que XML no admite, salen como su escape.
std::string preparar_texto(std::string_view texto);

/// Escribe siempre una celda de texto, nunca una fórmula, aunque empiece con "=".
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, Fila fila, Columna columna,
                    std::string_view texto, lxw_format* formato);
/// Igual; un texto que no necesita escapes se pasa sin copiarlo.
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, Fila fila, Columna columna,
                    const std::string& texto, lxw_format* formato);
void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, Fila fila, Columna columna,
                    const char* texto, lxw_format* formato);

/// Fija el ancho guardado de las columnas [primera, ultima]. libxlsxwriter suma el relleno
/// de celda (5/7 de carácter) a lo que recibe; se le resta para que quede el ancho pedido.
void fijar_ancho(lxw_worksheet* hoja, const char* nombre_hoja, Columna primera, Columna ultima,
                 double ancho);

/// Fórmula con su resultado guardado, para que un visor que no recalcula muestre la cifra
/// correcta. Un resultado no finito no cabe en el archivo como número: se guarda el error que
/// la aplicación calcularía (#NUM!).
void escribir_formula(lxw_worksheet* hoja, const char* nombre_hoja, Fila fila, Columna columna,
                      const std::string& formula, double valor, lxw_format* formato);

/// Monto como número; uno no finito sale como el error #NUM!.
void escribir_monto(lxw_worksheet* hoja, const char* nombre_hoja, Fila fila, Columna columna,
                    double valor, lxw_format* formato);

/// Encabezado de página con el nombre centrado: sin caracteres de control, cada "&" doblado
/// (si no, "&P" en un nombre sería un código de campo), un U+2060 invisible entre "&&" y una
/// "G" o "[" que lo sigan (para que no se forme una marca de imagen) y cortado para no pasar
/// los 255 caracteres que admite el formato. Vacío si el nombre no tiene nada que mostrar.
std::string encabezado_de_pagina(std::string_view nombre_contribuyente);

/// Ajuste de impresión de una hoja, sin tocar ninguna celda: carta, una página de ancho y las
/// que haga falta de alto, filas de títulos repetidas, centrado horizontal, el nombre del
/// contribuyente en el encabezado y "Página &P de &N" al pie. El asesor imprime el libro o lo
/// manda en PDF: sin esto la columna A sola llena varias páginas.
struct Impresion {
    bool horizontal = false;
    Fila ultima_fila_repetida = 0;  // desde 0: se repiten las filas 0..ultima
};
void preparar_impresion(lxw_worksheet* hoja, const char* nombre_hoja, const Impresion& impresion,
                        std::string_view nombre_contribuyente);

}  // namespace velkor::escritura

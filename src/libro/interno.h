// Piezas internas del escritor del Libro Maestro, compartidas por sus tres hojas.
#pragma once

#include <xlsxwriter.h>

#include <string>
#include <string_view>
#include <vector>

#include "libro/libro.h"
#include "libro/tabla.h"

namespace velkor::libro {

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

/// Texto listo para una celda: el "_" de cada secuencia _xHHHH_ literal se escapa como
/// _x005F_ (el formato reserva esas secuencias para caracteres escapados), y el NUL y los no
/// caracteres U+FFFE y U+FFFF, que XML no admite, salen como su escape.
std::string preparar_texto(std::string_view texto);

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

/// Encabezado de página con el nombre centrado: sin caracteres de control, cada "&" doblado
/// (si no, "&P" en un nombre sería un código de campo) y cortado para no pasar los 255
/// caracteres que admite el formato. Vacío si el nombre no tiene nada que mostrar.
std::string encabezado_de_pagina(std::string_view nombre_contribuyente);

/// Texto del año en dígitos decimales.
std::string texto_entero(long long n);

inline constexpr const char* kHojaDocumentos = "Documentos a solicitar";
inline constexpr const char* kHojaGrupos = "Grupos y Subgrupos";
inline constexpr const char* kHojaReporte = "Reporte Original DIAN";

void escribir_hoja_documentos(lxw_workbook* libro, const Estilos& e, const InfoContribuyente& info,
                              const std::vector<RegistroProcesado>& registros);
void escribir_hoja_grupos(lxw_workbook* libro, const Estilos& e, const InfoContribuyente& info,
                          const std::vector<RegistroProcesado>& registros);
/// Copia la hoja activa del reporte. Nunca lanza: un fallo deja una línea en la salida
/// estándar y la hoja como haya quedado.
void copiar_reporte_original(lxw_workbook* libro, const Estilos& e, const std::string& ruta,
                             std::string_view nombre_contribuyente);

}  // namespace velkor::libro

// Paquetes xlsx mínimos armados a mano, parte por parte, para las pruebas de entradas hostiles
// (cada parte se puede cambiar o quitar) y un reporte de exógena real escrito con libxlsxwriter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zip_escritor.h"

namespace velkor::pruebas {

/// Comienzo de [Content_Types].xml de un libro, sin la declaración XML: los tipos por extensión
/// y el del libro. Cada paquete agrega los de sus partes y cierra con "</Types>".
inline constexpr const char* kTiposDelLibro =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";

/// Hoja con las filas dadas (el contenido de <sheetData>).
std::string hoja_xml(std::string_view filas);
/// Tabla de textos compartidos con esos textos.
std::string cadenas_xml(const std::vector<std::string>& textos);
/// Estilos con un formato de número por estilo de celda (14 es fecha).
std::string estilos_xml(const std::vector<int>& formatos);
std::string libro_xml();

/// Las partes de un libro mínimo válido (una hoja, textos compartidos y estilos). Una
/// parte vacía se omite.
std::vector<EntradaZip> paquete_minimo(std::string hoja, std::string cadenas = cadenas_xml({}),
                                       std::string estilos = estilos_xml({0}),
                                       std::string libro = libro_xml(),
                                       std::string relaciones_libro = {});

/// Un reporte de exógena real escrito con libxlsxwriter: encabezado y tres partidas.
void escribir_reporte_real(const std::string& ruta);

}  // namespace velkor::pruebas

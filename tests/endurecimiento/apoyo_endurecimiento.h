// Apoyo de las pruebas de entradas hostiles: carpetas temporales, paquetes xlsx mínimos
// armados a mano y la revisión de que un mensaje de error es una frase en español.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apoyo_comun.h"
#include "zip_escritor.h"

namespace velkor::pruebas {

using velkor::prueba::archivos_de;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escapar_xml;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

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

/// Con VELKOR_MEDIR en el entorno, escribe en la salida de error el tiempo desde la última
/// llamada y la memoria residente máxima del proceso hasta ahora. Las pruebas nunca afirman
/// tiempos: esto sirve para medir el peor caso a mano.
void informar_medida(std::string_view caso);

/// Verdadero si el mensaje es una frase en español para el usuario: no vacío, UTF-8 bien
/// formado y sin los textos en inglés de libzip, expat o el sistema.
bool es_mensaje_en_espanol(std::string_view mensaje);

}  // namespace velkor::pruebas

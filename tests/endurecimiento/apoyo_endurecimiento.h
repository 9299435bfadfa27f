// Apoyo de las pruebas de entradas hostiles: carpetas temporales, paquetes xlsx mínimos
// (paquete_minimo.h), la medida a mano del peor caso y la revisión de que un mensaje de error
// es una frase en español.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apoyo_comun.h"
#include "paquete_minimo.h"

namespace velkor::pruebas {

using velkor::prueba::archivos_de;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escapar_xml;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

/// Con VELKOR_MEDIR en el entorno, escribe en la salida de error el tiempo desde la última
/// llamada y la memoria residente máxima del proceso hasta ahora. Las pruebas nunca afirman
/// tiempos: esto sirve para medir el peor caso a mano.
void informar_medida(std::string_view caso);

/// Verdadero si el mensaje es una frase en español para el usuario: no vacío, UTF-8 bien
/// formado y sin los textos en inglés de libzip, expat o el sistema.
bool es_mensaje_en_espanol(std::string_view mensaje);

}  // namespace velkor::pruebas

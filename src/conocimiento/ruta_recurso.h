// Ubicación de los archivos de datos del programa (RAG.csv, Logica.csv, icono, logo).
#pragma once

#include <string>

namespace velkor {

/// Devuelve la ruta completa del archivo de datos `nombre_archivo`.
///
/// Busca, en este orden: junto al ejecutable en marcha; en el directorio de datos
/// de la instalación (compilado en el programa); en el directorio de trabajo (ruta
/// absoluta). Si no está en ninguno, devuelve la ruta junto al ejecutable, que aún no
/// existe: el primer agregado lo creará allí. Solo se prueba la existencia (un directorio
/// con ese nombre también cuenta). No guarda caché, nunca falla y nunca crea nada.
std::string obtener_ruta_recurso(const std::string& nombre_archivo);

/// Directorio que contiene el ejecutable en marcha.
std::string directorio_programa();

}  // namespace velkor

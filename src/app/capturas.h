// Capturas de las ventanas del programa en PNG, para ver sin pantalla lo que muestra.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conocimiento/ruta_recurso.h"

namespace velkor::app {

/// Guarda en `carpeta` la ventana principal vacía, con el reporte `reporte` cargado (si
/// se da), el diálogo de revisión para una predicción y para una inferencia (tomadas de
/// las filas del reporte cuando las hay), la ventana de administración y, con reporte, la
/// ventana de temporada con tres copias del reporte ya procesadas.
/// Necesita una QApplication creada. Devuelve los nombres de los archivos escritos; lanza
/// std::runtime_error si no puede escribir una imagen.
std::vector<std::string> generar_capturas(
    const std::string& carpeta, const std::string& reporte,
    std::function<std::string(const std::string&)> ubicar = &conocimiento::obtener_ruta_recurso);

}  // namespace velkor::app

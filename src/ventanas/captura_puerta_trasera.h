// Capturas de la ventana de administración para revisar su aspecto sin pantalla.
#pragma once

#include <functional>
#include <string>

#include "conocimiento/ruta_recurso.h"

namespace velkor::ventanas {

/// Abre una ventana de administración con los archivos que ubica `ubicar` (por omisión
/// los que se distribuyen junto al programa) y guarda sus dos pestañas en `carpeta` como
/// "puerta_trasera_logica.png" y "puerta_trasera_rag.png". Necesita una QApplication ya
/// creada (basta la plataforma offscreen). Lanza std::runtime_error si no puede escribir
/// una imagen.
void capturar_puerta_trasera(const std::string& carpeta,
                             std::function<std::string(const std::string&)> ubicar =
                                 &velkor::conocimiento::obtener_ruta_recurso);

}  // namespace velkor::ventanas

// Lo que comparten los archivos_<sistema>.cpp y archivos_comun.cpp, fuera de la interfaz.
#pragma once

#include <string>

namespace velkor::sistema::interno {

/// Llama al aviso de al_esperar_cierre, si hay uno.
void avisar_espera(const std::string& ruta);

}  // namespace velkor::sistema::interno

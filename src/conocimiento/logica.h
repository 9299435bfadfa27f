// Archivo de reglas de lógica del asesor (Logica.csv). Ninguna clasificación lo consulta.
#pragma once

#include <string>
#include <vector>

namespace velkor::conocimiento {

struct ReglaLogica {
    std::string palabra;
    std::string ubicacion;
    std::string logica;
    std::string documento;
    bool operator==(const ReglaLogica&) const = default;
};

/// Reglas del archivo en orden, sin el encabezado ni registros de menos de cuatro celdas.
std::vector<ReglaLogica> cargar_logica_reglas(const std::string& ruta);

/// Agrega una regla (cuatro celdas tal cual). Lanza std::runtime_error si no puede escribir.
void guardar_regla_logica(const std::string& ruta, const std::string& palabra,
                          const std::string& ubicacion, const std::string& logica_humana,
                          const std::string& doc_requerido);

}  // namespace velkor::conocimiento

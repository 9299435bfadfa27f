// Rutas del lote: cuándo dos nombres son el mismo archivo y qué le pasa a una base dada.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "lote/modos.h"
#include "proceso/destino_libros.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"

namespace fs = std::filesystem;

namespace velkor::lote {

std::string describir_fallo(const std::exception& e) {
    return sistema::describir_excepcion(e);
}

bool termina_en_xlsx(const std::string& ruta) {
    return velkor::proceso::termina_en_xlsx(ruta);
}

std::string llave_ruta(const fs::path& ruta) {
    return velkor::proceso::llave_ruta(ruta);
}

std::string llave_ruta(const std::string& ruta) {
    return velkor::proceso::llave_ruta(ruta);
}

}  // namespace velkor::lote

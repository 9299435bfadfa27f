// Rutas del lote: cuándo dos nombres son el mismo archivo y qué le pasa a una base dada.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "conocimiento/csv.h"
#include "lote/interno.h"
#include "proceso/destino_libros.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"

namespace fs = std::filesystem;

namespace velkor::lote {

std::string describir_fallo(const std::exception& e) {
    return sistema::describir_excepcion(e);
}

bool termina_en_xlsx(const std::string& ruta) {
    return velkor::termina_en_xlsx(ruta);
}

std::string llave_ruta(const fs::path& ruta) {
    return velkor::llave_ruta(ruta);
}

std::string llave_ruta(const std::string& ruta) {
    return velkor::llave_ruta(ruta);
}

// Aviso de una base que no se podrá leer (se sigue con una base vacía): quien nombró un
// archivo probablemente se equivocó, y una base por omisión dañada (un UTF-16, un NUL) deja
// todas las filas en inferencia sin que nadie sepa por qué.
std::optional<std::string> problema_de_base(const std::string& ruta) {
    return problema_de_lectura(ruta, leer_csv_con_motivo(ruta));
}

std::optional<std::string> problema_de_lectura(const std::string& ruta,
                                               const TablaConMotivo& lectura) {
    if (lectura.motivo == MotivoCsv::leido) return std::nullopt;
    return "la base de conocimiento «" + ruta + "» " + describir_motivo_csv(lectura) +
           "; se sigue con una base vacía (solo reglas e inferencia).";
}

}  // namespace velkor::lote

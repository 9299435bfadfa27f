// Rutas del lote: cuándo dos nombres son el mismo archivo y qué le pasa a una base dada.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "conocimiento/csv.h"
#include "lote/interno.h"
#include "sistema/rutas.h"

namespace fs = std::filesystem;

namespace velkor::lote {

bool termina_en_xlsx(const std::string& ruta) {
    constexpr std::string_view ext = ".xlsx";
    if (ruta.size() < ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), ruta.end() - ext.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}

// Llave de comparación de rutas: dos formas de nombrar el mismo archivo dan la misma.
std::string llave_ruta(const fs::path& ruta) {
    std::error_code ec;
    fs::path absoluta = fs::absolute(ruta, ec);
    if (ec) absoluta = ruta;
    fs::path canonica = fs::weakly_canonical(absoluta, ec);
    std::string s = sistema::utf8_de_ruta(ec ? absoluta.lexically_normal() : canonica);
#ifdef _WIN32
    // NTFS no distingue mayúsculas: "Juan" y "JUAN" serían el mismo archivo.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
    return s;
}

std::string llave_ruta(const std::string& ruta) {
    return llave_ruta(sistema::ruta_desde_utf8(ruta));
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

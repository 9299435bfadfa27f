// El nombre con que se ofrece guardar el Libro Maestro de un contribuyente.
#include "libro/libro.h"

#include <cstddef>
#include <string>

#include "texto/texto.h"

namespace velkor::libro {

std::string sugerir_nombre_archivo(const reporte::InfoContribuyente& info) {
    constexpr std::size_t largo_maximo = 30;
    std::string nombre;
    std::size_t n = 0;
    // Por punto de código: una letra acentuada o un emoji dan un único "_".
    for (char32_t c : texto::a_utf32(info.nombre)) {
        if (n == largo_maximo) break;
        const bool conservar = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                               (c >= U'0' && c <= U'9') || c == U'_';
        nombre.push_back(conservar ? static_cast<char>(c) : '_');
        ++n;
    }
    return "Exogena_Renta_" + nombre + "_AG" + texto::entero(info.ano_gravable) + ".xlsx";
}

}  // namespace velkor::libro

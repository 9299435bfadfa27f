// velkor-lote --aprender: los conceptos de un archivo de revisión que el asesor corrigió en
// una hoja de cálculo se aprenden como si los hubiera confirmado uno por uno en el diálogo.
#include <cstddef>
#include <iostream>
#include <string>

#include "lote/modos.h"
#include "proceso/revision.h"

namespace velkor::lote {

void validar_aprendizaje(const Opciones& o, const std::string& ruta_base) {
    if (llave_ruta(*o.aprender) == llave_ruta(ruta_base))
        throw ErrorUso("el archivo de --aprender no puede ser la base de conocimiento.");
}

namespace {

// Desde cuántas filas una lista es larga y se informa su avance.
constexpr std::size_t kFilasDeListaLarga = 10000;

// 300000 → "300.000".
std::string con_miles(std::size_t n) {
    std::string s = std::to_string(n);
    for (std::size_t i = s.size(); i > 3; i -= 3) s.insert(i - 3, 1, '.');
    return s;
}

}  // namespace

int ejecutar_aprendizaje(const std::string& ruta, const std::string& ruta_base) {
    const proceso::ResultadoAprenderRevision r =
        proceso::aprender_revision(ruta, ruta_base, [](std::size_t aprendidas, std::size_t filas) {
            if (filas < kFilasDeListaLarga) return;
            std::cerr << "velkor-lote: aprendidas " << con_miles(aprendidas) << " de "
                      << con_miles(filas) << '\n';
        });
    if (r.rechazo) {
        std::cerr << "velkor-lote: no se aprendió nada de «" << ruta << "»: " << *r.rechazo
                  << ".\n";
        return 1;
    }
    std::cout << ruta << " → aprendidos: " << r.aprendidos << " | omitidos: " << r.omitidos.size()
              << '\n';
    for (const proceso::FilaNoAprendida& o : r.omitidos)
        std::cout << "  línea " << o.linea << ": omitido, " << o.motivo << '\n';
    std::cout.flush();
    if (!r.detenido) return 0;
    std::cerr << "velkor-lote: se detuvo en la línea " << r.detenido->linea << " de «" << ruta
              << "»: " << r.detenido->motivo << "\nvelkor-lote: "
              << (r.aprendidos == 0 ? std::string("no se aprendió ningún concepto")
                                    : "los " + std::to_string(r.aprendidos) +
                                          " conceptos anteriores quedaron guardados")
              << "; las filas siguientes no se aprendieron.\n";
    return 1;
}

}  // namespace velkor::lote

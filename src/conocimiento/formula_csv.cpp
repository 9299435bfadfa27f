#include "conocimiento/formula_csv.h"

#include <string_view>

namespace velkor::conocimiento {

namespace {

// Empieza por «'»* y luego un carácter con el que la hoja de cálculo arma una fórmula.
bool abre_formula(std::string_view celda) {
    const std::size_t i = celda.find_first_not_of('\'');
    if (i == std::string_view::npos) return false;
    return std::string_view("=+-@\t\r").find(celda[i]) != std::string_view::npos;
}

}  // namespace

std::string proteger_de_formula(std::string celda) {
    if (abre_formula(celda)) celda.insert(celda.begin(), '\'');
    return celda;
}

std::string quitar_proteccion_de_formula(std::string celda) {
    if (!celda.empty() && celda.front() == '\'' && abre_formula(celda)) celda.erase(0, 1);
    return celda;
}

}  // namespace velkor::conocimiento

// Inferencia de último recurso: bandera de banco y cadenas A, B y C de palabras clave.
#pragma once

#include <string>

namespace velkor {

struct ResultadoInferencia {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    bool operator==(const ResultadoInferencia&) const = default;
};

bool es_banco(const std::string& t_u);

/// t_u y d_u ya en mayúsculas y recortados.
ResultadoInferencia inferir_por_palabras(const std::string& t_u, const std::string& d_u, int ag);

}  // namespace velkor

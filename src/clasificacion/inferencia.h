// Inferencia de último recurso: bandera de banco y cadenas A, B y C de palabras clave.
#pragma once

#include <optional>
#include <string>

#include "clasificacion/motivo.h"

namespace velkor::clasificacion {

struct ResultadoInferencia {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    /// La fila de las cadenas A o B que fijó grupo y subgrupo (nada si quedaron los valores
    /// iniciales) y la de la cadena C que fijó el documento, con su palabra clave.
    std::optional<Disparo> por_grupo = {};
    std::optional<Disparo> por_documento = {};
    bool operator==(const ResultadoInferencia&) const = default;
};

/// Bandera de banco: el tercero (ya en mayúsculas) contiene alguna de las 19 palabras de
/// entidades financieras, también dentro de nombres más largos ("NOTARIA 5 DE BOGOTÁ").
bool es_banco(const std::string& t_u);

/// Último recurso de la cascada; siempre responde. Las cadenas A y B dan grupo y subgrupo (B
/// reemplaza a A cuando alguna de sus filas aplica), la C el documento con los años ya
/// escritos. t_u y d_u ya en mayúsculas y recortados.
ResultadoInferencia inferir_por_palabras(const std::string& t_u, const std::string& d_u, int ag);

}  // namespace velkor::clasificacion

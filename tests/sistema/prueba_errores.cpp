// Lo que el usuario lee de una excepción: la falta de memoria en español, lo demás tal cual.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "sistema/archivos.h"

namespace velkor::sistema {
namespace {

TEST(DescribirExcepcion, LaFaltaDeMemoriaSeDiceEnEspanolYLoDemasTalCual) {
    const std::string memoria = "el archivo es demasiado grande para la memoria disponible";
    EXPECT_EQ(describir_excepcion(std::bad_alloc()), memoria);
    EXPECT_EQ(describir_excepcion(std::bad_array_new_length()), memoria);
    EXPECT_EQ(describir_excepcion(std::runtime_error("No se pudo leer «RAG.csv».")),
              "No se pudo leer «RAG.csv».");
}

}  // namespace
}  // namespace velkor::sistema

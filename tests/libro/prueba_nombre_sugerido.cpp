// El nombre con que se ofrece guardar el Libro Maestro: sirve en cualquier sistema de archivos.
#include <gtest/gtest.h>

#include <string>

#include "libro/libro.h"

namespace velkor {
namespace {

TEST(SugerirNombreArchivo, SaneaYCortaElNombre) {
    struct Caso {
        std::string nombre;
        int ag;
        std::string esperado;
    };
    const Caso casos[] = {
        {"INVERSIONES ÁLAMO S.A.S.", 2024, "Exogena_Renta_INVERSIONES__LAMO_S_A_S__AG2024.xlsx"},
        {"COMERCIALIZADORA INTERNACIONAL DEL NORTE LTDA", 2024,
         "Exogena_Renta_COMERCIALIZADORA_INTERNACIONAL_AG2024.xlsx"},
        {reporte::InfoContribuyente{}.nombre, reporte::InfoContribuyente{}.ano_gravable,
         "Exogena_Renta_CONTRIBUYENTE_DECLARANTE_AG2025.xlsx"},
        // Un carácter de cuatro bytes es un solo "_"; el corte cuenta caracteres.
        {"José 😀 Ñ_1", 2023, "Exogena_Renta_Jos______1_AG2023.xlsx"},
        {"ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ", 2023,
         "Exogena_Renta_" + std::string(30, '_') + "_AG2023.xlsx"},
        {"a/b\\c:..", 2023, "Exogena_Renta_a_b_c____AG2023.xlsx"},
        {"", 2025, "Exogena_Renta__AG2025.xlsx"},
    };
    for (const auto& c : casos) {
        reporte::InfoContribuyente info;
        info.nombre = c.nombre;
        info.ano_gravable = c.ag;
        EXPECT_EQ(libro::sugerir_nombre_archivo(info), c.esperado) << c.nombre;
    }
}

}  // namespace
}  // namespace velkor

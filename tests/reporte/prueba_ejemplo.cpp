// El reporte de ejemplo que se entrega en ejemplos/ se lee entero y como se espera.
#include <gtest/gtest.h>

#include <algorithm>

#include "reporte/reporte.h"

using namespace velkor;

TEST(Ejemplo, ReporteDeEjemploSeLee) {
    const auto [info, filas] = reporte::parsear_reporte(std::string(VELKOR_DIR_FUENTE) +
                                                        "/ejemplos/reporte_exogena_2024.xlsx");
    EXPECT_EQ(info.nombre, "GUTIÉRREZ MONTOYA VALENTINA");
    EXPECT_EQ(info.nit, "1020456789");
    EXPECT_EQ(info.ano_gravable, 2024);
    // The count has to stop the test when it is wrong, because front() below has undefined
    // behaviour on an empty vector.
    ASSERT_EQ(filas.size(), 64u) << "la fila en blanco entre bancos y empleador no cuenta";
    EXPECT_EQ(filas.front().tercero, "BANCOLOMBIA S.A.");
    EXPECT_DOUBLE_EQ(filas.front().valor, 18452300.55);
    EXPECT_EQ(filas.front().uso, "Patrimonio");
    // Rows are found by the start of their detail: rfind with position 0 can only match there, so
    // a detail that merely contains the text is passed over. The first match in report order wins.
    auto buscar = [&](const std::string& detalle) {
        const auto it = std::find_if(
            filas.begin(), filas.end(),
            [&](const reporte::FilaExogena& f) { return f.detalle.rfind(detalle, 0) == 0; });
        // A miss gives a default row by value, so end() is not dereferenced.
        return it == filas.end() ? reporte::FilaExogena{} : *it;
    };
    EXPECT_EQ(buscar("TOPE DE INGRESOS").tercero,
              "U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES");
    EXPECT_EQ(buscar("FACTURACIÓN ELECTRÓNICA - Compras").tercero,
              "U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES");
    EXPECT_EQ(buscar("SALDO A FAVOR").tercero, "GUTIÉRREZ MONTOYA VALENTINA");
    EXPECT_DOUBLE_EQ(buscar("Pagos por salarios").valor, 86400000);
    EXPECT_EQ(buscar("Pagos por salarios").info_adic,
              "Formato 2276 - Certificado de ingresos y retenciones");
    EXPECT_DOUBLE_EQ(buscar("Subsidio familiar").valor, 0.0);
    // Third party and use are compared together, so a row of the same bank with another use is not
    // taken for this one.
    const auto tarjeta =
        std::find_if(filas.begin(), filas.end(), [](const reporte::FilaExogena& f) {
            return f.tercero == "BANCO DE BOGOTÁ S.A." && f.uso == "Deudas";
        });
    // Stops here on a miss, since the next line reads through the iterator.
    ASSERT_NE(tarjeta, filas.end());
    EXPECT_DOUBLE_EQ(tarjeta->valor, 1845320.0) << "monto enviado como texto";
}

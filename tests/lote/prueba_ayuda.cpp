// velkor-lote --help como proceso, en cada sistema: la ayuda de Windows no remite a
// herramientas que allí no existen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoyo_lote.h"

namespace velkor::prueba {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(AyudaLote, LosHilosPorOmisionSeExplicanConLoQueEsteSistemaTiene) {
    const Salida r = ejecutar_lote({"--help"});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, IsEmpty());
    EXPECT_THAT(r.salida, HasSubstr("--hilos N"));
#ifdef _WIN32
    EXPECT_THAT(r.salida, AllOf(Not(HasSubstr("taskset")), Not(HasSubstr("contenedor")),
                                HasSubstr("tantos como procesadores\n"
                                          "                       tiene el equipo.")));
#else
    EXPECT_THAT(r.salida, HasSubstr("taskset"));
#endif
}

}  // namespace
}  // namespace velkor::prueba

// Los procesadores del proceso: la cuota de un cgroup y la máscara de afinidad (taskset).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "sistema/procesadores.h"

namespace velkor::sistema {
namespace {

TEST(ProcesadoresDeCuota, CuotaEntrePeriodoHaciaArribaYSinLimiteNada) {
    struct Caso {
        const char* cpu_max;
        std::optional<unsigned> esperado;
    };
    const Caso casos[] = {
        {"max 100000\n", std::nullopt},
        {"150000 100000\n", 2u},
        {"100000 100000", 1u},
        {"50000 100000", 1u},
        {"800000 100000", 8u},
        {"-1 100000", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"100 0", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(procesadores_de_cuota(c.cpu_max), c.esperado) << c.cpu_max;
}

#ifdef __linux__
// Con la máscara de afinidad reducida a un procesador (lo que hace taskset), los hilos
// disponibles son uno aunque la máquina tenga más.
TEST(HilosDisponibles, RespetaLaMascaraDeAfinidad) {
    unsigned con_uno = 0, con_todos = 0;
    std::thread([&] {
        cpu_set_t original;
        ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
        con_todos = hilos_disponibles();
        int primero = 0;
        while (!CPU_ISSET(primero, &original)) ++primero;
        cpu_set_t uno;
        CPU_ZERO(&uno);
        CPU_SET(primero, &uno);
        ASSERT_EQ(sched_setaffinity(0, sizeof uno, &uno), 0);
        con_uno = hilos_disponibles();
        sched_setaffinity(0, sizeof original, &original);
    }).join();
    EXPECT_EQ(con_uno, 1u);
    EXPECT_GE(con_todos, 1u);
    EXPECT_LE(con_todos, std::max(1u, std::thread::hardware_concurrency()));
}
#endif

}  // namespace
}  // namespace velkor::sistema

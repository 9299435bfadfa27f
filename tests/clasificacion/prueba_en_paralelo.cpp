// Clasificación de un reporte repartida entre hilos: con cualquier número de hilos da lo mismo
// que la cascada fila por fila en un hilo, y cada par (tercero, detalle) se clasifica una vez.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clasificacion/cascada.h"
#include "clasificacion/en_paralelo.h"
#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"

namespace velkor {
namespace {

class ClasificarEnParalelo : public ::testing::Test {
  protected:
    // Una base con un par exacto, un detalle conocido y dos conceptos que el motor predice:
    // las filas del reporte caen en cada camino de la cascada.
    void SetUp() override {
        info.ano_gravable = 2024;
        rag.guardar_par("NOTARIA 2", "Venta de activos fijos",
                        conocimiento::EntradaRag{"Escritura de venta", "Activos", "Activos Fijos"});
        rag.guardar_detalle_si_falta(
            "Saldo a favor",
            conocimiento::EntradaRag{"Certificado de saldo [A.G]", "Activos", "Bancos"});
        for (const char* texto : {"BANCO GAMA CDT rendimientos", "FONDO BETA Aportes voluntarios"})
            registros.push_back({texto, "Certificado [A.G]", "Ingresos", "Rentas de Capital"});
        motor.entrenar(registros);
    }

    // `n` filas de pares conocidos, parecidos, nuevos e informativos que se repiten sin
    // orden fijo; un mismo tercero llega con otra grafía y es otro par.
    std::vector<reporte::FilaExogena> reporte(std::size_t n) const {
        static const std::pair<const char*, const char*> pares[] = {
            {"BANCO ALFA", "Intereses ahorros"},
            {"banco alfa ", "Intereses ahorros"},
            {"FONDO BETA", "Aportes pensión"},
            {"MUNICIPIO DE CALI", "Avaluo catastral"},
            {"PEREZ JUAN", "Honorarios"},
            {"NOTARIA 2", "Venta de activos fijos"},
            {"", "TOPE DE INGRESOS"},
            {"BANCO ALFA", "Saldo a favor"},
        };
        std::vector<reporte::FilaExogena> filas;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& [tercero, detalle] = pares[(i * 3 + i / 8) % std::size(pares)];
            std::string d = detalle;
            if (i % 5 == 0) d += " " + std::to_string(i % 23);
            filas.push_back({tercero, d, static_cast<double>(i), "USO", ""});
        }
        return filas;
    }

    reporte::InfoContribuyente info;
    conocimiento::RagDb rag;
    std::vector<clasificacion::RegistroVector> registros;
    clasificacion::MotorVectorialRAG motor;
};

TEST_F(ClasificarEnParalelo, CualquierNumeroDeHilosDaLaCascadaFilaPorFila) {
    // Más filas que el mínimo por hilo y menos (todo en un tramo), y ninguna.
    for (const std::size_t n : {std::size_t{1500}, std::size_t{10}, std::size_t{0}}) {
        const std::vector<reporte::FilaExogena> filas = reporte(n);
        std::vector<clasificacion::Clasificacion> esperado;
        for (const reporte::FilaExogena& f : filas)
            esperado.push_back(clasificacion::clasificar_con_capa_dinamica(
                f.tercero, f.detalle, f.uso, f.info_adic, 2024, rag, motor));
        if (n > 100) {
            // Que el reporte pase por varios caminos de la cascada, no solo por uno.
            std::set<clasificacion::Origen> origenes;
            for (const clasificacion::Clasificacion& c : esperado) origenes.insert(c.origen);
            EXPECT_TRUE(origenes.count(clasificacion::Origen::rag) &&
                        origenes.count(clasificacion::Origen::prediccion_vectorial) &&
                        origenes.count(clasificacion::Origen::inferencia_logica));
        }
        for (const unsigned hilos : {1u, 2u, 7u, 0u}) {
            SCOPED_TRACE(::testing::Message() << n << " filas, " << hilos << " hilos");
            EXPECT_EQ(clasificacion::clasificar_filas(info, filas, rag, motor, hilos), esperado);
            const clasificacion::ClasificacionesPorPar pares =
                clasificacion::clasificar_pares(info, filas, rag, motor, hilos);
            ASSERT_EQ(pares.par_de.size(), filas.size());
            for (std::size_t i = 0; i < filas.size(); ++i) {
                ASSERT_LT(pares.par_de[i], pares.por_par.size()) << i;
                EXPECT_EQ(pares.por_par[pares.par_de[i]], esperado[i]) << i;
            }
        }
    }
}

TEST_F(ClasificarEnParalelo, UnParPorTerceroYDetalleTalComoVinieronEnElOrdenDeSuPrimeraFila) {
    const std::vector<reporte::FilaExogena> filas = reporte(600);
    const clasificacion::ClasificacionesPorPar pares =
        clasificacion::clasificar_pares(info, filas, rag, motor, 4);
    std::map<std::pair<std::string, std::string>, std::uint32_t> visto;
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto [it, nuevo] = visto.try_emplace({filas[i].tercero, filas[i].detalle},
                                                   static_cast<std::uint32_t>(visto.size()));
        EXPECT_EQ(pares.par_de[i], it->second) << i << (nuevo ? " (primera de su par)" : "");
    }
    EXPECT_EQ(pares.por_par.size(), visto.size());
}

// Los hilos que esperan entre una clasificación y la siguiente: muchas seguidas, varias a la
// vez desde otros hilos (una usa los que esperan, las demás arrancan los suyos) y desde un
// proceso hijo que no los heredó dan lo mismo que un hilo, sin quedarse esperando.
TEST_F(ClasificarEnParalelo, ClasificacionesSeguidasYALaVezDanLoMismoQueUnHilo) {
    const std::vector<reporte::FilaExogena> filas = reporte(2000);
    const auto en_uno = clasificacion::clasificar_filas(info, filas, rag, motor, 1);
    for (std::size_t vez = 0; vez < 20; ++vez) {
        // De pocos pares a todos: cada vez pide otro número de hilos.
        const std::vector<reporte::FilaExogena> parte(
            filas.begin(), filas.begin() + static_cast<std::ptrdiff_t>(40 + 100 * vez));
        const auto r = clasificacion::clasificar_filas(info, parte, rag, motor,
                                                       static_cast<unsigned>(1 + vez % 6));
        ASSERT_TRUE(std::equal(r.begin(), r.end(), en_uno.begin())) << vez;
    }
    std::vector<std::vector<clasificacion::Clasificacion>> a_la_vez(4);
    std::vector<std::thread> hilos;
    for (auto& r : a_la_vez)
        hilos.emplace_back(
            [&] { r = clasificacion::clasificar_filas(info, filas, rag, motor, 4); });
    for (auto& h : hilos) h.join();
    for (const auto& r : a_la_vez) EXPECT_EQ(r, en_uno);
#ifndef _WIN32
    const pid_t hijo = fork();
    ASSERT_NE(hijo, -1);
    if (hijo == 0)
        _exit(clasificacion::clasificar_filas(info, filas, rag, motor, 4) == en_uno ? 0 : 1);
    // Un hijo que espera a hilos que no tiene no termina nunca: se le da un minuto.
    int estado = 0;
    pid_t listo = 0;
    for (int i = 0; i < 600 && listo == 0; ++i) {
        listo = waitpid(hijo, &estado, WNOHANG);
        if (listo == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (listo == 0) {
        kill(hijo, SIGKILL);
        waitpid(hijo, &estado, 0);
        FAIL() << "el proceso hijo se quedó esperando";
    }
    ASSERT_EQ(listo, hijo);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
#endif
}

}  // namespace
}  // namespace velkor

#include "clasificacion/en_paralelo.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "sistema/procesadores.h"

namespace velkor {

namespace {

// Reparte [0, total) entre a lo sumo `hilos` hilos en tramos pequeños tomados por turno, así
// los tramos costosos (predicción) no se concentran en un solo hilo. Arrancar un hilo cuesta
// lo que clasificar unos pocos pares: un reporte de unos cientos de filas ya usa varios. La primera
// excepción de un hilo detiene el reparto y se relanza aquí.
void repartir(std::size_t total, unsigned hilos,
              const std::function<void(std::size_t, std::size_t)>& tramo) {
    constexpr std::size_t minimos_por_hilo = 16;
    const std::size_t n =
        std::min<std::size_t>(hilos, std::max<std::size_t>(1, total / minimos_por_hilo));
    if (n <= 1) {
        tramo(0, total);
        return;
    }
    // Unos cuatro tramos por hilo en lo chico, para que todos tengan; de 64 en lo grande.
    const std::size_t tamano_tramo = std::clamp<std::size_t>(total / (n * 4), 1, 64);
    std::atomic<std::size_t> siguiente{0};
    std::vector<std::exception_ptr> errores(n);
    std::vector<std::thread> trabajadores;
    trabajadores.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        trabajadores.emplace_back([&, t] {
            try {
                for (;;) {
                    const std::size_t desde = siguiente.fetch_add(tamano_tramo);
                    if (desde >= total) break;
                    tramo(desde, std::min(total, desde + tamano_tramo));
                }
            } catch (...) {
                errores[t] = std::current_exception();
                siguiente = total;
            }
        });
    }
    for (auto& h : trabajadores) h.join();
    for (const auto& e : errores)
        if (e) std::rethrow_exception(e);
}

}  // namespace

ClasificacionesPorPar clasificar_pares(const InfoContribuyente& info,
                                       const std::vector<FilaExogena>& filas, const RagDb& rag_db,
                                       const MotorVectorialRAG& motor, unsigned hilos) {
    const int ag = info.ano_gravable;
    // La cascada solo lee el tercero y el detalle: cada par distinto se clasifica una vez (en
    // un reporte típico se repiten mucho).
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, HashLlavePar>
        indice_par;
    indice_par.reserve(filas.size());
    ClasificacionesPorPar r;
    r.par_de.resize(filas.size());
    std::vector<std::size_t> primera_fila;
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto [it, nuevo] = indice_par.try_emplace(
            {filas[i].tercero, filas[i].detalle}, static_cast<std::uint32_t>(primera_fila.size()));
        if (nuevo) primera_fila.push_back(i);
        r.par_de[i] = it->second;
    }
    r.por_par.resize(primera_fila.size());
    if (hilos == 0) hilos = sistema::hilos_disponibles();
    repartir(r.por_par.size(), hilos, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t k = desde; k < hasta; ++k) {
            const FilaExogena& f = filas[primera_fila[k]];
            r.por_par[k] = clasificar_con_capa_dinamica(f.tercero, f.detalle, f.uso, f.info_adic,
                                                        ag, rag_db, motor);
        }
    });
    return r;
}

std::vector<Clasificacion> clasificar_filas(const InfoContribuyente& info,
                                            const std::vector<FilaExogena>& filas,
                                            const RagDb& rag_db, const MotorVectorialRAG& motor,
                                            unsigned hilos) {
    if (hilos == 0) hilos = sistema::hilos_disponibles();
    const ClasificacionesPorPar pares = clasificar_pares(info, filas, rag_db, motor, hilos);
    // Copiar una clasificación (textos y motivo) cuesta tanto como varias búsquedas: también
    // se reparte.
    std::vector<Clasificacion> resultado(filas.size());
    repartir(filas.size(), hilos, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t i = desde; i < hasta; ++i) resultado[i] = pares.por_par[pares.par_de[i]];
    });
    return resultado;
}

}  // namespace velkor

#include "clasificacion/en_paralelo.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "sistema/procesadores.h"

namespace velkor::clasificacion {

namespace {

// Hilos que esperan trabajo entre una clasificación y la siguiente: arrancar un hilo cuesta
// tanto como clasificar varias filas, y un lote de muchos reportes pequeños no los arranca de
// nuevo para cada uno. Corre una tarea a la vez; quien llega mientras otra corre, o desde un
// proceso hijo (fork) que no heredó sus hilos, arranca los suyos.
class Cuadrilla {
  public:
    ~Cuadrilla() {
        {
            const std::lock_guard<std::mutex> cerrojo(_m);
            _salir = true;
        }
        _hay_trabajo.notify_all();
        for (std::thread& h : _hilos) h.join();
    }

    // Corre f(0) en el hilo que llama y f(1) … f(n - 1) en hilos de la cuadrilla, y vuelve
    // cuando terminan todas. f no lanza. Falso, sin correr nada, si la cuadrilla está ocupada.
    // Si no se pueden arrancar más hilos, corre las que faltan en el que llama.
    bool correr(std::size_t n, const std::function<void(std::size_t)>& f) {
#ifndef _WIN32
        if (::getpid() != _proceso) return false;
#endif
        const std::unique_lock<std::mutex> turno(_ocupada, std::try_to_lock);
        if (!turno.owns_lock()) return false;
        std::size_t en_hilos = 0;
        {
            const std::lock_guard<std::mutex> cerrojo(_m);
            while (_hilos.size() + 1 < n) {
                try {
                    _hilos.emplace_back([this, k = _hilos.size() + 1] { trabajar(k); });
                } catch (const std::system_error&) {
                    break;
                }
            }
            en_hilos = std::min(n, _hilos.size() + 1);
            _f = &f;
            _pedidos = en_hilos;
            _pendientes = en_hilos - 1;
            ++_vuelta;
        }
        _hay_trabajo.notify_all();
        f(0);
        for (std::size_t k = en_hilos; k < n; ++k) f(k);
        std::unique_lock<std::mutex> cerrojo(_m);
        _terminaron.wait(cerrojo, [&] { return _pendientes == 0; });
        _f = nullptr;
        return true;
    }

  private:
    void trabajar(std::size_t k) {
        std::uint64_t vista = 0;
        std::unique_lock<std::mutex> cerrojo(_m);
        for (;;) {
            _hay_trabajo.wait(cerrojo, [&] { return _salir || _vuelta != vista; });
            if (_salir) return;
            vista = _vuelta;
            // Una vuelta que no lo pide no espera por él.
            if (k >= _pedidos) continue;
            const std::function<void(std::size_t)>& f = *_f;
            cerrojo.unlock();
            f(k);
            cerrojo.lock();
            if (--_pendientes == 0) _terminaron.notify_one();
        }
    }

#ifndef _WIN32
    const pid_t _proceso = ::getpid();
#endif
    std::mutex _ocupada;  // la tarea en curso
    std::mutex _m;
    std::condition_variable _hay_trabajo, _terminaron;
    std::vector<std::thread> _hilos;  // el hilo k - 1 corre f(k)
    const std::function<void(std::size_t)>* _f = nullptr;
    std::size_t _pedidos = 0;     // f(k) con k < _pedidos en esta vuelta
    std::size_t _pendientes = 0;  // de esas, las que corren en hilos y no terminaron
    std::uint64_t _vuelta = 0;
    bool _salir = false;
};

Cuadrilla& cuadrilla() {
    static Cuadrilla c;
    return c;
}

// Reparte [0, total) entre a lo sumo `hilos` hilos (el que llama entre ellos) en tramos
// pequeños tomados por turno, así los tramos costosos (predicción) no se concentran en un solo
// hilo. Un reporte de unos cientos de filas ya usa varios. La primera excepción de un hilo
// detiene el reparto y se relanza aquí.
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
    const std::function<void(std::size_t)> trabajo = [&](std::size_t t) {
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
    };
    if (!cuadrilla().correr(n, trabajo)) {
        // Otra clasificación usa la cuadrilla: hilos propios.
        std::vector<std::thread> trabajadores;
        trabajadores.reserve(n - 1);
        for (std::size_t t = 1; t < n; ++t) {
            try {
                trabajadores.emplace_back(trabajo, t);
            } catch (const std::system_error&) {
                trabajo(t);  // sin hilos disponibles: lo hace este
            }
        }
        trabajo(0);
        for (auto& h : trabajadores) h.join();
    }
    for (const auto& e : errores)
        if (e) std::rethrow_exception(e);
}

}  // namespace

ClasificacionesPorPar clasificar_pares(const reporte::InfoContribuyente& info,
                                       const std::vector<reporte::FilaExogena>& filas,
                                       const conocimiento::RagDb& rag_db,
                                       const MotorVectorialRAG& motor, unsigned hilos) {
    const int ag = info.ano_gravable;
    // La cascada solo lee el tercero y el detalle: cada par distinto se clasifica una vez (en
    // un reporte típico se repiten mucho).
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t,
                       conocimiento::HashLlavePar>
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
            const reporte::FilaExogena& f = filas[primera_fila[k]];
            r.por_par[k] = clasificar_con_capa_dinamica(f.tercero, f.detalle, f.uso, f.info_adic,
                                                        ag, rag_db, motor);
        }
    });
    return r;
}

std::vector<Clasificacion> clasificar_filas(const reporte::InfoContribuyente& info,
                                            const std::vector<reporte::FilaExogena>& filas,
                                            const conocimiento::RagDb& rag_db,
                                            const MotorVectorialRAG& motor, unsigned hilos) {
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

}  // namespace velkor::clasificacion

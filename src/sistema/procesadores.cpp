#include "sistema/procesadores.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace velkor::sistema {

std::optional<unsigned> procesadores_de_cuota(std::string_view cpu_max) {
    // "cuota periodo" en microsegundos, o "max periodo" sin límite.
    const std::size_t espacio = cpu_max.find(' ');
    if (espacio == std::string_view::npos) return std::nullopt;
    const std::string_view cuota = cpu_max.substr(0, espacio);
    std::string_view periodo = cpu_max.substr(espacio + 1);
    while (!periodo.empty() && (periodo.back() == '\n' || periodo.back() == ' '))
        periodo.remove_suffix(1);
    long long q = 0, p = 0;
    if (std::from_chars(cuota.data(), cuota.data() + cuota.size(), q).ptr !=
            cuota.data() + cuota.size() ||
        std::from_chars(periodo.data(), periodo.data() + periodo.size(), p).ptr !=
            periodo.data() + periodo.size() ||
        q <= 0 || p <= 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::max(1LL, (q + p - 1) / p));
}

namespace {

#ifdef __linux__
std::optional<std::string> leer_linea(const std::string& ruta) {
    std::ifstream f(ruta);
    std::string linea;
    if (!f || !std::getline(f, linea)) return std::nullopt;
    return linea;
}

// La menor cuota de CPU del cgroup del proceso y de sus ancestros (cgroup v2), o la del
// cgroup v1 del controlador cpu. Nada si no hay límite o no se puede leer.
std::optional<unsigned> cuota_del_cgroup() {
    std::ifstream f("/proc/self/cgroup");
    std::string linea;
    std::optional<unsigned> menor;
    auto considerar = [&](std::optional<unsigned> c) {
        if (c && (!menor || *c < *menor)) menor = c;
    };
    while (std::getline(f, linea)) {
        const std::size_t a = linea.find(':');
        const std::size_t b = linea.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controladores = linea.substr(a + 1, b - a - 1);
        std::string ruta = linea.substr(b + 1);
        if (controladores.empty()) {
            for (;;) {
                if (auto l = leer_linea("/sys/fs/cgroup" + ruta + "/cpu.max"))
                    considerar(procesadores_de_cuota(*l));
                if (ruta.empty() || ruta == "/") break;
                ruta.resize(ruta.rfind('/'));
            }
        } else if ((',' + controladores + ',').find(",cpu,") != std::string::npos) {
            for (const std::string base : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                const auto q = leer_linea(base + ruta + "/cpu.cfs_quota_us");
                const auto p = leer_linea(base + ruta + "/cpu.cfs_period_us");
                if (q && p) considerar(procesadores_de_cuota(*q + " " + *p));
            }
        }
    }
    return menor;
}
#endif

}  // namespace

unsigned hilos_disponibles() {
    unsigned n = std::thread::hardware_concurrency();
#ifdef __linux__
    // hardware_concurrency cuenta los procesadores de la máquina, no los que taskset o un
    // contenedor dejan a este proceso.
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0) {
        n = static_cast<unsigned>(CPU_COUNT(&conjunto));
    }
    if (const auto cuota = cuota_del_cgroup()) n = std::min(n == 0 ? *cuota : n, *cuota);
#endif
    return std::max(1u, n);
}

}  // namespace velkor::sistema

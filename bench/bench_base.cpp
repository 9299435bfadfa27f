// La base de conocimiento a 10.000, 100.000 y 1.000.000 de registros: tiempo de carga
// (lectura de RAG.csv, índice exacto y entrenamiento del motor) por registro, memoria que
// queda ocupada por registro (índice y motor juntos) y pico de memoria de la carga por
// registro. Cada tamaño se carga en un proceso hijo propio, así el pico (VmHWM) y la
// memoria del montón (mallinfo2) son solo los de esa carga. Después se agregan 10 registros
// al archivo y se mide la recarga que pone al día la base cargada (solo lee e indexa lo
// agregado) contra una carga completa del archivo que creció.
//
// Uso: bench_base [registros…]; sin argumentos, los tres tamaños.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "apoyo_bench.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"

namespace fs = std::filesystem;
using namespace velkor;

namespace {

// Base de una firma: muchos terceros distintos (crecen con la base), los conceptos de
// exógena con un número y algunos comodines.
void escribir_base(const fs::path& ruta, std::size_t registros, std::size_t desde = 0) {
    std::mt19937_64 azar(20240601 + desde);
    std::ofstream f(ruta, desde == 0 ? std::ios::binary : std::ios::binary | std::ios::app);
    if (desde == 0) {
        f << conocimiento::formatear_registro_csv({"Consecutivo", "Nombre / Razón Social",
                                                   "Detalle", "Documento Requerido", "Grupo",
                                                   "Subgrupo"});
    }
    const std::size_t terceros = std::max<std::size_t>(4000, (desde + registros) / 5);
    for (std::size_t i = desde; i < desde + registros; ++i) {
        const bench::Concepto& c = bench::kConceptos[azar() % bench::kNumConceptos];
        const bool comodin = i % 50 == 0;
        std::string detalle = c.detalle;
        if (!comodin) detalle += " " + std::to_string(azar() % 30);
        f << conocimiento::formatear_registro_csv(
            {std::to_string(i + 1), comodin ? "GLOBAL" : bench::tercero(azar() % terceros), detalle,
             c.doc, c.grupo, c.subgrupo});
    }
}

long kb_de(const char* campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    const std::string prefijo = std::string(campo) + ":";
    while (std::getline(f, linea)) {
        if (linea.rfind(prefijo, 0) == 0) return std::stol(linea.substr(prefijo.size()));
    }
    return -1;
}

std::size_t monton() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Medida {
    double segundos;
    double bytes_retenidos;
    double kb_pico;
    std::size_t registros;
    double recarga_s;   // poner al día tras agregar 10 registros, en cuanto termina la carga
    double otra_s;      // otra vez, tras agregar otros 10
    double completa_s;  // carga completa del archivo que creció
    bool recarga_igual;
};

constexpr std::size_t kAgregados = 10;

double segundos_desde(std::chrono::steady_clock::time_point inicio) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// En el hijo: carga la base, mide y escribe la medida en `tubo`.
[[noreturn]] void medir_en_hijo(const fs::path& ruta, int tubo) {
    // Reinicia el pico de memoria residente del proceso (VmHWM) a la residente actual.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rss_antes = kb_de("VmRSS");
    const std::size_t antes = monton();
    const auto inicio = std::chrono::steady_clock::now();
    auto base = clasificacion::cargar_rag_y_motor(ruta.string());
    Medida m{segundos_desde(inicio),
             static_cast<double>(monton() - antes),
             static_cast<double>(kb_de("VmHWM") - rss_antes),
             base.second.numero_registros(),
             0.0,
             0.0,
             0.0,
             false};

    // La primera recarga llega justo tras la carga, con el montón lleno de los trozos
    // liberados de la tabla leída (malloc los ordena de a poco en las reservas que siguen);
    // la segunda, como tras una corrida.
    std::size_t n = base.second.numero_registros();
    escribir_base(ruta, kAgregados, n);
    auto inicio_recarga = std::chrono::steady_clock::now();
    clasificacion::Recarga como =
        clasificacion::recargar_rag_y_motor(ruta.string(), base.first, base.second);
    m.recarga_s = segundos_desde(inicio_recarga);
    n += kAgregados;
    escribir_base(ruta, kAgregados, n);
    inicio_recarga = std::chrono::steady_clock::now();
    if (como == clasificacion::Recarga::agregados)
        como = clasificacion::recargar_rag_y_motor(ruta.string(), base.first, base.second);
    m.otra_s = segundos_desde(inicio_recarga);
    const std::size_t tamano = base.first.size();
    const auto ultimo = base.second.predecir(base.second.registro(n).texto_completo);
    base = {};
    const auto inicio_completa = std::chrono::steady_clock::now();
    const auto completa = clasificacion::cargar_rag_y_motor(ruta.string());
    m.completa_s = segundos_desde(inicio_completa);
    m.recarga_igual =
        como == clasificacion::Recarga::agregados && completa.first.size() == tamano &&
        completa.second.numero_registros() == n + kAgregados &&
        completa.second.predecir(completa.second.registro(n).texto_completo) == ultimo;
    if (write(tubo, &m, sizeof m) != sizeof m) _exit(1);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> tamanos = {10'000, 100'000, 1'000'000};
    if (argc > 1) {
        tamanos.clear();
        for (int i = 1; i < argc; ++i) tamanos.push_back(std::stoul(argv[i]));
    }
    const fs::path dir =
        fs::temp_directory_path() / ("velkor_bench_base_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%10s %12s %16s %18s %16s %16s %14s %14s\n", "registros", "carga_s", "carga_us/reg",
                "retenido_B/reg", "pico_B/reg", "recarga+10_ms", "otra+10_ms", "completa_ms");
    for (const std::size_t n : tamanos) {
        const fs::path ruta = dir / ("RAG_" + std::to_string(n) + ".csv");
        escribir_base(ruta, n);
        int tubo[2];
        if (pipe(tubo) != 0) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(tubo[0]);
            medir_en_hijo(ruta, tubo[1]);
        }
        close(tubo[1]);
        Medida m{};
        const bool leida = read(tubo[0], &m, sizeof m) == sizeof m;
        close(tubo[0]);
        int estado = 0;
        waitpid(pid, &estado, 0);
        if (!leida || m.registros == 0) {
            std::fprintf(stderr, "bench_base: la carga de %zu registros falló\n", n);
            return 1;
        }
        if (!m.recarga_igual) {
            std::fprintf(stderr, "bench_base: la recarga de %zu registros no es la completa\n", n);
            return 1;
        }
        const double r = static_cast<double>(m.registros);
        std::printf("%10zu %12.2f %16.2f %18.0f %16.0f %16.1f %14.1f %14.1f\n", n, m.segundos,
                    m.segundos * 1e6 / r, m.bytes_retenidos / r, m.kb_pico * 1024.0 / r,
                    m.recarga_s * 1e3, m.otra_s * 1e3, m.completa_s * 1e3);
        std::fflush(stdout);
        fs::remove(ruta);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

// velkor-lote --aprender a 1.000, 10.000 y 100.000 filas: tiempo de aprender una lista de
// revisión entera sobre una base de una firma (20.000 registros), y pico de memoria residente
// del aprendizaje frente al tamaño de la lista. Cada tamaño corre en un proceso hijo propio,
// así el pico (VmHWM) es solo el suyo. Una de cada diez filas ya está en la base igual (se
// omite) y el resto se aprende.
//
// Uso: bench_aprender [filas…]; sin argumentos, los tres tamaños.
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
#include "conocimiento/csv.h"
#include "proceso/revision.h"

namespace fs = std::filesystem;
using namespace velkor;

namespace {

constexpr std::size_t kRegistrosBase = 20000;

// Base y revisión con los mismos conceptos: la fila i de la revisión es el registro i de la
// base cuando i % 10 == 0 (ya sabido), y si no un tercero nuevo.
void escribir_archivos(const fs::path& base, const fs::path& revision, std::size_t filas) {
    std::mt19937_64 azar(20240601);
    std::ofstream b(base, std::ios::binary);
    b << conocimiento::formatear_registro_csv({"Consecutivo", "Nombre / Razón Social", "Detalle",
                                               "Documento Requerido", "Grupo", "Subgrupo"});
    std::vector<conocimiento::FilaCsv> sabidos;
    for (std::size_t i = 0; i < kRegistrosBase; ++i) {
        const bench::Concepto& c = bench::kConceptos[azar() % bench::kNumConceptos];
        conocimiento::FilaCsv f{std::to_string(i + 1),
                                bench::tercero(azar() % 4000),
                                std::string(c.detalle) + " " + std::to_string(azar() % 30),
                                c.doc,
                                c.grupo,
                                c.subgrupo};
        b << conocimiento::formatear_registro_csv(f);
        sabidos.push_back(std::move(f));
    }
    std::ofstream r(revision, std::ios::binary);
    r << conocimiento::formatear_registro_csv({"Reporte", "Año gravable", "Nombre / Razón Social",
                                               "Detalle", "Documento Propuesto", "Grupo",
                                               "Subgrupo", "Motivo"});
    for (std::size_t i = 0; i < filas; ++i) {
        if (i % 10 == 0) {
            const conocimiento::FilaCsv& s = sabidos[i / 10 % sabidos.size()];
            r << conocimiento::formatear_registro_csv(
                {"reporte.xlsx", "2024", s[1], s[2], s[3], s[4], s[5], "coincidencia exacta"});
            continue;
        }
        const bench::Concepto& c = bench::kConceptos[azar() % bench::kNumConceptos];
        r << conocimiento::formatear_registro_csv(
            {"reporte.xlsx", "2024", "CLIENTE NUEVO " + std::to_string(i),
             std::string(c.detalle) + " " + std::to_string(i % 97), c.doc, c.grupo, c.subgrupo,
             "similitud 0,42"});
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

struct Medida {
    double segundos;
    double kb_pico;
    std::size_t aprendidos;
    std::size_t omitidos;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> tamanos = {1'000, 10'000, 100'000};
    if (argc > 1) {
        tamanos.clear();
        for (int i = 1; i < argc; ++i) tamanos.push_back(std::stoul(argv[i]));
    }
    const fs::path dir =
        fs::temp_directory_path() / ("velkor_bench_aprender_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%10s %12s %12s %12s %12s %16s\n", "filas", "segundos", "us/fila", "aprendidos",
                "omitidos", "pico/lista");
    for (const std::size_t n : tamanos) {
        const fs::path base = dir / "RAG.csv";
        const fs::path revision = dir / "revision.csv";
        escribir_archivos(base, revision, n);
        int tubo[2];
        if (pipe(tubo) != 0) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(tubo[0]);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long rss_antes = kb_de("VmRSS");
            const auto inicio = std::chrono::steady_clock::now();
            const auto r = proceso::aprender_revision(revision.string(), base.string());
            const Medida m{
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count(),
                static_cast<double>(kb_de("VmHWM") - rss_antes), r.aprendidos, r.omitidos.size()};
            if (r.rechazo || r.detenido || write(tubo[1], &m, sizeof m) != sizeof m) _exit(1);
            _exit(0);
        }
        close(tubo[1]);
        Medida m{};
        const bool leida = read(tubo[0], &m, sizeof m) == sizeof m;
        close(tubo[0]);
        int estado = 0;
        waitpid(pid, &estado, 0);
        if (!leida || m.aprendidos + m.omitidos != n) {
            std::fprintf(stderr, "bench_aprender: el aprendizaje de %zu filas falló\n", n);
            return 1;
        }
        const double lista = static_cast<double>(fs::file_size(revision));
        std::printf("%10zu %12.2f %12.1f %12zu %12zu %15.1fx\n", n, m.segundos,
                    m.segundos * 1e6 / static_cast<double>(n), m.aprendidos, m.omitidos,
                    m.kb_pico * 1024.0 / lista);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

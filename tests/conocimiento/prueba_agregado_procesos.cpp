// Agregado a un CSV desde varios procesos a la vez, en una forma que corre igual en Linux y en
// Windows: el ejecutable de la prueba se lanza a sí mismo como hijo (sin fork). Ningún registro
// se pierde ni se parte y el encabezado queda una sola vez, aunque el archivo no exista al
// empezar (todos quieren crearlo a la vez).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apoyo_comun.h"
#include "conocimiento/csv.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using velkor::conocimiento::FilaCsv;

namespace {

constexpr int kHijos = 4;
constexpr int kRegistrosPorHijo = 40;
const FilaCsv kEncabezado = {"Palabra Clave", "Ubicación / Campo", "Lógica", "Documento"};

std::string este_ejecutable() {
#ifdef _WIN32
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    const std::u8string u = fs::path(std::wstring(buf, n)).u8string();
    return std::string(u.begin(), u.end());
#else
    return fs::read_symlink("/proc/self/exe").string();
#endif
}

void poner_variable(const char* nombre, const std::string& valor) {
#ifdef _WIN32
    _putenv_s(nombre, valor.c_str());
#else
    ::setenv(nombre, valor.c_str(), 1);
#endif
}

// Un registro largo con el delimitador y comillas dentro: partido o intercalado no se relee.
FilaCsv registro(int hijo, int i) {
    const std::string id = std::to_string(hijo) + "-" + std::to_string(i);
    return {"CLAVE " + id, "Campo; con \"comillas\" " + id, std::string(300, 'x') + id,
            "Doc " + id};
}

}  // namespace

// El papel de hijo: solo actúa cuando lo lanza la prueba de abajo.
TEST(AgregadoProcesos, Hijo) {
    const char* ruta = std::getenv("VELKOR_AGREGADO_RUTA");
    const char* hijo = std::getenv("VELKOR_AGREGADO_HIJO");
    if (!ruta || !hijo) GTEST_SKIP() << "solo como proceso hijo";
    // Todos empiezan a la vez: esperan la señal del padre.
    const std::string senal = std::string(ruta) + ".ya";
    for (int i = 0; i < 6000 && !fs::exists(senal); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // El número de proceso distingue a cada hijo sin tocar el entorno mientras otros se lanzan.
#ifdef _WIN32
    const int yo = static_cast<int>(GetCurrentProcessId());
#else
    const int yo = static_cast<int>(::getpid());
#endif
    for (int i = 0; i < kRegistrosPorHijo; ++i)
        velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, registro(yo, i));
}

constexpr int kCorrecciones = 40;
const FilaCsv kCorregido = {"CORREGIR", "Detalle", "", "Doc"};

FilaCsv correccion(int n) {
    return {"CORREGIR", "Detalle", "corrección " + std::to_string(n), "Doc"};
}

// El papel del que corrige el primer registro una y otra vez mientras los otros agregan: cada
// corrección debe guardarse (sale con 1 y el motivo si una no se guardó).
TEST(AgregadoProcesos, HijoQueCorrige) {
    const char* ruta = std::getenv("VELKOR_AGREGADO_RUTA");
    if (!ruta || !std::getenv("VELKOR_AGREGADO_HIJO")) GTEST_SKIP() << "solo como proceso hijo";
    const std::string senal = std::string(ruta) + ".ya";
    for (int i = 0; i < 6000 && !fs::exists(senal); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int n = 1; n <= kCorrecciones; ++n) {
        try {
            const velkor::conocimiento::LecturaCsv leida =
                velkor::conocimiento::leer_csv_para_corregir(ruta);
            velkor::conocimiento::reescribir_registros_csv(ruta, leida, {{1, correccion(n)}});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corrección %d: %s\n", n, e.what());
            std::exit(1);
        }
    }
}

// Correcciones y agregados a la vez desde varios procesos: ninguna corrección falla ni espera
// sin fin (lo agregado entretanto se conserva tras lo corregido), ningún agregado falla ni se
// pierde, y la última corrección es la que queda.
TEST(AgregadoProcesos, CorreccionesYAgregadosALaVezNoFallanNiPierdenNada) {
    if (std::getenv("VELKOR_AGREGADO_HIJO")) GTEST_SKIP() << "dentro de un hijo";
    const velkor::prueba::CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    velkor::conocimiento::agregar_registro_csv(ruta, kEncabezado, kCorregido);
    poner_variable("VELKOR_AGREGADO_RUTA", ruta);
    poner_variable("VELKOR_AGREGADO_HIJO", "1");
    const std::string exe = este_ejecutable();
    std::vector<std::thread> hilos;
    constexpr int kAgregadores = 3;
    std::vector<int> codigos(kAgregadores + 1, -1);
    for (int h = 0; h <= kAgregadores; ++h) {
        std::string orden = "\"" + exe + "\" --gtest_filter=AgregadoProcesos." +
                            (h == 0 ? "HijoQueCorrige" : "Hijo");
#ifdef _WIN32
        orden = "\"" + orden + "\"";
#endif
        hilos.emplace_back([orden, &codigos, h] { codigos[h] = std::system(orden.c_str()); });
    }
    velkor::prueba::escribir_archivo(ruta + ".ya", "");
    for (auto& t : hilos) t.join();
    poner_variable("VELKOR_AGREGADO_HIJO", "");
#ifndef _WIN32
    ::unsetenv("VELKOR_AGREGADO_HIJO");
#endif
    EXPECT_EQ(codigos[0], 0) << "una corrección no se guardó (ver arriba)";
    for (int h = 1; h <= kAgregadores; ++h) EXPECT_EQ(codigos[h], 0) << "agregador " << h;

    const auto tabla = velkor::conocimiento::leer_csv_universal(ruta);
    ASSERT_EQ(tabla.size(), std::size_t{2 + kAgregadores * kRegistrosPorHijo});
    EXPECT_EQ(tabla[0], kEncabezado);
    EXPECT_EQ(tabla[1], correccion(kCorrecciones));
    std::map<int, std::set<int>> por_hijo;
    for (auto fila = tabla.begin() + 2; fila != tabla.end(); ++fila) {
        int hijo = -1, i = -1;
        ASSERT_EQ(std::sscanf(fila->front().c_str(), "CLAVE %d-%d", &hijo, &i), 2) << fila->front();
        EXPECT_EQ(*fila, registro(hijo, i));
        EXPECT_TRUE(por_hijo[hijo].insert(i).second) << "repetido " << hijo << "-" << i;
    }
    EXPECT_EQ(por_hijo.size(), std::size_t{kAgregadores});
    for (const auto& [hijo, indices] : por_hijo)
        EXPECT_EQ(indices.size(), std::size_t{kRegistrosPorHijo}) << "hijo " << hijo;
}

TEST(AgregadoProcesos, VariosProcesosALaVezNoPierdenNiPartenRegistros) {
    if (std::getenv("VELKOR_AGREGADO_HIJO")) GTEST_SKIP() << "dentro de un hijo";
    const velkor::prueba::CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    poner_variable("VELKOR_AGREGADO_RUTA", ruta);

    const std::string exe = este_ejecutable();
    // El entorno se fija una vez antes de lanzar y no cambia hasta que todos terminan: cambiarlo
    // mientras otro hilo está dentro de std::system es una carrera (con la máquina cargada, dos
    // hijos llegaban a heredar el mismo número).
    poner_variable("VELKOR_AGREGADO_HIJO", "1");
    std::string orden = "\"" + exe + "\" --gtest_filter=AgregadoProcesos.Hijo";
#ifdef _WIN32
    orden = "\"" + orden + "\"";  // cmd /c quita el primer y el último par de comillas
#endif
    std::vector<std::thread> hilos;
    std::vector<int> codigos(kHijos, -1);
    for (int h = 0; h < kHijos; ++h)
        hilos.emplace_back([orden, &codigos, h] { codigos[h] = std::system(orden.c_str()); });
    velkor::prueba::escribir_archivo(ruta + ".ya", "");
    for (auto& t : hilos) t.join();
    poner_variable("VELKOR_AGREGADO_HIJO", "");
#ifndef _WIN32
    ::unsetenv("VELKOR_AGREGADO_HIJO");
#endif
    for (int h = 0; h < kHijos; ++h) EXPECT_EQ(codigos[h], 0) << "hijo " << h;

    const auto tabla = velkor::conocimiento::leer_csv_universal(ruta);
    ASSERT_EQ(tabla.size(), std::size_t{1 + kHijos * kRegistrosPorHijo});
    EXPECT_EQ(tabla.front(), kEncabezado);
    // Cada registro está entero (se rearma igual desde su clave) y cada hijo dejó los suyos,
    // del primero al último, una sola vez.
    std::map<int, std::set<int>> por_hijo;
    for (auto fila = tabla.begin() + 1; fila != tabla.end(); ++fila) {
        ASSERT_FALSE(fila->empty());
        int hijo = -1, i = -1;
        ASSERT_EQ(std::sscanf(fila->front().c_str(), "CLAVE %d-%d", &hijo, &i), 2) << fila->front();
        EXPECT_EQ(*fila, registro(hijo, i));
        EXPECT_TRUE(por_hijo[hijo].insert(i).second) << "repetido " << hijo << "-" << i;
    }
    EXPECT_EQ(por_hijo.size(), std::size_t{kHijos});
    for (const auto& [hijo, indices] : por_hijo) {
        EXPECT_EQ(indices.size(), std::size_t{kRegistrosPorHijo}) << "hijo " << hijo;
        if (!indices.empty()) {
            EXPECT_EQ(*indices.begin(), 0);
            EXPECT_EQ(*indices.rbegin(), kRegistrosPorHijo - 1);
        }
    }
    // Cada línea termina en CR LF (sin CR de más del modo texto).
    const std::string bytes = velkor::prueba::leer_archivo(ruta);
    EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
}

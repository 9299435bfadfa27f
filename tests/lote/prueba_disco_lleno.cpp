// velkor-lote con el disco lleno: los temporales de libxlsxwriter van junto al libro (TMPDIR
// lleno no importa), y una carpeta de destino llena es un fallo claro que no toca el libro
// anterior. Monta un tmpfs pequeño: solo como root con permiso de montar; si no, se salta.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoyo_lote.h"
#include "xlsx/xlsx.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::HasSubstr;

// tmpfs montado en `carpeta` mientras vive; montado() es falso si el sistema no lo permite.
class Tmpfs {
  public:
    Tmpfs(const fs::path& carpeta, const std::string& tamano) : _carpeta(carpeta) {
        fs::create_directories(carpeta);
        _montado = ::geteuid() == 0 &&
                   ::mount("tmpfs", carpeta.c_str(), "tmpfs", 0, ("size=" + tamano).c_str()) == 0;
    }
    ~Tmpfs() {
        if (_montado) ::umount2(_carpeta.c_str(), MNT_DETACH);
    }
    bool montado() const { return _montado; }
    // Ocupa todo el espacio libre con un archivo de relleno.
    void llenar() const {
        std::FILE* f = std::fopen((_carpeta / "relleno").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bloque(4096, 'x');
        while (std::fwrite(bloque.data(), 1, bloque.size(), f) == bloque.size()) {
        }
        std::fclose(f);
        const std::string uno = "x";
        f = std::fopen((_carpeta / "relleno").c_str(), "ab");
        while (f && std::fwrite(uno.data(), 1, 1, f) == 1 && std::fflush(f) == 0) {
        }
        if (f) std::fclose(f);
    }

  private:
    fs::path _carpeta;
    bool _montado = false;
};

std::vector<Partida> partidas(std::size_t n) {
    std::vector<Partida> r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        r.emplace_back("BANCO " + std::to_string(i % 97), "Saldo de cuenta " + std::to_string(i),
                       1000.0 + static_cast<double>(i));
    return r;
}

class DiscoLleno : public ::testing::Test {
  protected:
    void SetUp() override {
        base = dir / "RAG.csv";
        escribir_archivo(base, kEncabezadoRag);
    }
    CarpetaTemporal carpeta;
    const fs::path dir{carpeta.ruta()};
    fs::path base;
};

TEST_F(DiscoLleno, ConTmpdirLlenoElLibroSaleEntero) {
    Tmpfs tmp(dir / "tmp", "64k");
    if (!tmp.montado()) GTEST_SKIP() << "no se puede montar un tmpfs aquí";
    tmp.llenar();
    const fs::path reporte = dir / "reporte.xlsx";
    escribir_reporte(reporte, "ANA PÉREZ", 2024, partidas(3000));
    const fs::path libro = dir / "salida" / "Libro.xlsx";
    fs::create_directories(libro.parent_path());
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const auto r = ejecutar_lote({"--base", base.string(), "-o", libro.string(), reporte.string()});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(r.codigo, 0) << r.error;
    const auto leido = xlsx::LibroXlsx::abrir(libro.string());
    EXPECT_NO_THROW(leido.comprobar_partes());
    ASSERT_EQ(leido.numero_hojas(), 3u);
    // La copia del reporte llega hasta su última partida (fila 14 + 3000).
    EXPECT_EQ(leido.recorrer_hoja(2, [](const xlsx::Celda&) {}).ultima_fila, 3014u);
}

TEST_F(DiscoLleno, ConLaCarpetaDestinoLlenaFallaYElLibroAnteriorQueda) {
    Tmpfs salida(dir / "salida", "8m");
    if (!salida.montado()) GTEST_SKIP() << "no se puede montar un tmpfs aquí";
    const fs::path libro = dir / "salida" / "Libro.xlsx";
    const fs::path pequeno = dir / "pequeno.xlsx";
    escribir_reporte(pequeno, "ANA PÉREZ", 2024, partidas(5));
    ASSERT_EQ(
        ejecutar_lote({"--base", base.string(), "-o", libro.string(), pequeno.string()}).codigo, 0);
    const std::string anterior = leer_archivo(libro);
    salida.llenar();

    const fs::path grande = dir / "grande.xlsx";
    escribir_reporte(grande, "ANA PÉREZ", 2024, partidas(100000));
    const auto r = ejecutar_lote({"--base", base.string(), "-o", libro.string(), grande.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("velkor-lote: no se pudo escribir el Libro Maestro"));
    // Nunca solo las líneas en inglés de libxlsxwriter: cada línea del programa va en español.
    for (const std::string& l : lineas(r.error)) {
        if (l.rfind("[ERROR]", 0) != 0 && l.rfind("[WARNING]", 0) != 0) {
            EXPECT_THAT(l, HasSubstr("velkor-lote:"));
        }
    }
    EXPECT_EQ(leer_archivo(libro), anterior);
    EXPECT_EQ(archivos_de(dir / "salida"), (std::vector<std::string>{"Libro.xlsx", "relleno"}));
}

}  // namespace
}  // namespace velkor::prueba
#endif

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

class DiscoLleno : public CarpetaConBaseVacia {};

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
    const auto r = ejecutar_lote(
        {"--base", base.string(), "-o", libro.string(), "--reemplazar", grande.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("velkor-lote: no se pudo escribir el Libro Maestro"));
    // Las líneas en inglés de libxlsxwriter no llegan a la consola: cada línea es del programa,
    // en español.
    for (const std::string& l : lineas(r.error)) EXPECT_THAT(l, HasSubstr("velkor-lote:"));
    EXPECT_EQ(leer_archivo(libro), anterior);
    EXPECT_EQ(archivos_de(dir / "salida"), (std::vector<std::string>{"Libro.xlsx", "relleno"}));
}

// Un archivo de revisión que no cabe: el error nombra el archivo que el usuario pidió, no el
// temporal oculto junto a él (que además no queda).
TEST_F(DiscoLleno, RevisionQueNoCabeNombraSuArchivo) {
    Tmpfs llena(dir / "rev", "64k");
    if (!llena.montado()) GTEST_SKIP() << "no se puede montar un tmpfs aquí";
    llena.llenar();
    const fs::path reporte = dir / "reporte.xlsx";
    escribir_reporte(reporte, "ANA PÉREZ", 2024, partidas(50));
    const fs::path revision = dir / "rev" / "revision.csv";
    const auto r = ejecutar_lote({"--base", base.string(), "-o", (dir / "libros").string(),
                                  "--revision", revision.string(), reporte.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("no se pudo escribir el archivo de revisión: No se pudo "
                                   "escribir en el archivo «" +
                                   revision.string() + "»: no queda espacio"));
    EXPECT_THAT(r.error, ::testing::Not(HasSubstr(".velkor-")));
    EXPECT_EQ(archivos_de(dir / "rev"), std::vector<std::string>{"relleno"});
}

// --aprender con la carpeta de la base llena a mitad del archivo: los conceptos anteriores
// quedan enteros, el que no cupo no deja media línea, y se dice en qué línea se detuvo.
TEST_F(DiscoLleno, AprenderSeDetieneEnLaFilaQueNoCabeYDejaEnterasLasAnteriores) {
    Tmpfs carpeta_base(dir / "base", "64k");
    if (!carpeta_base.montado()) GTEST_SKIP() << "no se puede montar un tmpfs aquí";
    const fs::path base_llena = dir / "base" / "RAG.csv";
    escribir_archivo(base_llena, kEncabezadoRag);
    // Solo queda el resto de la página de la base: caben unos cinco registros de este tamaño.
    carpeta_base.llenar();
    std::string revision =
        "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento "
        "Propuesto;Grupo;Subgrupo\r\n";
    const std::string relleno(700, 'x');
    for (int i = 1; i <= 10; ++i)
        revision += "r.xlsx;2024;BANCO UNO;Concepto " + std::to_string(i) + " " + relleno +
                    ";Extracto;Activos;Bancos\r\n";
    const fs::path archivo = dir / "revisada.csv";
    escribir_archivo(archivo, revision);

    const auto r = ejecutar_lote({"--base", base_llena.string(), "--aprender", archivo.string()});
    EXPECT_EQ(r.codigo, 1);
    const std::string marca = "aprendidos: ";
    const auto pos = r.salida.find(marca);
    ASSERT_NE(pos, std::string::npos) << r.salida;
    const int aprendidos = std::stoi(r.salida.substr(pos + marca.size()));
    ASSERT_GT(aprendidos, 0);
    ASSERT_LT(aprendidos, 10);
    EXPECT_THAT(r.error, HasSubstr("se detuvo en la línea " + std::to_string(aprendidos + 2)));
    EXPECT_THAT(r.error, HasSubstr("los " + std::to_string(aprendidos) +
                                   " conceptos anteriores quedaron guardados"));

    const std::string guardada = leer_archivo(base_llena);
    const std::vector<std::string> registros = lineas(guardada);
    ASSERT_EQ(registros.size(), static_cast<std::size_t>(aprendidos) + 1) << guardada;
    EXPECT_EQ(guardada.substr(guardada.size() - 2), "\r\n");
    for (int i = 1; i <= aprendidos; ++i)
        EXPECT_THAT(registros[static_cast<std::size_t>(i)],
                    HasSubstr(";BANCO UNO;Concepto " + std::to_string(i) + " " + relleno +
                              ";Extracto;Activos;Bancos"));
}

}  // namespace
}  // namespace velkor::prueba
#endif

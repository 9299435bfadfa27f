// velkor-lote ante rutas raras: reportes que empiezan con «-», que no son archivos comunes,
// rutas demasiado largas y ciclos de enlaces. Cada caso da una razón en español.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// dir and base come from the parent fixture. The file lists checked below show RAG.csv already in
// that folder when a test starts.
class LoteRutas : public CarpetaConBaseVacia {};

TEST_F(LoteRutas, LaAyudaExplicaElSeparadorParaReportesConGuion) {
    const auto r = ejecutar_lote({"--help"});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_THAT(r.salida, HasSubstr("  --  "));
    // Y funciona: un reporte llamado «-2024.xlsx» tras «--».
    const fs::path reporte = dir / "-2024.xlsx";
    escribir_reporte(reporte, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
    fs::create_directories(dir / "salida");
    const auto l = ejecutar_lote(
        {"--base", base.string(), "-o", (dir / "salida").string(), "--", reporte.string()});
    EXPECT_EQ(l.codigo, 0) << l.error;
}

TEST_F(LoteRutas, ArchivosQueNoSonReportesDanSuRazon) {
    const fs::path tuberia = dir / "tuberia.xlsx";
    // Nobody opens the other end of this pipe, so a plain blocking open for reading would hang the
    // test instead of failing.
    ASSERT_EQ(::mkfifo(tuberia.c_str(), 0600), 0);
    // The two links point at each other, so following either one goes round until the system gives
    // up. A link can be created before its target exists.
    fs::create_symlink(dir / "b.xlsx", dir / "a.xlsx");
    fs::create_symlink(dir / "a.xlsx", dir / "b.xlsx");
    // The name has 305 bytes, above the usual limit of 255 for one name. The file itself is not
    // created.
    const fs::path largo = dir / (std::string(300, 'x') + ".xlsx");
    struct Caso {
        fs::path reporte;
        const char* razon;
    } casos[] = {
        {tuberia, "es una tubería"},
        {dir / "a.xlsx", "demasiados enlaces simbólicos"},
        {largo, "la ruta es demasiado larga"},
    };
    fs::create_directories(dir / "salida");
    // Each case gets its own run, so the exit code and the reason can only belong to that report.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.reporte.string());
        const auto r = ejecutar_lote(
            {"--base", base.string(), "-o", (dir / "salida").string(), c.reporte.string()});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_THAT(r.error, HasSubstr(c.razon));
    }
    // A failed report must leave nothing behind in the output folder, not even a partial book.
    EXPECT_TRUE(archivos_de(dir / "salida").empty());
}

TEST_F(LoteRutas, UnReporteQueNoEsArchivoComunNecesitaSalida) {
    const fs::path tuberia = dir / "tuberia.xlsx";
    ASSERT_EQ(::mkfifo(tuberia.c_str(), 0600), 0);
    // One case is a device and the other a pipe; both run without -o, and the message has to name
    // the path and point to that option.
    for (const std::string& reporte : {std::string("/dev/null"), tuberia.string()}) {
        SCOPED_TRACE(reporte);
        const auto r = ejecutar_lote({"--base", base.string(), reporte});
        EXPECT_EQ(r.codigo, 1);
        EXPECT_THAT(r.error,
                    AllOf(HasSubstr("«" + reporte + "» no es un archivo común"), HasSubstr("-o")));
    }
    EXPECT_EQ(archivos_de(dir), (std::vector<std::string>{"RAG.csv", "tuberia.xlsx"}));
}

TEST_F(LoteRutas, UnaCarpetaDeSalidaDemasiadoLargaFallaCadaReporte) {
    const auto a = dir / "a.xlsx";
    const auto b = dir / "b.xlsx";
    escribir_reporte(a, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
    escribir_reporte(b, "LUIS", 2024, {{"BANCO DOS", "Saldo", 2}});
    fs::path salida = dir;
    // Each of the 20 names has 250 letters and fits the limit for one name, but together they pass
    // 5,000 bytes, more than the 4,096 that Linux accepts for a whole path.
    for (int i = 0; i < 20; ++i) salida /= std::string(250, static_cast<char>('a' + i));
    const auto r =
        ejecutar_lote({"--base", base.string(), "-o", salida.string(), a.string(), b.string()});
    EXPECT_EQ(r.codigo, 1);
    // The text of a std::filesystem exception usually carries this word, so its absence shows that
    // the reason was put in the program's own terms.
    EXPECT_THAT(r.error, Not(HasSubstr("filesystem")));
    // One line for each of the two reports: the first failure must not stop the second from being
    // tried and reported.
    EXPECT_EQ(lineas(r.error).size(), 2u) << r.error;
    for (const auto& l : lineas(r.error))
        EXPECT_THAT(l, AllOf(HasSubstr("velkor-lote: no se pudo crear la carpeta de salida"),
                             HasSubstr("la ruta es demasiado larga")));
}

}  // namespace
}  // namespace velkor::prueba
#endif

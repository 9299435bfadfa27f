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

// Un reporte leído por un descriptor (/dev/stdin redirigido desde un archivo, /dev/fd/N,
// /proc/self/fd/N) es un archivo común, pero su carpeta es /dev o /proc: sin -o no hay dónde
// dejar su libro. Con -o se procesa.
TEST_F(LoteRutas, UnReporteLeidoPorUnDescriptorNecesitaSalida) {
    const fs::path reporte = dir / "r.xlsx";
    escribir_reporte(reporte, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
    // El intérprete abre el reporte como entrada estándar y como descriptor 3.
    const auto lote = [&](const std::string& ruta, const std::vector<std::string>& opciones) {
        std::string orden = "exec 3<\"$1\"; shift; exec \"$@\" <&3";
        std::vector<std::string> args = {"-c",        orden,    "sh",         reporte.string(),
                                         VELKOR_LOTE, "--base", base.string()};
        args.insert(args.end(), opciones.begin(), opciones.end());
        args.push_back(ruta);
        return ejecutar("/bin/sh", args);
    };
    for (const std::string ruta : {"/dev/stdin", "/dev/fd/3", "/proc/self/fd/3"}) {
        SCOPED_TRACE(ruta);
        const auto r = lote(ruta, {});
        EXPECT_EQ(r.codigo, 1) << r.salida;
        EXPECT_THAT(r.error,
                    AllOf(HasSubstr("«" + ruta + "» se lee por un descriptor"), HasSubstr("-o")));
        const fs::path salida = dir / "salida";
        const auto con_salida = lote(ruta, {"-o", salida.string()});
        EXPECT_EQ(con_salida.codigo, 0) << con_salida.error;
        EXPECT_EQ(archivos_de(salida), std::vector<std::string>{"Exogena_Renta_ANA_AG2024.xlsx"});
        fs::remove_all(salida);
    }
    EXPECT_FALSE(fs::exists("/dev/Exogena_Renta_ANA_AG2024.xlsx"));
    EXPECT_EQ(archivos_de(dir), (std::vector<std::string>{"RAG.csv", "r.xlsx"}));
}

// Un archivo de revisión o un resumen marcado de solo lectura no se reemplaza (el renombrado
// lo haría sin preguntar): se dice, como con el Libro Maestro, y los libros se escriben igual.
TEST_F(LoteRutas, RevisionYResumenDeSoloLecturaNoSeReemplazan) {
    const fs::path reporte = dir / "r.xlsx";
    escribir_reporte(reporte, "ANA", 2024, {{"BANCO UNO", "Saldo", 1}});
    const fs::path revision = dir / "revision.csv";
    const fs::path resumen = dir / "resumen.csv";
    const fs::perms solo_lectura =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const fs::path& p : {revision, resumen}) {
        escribir_archivo(p, "corregido a mano");
        fs::permissions(p, solo_lectura);
    }
    fs::create_directory(dir / "libros");
    // Una copia del programa dentro de la carpeta de la prueba: nobody quizá no pueda entrar en
    // la carpeta de compilación (un clon dentro de una carpeta privada).
    const fs::path programa = dir / "velkor-lote";
    fs::copy_file(VELKOR_LOTE, programa);
    como_usuario_sin_privilegios(carpeta, [&] {
        const auto r =
            ejecutar(programa.string(),
                     {"--base", base.string(), "-o", (dir / "libros").string(), "--revision",
                      revision.string(), "--resumen", resumen.string(), reporte.string()});
        EXPECT_EQ(r.codigo, 1) << r.error;
        for (const fs::path& p : {revision, resumen}) {
            SCOPED_TRACE(p.string());
            EXPECT_THAT(r.error, HasSubstr("No se puede reemplazar «" + p.string() +
                                           "»: el archivo es de solo lectura."));
            EXPECT_EQ(leer_archivo(p), "corregido a mano");
            EXPECT_EQ(fs::status(p).permissions(), solo_lectura);
        }
        EXPECT_EQ(archivos_de(dir / "libros"),
                  std::vector<std::string>{"Exogena_Renta_ANA_AG2024.xlsx"});
    });
}

}  // namespace
}  // namespace velkor::prueba
#endif

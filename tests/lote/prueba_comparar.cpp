// velkor-lote --comparar como proceso: la línea de resumen, el aviso de NIT, los errores de
// uso y un reporte que no se puede leer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Shared starting point: a base that classifies both concepts and two reports of the same person,
// so a test only rewrites the file whose variation it checks. Both reports are readable and carry
// the same NIT, which is why a plain run with them is expected to leave the error output empty.
class Comparar : public ::testing::Test {
  protected:
    void SetUp() override {
        escribir_archivo(base, kEncabezadoRag +
                                   "1;BANCO ALFA;Saldo;Certificado Tributario [A.G];Activos;"
                                   "Bancos\r\n"
                                   "2;EMPRESA;Salario;Certificado [A.G];Ingresos;Rentas "
                                   "Laborales\r\n");
        escribir_reporte(anterior, "ANA", 2023,
                         {{"BANCO ALFA", "Saldo", 100}, {"EMPRESA", "Salario", 50}}, "900123");
        // The two 2024 rows are one concept: 40 + 60 = 100, the 2023 value, and «Banco Alfa» has
        // to match «BANCO ALFA» despite the case. «EMPRESA» is left out on purpose, so it exists
        // only in 2023.
        escribir_reporte(actual, "ANA", 2024,
                         {{"Banco Alfa", "Saldo", 40}, {"Banco Alfa", "Saldo", 60}}, "900123");
    }
    // Members are initialized in declaration order: `carpeta` must come before `dir`, and `dir`
    // before the paths built from it.
    CarpetaTemporal carpeta;
    const fs::path dir{carpeta.ruta()};
    const fs::path base = dir / "RAG.csv";
    const fs::path anterior = dir / "2023.xlsx";
    const fs::path actual = dir / "2024.xlsx";
    const fs::path salida = dir / "comparacion.xlsx";
};

TEST_F(Comparar, EscribeLaHojaYResumeLosEstados) {
    const std::string antes = leer_archivo(base);
    const auto r = ejecutar_lote({"--base", base.string(), "--comparar", anterior.string(),
                                  actual.string(), "-o", salida.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, IsEmpty());
    // The whole output has to be this single line. The counts come from SetUp: «EMPRESA» gives «ya
    // no aparecen: 1», «BANCO ALFA» gives «iguales: 1», and together they make the 2 concepts.
    EXPECT_EQ(lineas(r.salida),
              std::vector<std::string>{anterior.string() + " + " + actual.string() + " → " +
                                       salida.string() +
                                       " | conceptos: 2 | nuevos: 0 | ya no aparecen: 1 | "
                                       "cambiaron: 0 | iguales: 1"});
    EXPECT_EQ(hojas(salida), std::vector<std::string>{"Comparación"});
    const auto textos = textos_hoja(salida, "Comparación");
    EXPECT_EQ(std::vector<std::string>(textos.begin(), textos.begin() + 2),
              (std::vector<std::string>{"COMPARACIÓN DE REPORTES DE EXÓGENA - ANA",
                                        "AG 2023 → AG 2024 | NIT/CC: 900123"}));
    // Nada se aprende: la base queda igual.
    EXPECT_EQ(leer_archivo(base), antes);
}

TEST_F(Comparar, NitDistintoSeComparaConAvisoEnLaSalidaDeErrores) {
    // Overwrites the 2023 report from SetUp with another NIT; the 2024 one keeps 900123. The exit
    // code expected is still 0, because the mismatch is a warning and the workbook is written.
    escribir_reporte(anterior, "ANA", 2023, {{"BANCO ALFA", "Saldo", 100}}, "800777");
    const auto r = ejecutar_lote({"--base", base.string(), "--comparar", anterior.string(),
                                  actual.string(), "-o", salida.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, HasSubstr("atención: los reportes son de identificaciones distintas: el "
                                   "anterior del NIT/CC 800777 y el actual del NIT/CC 900123"));
    // Index 1 is the second text of the sheet, the one that carries the years and the NIT/CC, so
    // the warning also stays in the workbook.
    EXPECT_THAT(textos_hoja(salida, "Comparación")[1], HasSubstr("ATENCIÓN"));
}

// El año posterior dado como ANTERIOR es casi siempre un descuido: se avisa y se compara igual.
TEST_F(Comparar, ReportesAlRevesSeComparanConAviso) {
    // Position decides the role, not the year: the first path after --comparar is taken as
    // ANTERIOR, here the 2024 report.
    const auto r = ejecutar_lote({"--base", base.string(), "--comparar", actual.string(),
                                  anterior.string(), "-o", salida.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_THAT(r.error, HasSubstr("atención: el reporte ANTERIOR es del año 2024 y el ACTUAL del "
                                   "2023"));
    EXPECT_EQ(hojas(salida), std::vector<std::string>{"Comparación"});
    // En el orden correcto, nada que avisar.
    const auto bien = ejecutar_lote({"--base", base.string(), "--comparar", anterior.string(),
                                     actual.string(), "-o", salida.string()});
    EXPECT_THAT(bien.error, IsEmpty());
}

TEST_F(Comparar, LoAprendidoEnLaMismaLlamadaClasificaLaComparacion) {
    // Replaces the base from SetUp with one that has no «EMPRESA» record, so the classification of
    // «Salario» checked below has to come from the revision.
    escribir_archivo(base,
                     kEncabezadoRag + "1;BANCO ALFA;Saldo;Certificado [A.G];Activos;Bancos\r\n");
    const fs::path revision = dir / "revision.csv";
    // Seven columns are enough to learn from; Origen, Confianza and Motivo are absent. «Rentas de
    // Capital» differs from the «Rentas Laborales» of SetUp, so the two sources cannot be
    // confused.
    escribir_archivo(revision,
                     "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento Propuesto;"
                     "Grupo;Subgrupo\r\n"
                     "2023.xlsx;2023;EMPRESA;Salario;Certificado 2023;Ingresos;Rentas de "
                     "Capital\r\n");
    const auto r =
        ejecutar_lote({"--base", base.string(), "--aprender", revision.string(), "--comparar",
                       anterior.string(), actual.string(), "-o", salida.string()});
    ASSERT_EQ(r.codigo, 0) << r.error;
    const auto ls = lineas(r.salida);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0], revision.string() + " → aprendidos: 1 | omitidos: 0");
    const auto textos = textos_hoja(salida, "Comparación");
    // The texts come as a flat list in sheet order, so the group and the subgroup are the two that
    // follow the detail.
    const auto salario = std::find(textos.begin(), textos.end(), "Salario");
    ASSERT_NE(salario, textos.end());
    EXPECT_EQ(*(salario + 1), "Ingresos");
    EXPECT_EQ(*(salario + 2), "Rentas de Capital");
}

TEST_F(Comparar, ErroresDeUsoSalenConDosSinEscribirNada) {
    const auto contenido = archivos_de(dir);
    const std::string a = anterior.string(), b = actual.string(), o = salida.string();
    // In order: one report missing; no -o; an output without .xlsx; the output equal to the 2024
    // report; equal to the 2023 one, spelled with «/./» so that comparing plain text would miss
    // it; equal to the base, which does not even exist on disk; a third report; and --revision or
    // --resumen together with --comparar.
    const std::vector<std::vector<std::string>> casos = {
        {"--comparar", a},
        {"--comparar", a, b},
        {"--comparar", a, b, "-o", (dir / "carpeta").string()},
        {"--comparar", a, b, "-o", b},
        {"--comparar", a, b, "-o", (dir / "." / "2023.xlsx").string()},
        {"--base", (dir / "base.xlsx").string(), "--comparar", a, b, "-o",
         (dir / "base.xlsx").string()},
        {"--comparar", a, b, "-o", o, (dir / "otro.xlsx").string()},
        {"--comparar", a, b, "-o", o, "--revision", (dir / "r.csv").string()},
        {"--comparar", a, b, "-o", o, "--resumen", (dir / "r.csv").string()},
    };
    for (const auto& args : casos) {
        // The joined arguments go into each failure message, since they are what identifies the
        // case within the loop.
        std::string todo;
        for (const auto& s : args) todo += s + " ";
        const auto r = ejecutar_lote(args);
        EXPECT_EQ(r.codigo, 2) << todo;
        EXPECT_THAT(r.error, HasSubstr("velkor-lote --help")) << todo;
        EXPECT_THAT(r.salida, IsEmpty()) << todo;
    }
    EXPECT_EQ(archivos_de(dir), contenido);
}

TEST_F(Comparar, ReporteIlegibleNoTocaLaSalida) {
    // Something must already be at the output path: with no file there, an untouched output could
    // not be told from one that was overwritten.
    escribir_archivo(salida, "libro anterior");
    escribir_archivo(actual, "no es un xlsx");
    const auto r = ejecutar_lote({"--base", base.string(), "--comparar", anterior.string(),
                                  actual.string(), "-o", salida.string()});
    // A report that cannot be read gives 1, while a badly formed command line gives 2.
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("no se pudo leer el reporte «" + actual.string() + "»"));
    EXPECT_THAT(r.salida, IsEmpty());
    EXPECT_EQ(leer_archivo(salida), "libro anterior");
}

}  // namespace
}  // namespace velkor::prueba

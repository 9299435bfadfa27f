// Varios reportes de una llamada corren a la vez, y el lote dice y deja lo mismo que uno tras
// otro: las líneas de cada reporte en el orden dado, los libros con los mismos nombres (los de
// un mismo cliente numerados en ese orden), el resumen y el archivo de revisión.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

class LoteALaVez : public CarpetaConBaseVacia {};

std::string sin_carpeta(std::string texto, const std::string& carpeta) {
    for (std::size_t p; (p = texto.find(carpeta)) != std::string::npos;)
        texto.replace(p, carpeta.size(), "<salida>");
    return texto;
}

TEST_F(LoteALaVez, DiceYDejaLoMismoQueUnoTrasOtro) {
    // El primero es el más largo: los siguientes terminan antes que él.
    std::vector<std::string> reportes;
    const auto agregar = [&](const std::string& nombre, const std::string& cliente,
                             std::size_t partidas) {
        std::vector<Partida> p;
        for (std::size_t k = 0; k < partidas; ++k)
            p.emplace_back("TERCERO " + std::to_string(k % 40),
                           "Concepto " + std::to_string(k % 70), 1000.0 + static_cast<double>(k));
        const fs::path ruta = dir / nombre;
        escribir_reporte(ruta, cliente, 2024, p);
        reportes.push_back(ruta.string());
    };
    agregar("grande.xlsx", "CLIENTE UNO", 4000);
    for (int i = 0; i < 8; ++i)
        agregar("r" + std::to_string(i) + ".xlsx",
                i % 3 == 0 ? "CLIENTE UNO" : "OTRO " + std::to_string(i),
                5 + static_cast<std::size_t>(i));
    escribir_archivo(dir / "ilegible.xlsx", "no es un libro");
    reportes.insert(reportes.begin() + 3, (dir / "ilegible.xlsx").string());
    agregar("vacio.xlsx", "SIN PARTIDAS", 0);

    struct Corrida {
        Salida r;
        std::vector<std::string> libros;
        std::vector<std::vector<std::string>> hojas;
        std::string resumen, revision;
    };
    const auto correr = [&](const std::string& hilos) {
        const fs::path salida = dir / ("salida_" + hilos);
        const fs::path resumen = dir / ("resumen_" + hilos + ".csv");
        const fs::path revision = dir / ("revision_" + hilos + ".csv");
        // Un libro que ya estaba en la carpeta: el nuevo se numera y se avisa en su lugar.
        fs::create_directories(salida);
        const fs::path de_antes = salida / "Exogena_Renta_OTRO_4_AG2024.xlsx";
        escribir_archivo(de_antes, "de antes");
        std::vector<std::string> args = {
            "--base",        base.string(), "--hilos",        hilos,        "-o",
            salida.string(), "--resumen",   resumen.string(), "--revision", revision.string()};
        args.insert(args.end(), reportes.begin(), reportes.end());
        Corrida c;
        c.r = ejecutar_lote(args);
        c.r.salida = sin_carpeta(c.r.salida, salida.string());
        c.r.error = sin_carpeta(c.r.error, salida.string());
        c.libros = archivos_de(salida);
        EXPECT_EQ(leer_archivo(de_antes), "de antes");
        for (const std::string& libro : c.libros)
            if (salida / libro != de_antes)
                c.hojas.push_back(textos_hoja(salida / libro, hojas(salida / libro).front()));
        c.resumen = sin_carpeta(leer_archivo(resumen), salida.string());
        c.revision = leer_archivo(revision);
        return c;
    };
    const Corrida uno = correr("1");
    const Corrida varios = correr("6");
    EXPECT_EQ(uno.r.codigo, 1);  // el ilegible
    ASSERT_EQ(uno.libros.size(), 10u);
    EXPECT_THAT(uno.r.error, ::testing::HasSubstr("ya existe"));
    EXPECT_THAT(uno.libros, ::testing::Contains("Exogena_Renta_CLIENTE_UNO_AG2024 (3).xlsx"));
    EXPECT_EQ(lineas(uno.r.salida).size(), 10u);
    EXPECT_EQ(varios.r.codigo, uno.r.codigo);
    EXPECT_EQ(varios.r.salida, uno.r.salida);
    EXPECT_EQ(varios.r.error, uno.r.error);
    EXPECT_EQ(varios.libros, uno.libros);
    EXPECT_TRUE(varios.hojas == uno.hojas);
    EXPECT_EQ(varios.resumen, uno.resumen);
    EXPECT_EQ(varios.revision, uno.revision);
}

}  // namespace
}  // namespace velkor::prueba

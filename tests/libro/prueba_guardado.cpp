// Guardado del Libro Maestro: reemplazo del archivo anterior, fallos que lo dejan intacto y
// sin temporales sueltos, y el libro de una lista vacía.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_libro.h"
#include "libro/libro.h"

using prueba::CarpetaTemporal;

namespace {

namespace fs = std::filesystem;

const std::vector<velkor::RegistroProcesado> kRegistros = {
    {"Banco", "Saldo", 10, "Certificado", "Activos", "Bancos", ""}};

TEST(Guardado, ReemplazaElArchivoAnteriorSinDejarTemporales) {
    CarpetaTemporal c;
    const std::string reporte = prueba::reporte_simple(c);
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "contenido viejo");
    velkor::generar_excel_maestro(reporte, {}, kRegistros, salida);
    EXPECT_EQ(prueba::nombres_de_hojas(salida).size(), 3u);
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
    // Una segunda corrida sobre el libro recién escrito también lo reemplaza.
    velkor::generar_excel_maestro(reporte, {"Otro", "9", 2030}, kRegistros, salida);
    EXPECT_EQ(prueba::leer_hoja(salida, 0).texto(1, 1),
              "INFORME DE SOPORTES Y DOCUMENTOS REQUERIDOS - RENTA AG 2030");
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
}

TEST(Guardado, RutaRelativaSinCarpetaSeEscribeEnLaCarpetaActual) {
    CarpetaTemporal c;
    const std::string reporte = prueba::reporte_simple(c);
    const fs::path antes = fs::current_path();
    fs::current_path(c.ruta());
    velkor::generar_excel_maestro(reporte, {}, kRegistros, "relativo.xlsx");
    fs::current_path(antes);
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"relativo.xlsx", "reporte.xlsx"}));
}

// Cada caso prepara una ruta de salida que no se puede escribir. La llamada lanza
// std::runtime_error con una causa en español, y ningún archivo cambia ni aparece.
TEST(Guardado, UnFalloDejaIntactoElArchivoAnterior) {
    struct Caso {
        const char* nombre;
        std::function<std::string(const CarpetaTemporal&)> preparar;  // devuelve la salida
        const char* causa;
    };
    std::vector<Caso> casos = {
        {"carpeta que no existe",
         [](const CarpetaTemporal& c) { return c.archivo("no-existe/libro.xlsx"); }, "no existe"},
        {"la ruta es una carpeta",
         [](const CarpetaTemporal& c) {
             fs::create_directory(c.archivo("carpeta.xlsx"));
             prueba::escribir_archivo(c.archivo("carpeta.xlsx/dentro.txt"), "x");
             return c.archivo("carpeta.xlsx");
         },
         "es una carpeta"},
        {"una parte de la ruta es un archivo",
         [](const CarpetaTemporal& c) { return c.archivo("reporte.xlsx/libro.xlsx"); },
         "no es una carpeta"},
        {"un texto que la hoja no admite (falla antes de guardar)",
         [](const CarpetaTemporal& c) { return c.archivo("libro.xlsx"); }, "32.767"},
    };
#ifndef _WIN32
    // En Windows el atributo de solo lectura de una carpeta no impide crear archivos en ella.
    if (geteuid() != 0) {
        // Con permisos normales, una carpeta sin escritura con un libro anterior dentro.
        casos.push_back({"carpeta sin permiso de escritura",
                         [](const CarpetaTemporal& c) {
                             fs::create_directory(c.archivo("cerrada"));
                             prueba::escribir_archivo(c.archivo("cerrada/libro.xlsx"), "anterior");
                             fs::permissions(c.archivo("cerrada"),
                                             fs::perms::owner_read | fs::perms::owner_exec);
                             return c.archivo("cerrada/libro.xlsx");
                         },
                         "permiso"});
    }
#endif
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        const std::string reporte = prueba::reporte_simple(c);
        prueba::escribir_archivo(c.archivo("libro.xlsx"), "anterior");
        const std::string salida = caso.preparar(c);
        auto registros = kRegistros;
        if (std::string(caso.causa) == "32.767") registros[0].detalle.assign(40000, 'd');

        std::vector<std::pair<std::string, std::string>> antes;
        for (const auto& e : fs::recursive_directory_iterator(c.ruta()))
            if (e.is_regular_file())
                antes.emplace_back(e.path().string(), prueba::leer_archivo(e.path().string()));
        try {
            velkor::generar_excel_maestro(reporte, {}, registros, salida);
            ADD_FAILURE() << "no lanzó";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(caso.causa), std::string::npos) << e.what();
        }
        std::vector<std::pair<std::string, std::string>> despues;
        for (const auto& e : fs::recursive_directory_iterator(c.ruta()))
            if (e.is_regular_file())
                despues.emplace_back(e.path().string(), prueba::leer_archivo(e.path().string()));
        std::sort(antes.begin(), antes.end());
        std::sort(despues.begin(), despues.end());
        EXPECT_EQ(despues, antes);
    }
}

// Con root los permisos no impiden escribir: se prueba una carpeta del sistema que nadie
// puede escribir.
TEST(Guardado, CarpetaDelSistemaSinEscritura) {
    if (!fs::is_directory("/sys")) GTEST_SKIP() << "sin /sys";
    CarpetaTemporal c;
    try {
        velkor::generar_excel_maestro(prueba::reporte_simple(c), {}, kRegistros,
                                      "/sys/velkor-libro-prueba.xlsx");
        ADD_FAILURE() << "no lanzó";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/sys"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists("/sys/velkor-libro-prueba.xlsx"));
}

TEST(Guardado, ListaVaciaDaTitulosYEncabezadosSolos) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    velkor::generar_excel_maestro(prueba::reporte_simple(c), {"Ana", "1", 2025}, {}, salida);
    const auto libro = prueba::inspeccionar(salida);
    ASSERT_EQ(libro.hojas.size(), 3u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> h1, h2;
    for (const auto& [pos, celda] : libro.hoja("Documentos a solicitar").celdas) h1.push_back(pos);
    for (const auto& [pos, celda] : libro.hoja("Grupos y Subgrupos").celdas) h2.push_back(pos);
    EXPECT_EQ(h1, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {2, 1}, {4, 1}}));
    EXPECT_EQ(h2, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {1, 1}, {2, 1}, {4, 1}, {4, 2}, {4, 3}}));
    EXPECT_EQ(*libro.hoja("Grupos y Subgrupos").ancho(2), 46);
}

}  // namespace

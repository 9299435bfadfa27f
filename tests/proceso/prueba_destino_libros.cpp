// Dónde va cada libro de una serie: numerado dentro de la serie, nunca sobre un archivo que
// la serie lee y, en la temporada, nunca sobre un archivo ajeno que ya estaba.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apoyo_comun.h"
#include "proceso/destino_libros.h"
#include "sistema/rutas.h"

using namespace velkor;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

namespace {

std::string nombre(const std::filesystem::path& p) {
    return sistema::utf8_de_ruta(p.filename());
}

}  // namespace

TEST(DestinoLibros, NumeraDentroDeLaSerieYRespetaLasReservas) {
    CarpetaTemporal dir;
    const std::string base = dir.archivo("Libro.xlsx");  // una reserva con el nombre sugerido
    proceso::DestinoLibros d(proceso::ModoSalida::carpeta, dir.ruta(), {base});
    EXPECT_EQ(nombre(d.para(dir.archivo("a.xlsx"), "Libro.xlsx")), "Libro (2).xlsx");
    EXPECT_EQ(nombre(d.para(dir.archivo("b.xlsx"), "Libro.xlsx")), "Libro (3).xlsx");
    EXPECT_EQ(nombre(d.para(dir.archivo("c.xlsx"), "Otro.xlsx")), "Otro.xlsx");
    // En el lote el mismo reporte dado dos veces recibe dos libros.
    EXPECT_EQ(nombre(d.para(dir.archivo("c.xlsx"), "Otro.xlsx")), "Otro (2).xlsx");
}

TEST(DestinoLibros, ElLoteReemplazaUnArchivoQueYaEstaba) {
    CarpetaTemporal dir;
    escribir_archivo(dir.archivo("Libro.xlsx"), "viejo");
    proceso::DestinoLibros d(proceso::ModoSalida::carpeta, dir.ruta(), {});
    EXPECT_EQ(nombre(d.para(dir.archivo("a.xlsx"), "Libro.xlsx")), "Libro.xlsx");
}

TEST(DestinoLibros, LaTemporadaNoTomaUnArchivoAjenoYRehaceElPropio) {
    CarpetaTemporal dir;
    escribir_archivo(dir.archivo("Libro.xlsx"), "de otro cliente");
    escribir_archivo(dir.archivo("Libro (3).xlsx"), "de otro cliente");
    proceso::DestinoLibros d(proceso::ModoSalida::carpeta, dir.ruta(), {},
                             proceso::Existentes::conservar);
    const std::string a = dir.archivo("a.xlsx"), b = dir.archivo("b.xlsx");
    EXPECT_EQ(nombre(d.para(a, "Libro.xlsx")), "Libro (2).xlsx");
    EXPECT_EQ(nombre(d.para(b, "Libro.xlsx")), "Libro (4).xlsx");
    // Procesado de nuevo, cada reporte vuelve a su propio libro aunque ya exista.
    escribir_archivo(dir.archivo("Libro (2).xlsx"), "libro de a");
    EXPECT_EQ(nombre(d.para(a, "Libro.xlsx")), "Libro (2).xlsx");
    EXPECT_EQ(nombre(d.para(b, "Libro.xlsx")), "Libro (4).xlsx");
    // Con otro nombre sugerido (el reporte cambió de contribuyente) no hereda ninguno.
    EXPECT_EQ(nombre(d.para(a, "Nuevo.xlsx")), "Nuevo.xlsx");
    EXPECT_EQ(leer_archivo(dir.archivo("Libro.xlsx")), "de otro cliente");
}

// Muchos reportes del mismo cliente en la temporada, con un archivo ajeno entre los números
// y reportes que vuelven: cada uno recibe el primer número libre para él.
TEST(DestinoLibros, LaTemporadaNumeraMuchosReportesDelMismoNombre) {
    CarpetaTemporal dir;
    escribir_archivo(dir.archivo("L (4).xlsx"), "de otro cliente");
    proceso::DestinoLibros d(proceso::ModoSalida::carpeta, dir.ruta(), {},
                             proceso::Existentes::conservar);
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"r1", "L.xlsx"},     {"r2", "L (2).xlsx"}, {"r3", "L (3).xlsx"}, {"r4", "L (5).xlsx"},
        {"r5", "L (6).xlsx"}, {"r2", "L (2).xlsx"}, {"r5", "L (6).xlsx"}, {"r3", "L (3).xlsx"},
        {"r6", "L (7).xlsx"}, {"r1", "L.xlsx"},     {"r4", "L (5).xlsx"}, {"r7", "L (8).xlsx"},
    };
    for (const auto& [reporte, libro] : casos)
        EXPECT_EQ(nombre(d.para(dir.archivo(reporte + ".xlsx"), "L.xlsx")), libro) << reporte;
    // Cientos de reportes con el mismo nombre: los números siguen en orden.
    for (int i = 8; i < 400; ++i)
        ASSERT_EQ(nombre(d.para(dir.archivo("s" + std::to_string(i) + ".xlsx"), "L.xlsx")),
                  "L (" + std::to_string(i + 1) + ").xlsx");
    EXPECT_EQ(nombre(d.para(dir.archivo("r6.xlsx"), "L.xlsx")), "L (7).xlsx");
}

TEST(DestinoLibros, JuntoAlReporteYArchivoUnico) {
    CarpetaTemporal dir;
    proceso::DestinoLibros junto(proceso::ModoSalida::junto_al_reporte, {}, {});
    EXPECT_EQ(proceso::llave_ruta(junto.para(dir.archivo("sub/r.xlsx"), "L.xlsx")),
              proceso::llave_ruta(dir.archivo("sub/L.xlsx")));
    const std::string salida = dir.archivo("fijo.xlsx");
    proceso::DestinoLibros unico(proceso::ModoSalida::archivo, sistema::ruta_desde_utf8(salida),
                                 {salida});
    EXPECT_TRUE(unico.reservada(salida));
    EXPECT_EQ(proceso::llave_ruta(unico.para(dir.archivo("r.xlsx"), "L.xlsx")),
              proceso::llave_ruta(salida));
}

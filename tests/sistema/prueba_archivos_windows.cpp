// Operaciones de archivos en Windows (corre bajo Wine en make test): el libro que otro programa
// tiene abierto no se reemplaza y se dice por qué, el atributo de solo lectura, rutas fuera de la
// página de códigos ANSI, bytes sin tocar (sin modo texto) y el cierre en el archivo aparte, que
// no impide leer ni reemplazar el archivo de datos.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "apoyo_comun.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"

namespace fs = std::filesystem;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;
namespace sistema = velkor::sistema;

namespace {

std::wstring ancha(const std::string& utf8) {
    return sistema::ruta_desde_utf8(utf8).native();
}

}  // namespace

TEST(ArchivosWindows, UnLibroAbiertoEnOtroProgramaNoSeReemplazaYSeDiceQueLoCierre) {
    const CarpetaTemporal d;
    const std::string libro = d.archivo("Libro_Maestro.xlsx");
    escribir_archivo(libro, "anterior");
    // Así lo abre Excel: sin compartir escritura ni borrado.
    HANDLE excel = CreateFileW(ancha(libro).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(excel, INVALID_HANDLE_VALUE);
    try {
        sistema::reemplazar_archivo(libro, "nuevo");
        ADD_FAILURE() << "reemplazó un libro abierto";
    } catch (const sistema::ErrorArchivo& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "el archivo está abierto en otro programa, ciérrelo y vuelva a intentar"),
                  std::string::npos)
            << e.what();
    }
    CloseHandle(excel);
    EXPECT_EQ(leer_archivo(libro), "anterior");
    EXPECT_EQ(velkor::prueba::archivos_de(d.ruta()),
              (std::vector<std::string>{"Libro_Maestro.xlsx"}));
}

TEST(ArchivosWindows, ElAtributoDeSoloLecturaSeReconoce) {
    const CarpetaTemporal d;
    const std::string a = d.archivo("protegido.xlsx");
    const std::string b = d.archivo("libre.xlsx");
    escribir_archivo(a, "x");
    escribir_archivo(b, "x");
    ASSERT_TRUE(SetFileAttributesW(ancha(a).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(sistema::es_solo_lectura(a));
    EXPECT_FALSE(sistema::es_solo_lectura(b));
    EXPECT_FALSE(sistema::es_solo_lectura(d.ruta()));
    EXPECT_FALSE(sistema::es_solo_lectura(d.archivo("no-existe.xlsx")));
    SetFileAttributesW(ancha(a).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ArchivosWindows, RutasFueraDeLaPaginaAnsiYBytesSinModoTexto) {
    const CarpetaTemporal d;
    const std::string carpeta = d.archivo("Αναφορά ñandú");
    ASSERT_TRUE(fs::create_directory(sistema::ruta_desde_utf8(carpeta)));
    const std::string ruta = carpeta + "/Λογική ñ.csv";
    // CR LF, un LF suelto y ^Z: el modo texto de msvcrt cambiaría o cortaría estos bytes.
    const std::string bytes = "a;b\r\nc\n\x1a;d\r\n";
    ASSERT_TRUE(sistema::crear_exclusivo(ruta, bytes));
    EXPECT_FALSE(sistema::crear_exclusivo(ruta, "otro"));
    EXPECT_TRUE(sistema::existe(ruta));
    const auto c = sistema::leer_archivo(ruta);
    ASSERT_EQ(c.estado, sistema::EstadoLectura::leido);
    EXPECT_EQ(c.bytes, bytes);
    sistema::AgregadoAlFinal agregado(ruta);
    ASSERT_TRUE(agregado.abierto());
    agregado.agregar("e;f\r\n");
    agregado.cerrar();
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, bytes + "e;f\r\n");
    sistema::reemplazar_archivo(ruta, "g\r\n");
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, "g\r\n");
}

// El cierre va en el archivo aparte: con él tomado los datos se leen enteros y se pueden
// reemplazar, y otro que lo pide avisa que lo encontró tomado y espera a que se suelte.
TEST(ArchivosWindows, ElCierreDejaLeerYReemplazarYHaceEsperarAlOtro) {
    const CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, "h\r\n");
    auto primero = std::make_unique<sistema::CierreExclusivo>(ruta);
    ASSERT_TRUE(primero->tomado());
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, "h\r\n");
    sistema::reemplazar_archivo(ruta, "h2\r\n");
    std::atomic<bool> espera{false};
    sistema::al_esperar_cierre([&](const std::string&) { espera = true; });
    std::thread otro([&] {
        sistema::CierreExclusivo segundo(ruta);
        sistema::AgregadoAlFinal(ruta).agregar("2\r\n");
    });
    for (int i = 0; i < 2000 && !espera; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(espera) << "el segundo no encontró el cierre tomado";
    sistema::AgregadoAlFinal(ruta).agregar("1\r\n");
    primero.reset();
    otro.join();
    sistema::al_esperar_cierre({});
    EXPECT_EQ(leer_archivo(ruta), "h2\r\n1\r\n2\r\n");
}

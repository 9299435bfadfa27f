// Operaciones de archivos en Windows (corre bajo Wine en make test): el libro que otro programa
// tiene abierto no se reemplaza y se dice por qué, el atributo de solo lectura, rutas fuera de la
// página de códigos ANSI, bytes sin tocar (sin modo texto) y el cierre del agregado, que no
// impide leer el archivo mientras se decide qué escribir.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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
    sistema::AgregadoExclusivo agregado(ruta);
    ASSERT_TRUE(agregado.abierto());
    agregado.agregar_y_cerrar("e;f\r\n");
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, bytes + "e;f\r\n");
    sistema::reemplazar_archivo(ruta, "g\r\n");
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, "g\r\n");
}

TEST(ArchivosWindows, ElCierreDelAgregadoDejaLeerYHaceEsperarAlOtro) {
    const CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, "h\r\n");
    auto primero = std::make_unique<sistema::AgregadoExclusivo>(ruta);
    ASSERT_TRUE(primero->abierto());
    // Con el cierre tomado, el archivo se sigue leyendo entero (el cierre no cubre los datos).
    EXPECT_EQ(sistema::leer_archivo(ruta).bytes, "h\r\n");
    std::atomic<bool> segundo_listo{false};
    std::thread otro([&] {
        sistema::AgregadoExclusivo segundo(ruta);
        segundo_listo = true;
        segundo.agregar_y_cerrar("2\r\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(segundo_listo) << "el segundo agregado no esperó el cierre";
    primero->agregar_y_cerrar("1\r\n");
    otro.join();
    EXPECT_EQ(leer_archivo(ruta), "h\r\n1\r\n2\r\n");
}

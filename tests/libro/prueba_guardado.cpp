// Guardado del Libro Maestro: reemplazo del archivo anterior, fallos que lo dejan intacto y
// sin temporales sueltos, y el libro de una lista vacía.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "contenido_xlsx.h"
#include "escritura/guardado.h"
#include "libro/libro.h"

using prueba::CarpetaTemporal;

namespace {

namespace fs = std::filesystem;

const std::vector<velkor::clasificacion::RegistroProcesado> kRegistros = {
    {"Banco", "Saldo", 10, "Certificado", "Activos", "Bancos", ""}};

TEST(Guardado, ReemplazaElArchivoAnteriorSinDejarTemporales) {
    CarpetaTemporal c;
    const std::string reporte = prueba::reporte_simple(c);
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "contenido viejo");
    velkor::libro::generar_excel_maestro(reporte, {}, kRegistros, salida);
    EXPECT_EQ(prueba::nombres_de_hojas(salida).size(), 3u);
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
    // Una segunda corrida sobre el libro recién escrito también lo reemplaza.
    velkor::libro::generar_excel_maestro(reporte, {"Otro", "9", 2030}, kRegistros, salida);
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
    velkor::libro::generar_excel_maestro(reporte, {}, kRegistros, "relativo.xlsx");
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
        bool sin_privilegios = false;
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
    // Una carpeta sin escritura con un libro anterior dentro; como usuario sin privilegios,
    // porque root escribe en todo.
    casos.push_back({"carpeta sin permiso de escritura",
                     [](const CarpetaTemporal& c) {
                         fs::create_directory(c.archivo("cerrada"));
                         prueba::escribir_archivo(c.archivo("cerrada/libro.xlsx"), "anterior");
                         fs::permissions(c.archivo("cerrada"),
                                         fs::perms::owner_read | fs::perms::owner_exec);
                         return c.archivo("cerrada/libro.xlsx");
                     },
                     "permiso", true});
#endif
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        auto comprobar = [&] {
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
                velkor::libro::generar_excel_maestro(reporte, {}, registros, salida);
                ADD_FAILURE() << "no lanzó";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(caso.causa), std::string::npos) << e.what();
            }
            std::vector<std::pair<std::string, std::string>> despues;
            for (const auto& e : fs::recursive_directory_iterator(c.ruta()))
                if (e.is_regular_file())
                    despues.emplace_back(e.path().string(),
                                         prueba::leer_archivo(e.path().string()));
            std::sort(antes.begin(), antes.end());
            std::sort(despues.begin(), despues.end());
            EXPECT_EQ(despues, antes);
        };
#ifndef _WIN32
        if (caso.sin_privilegios) {
            velkor::prueba::como_usuario_sin_privilegios(c, comprobar);
            continue;
        }
#endif
        comprobar();
    }
}

// Con root los permisos no impiden escribir: se prueba una carpeta del sistema que nadie
// puede escribir.
TEST(Guardado, CarpetaDelSistemaSinEscritura) {
    if (!fs::is_directory("/sys")) GTEST_SKIP() << "sin /sys";
    CarpetaTemporal c;
    try {
        velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {}, kRegistros,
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
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {"Ana", "1", 2025}, {}, salida);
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

// Un libro que libxlsxwriter da por escrito pero que no se lee entero no reemplaza nada: el
// temporal se estropea justo antes de la verificación, como lo dejaría un disco lleno.
TEST(Guardado, UnTemporalQueNoSeLeeEnteroNoReemplazaElLibro) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");
    auto llenar = [](lxw_workbook* w) {
        lxw_worksheet* h = workbook_add_worksheet(w, "Datos");
        for (lxw_row_t f = 0; f < 2000; ++f) worksheet_write_number(h, f, 0, f, nullptr);
    };
    struct Caso {
        const char* que;
        std::function<void(const std::string&)> estropear;
        const char* detalle;
    } casos[] = {
        {"cortado a la mitad",
         [](const std::string& ruta) { fs::resize_file(ruta, fs::file_size(ruta) / 2); },
         "incompleto"},
        {"con menos filas de las escritas",
         [&](const std::string& ruta) {
             // Otro libro válido en el mismo archivo: la hoja llega solo a la fila 10.
             CarpetaTemporal otra;
             const std::string corto = otra.archivo("corto.xlsx");
             lxw_workbook* w = workbook_new(corto.c_str());
             lxw_worksheet* h = workbook_add_worksheet(w, "Datos");
             for (lxw_row_t f = 0; f < 10; ++f) worksheet_write_number(h, f, 0, f, nullptr);
             workbook_close(w);
             prueba::escribir_archivo(ruta, prueba::leer_archivo(corto));
         },
         "la hoja «Datos» llega hasta la fila 10 de las 2000 escritas"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        try {
            velkor::escritura::guardar_libro(salida, true, llenar, caso.estropear);
            ADD_FAILURE() << "se dio por guardado";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(caso.detalle), std::string::npos) << e.what();
        }
        EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
        EXPECT_EQ(prueba::archivos_de(c.ruta()), (std::vector<std::string>{"libro.xlsx"}));
    }
    // Sin estropearlo, el mismo libro se guarda.
    velkor::escritura::guardar_libro(salida, true, llenar);
    EXPECT_EQ(prueba::leer_hoja(salida, 0).resumen.ultima_fila, 2000u);
}

#ifndef _WIN32
// Un guardado que muere a mitad (kill -9) deja su temporal; el siguiente guardado en la carpeta
// lo borra (es anterior a su ejecución) y el libro anterior siguió intacto todo el tiempo.
TEST(Guardado, ElTemporalDeUnGuardadoInterrumpidoSeBorraEnElSiguiente) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        ::close(tubo[0]);
        try {
            velkor::escritura::guardar_libro(salida, true, [&](lxw_workbook* w) {
                lxw_worksheet* h = workbook_add_worksheet(w, "Datos");
                for (lxw_row_t f = 0; f < 1000; ++f) worksheet_write_number(h, f, 0, f, nullptr);
                const char listo = 'x';
                (void)!::write(tubo[1], &listo, 1);
                for (;;) ::pause();
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(tubo[1]);
    char b = 0;
    ASSERT_EQ(::read(tubo[0], &b, 1), 1);
    ::close(tubo[0]);
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
    const auto restos = prueba::archivos_de(c.ruta());
    ASSERT_EQ(restos.size(), 2u);
    // Como lo vería la ejecución siguiente: el temporal es de antes de que empezara.
    for (const auto& n : restos) {
        if (n != "libro.xlsx")
            fs::last_write_time(c.archivo(n),
                                fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {}, kRegistros, salida);
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
}

#endif

TEST(Guardado, LosTemporalesViejosDeUnGuardadoAnteriorSeBorran) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    const auto hace_una_hora = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto crear = [&](const std::string& nombre, bool viejo) {
        prueba::escribir_archivo(c.archivo(nombre), "resto de un guardado");
        fs::last_write_time(c.archivo(nombre),
                            viejo ? hace_una_hora : fs::file_time_type::clock::now());
    };
    crear(".velkor-libro-0123456789abcdef.tmp", true);   // de un guardado que murió: se borra
    crear(".velkor-0123456789abcdef.tmp", true);         // lo mismo, con el nombre de hoy
    crear(".velkor-libro-fedcba9876543210.tmp", false);  // de otra copia guardando ahora
    crear(".velkor-libro-notas.tmp", true);              // no es un nombre nuestro
    crear("ajeno.tmp", true);
    std::vector<std::string> quedan = {".velkor-libro-fedcba9876543210.tmp",
                                       ".velkor-libro-notas.tmp", "ajeno.tmp", "libro.xlsx",
                                       "reporte.xlsx"};
#ifndef _WIN32
    // Un enlace con nombre nuestro no se sigue ni se borra (en Windows crear enlaces pide
    // privilegios).
    fs::create_symlink(c.archivo("ajeno.tmp"), c.archivo(".velkor-libro-00000000ffffffff.tmp"));
    quedan.insert(quedan.begin(), ".velkor-libro-00000000ffffffff.tmp");
#endif
    velkor::libro::generar_excel_maestro(prueba::reporte_simple(c), {}, kRegistros, salida);
    EXPECT_EQ(prueba::archivos_de(c.ruta()), quedan);
}

// La carpeta se limpia una sola vez por ejecución, pero "." tras cambiar de carpeta actual es
// otra carpeta: su temporal viejo también se borra.
TEST(Guardado, CadaCarpetaSeLimpiaAunqueSeNombreIgual) {
    CarpetaTemporal a;
    CarpetaTemporal b;
    const auto hace_una_hora = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path antes = fs::current_path();
    for (const CarpetaTemporal* c : {&a, &b}) {
        prueba::escribir_archivo(c->archivo(".velkor-0123456789abcdef.tmp"), "resto");
        fs::last_write_time(c->archivo(".velkor-0123456789abcdef.tmp"), hace_una_hora);
        fs::current_path(c->ruta());
        velkor::libro::generar_excel_maestro(prueba::reporte_simple(*c), {}, kRegistros,
                                             "libro.xlsx");
        fs::current_path(antes);
        EXPECT_EQ(prueba::archivos_de(c->ruta()),
                  (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
    }
}

}  // namespace

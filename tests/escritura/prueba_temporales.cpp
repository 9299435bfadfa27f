// Temporales de trabajo del guardado: en memoria o en un archivo sin nombre junto al libro, el
// libro sale igual que con los temporales de libxlsxwriter, nunca hay uno en otra carpeta, y un
// fallo al escribirlos hace fallar el guardado aunque la biblioteca lo dé por escrito.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contenido_xlsx.h"
#include "escritura/guardado.h"

using prueba::CarpetaTemporal;

namespace {

namespace fs = std::filesystem;

// Libro de memoria constante con temporales de pocos bytes (estilos) a cientos de KB (la hoja
// de datos), una hoja sin filas (la biblioteca no cierra el temporal de esa) y una fórmula.
void llenar(lxw_workbook* w, lxw_row_t filas) {
    lxw_format* negrita = workbook_add_format(w);
    format_set_bold(negrita);
    lxw_worksheet* datos = workbook_add_worksheet(w, "Datos");
    for (lxw_row_t f = 0; f < filas; ++f) {
        worksheet_write_number(datos, f, 0, f * 1.5, nullptr);
        worksheet_write_string(datos, f, 1, ("texto " + std::to_string(f % 37)).c_str(), negrita);
    }
    workbook_add_worksheet(w, "Vacía");
    lxw_worksheet* formulas = workbook_add_worksheet(w, "Fórmulas");
    worksheet_write_formula_num(formulas, 0, 0, "=SUM(Datos!A:A)", nullptr, 42);
}

// Las partes bajo xl/ (docProps lleva la hora del guardado), con su contenido.
std::vector<std::pair<std::string, std::string>> partes_xl(const std::string& ruta) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const std::string& nombre : prueba::partes_del_zip(ruta))
        if (nombre.rfind("xl/", 0) == 0) r.emplace_back(nombre, prueba::leer_parte(ruta, nombre));
    return r;
}

#ifdef __linux__
// Archivos abiertos por este proceso dentro de `carpeta` (los temporales sin nombre también:
// /proc los muestra con su carpeta y "(deleted)").
std::size_t abiertos_en(const fs::path& carpeta) {
    std::size_t n = 0;
    const std::string prefijo = fs::canonical(carpeta).string() + "/";
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path destino = fs::read_symlink(e.path(), ec);
        if (!ec && destino.string().rfind(prefijo, 0) == 0) ++n;
    }
    return n;
}
#endif

TEST(Temporales, EnMemoriaOEnArchivoElLibroEsElDeLaBiblioteca) {
    CarpetaTemporal c;
    // El mismo libro con los temporales de libxlsxwriter (fuera de un guardado son los suyos).
    const std::string referencia = c.archivo("referencia.xlsx");
    {
        lxw_workbook_options o{};
        o.constant_memory = LXW_TRUE;
        std::string carpeta = c.ruta();
        o.tmpdir = carpeta.data();
        lxw_workbook* w = workbook_new_opt(referencia.c_str(), &o);
        ASSERT_NE(w, nullptr);
        llenar(w, 5000);
        ASSERT_EQ(workbook_close(w), LXW_NO_ERROR);
    }
    const auto esperadas = partes_xl(referencia);
#ifdef __linux__
    // La biblioteca no cierra el temporal de la hoja sin filas: ese queda abierto.
    const std::size_t ya_abiertos = abiertos_en(c.ruta());
#endif
    ASSERT_EQ(esperadas.size(), 7u);  // libro, relaciones, tres hojas, tema y estilos

    struct Caso {
        const char* que;
        std::size_t tope;
        bool en_memoria;  // ninguno llega a la carpeta
    } casos[] = {
        {"todo en memoria", velkor::escritura::kTopeTemporalesEnMemoria, true},
        {"todo en archivo", 0, false},
        {"la hoja pasa a archivo a mitad", 60000, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        const std::string salida = c.archivo("libro.xlsx");
        velkor::escritura::guardar_libro(
            salida, true,
            [&](lxw_workbook* w) {
                llenar(w, 5000);
#ifdef __linux__
                // Con las filas escritas, el temporal de la hoja está en memoria o en la
                // carpeta del libro, nunca en otra.
                EXPECT_EQ(abiertos_en(c.ruta()) == ya_abiertos, caso.en_memoria);
#endif
            },
            {}, caso.tope);
        EXPECT_EQ(partes_xl(salida), esperadas);
        EXPECT_EQ(prueba::archivos_de(c.ruta()),
                  (std::vector<std::string>{"libro.xlsx", "referencia.xlsx"}));
    }
}

#ifdef __linux__
// Un temporal que deja de crecer (aquí, el límite de tamaño de archivo del proceso) no llega
// a decírselo a libxlsxwriter, que da el libro por escrito: el guardado falla igual, con el
// motivo, y no deja nada. El libro comprimido cabe bajo el límite; la hoja sin comprimir no.
TEST(Temporales, UnTemporalQueNoSePuedeEscribirHaceFallarElGuardado) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");
    const std::string mensaje = prueba::mensaje_con_tope_de_archivo(256 * 1024, [&] {
        velkor::escritura::guardar_libro(
            salida, true, [](lxw_workbook* w) { llenar(w, 20000); }, {}, 0);
    });
    EXPECT_EQ(mensaje,
              "el libro quedó incompleto al escribirlo (¿falta espacio en el disco?) y no se usó; "
              "el archivo anterior no se tocó. Detalle: no se pudo escribir un archivo de trabajo "
              "en la carpeta «" +
                  c.ruta() + "»: el archivo es demasiado grande");
    EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
    EXPECT_EQ(prueba::archivos_de(c.ruta()), (std::vector<std::string>{"libro.xlsx"}));
}

// Dos guardados a la vez, cada uno en su hilo: los temporales y los fallos de cada uno son
// suyos. Al primero le desaparece la carpeta a mitad (sus temporales ya no tienen dónde ir) y
// falla por eso; el segundo, que empezó después y pasa todo a archivo en la suya al mismo
// tiempo, sale entero.
TEST(Temporales, CadaHiloLlevaLosSuyos) {
    CarpetaTemporal c;
    const fs::path a = fs::path(c.ruta()) / "a";
    const fs::path b = fs::path(c.ruta()) / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    std::latch a_llenando(1), b_llenando(1);
    std::string error_a = "se dio por guardado", error_b;
    std::thread hilo_a([&] {
        try {
            velkor::escritura::guardar_libro((a / "libro.xlsx").string(), true,
                                             [&](lxw_workbook* w) {
                                                 a_llenando.count_down();
                                                 b_llenando.wait();
                                                 fs::remove_all(a);
                                                 llenar(w, 5000);
                                             },
                                             {}, 0);
        } catch (const std::exception& e) {
            error_a = e.what();
        }
    });
    a_llenando.wait();
    std::thread hilo_b([&] {
        try {
            velkor::escritura::guardar_libro((b / "libro.xlsx").string(), true,
                                             [&](lxw_workbook* w) {
                                                 b_llenando.count_down();
                                                 llenar(w, 5000);
                                             },
                                             {}, 0);
        } catch (const std::exception& e) {
            error_b = e.what();
        }
    });
    hilo_a.join();
    hilo_b.join();
    EXPECT_NE(error_a.find("Detalle: no se pudo crear un archivo de trabajo en la carpeta «" +
                           a.string() + "»: la carpeta no existe"),
              std::string::npos)
        << error_a;
    EXPECT_EQ(error_b, "");
    EXPECT_EQ(prueba::leer_hoja((b / "libro.xlsx").string(), 0).resumen.ultima_fila, 5000u);
    EXPECT_EQ(prueba::archivos_de(b.string()), (std::vector<std::string>{"libro.xlsx"}));
}

// Dos hojas del mismo guardado escritas a la vez desde dos hilos, cada una en su temporal
// (creados en el hilo del guardado, como hace workbook_add_worksheet): comparten el tope, los
// dos pasan a archivo a mitad y cada uno devuelve exactamente lo suyo. Si la carpeta ya no
// existe, los dos fallan al pasar a archivo y queda anotado un solo motivo.
TEST(Temporales, DosHilosEscribenALaVezEnTemporalesDelMismoGuardado) {
    for (const bool sin_carpeta : {false, true}) {
        SCOPED_TRACE(sin_carpeta ? "la carpeta desaparece" : "la carpeta está");
        CarpetaTemporal c;
        const fs::path carpeta = fs::path(c.ruta()) / "libro";
        fs::create_directories(carpeta);
        std::string dir = carpeta.string();
        velkor::escritura::TemporalesDeGuardado temporales(std::size_t{1} << 20);
        std::FILE* archivos[2] = {lxw_tmpfile(dir.data()), lxw_tmpfile(dir.data())};
        ASSERT_NE(archivos[0], nullptr);
        ASSERT_NE(archivos[1], nullptr);
        if (sin_carpeta) fs::remove_all(carpeta);
        // 3 MiB por temporal en trozos de tamaños distintos, con un byte propio de cada uno.
        auto contenido = [](int k) {
            std::string s(3 << 20, '\0');
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(k) * 13) % 26);
            return s;
        };
        bool escrito[2] = {false, false};
        auto escribir = [&](int k) {
            const std::string s = contenido(k);
            bool bien = true;
            for (std::size_t i = 0, trozo = 1000; i < s.size(); i += trozo, trozo += 997) {
                const std::size_t n = std::min(trozo, s.size() - i);
                bien = std::fwrite(s.data() + i, 1, n, archivos[k]) == n && bien;
            }
            escrito[k] = std::fflush(archivos[k]) == 0 && bien;
        };
        std::thread otro(escribir, 1);
        escribir(0);
        otro.join();
        if (sin_carpeta) {
            EXPECT_FALSE(escrito[0]);
            EXPECT_FALSE(escrito[1]);
            EXPECT_EQ(temporales.fallo(), "no se pudo crear un archivo de trabajo en la carpeta «" +
                                              dir + "»: la carpeta no existe");
        } else {
            EXPECT_TRUE(escrito[0] && escrito[1]);
            EXPECT_EQ(temporales.fallo(), "");
            EXPECT_EQ(temporales.en_archivo(), 2u);
            for (int k = 0; k < 2; ++k) {
                std::string leido(4 << 20, '\0');
                std::rewind(archivos[k]);
                leido.resize(std::fread(leido.data(), 1, leido.size(), archivos[k]));
                EXPECT_TRUE(leido == contenido(k)) << k;
            }
            EXPECT_EQ(prueba::archivos_de(dir), std::vector<std::string>{});
        }
        std::fclose(archivos[0]);
        std::fclose(archivos[1]);
        EXPECT_EQ(temporales.creados(), 2u);
    }
}
#endif

}  // namespace

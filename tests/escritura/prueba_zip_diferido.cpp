// Compresión en paralelo al cerrar el libro: cada parte del archivo, descomprimida, es la que
// arma minizip, en el mismo orden, con cualquier tope y número de hilos; partida en tramos no
// comprime peor, y un fallo al escribir el zip hace fallar el guardado igual que sin ella.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "contenido_xlsx.h"
#include "escritura/guardado.h"
#include "escritura/zip_diferido.h"

using prueba::CarpetaTemporal;
using velkor::escritura::OpcionesCompresion;

namespace {

// Un libro con una hoja por tamaño (filas de texto al azar, que casi no se comprime) y la hora
// fija, para comparar archivos enteros.
void llenar(lxw_workbook* w, const std::vector<int>& filas_por_hoja) {
    lxw_doc_properties propiedades{};
    propiedades.created = 1700000000;
    workbook_set_properties(w, &propiedades);
    std::mt19937 azar(7);
    int i = 0;
    for (const int filas : filas_por_hoja) {
        lxw_worksheet* hoja = workbook_add_worksheet(w, ("Hoja " + std::to_string(++i)).c_str());
        for (int f = 0; f < filas; ++f) {
            std::string texto(40, ' ');
            for (char& c : texto) c = static_cast<char>('a' + azar() % 26);
            worksheet_write_string(hoja, static_cast<lxw_row_t>(f), 0, texto.c_str(), nullptr);
            worksheet_write_number(hoja, static_cast<lxw_row_t>(f), 1, f * 0.25, nullptr);
        }
    }
}

std::string guardar(const std::string& ruta, const std::vector<int>& hojas,
                    const OpcionesCompresion& opciones,
                    std::size_t tope_temporales = velkor::escritura::kTopeTemporalesEnMemoria) {
    const velkor::escritura::OpcionesCompresionEnEsteHilo en_este_hilo(opciones);
    velkor::escritura::guardar_libro(
        ruta, true, [&](lxw_workbook* w) { llenar(w, hojas); }, {}, tope_temporales);
    return prueba::leer_archivo(ruta);
}

// Las partes del zip (nombre, hora, método y contenido), en orden. libzip comprueba cada
// encabezado local contra el directorio central y el CRC-32 de cada parte al leerla.
std::vector<std::string> partes(const std::string& ruta) {
    int error = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z) throw std::runtime_error("no se abre el zip " + ruta);
    std::vector<std::string> r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string contenido(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        const zip_int64_t n = f ? zip_fread(f, contenido.data(), st.size) : -1;
        // Un CRC que no coincide se nota al llegar al final.
        char mas = 0;
        const zip_int64_t fin = f ? zip_fread(f, &mas, 1) : -1;
        if (f) zip_fclose(f);
        if (n != static_cast<zip_int64_t>(st.size) || fin != 0) {
            zip_discard(z);
            throw std::runtime_error(std::string("no se lee la parte ") + st.name);
        }
        r.push_back(std::string(st.name) + " " + std::to_string(st.mtime) + " " +
                    std::to_string(st.comp_method) + "\n" + contenido);
    }
    zip_discard(z);
    return r;
}

std::vector<std::string> guardar_partes(const std::string& ruta, const std::vector<int>& hojas,
                                        const OpcionesCompresion& opciones) {
    guardar(ruta, hojas, opciones);
    return partes(ruta);
}

OpcionesCompresion sin_paralelo() {
    OpcionesCompresion o;
    o.en_paralelo = false;
    return o;
}

OpcionesCompresion con(std::size_t tope, unsigned hilos, std::size_t en_este_hilo_hasta,
                       std::size_t* aparte) {
    OpcionesCompresion o;
    o.tope_pendiente = tope;
    o.hilos = hilos;
    o.en_este_hilo_hasta = en_este_hilo_hasta;
    o.comprimidas_aparte = aparte;
    return o;
}

TEST(ZipDiferido, LasPartesSonLasQueArmaMinizip) {
    CarpetaTemporal c;
    struct Caso {
        const char* que;
        std::vector<int> hojas;
        std::size_t tope;
        unsigned hilos;
        std::size_t en_este_hilo_hasta;
    } casos[] = {
        {"una celda, todo aquí", {1}, std::size_t{64} << 20, 3, std::size_t{1} << 20},
        {"muchas partes, todas en hilos",
         {3000, 10, 0, 8000, 200, 5000, 1},
         std::size_t{64} << 20,
         3,
         0},
        {"una parte mayor que el tope entre otras", {2000, 40000, 3000}, 300000, 2, 0},
        {"partes en tramos, un solo hilo", {60000, 20, 60000}, std::size_t{64} << 20, 1, 0},
        {"el tope obliga a esperar", {6000, 6000, 6000, 6000}, 800000, 3, 0},
        {"sin hilos, comprimidas aquí en orden", {4000, 50, 4000}, std::size_t{64} << 20, 0, 0},
        {"valores por omisión",
         {30000, 100, 30000},
         std::size_t{64} << 20,
         3,
         std::size_t{1} << 20},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        const auto referencia = guardar_partes(c.archivo("ref.xlsx"), caso.hojas, sin_paralelo());
        std::size_t aparte = 0;
        const auto libro =
            guardar_partes(c.archivo("libro.xlsx"), caso.hojas,
                           con(caso.tope, caso.hilos, caso.en_este_hilo_hasta, &aparte));
        EXPECT_TRUE(libro == referencia);
#ifdef __linux__
        // Salvo el libro diminuto, alguna parte se comprimió aparte de minizip.
        EXPECT_EQ(aparte > 0, caso.hojas.size() > 1);
#endif
    }
}

// Dos cierres a la vez, cada uno en su hilo y con sus propios hilos de compresión.
TEST(ZipDiferido, DosGuardadosALaVez) {
    CarpetaTemporal c;
    const std::vector<int> hojas_a{20000, 100, 20000}, hojas_b{100, 30000, 5000, 30000};
    const auto ref_a = guardar_partes(c.archivo("ref_a.xlsx"), hojas_a, sin_paralelo());
    const auto ref_b = guardar_partes(c.archivo("ref_b.xlsx"), hojas_b, sin_paralelo());
    std::vector<std::string> a, b;
    std::thread hilo_a(
        [&] { a = guardar_partes(c.archivo("a.xlsx"), hojas_a, con(1 << 20, 2, 0, nullptr)); });
    std::thread hilo_b([&] {
        b = guardar_partes(c.archivo("b.xlsx"), hojas_b, con(std::size_t{64} << 20, 3, 0, nullptr));
    });
    hilo_a.join();
    hilo_b.join();
    EXPECT_TRUE(a == ref_a);
    EXPECT_TRUE(b == ref_b);
}

#ifdef __linux__
// Las de minizip que la biblioteca usa, como las ve ella (el programa define las suyas).
extern "C" {
void* zipOpen(const char* ruta, int agregar);
int zipOpenNewFileInZip4_64(void* zip, const char* nombre, const void* info,
                            const void* extra_local, unsigned n_extra_local,
                            const void* extra_global, unsigned n_extra_global,
                            const char* comentario, int metodo, int nivel, int crudo, int ventana,
                            int memoria, int estrategia, const char* clave, unsigned long crc_clave,
                            unsigned long version, unsigned long banderas, int zip64);
int zipWriteInFileInZip(void* zip, const void* buf, unsigned n);
int zipCloseFileInZip(void* zip);
int zipClose(void* zip, const char* comentario);
}

// Un cierre que termina sin zipClose (la biblioteca abandonó el zip) espera a sus hilos antes
// de irse; el zip sigue siendo de minizip y se cierra como cualquier otro.
TEST(ZipDiferido, SinCerrarElZipEsperaASusHilos) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("abandonado.zip");
    std::string datos(std::size_t{3} << 20, 'x');
    std::mt19937 azar(3);
    for (std::size_t i = 0; i < datos.size(); i += 7) datos[i] = static_cast<char>(azar());
    struct {
        unsigned tm[6] = {0, 0, 0, 1, 0, 1980};
        unsigned long dos = 0, interno = 0, externo = 0;
    } info;
    void* zip = nullptr;
    {
        const velkor::escritura::OpcionesCompresionEnEsteHilo en_este_hilo(
            con(std::size_t{64} << 20, 3, 0, nullptr));
        const velkor::escritura::CompresionEnParalelo compresion;
        zip = zipOpen(ruta.c_str(), 0);
        ASSERT_NE(zip, nullptr);
        for (const char* nombre : {"a.xml", "b.xml"}) {
            ASSERT_EQ(zipOpenNewFileInZip4_64(zip, nombre, &info, nullptr, 0, nullptr, 0, nullptr,
                                              8, -1, 0, -15, 8, 0, nullptr, 0, 0, 0, 0),
                      0);
            ASSERT_EQ(zipWriteInFileInZip(zip, datos.data(), static_cast<unsigned>(datos.size())),
                      0);
            ASSERT_EQ(zipCloseFileInZip(zip), 0);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), 0);
    // Lo que ya estaba escrito quedó bien; lo que esperaba en la cola no llegó.
    const auto partes = prueba::partes_del_zip(ruta);
    EXPECT_LE(partes.size(), 2u);
    for (const auto& nombre : partes) EXPECT_EQ(prueba::leer_parte(ruta, nombre), datos);
}

// Una parte de 8 MiB hecha de un mismo trozo al azar de 20 KiB, escrita por minizip o en
// tramos: cada tramo cebado con lo anterior sigue encontrando el trozo, y el archivo no crece
// más que unos bytes por tramo (sin cebar, cada tramo repetiría el trozo entero). El contenido
// es el mismo.
TEST(ZipDiferido, LosTramosCebadosComprimenComoLaParteEntera) {
    CarpetaTemporal c;
    std::string trozo(20 << 10, ' ');
    std::mt19937 azar(11);
    for (char& ch : trozo) ch = static_cast<char>(azar());
    std::string datos;
    while (datos.size() < (std::size_t{8} << 20)) datos += trozo;
    struct {
        unsigned tm[6] = {0, 0, 0, 1, 0, 1980};
        unsigned long dos = 0, interno = 0, externo = 0;
    } info;
    const auto escribir = [&](const std::string& ruta, const OpcionesCompresion& opciones) {
        const velkor::escritura::OpcionesCompresionEnEsteHilo en_este_hilo(opciones);
        const velkor::escritura::CompresionEnParalelo compresion;
        void* zip = zipOpen(ruta.c_str(), 0);
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, "a.xml", &info, nullptr, 0, nullptr, 0, nullptr, 8,
                                          6, 0, -15, 8, 0, nullptr, 0, 0, 0, 0),
                  0);
        // En pedazos como los de libxlsxwriter.
        for (std::size_t i = 0; i < datos.size(); i += 4096)
            ASSERT_EQ(zipWriteInFileInZip(zip, datos.data() + i, 4096), 0);
        ASSERT_EQ(zipCloseFileInZip(zip), 0);
        ASSERT_EQ(zipClose(zip, nullptr), 0);
    };
    escribir(c.archivo("minizip.zip"), sin_paralelo());
    std::size_t aparte = 0;
    escribir(c.archivo("tramos.zip"), con(std::size_t{2} << 20, 3, 0, &aparte));
    EXPECT_EQ(aparte, 1u);
    EXPECT_EQ(prueba::leer_parte(c.archivo("tramos.zip"), "a.xml"), datos);
    const auto minizip = std::filesystem::file_size(c.archivo("minizip.zip"));
    const auto tramos = std::filesystem::file_size(c.archivo("tramos.zip"));
    EXPECT_LT(tramos, minizip + 1024) << minizip;
}

// El zip deja de crecer (límite de tamaño de archivo del proceso) con los temporales en
// memoria: falla la escritura de minizip, el guardado falla con el mismo mensaje que sin la
// compresión aparte, deja el archivo anterior y no deja nada más en la carpeta.
std::string guardar_con_limite(const std::string& salida, const OpcionesCompresion& opciones) {
    return prueba::mensaje_con_tope_de_archivo(200 * 1024, [&] {
        guardar(salida, {100, 8000, 100, 8000}, opciones, std::size_t{64} << 20);
    });
}

TEST(ZipDiferido, UnaEscrituraDelZipQueFallaHaceFallarElGuardado) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");
    const std::string esperado = guardar_con_limite(salida, sin_paralelo());
    EXPECT_EQ(esperado.rfind("No se pudo escribir el libro: ", 0), 0u) << esperado;
    struct Caso {
        const char* que;
        OpcionesCompresion opciones;
    } casos[] = {
        {"en hilos", con(std::size_t{64} << 20, 3, 0, nullptr)},
        {"aquí, detrás de otras", con(std::size_t{64} << 20, 0, 0, nullptr)},
        {"la parte mayor que el tope", con(100000, 3, 0, nullptr)},
        {"por omisión", OpcionesCompresion{}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        EXPECT_EQ(guardar_con_limite(salida, caso.opciones), esperado);
        EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
        EXPECT_EQ(prueba::archivos_de(c.ruta()), (std::vector<std::string>{"libro.xlsx"}));
    }
}
#endif

}  // namespace

// Operaciones de archivos comunes: reemplazo atómico, creación exclusiva, agregado con
// cierre en el archivo aparte, lectura entera, limpieza de temporales y frases de error.
#include "sistema/archivos.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "apoyo_comun.h"

namespace velkor::sistema {
namespace {

namespace fs = std::filesystem;
using prueba::archivos_de;
using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exercises the shared file operations on real files in a temporary folder. A replacement is
// written to a temporary file beside the target and takes its place only on confirmar;
// reemplazar_archivo does it all in one call. Exclusive creation refuses an existing path, and
// exclusive appending holds a lock from construction until agregar_y_cerrar. The remaining tests
// cover how reading classifies a path, the read-only check and the wording of errors. Listing the
// folder after an operation shows whether temporaries were left.
TEST(ReemplazoAtomico, ReemplazaElContenidoSinDejarTemporales) {
    CarpetaTemporal c;
    escribir_archivo(c.archivo("datos.csv"), "anterior");
    reemplazar_archivo(c.archivo("datos.csv"), "nuevo\r\n");
    EXPECT_EQ(prueba::leer_archivo(c.archivo("datos.csv")), "nuevo\r\n");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("datos.csv"));
}

TEST(ReemplazoAtomico, SinConfirmarElDestinoQuedaIgualYElTemporalSeBorra) {
    CarpetaTemporal c;
    escribir_archivo(c.archivo("libro.xlsx"), "anterior");
    {
        ReemplazoAtomico r(c.archivo("libro.xlsx"));
        // El temporal está en la misma carpeta (el renombrado no cruza discos) y ya existe.
        EXPECT_EQ(fs::path(r.ruta_temporal()).parent_path(), fs::path(c.ruta()));
        EXPECT_TRUE(fs::exists(r.ruta_temporal()));
        // The block ends without confirmar, so leaving it must discard these bytes and delete the
        // temporary.
        r.escribir("a medias");
    }
    EXPECT_EQ(prueba::leer_archivo(c.archivo("libro.xlsx")), "anterior");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("libro.xlsx"));
}

TEST(ReemplazoAtomico, DosReemplazosALaVezTienenTemporalesDistintos) {
    CarpetaTemporal c;
    ReemplazoAtomico a(c.archivo("x.csv"));
    ReemplazoAtomico b(c.archivo("x.csv"));
    // With a shared temporary name, the two writers would mix their contents.
    EXPECT_NE(a.ruta_temporal(), b.ruta_temporal());
    a.escribir("a");
    b.escribir("b");
    a.confirmar();
    b.confirmar();
    // Each confirmation replaces the whole file, so the last one wins.
    EXPECT_EQ(prueba::leer_archivo(c.archivo("x.csv")), "b");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("x.csv"));
}

TEST(ReemplazoAtomico, UnaCarpetaQueNoExisteSeDiceConSuNombre) {
    CarpetaTemporal c;
    try {
        reemplazar_archivo(c.archivo("falta/x.csv"), "x");
        ADD_FAILURE() << "no lanzó";
    } catch (const ErrorArchivo& e) {
        EXPECT_EQ(e.codigo(), ENOENT);
        // The message names the folder that is missing, not the file that was asked for.
        EXPECT_THAT(e.what(), HasSubstr("«" + c.archivo("falta") + "»"));
        EXPECT_THAT(e.what(), HasSubstr("no existe"));
    }
    // The missing folder must not be created along the way.
    EXPECT_TRUE(archivos_de(c.ruta()).empty());
}

TEST(CrearExclusivo, CreaConContenidoYNuncaPisaLoQueExiste) {
    CarpetaTemporal c;
    EXPECT_TRUE(crear_exclusivo(c.archivo("nuevo.csv"), "encabezado\r\n"));
    EXPECT_EQ(prueba::leer_archivo(c.archivo("nuevo.csv")), "encabezado\r\n");
    // An existing file is reported with false, not with an exception, and its content stays as it
    // was.
    EXPECT_FALSE(crear_exclusivo(c.archivo("nuevo.csv"), "otro"));
    EXPECT_EQ(prueba::leer_archivo(c.archivo("nuevo.csv")), "encabezado\r\n");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("nuevo.csv"));
}

TEST(AgregadoAlFinal, AgregaAlFinalYNoCreaElArchivo) {
    CarpetaTemporal c;
    escribir_archivo(c.archivo("a.csv"), "uno\r\n");
    {
        AgregadoAlFinal a(c.archivo("a.csv"));
        a.agregar("dos\r\n");
        a.agregar("tres\r\n");
        a.cerrar();
    }
    EXPECT_EQ(prueba::leer_archivo(c.archivo("a.csv")), "uno\r\ndos\r\ntres\r\n");

    AgregadoAlFinal falta(c.archivo("falta.csv"));
    EXPECT_FALSE(falta.abierto());
    EXPECT_EQ(falta.codigo(), ENOENT);
    EXPECT_FALSE(fs::exists(c.archivo("falta.csv")));
}

// Espera (hasta 20 s) a que aparezca el archivo; falso si no apareció.
bool esperar_archivo(const std::string& ruta) {
    for (int i = 0; i < 2000 && !fs::exists(ruta); ++i) usleep(10000);
    return fs::exists(ruta);
}

// Un hijo que cierra los descriptores heredados (con ellos, los cierres del padre) y corre `f`.
template <class F>
pid_t hijo(F f) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 3; fd < 256; ++fd) close(fd);
        f();
        _exit(0);
    }
    return pid;
}

int esperar_hijo(pid_t pid) {
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128;
}

// El cierre es entre procesos: el hijo avisa que lo encontró tomado y va a esperarlo, y no
// escribe hasta que el padre lo suelta.
TEST(CierreExclusivo, OtroProcesoAvisaYEsperaElCierre) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("a.csv");
    escribir_archivo(ruta, "");
    auto padre = std::make_unique<CierreExclusivo>(ruta);
    ASSERT_TRUE(padre->tomado());
    const pid_t pid = hijo([&] {
        al_esperar_cierre([&](const std::string&) { escribir_archivo(ruta + ".espera", ""); });
        CierreExclusivo cierre(ruta);
        AgregadoAlFinal(ruta).agregar("hijo\n");
    });
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(esperar_archivo(ruta + ".espera")) << "el hijo no encontró el cierre tomado";
    AgregadoAlFinal(ruta).agregar("padre\n");
    padre.reset();
    EXPECT_EQ(esperar_hijo(pid), 0);
    EXPECT_EQ(prueba::leer_archivo(ruta), "padre\nhijo\n");
}

// El cierre va en el archivo aparte, junto al archivo al que lleva el enlace, y es de rango de
// bytes: el de otro programa que cierra el byte 0 con fcntl (así lo hace Wine por un programa
// de Windows, y así viaja por SMB) lo excluye, y el archivo de datos queda libre para leerlo y
// cerrarlo por su cuenta.
TEST(CierreExclusivo, VaEnElArchivoAparteYLoRespetaUnCierreFcntl) {
    CarpetaTemporal c;
    fs::create_directory(c.archivo("real"));
    const std::string datos = c.archivo("real/RAG.csv");
    escribir_archivo(datos, "h\n");
    fs::create_symlink(datos, c.archivo("RAG.csv"));
    const std::string lado = datos + ".cierre";

    const pid_t otro = hijo([&] {
        const int fd = ::open(lado.c_str(), O_RDWR | O_CREAT, 0666);
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        f.l_start = 0;
        f.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_SETLKW, &f) != 0) _exit(1);
        escribir_archivo(datos + ".tomado", "");
        // Lo suelta cuando el padre dice que ya esperó.
        if (!esperar_archivo(datos + ".espera")) _exit(2);
        AgregadoAlFinal(datos).agregar("otro\n");
        _exit(0);
    });
    ASSERT_TRUE(esperar_archivo(datos + ".tomado"));
    // Con el cierre tomado, el archivo de datos no tiene ningún cierre encima.
    {
        const int fd = ::open(datos.c_str(), O_RDWR);
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_GETLK, &f), 0);
        EXPECT_EQ(f.l_type, F_UNLCK);
        ::close(fd);
    }
    al_esperar_cierre([&](const std::string&) { escribir_archivo(datos + ".espera", ""); });
    {
        CierreExclusivo cierre(c.archivo("RAG.csv"));
        al_esperar_cierre({});
        ASSERT_TRUE(cierre.tomado());
        EXPECT_EQ(cierre.ruta_cierre(), lado);
        AgregadoAlFinal(datos).agregar("padre\n");
    }
    EXPECT_EQ(esperar_hijo(otro), 0);
    EXPECT_EQ(prueba::leer_archivo(datos), "h\notro\npadre\n");
    EXPECT_TRUE(fs::is_symlink(c.archivo("RAG.csv")));
    EXPECT_FALSE(fs::exists(c.archivo("RAG.csv.cierre")));
}

TEST(LimpiarTemporales, BorraSoloLosNuestrosAnterioresALaEjecucion) {
    CarpetaTemporal c;
    const auto hace_una_hora = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const char* viejos[] = {".velkor-0123456789abcdef.tmp", "RAG.csv.tmp-4242-1"};
    const char* quedan[] = {"RAG.csv", ".velkor-0123456789abcdeg.tmp", "notas.tmp",
                            ".velkor-0123.tmp", "RAG.csv.tmp-abc-1"};
    for (const char* n : viejos) escribir_archivo(c.archivo(n), "x");
    for (const char* n : quedan) escribir_archivo(c.archivo(n), "x");
    for (const std::string& n : archivos_de(c.ruta()))
        fs::last_write_time(c.archivo(n), hace_una_hora);
    // Uno reciente, de otra copia del programa que está reemplazando ahora mismo.
    escribir_archivo(c.archivo(".velkor-fedcba9876543210.tmp"), "x");
    limpiar_temporales_viejos(c.ruta());
    EXPECT_THAT(archivos_de(c.ruta()),
                ::testing::UnorderedElementsAre(
                    "RAG.csv", ".velkor-0123456789abcdeg.tmp", "notas.tmp", ".velkor-0123.tmp",
                    "RAG.csv.tmp-abc-1", ".velkor-fedcba9876543210.tmp"));
}

TEST(LeerArchivo, DistingueLoQueFaltaDeLoQueNoEsUnArchivo) {
    CarpetaTemporal c;
    // The explicit length keeps the zero byte; a plain literal would be cut to "x".
    escribir_archivo(c.archivo("a.csv"), std::string("x\0y", 3));
    fs::create_directory(c.archivo("carpeta"));
    ASSERT_EQ(mkfifo(c.archivo("fifo").c_str(), 0600), 0);

    const ContenidoArchivo a = leer_archivo(c.archivo("a.csv"));
    EXPECT_EQ(a.estado, EstadoLectura::leido);
    EXPECT_EQ(a.bytes, std::string("x\0y", 3));
    EXPECT_EQ(leer_archivo(c.archivo("falta.csv")).estado, EstadoLectura::falta);
    EXPECT_EQ(leer_archivo(c.archivo("carpeta")).estado, EstadoLectura::no_es_archivo);
    // Una FIFO sin escritor no deja esperando al lector.
    EXPECT_EQ(leer_archivo(c.archivo("fifo")).estado, EstadoLectura::no_es_archivo);
}

TEST(SoloLectura, SoloUnArchivoExistenteSinPermisoDeEscritura) {
    CarpetaTemporal c;
    como_usuario_sin_privilegios(c, [&] {
        escribir_archivo(c.archivo("libre.xlsx"), "x");
        escribir_archivo(c.archivo("protegido.xlsx"), "x");
        fs::permissions(c.archivo("protegido.xlsx"), fs::perms::owner_read);
        EXPECT_TRUE(es_solo_lectura(c.archivo("protegido.xlsx")));
        EXPECT_FALSE(es_solo_lectura(c.archivo("libre.xlsx")));
        EXPECT_FALSE(es_solo_lectura(c.archivo("falta.xlsx")));
    });
}

TEST(DescribirError, UnCodigoSinFraseDiceSuNumero) {
    EXPECT_EQ(describir_error(ENOSPC), "no queda espacio en el disco");
    // A code without its own phrase still shows its number, so the cause can be looked up.
    EXPECT_THAT(describir_error(EPROTO), HasSubstr("error del sistema " + std::to_string(EPROTO)));
}

}  // namespace
}  // namespace velkor::sistema

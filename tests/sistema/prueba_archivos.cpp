// Operaciones de archivos comunes: reemplazo atómico, creación exclusiva, agregado con
// cierre, lectura entera y frases de error.
#include "sistema/archivos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
        r.escribir("a medias");
    }
    EXPECT_EQ(prueba::leer_archivo(c.archivo("libro.xlsx")), "anterior");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("libro.xlsx"));
}

TEST(ReemplazoAtomico, DosReemplazosALaVezTienenTemporalesDistintos) {
    CarpetaTemporal c;
    ReemplazoAtomico a(c.archivo("x.csv"));
    ReemplazoAtomico b(c.archivo("x.csv"));
    EXPECT_NE(a.ruta_temporal(), b.ruta_temporal());
    a.escribir("a");
    b.escribir("b");
    a.confirmar();
    b.confirmar();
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
        EXPECT_THAT(e.what(), HasSubstr("«" + c.archivo("falta") + "»"));
        EXPECT_THAT(e.what(), HasSubstr("no existe"));
    }
    EXPECT_TRUE(archivos_de(c.ruta()).empty());
}

TEST(CrearExclusivo, CreaConContenidoYNuncaPisaLoQueExiste) {
    CarpetaTemporal c;
    EXPECT_TRUE(crear_exclusivo(c.archivo("nuevo.csv"), "encabezado\r\n"));
    EXPECT_EQ(prueba::leer_archivo(c.archivo("nuevo.csv")), "encabezado\r\n");
    EXPECT_FALSE(crear_exclusivo(c.archivo("nuevo.csv"), "otro"));
    EXPECT_EQ(prueba::leer_archivo(c.archivo("nuevo.csv")), "encabezado\r\n");
    EXPECT_THAT(archivos_de(c.ruta()), ElementsAre("nuevo.csv"));
}

TEST(AgregadoExclusivo, AgregaAlFinalYNoCreaElArchivo) {
    CarpetaTemporal c;
    escribir_archivo(c.archivo("a.csv"), "uno\r\n");
    AgregadoExclusivo(c.archivo("a.csv")).agregar_y_cerrar("dos\r\n");
    EXPECT_EQ(prueba::leer_archivo(c.archivo("a.csv")), "uno\r\ndos\r\n");

    AgregadoExclusivo falta(c.archivo("falta.csv"));
    EXPECT_FALSE(falta.abierto());
    EXPECT_EQ(falta.codigo(), ENOENT);
    EXPECT_FALSE(fs::exists(c.archivo("falta.csv")));
}

// El cierre es entre procesos: un hijo que pide el cierre espera a que el padre agregue.
TEST(AgregadoExclusivo, OtroProcesoEsperaElCierre) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("a.csv");
    escribir_archivo(ruta, "");
    auto padre = std::make_unique<AgregadoExclusivo>(ruta);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        // El hijo hereda el descriptor del padre, y con él su cierre: lo suelta cerrándolo.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        AgregadoExclusivo(ruta).agregar_y_cerrar("hijo\n");
        _exit(0);
    }
    usleep(200000);  // sin el cierre, el hijo ya habría escrito
    padre->agregar_y_cerrar("padre\n");
    int estado = 0;
    waitpid(hijo, &estado, 0);
    EXPECT_EQ(prueba::leer_archivo(ruta), "padre\nhijo\n");
}

TEST(LeerArchivo, DistingueLoQueFaltaDeLoQueNoEsUnArchivo) {
    CarpetaTemporal c;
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
    EXPECT_THAT(describir_error(EPROTO), HasSubstr("error del sistema " + std::to_string(EPROTO)));
}

}  // namespace
}  // namespace velkor::sistema

/*
 * Checks which path a resource name resolves to, first against the real program and working
 * directories, then against a set of places filled in by hand, and last with a shared folder
 * switched on and off. The first group moves the process into a temporary directory and plants
 * files beside the executable, so two helper classes undo both when each test ends. The working
 * directory and the shared folder belong to the whole process, so a test that changes either must
 * put it back before the next one runs.
 */
#include "conocimiento/ruta_recurso.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "apoyo_comun.h"
#include "conocimiento/logica.h"

namespace fs = std::filesystem;
using velkor::conocimiento::directorio_programa;
using velkor::conocimiento::obtener_ruta_recurso;

namespace {

// Directorio de trabajo temporal propio; al terminar vuelve al anterior y lo borra.
class TrabajoEnTemporal {
  public:
    // The canonical form matters because paths are later compared as text: if the temporary
    // directory is reached through a symbolic link, the system may report the working directory
    // under its resolved name and equal places would compare as different.
    TrabajoEnTemporal() : anterior_(fs::current_path()), ruta_(fs::canonical(carpeta_.ruta())) {
        fs::current_path(ruta_);
    }
    // The body runs before the members are destroyed, so the process has already left the
    // temporary directory when carpeta_ goes; Windows refuses to delete a current directory. The
    // error_code overload keeps a failure from throwing out of a destructor.
    ~TrabajoEnTemporal() {
        std::error_code ec;
        fs::current_path(anterior_, ec);
    }
    const fs::path& ruta() const { return ruta_; }

  private:
    fs::path anterior_;
    // Must stay declared between the other two: members are built in declaration order, and the
    // initializer of ruta_ calls carpeta_.ruta().
    velkor::prueba::CarpetaTemporal carpeta_;
    fs::path ruta_;
};

// Nombre único junto al ejecutable de la prueba (el directorio del programa), borrado al final.
class JuntoAlPrograma {
  public:
    // Builds a name and a path but creates nothing. The process id keeps test programs running at
    // once apart, and the suffix does the same for the tests of one process: id 4321 with
    // "ambos.csv" gives velkor-prueba-4321-ambos.csv. nombre_ must be declared before ruta_, which
    // uses it.
    explicit JuntoAlPrograma(const std::string& sufijo)
        : nombre_("velkor-prueba-" + std::to_string(::getpid()) + "-" + sufijo),
          ruta_(fs::path(directorio_programa()) / nombre_) {}
    // remove_all covers a file, a folder and a path that was never created, which is not an error
    // for it.
    ~JuntoAlPrograma() {
        std::error_code ec;
        fs::remove_all(ruta_, ec);
    }
    const std::string& nombre() const { return nombre_; }
    const fs::path& ruta() const { return ruta_; }

  private:
    std::string nombre_;
    fs::path ruta_;
};

// The content is arbitrary: the lookups that use it only depend on the path existing.
void tocar(const fs::path& p) {
    velkor::prueba::escribir_archivo(p, "x");
}

}  // namespace

TEST(RutaRecurso, DirectorioDelProgramaEsElDelEjecutable) {
    TrabajoEnTemporal cwd;  // el directorio de trabajo no influye
    // equivalent compares the identity of the two directories and not their spelling, so a link or
    // a different form of the path still passes. Both must exist.
    EXPECT_TRUE(fs::equivalent(directorio_programa(), VELKOR_DIR_BUILD)) << directorio_programa();
}

TEST(RutaRecurso, JuntoAlEjecutableGanaAlDirectorioDeTrabajo) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("ambos.csv");
    tocar(junto.ruta());
    tocar(cwd.ruta() / junto.nombre());
    // With both files present, the one beside the program must win.
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), junto.ruta());
}

TEST(RutaRecurso, SoloEnElDirectorioDeTrabajoDaRutaAbsoluta) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("solo-cwd.csv");  // no se crea: solo reserva el nombre
    tocar(cwd.ruta() / junto.nombre());
    const fs::path r = obtener_ruta_recurso(junto.nombre());
    EXPECT_TRUE(r.is_absolute()) << r;
    // The exact comparison works because cwd.ruta() is canonical.
    EXPECT_EQ(r, cwd.ruta() / junto.nombre());
}

TEST(RutaRecurso, EnNingunLadoDaLaRutaJuntoAlEjecutableSinCrearla) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("nada.csv");
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), junto.ruta());
    // Asking for a path must have no side effect: neither candidate may appear on disk.
    EXPECT_FALSE(fs::exists(junto.ruta()));
    EXPECT_FALSE(fs::exists(cwd.ruta() / junto.nombre()));
}

TEST(RutaRecurso, UnaCarpetaConEseNombreCuenta) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("carpeta.csv");
    // The lookup goes by existence and not by type, so a folder beside the program beats a regular
    // file in the working directory.
    fs::create_directory(junto.ruta());
    tocar(cwd.ruta() / junto.nombre());
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), junto.ruta());

    // The reverse case: nothing beside the program, and a folder in the working directory is
    // enough to be chosen.
    JuntoAlPrograma otra("carpeta-cwd.csv");
    fs::create_directory(cwd.ruta() / otra.nombre());
    EXPECT_EQ(fs::path(obtener_ruta_recurso(otra.nombre())), cwd.ruta() / otra.nombre());
}

TEST(RutaRecurso, SinCacheCadaLlamadaBuscaDeNuevo) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("cambia.csv");
    // Three states in a row for one name: nowhere gives the program path, only in the working
    // directory gives that one, and in both gives the program path again. An answer remembered
    // from the first call would fail the second check.
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), junto.ruta());
    tocar(cwd.ruta() / junto.nombre());
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), cwd.ruta() / junto.nombre());
    tocar(junto.ruta());
    EXPECT_EQ(fs::path(obtener_ruta_recurso(junto.nombre())), junto.ruta());
}

TEST(RutaRecurso, ElPrimerAgregadoCreaElArchivoJuntoAlPrograma) {
    TrabajoEnTemporal cwd;
    JuntoAlPrograma junto("Logica.csv");
    // The name carries the process prefix, so the rule goes to a throwaway file and not to a real
    // Logica.csv.
    velkor::conocimiento::guardar_regla_logica(obtener_ruta_recurso(junto.nombre()), "AFC",
                                               "Detalle", "", "D");
    EXPECT_TRUE(fs::is_regular_file(junto.ruta()));
    EXPECT_FALSE(fs::exists(cwd.ruta() / junto.nombre()));
    // The name is resolved again now that the file exists, and exactly the one added rule must
    // come back.
    EXPECT_EQ(
        velkor::conocimiento::cargar_logica_reglas(obtener_ruta_recurso(junto.nombre())).size(),
        1u);
}

// ---------------------------------------------------------------------------------------
// Carpeta del programa sin escritura (instalación del sistema, Program Files): lo que se
// agrega vive en la carpeta de datos del usuario. Los lugares se dan a mano.

struct Instalacion {
    // Declared first because the three paths below are built from it.
    velkor::prueba::CarpetaTemporal raiz;
    fs::path programa = fs::path(raiz.ruta()) / "bin";
    fs::path datos = fs::path(raiz.ruta()) / "share/velkor-tax";
    fs::path usuario = fs::path(raiz.ruta()) / "casa/.local/share/velkor-tax";
    // The user folder is left uncreated on purpose, so a test can tell whether a lookup made it.
    Instalacion() {
        fs::create_directories(programa);
        fs::create_directories(datos);
    }
    // By default the program folder counts as not writable, which is the installed case; passing
    // true describes a portable copy.
    velkor::conocimiento::LugaresDatos lugares(bool escribible = false) const {
        return {programa.string(), escribible, {datos.string()}, usuario.string()};
    }
};

TEST(RutaRecursoInstalado, LaPrimeraVezCopiaLoQueSeDistribuyeYDespuesNoLoPisa) {
    Instalacion i;
    velkor::prueba::escribir_archivo(i.datos / "RAG.csv", "distribuido");
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("RAG.csv", i.lugares())),
              i.usuario / "RAG.csv");
    EXPECT_EQ(velkor::prueba::leer_archivo(i.usuario / "RAG.csv"), "distribuido");

    // Both sides change after the first copy. The second lookup must keep "aprendido" in the user
    // file and must not write back over the newer distributed one.
    velkor::prueba::escribir_archivo(i.usuario / "RAG.csv", "aprendido");
    velkor::prueba::escribir_archivo(i.datos / "RAG.csv", "distribuido nuevo");
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("RAG.csv", i.lugares())),
              i.usuario / "RAG.csv");
    EXPECT_EQ(velkor::prueba::leer_archivo(i.usuario / "RAG.csv"), "aprendido");
    EXPECT_EQ(velkor::prueba::leer_archivo(i.datos / "RAG.csv"), "distribuido nuevo");
}

// Windows: los datos van junto al ejecutable en Program Files.
TEST(RutaRecursoInstalado, LaCopiaTambienNaceDelArchivoJuntoAlPrograma) {
    // The data folder exists but stays empty, so the only possible source of the copy is the file
    // beside the program.
    Instalacion i;
    velkor::prueba::escribir_archivo(i.programa / "Logica.csv", "junto");
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("Logica.csv", i.lugares())),
              i.usuario / "Logica.csv");
    EXPECT_EQ(velkor::prueba::leer_archivo(i.usuario / "Logica.csv"), "junto");
}

TEST(RutaRecursoInstalado, SinArchivoDistribuidoElPrimerAgregadoLoCreaEnLaDelUsuario) {
    Instalacion i;
    const std::string ruta = velkor::conocimiento::ubicar_recurso("Logica.csv", i.lugares());
    EXPECT_EQ(fs::path(ruta), i.usuario / "Logica.csv");
    // With nothing to copy, the lookup only names the place; the file appears with the first rule
    // saved.
    EXPECT_FALSE(fs::exists(ruta));
    velkor::conocimiento::guardar_regla_logica(ruta, "AFC", "Detalle", "", "D");
    EXPECT_EQ(velkor::conocimiento::cargar_logica_reglas(
                  velkor::conocimiento::ubicar_recurso("Logica.csv", i.lugares()))
                  .size(),
              1u);
}

TEST(RutaRecursoInstalado, LoQueNoSeAgregaYLaCarpetaEscribibleSiguenComoSiempre) {
    Instalacion i;
    velkor::prueba::escribir_archivo(i.datos / "RAG.csv", "distribuido");
    velkor::prueba::escribir_archivo(i.datos / "velkor_icon.ico", "icono");
    // El icono solo se lee: se sirve desde los datos instalados.
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("velkor_icon.ico", i.lugares())),
              i.datos / "velkor_icon.ico");
    // Una copia portátil (carpeta del programa escribible) usa lo instalado, como hoy.
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("RAG.csv", i.lugares(true))),
              i.datos / "RAG.csv");
    // Sin carpeta de datos del usuario tampoco cambia nada.
    velkor::conocimiento::LugaresDatos sin_usuario = i.lugares();
    // Works on a copy of the places, so only this lookup runs without a user folder.
    sin_usuario.usuario.clear();
    EXPECT_EQ(fs::path(velkor::conocimiento::ubicar_recurso("RAG.csv", sin_usuario)),
              i.datos / "RAG.csv");
    // Instalacion never creates this folder, so its absence shows that none of the three lookups
    // copied anything into it.
    EXPECT_FALSE(fs::exists(i.usuario));
}

namespace {

// La carpeta compartida de la firma: RAG.csv y Logica.csv se buscan y se guardan allí (los
// demás datos, donde siempre); prepararla copia los que se distribuyen solo si faltan; vacía,
// todo vuelve a la carpeta personal.
TEST(CarpetaCompartida, LlevaLosArchivosQueSeAprendenYNoPisaLosDeLaFirma) {
    // Both paths are taken before the switch, to compare with later: RAG.csv must come back to its
    // own, and UVT.csv must never move.
    const std::string personal_rag = obtener_ruta_recurso("RAG.csv");
    const std::string uvt = obtener_ruta_recurso("UVT.csv");
    velkor::prueba::CarpetaTemporal firma;
    const std::string propio = velkor::prueba::kEncabezadoRag + "1;LO DE LA FIRMA;D;Doc;G;S\r\n";
    velkor::prueba::escribir_archivo(firma.archivo("RAG.csv"), propio);
    velkor::conocimiento::preparar_carpeta_compartida(firma.ruta());
    EXPECT_EQ(velkor::prueba::leer_archivo(firma.archivo("RAG.csv")), propio);
    // This has to run before the shared folder is switched on; afterwards the lookup would return
    // the firm's own file and the comparison would be with itself.
    EXPECT_EQ(velkor::prueba::leer_archivo(firma.archivo("Logica.csv")),
              velkor::prueba::leer_archivo(obtener_ruta_recurso("Logica.csv")));

    velkor::conocimiento::usar_carpeta_compartida(firma.ruta());
    EXPECT_EQ(velkor::conocimiento::carpeta_compartida(), firma.ruta());
    EXPECT_EQ(fs::path(obtener_ruta_recurso("RAG.csv")), fs::path(firma.archivo("RAG.csv")));
    EXPECT_EQ(fs::path(obtener_ruta_recurso("Logica.csv")), fs::path(firma.archivo("Logica.csv")));
    EXPECT_EQ(obtener_ruta_recurso("UVT.csv"), uvt);
    // Also needed by whatever runs next in this process: otherwise the setting would keep pointing
    // at a folder that firma deletes on leaving.
    velkor::conocimiento::usar_carpeta_compartida("");
    EXPECT_EQ(obtener_ruta_recurso("RAG.csv"), personal_rag);
}

TEST(CarpetaCompartida, UnaCarpetaQueNoSirveSeDiceEnEspanol) {
    velkor::prueba::CarpetaTemporal d;
    velkor::prueba::escribir_archivo(d.archivo("archivo"), "x");
    // One path that does not exist and one that is a regular file: both must be refused with the
    // path quoted in the message.
    for (const std::string& carpeta : {d.archivo("no-existe"), d.archivo("archivo")}) {
        try {
            velkor::conocimiento::preparar_carpeta_compartida(carpeta);
            ADD_FAILURE() << "aceptó " << carpeta;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("No se puede usar la carpeta «" + carpeta + "»"),
                      std::string::npos)
                << e.what();
        }
    }
    // Neither refusal may leave traces; in particular the missing folder must not have been
    // created.
    EXPECT_EQ(velkor::prueba::archivos_de(d.ruta()), (std::vector<std::string>{"archivo"}));
}

}  // namespace

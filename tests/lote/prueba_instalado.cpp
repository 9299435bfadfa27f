// El programa instalado donde el usuario no puede escribir: se instala con cmake --install en
// un prefijo de root y un usuario normal (nobody) corre el velkor-lote instalado. Lee la base
// que se distribuye y lo que aprende queda en su carpeta de datos, no en la instalación.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apoyo_lote.h"

namespace velkor::prueba {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Corrida {
    int codigo = -1;
    std::string salida;
    std::string error;
};

// Corre el programa como `usuario`, con HOME y XDG_DATA_HOME en `casa`, y espera a que
// termine. La salida queda en archivos de `casa`, creados ya como ese usuario.
Corrida como_usuario(const passwd& usuario, const fs::path& casa, const fs::path& programa,
                     std::vector<std::string> argumentos) {
    const fs::path salida = casa / "salida.txt";
    const fs::path error = casa / "error.txt";
    const pid_t hijo = fork();
    if (hijo == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(usuario.pw_gid) != 0 ||
            setuid(usuario.pw_uid) != 0 || chdir(casa.c_str()) != 0)
            _exit(120);
        if (!freopen(salida.c_str(), "w", stdout) || !freopen(error.c_str(), "w", stderr))
            _exit(121);
        setenv("HOME", casa.c_str(), 1);
        setenv("XDG_DATA_HOME", (casa / "datos").c_str(), 1);
        argumentos.insert(argumentos.begin(), programa.string());
        std::vector<char*> argv;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(programa.c_str(), argv.data());
        _exit(122);
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado), leer_archivo(salida),
            leer_archivo(error)};
}

TEST(Instalado, UnUsuarioSinEscrituraEnLaInstalacionAprendeEnSuCarpetaDeDatos) {
    if (geteuid() != 0) GTEST_SKIP() << "hace falta root para instalar y cambiar de usuario";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no hay usuario nobody";

    // Carpeta propia: el prefijo queda de root y la casa, de nobody.
    CarpetaTemporal raiz;
    fs::permissions(raiz.ruta(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::path prefijo = fs::path(raiz.ruta()) / "prefijo";
    const std::string instalar = std::string("'") + VELKOR_CMAKE + "' --install '" +
                                 VELKOR_DIR_BUILD + "' --prefix '" + prefijo.string() +
                                 "' >/dev/null";
    ASSERT_EQ(std::system(instalar.c_str()), 0) << instalar;
    const fs::path programa = prefijo / "bin/velkor-lote";
    const fs::path distribuida = prefijo / "share/velkor-tax/RAG.csv";
    ASSERT_TRUE(fs::is_regular_file(programa));
    ASSERT_TRUE(fs::is_regular_file(distribuida));
    const std::string base_distribuida = leer_archivo(distribuida);

    const fs::path casa = fs::path(raiz.ruta()) / "casa";
    fs::create_directory(casa);
    const fs::path reporte = casa / "reporte.xlsx";
    fs::copy_file(fs::path(VELKOR_DIR_FUENTE) / "ejemplos/reporte_exogena_2024.xlsx", reporte);
    ASSERT_EQ(chown(casa.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown(reporte.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // El reporte de ejemplo se clasifica con la base que se distribuye.
    const Corrida lote = como_usuario(
        *nobody, casa, programa, {"-o", "salida", "--revision", "revision.csv", "reporte.xlsx"});
    ASSERT_EQ(lote.codigo, 0) << lote.error;
    const auto rag = lote.salida.find("por origen: RAG ");
    ASSERT_NE(rag, std::string::npos) << lote.salida;
    EXPECT_NE(lote.salida[rag + 16], '0') << lote.salida;
    EXPECT_THAT(lote.salida, HasSubstr("conceptos por revisar: "));

    // Lo que se confirma con --aprender queda en la carpeta de datos del usuario, que nació
    // como copia de la base distribuida; la instalación no cambia.
    const Corrida aprender = como_usuario(*nobody, casa, programa, {"--aprender", "revision.csv"});
    ASSERT_EQ(aprender.codigo, 0) << aprender.error;
    const fs::path aprendida = casa / "datos/velkor-tax/RAG.csv";
    ASSERT_TRUE(fs::is_regular_file(aprendida)) << aprender.salida << aprender.error;
    const std::string base_usuario = leer_archivo(aprendida);
    EXPECT_THAT(base_usuario, StartsWith(base_distribuida));
    EXPECT_GT(base_usuario.size(), base_distribuida.size());
    struct stat st {};
    ASSERT_EQ(stat(aprendida.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(leer_archivo(distribuida), base_distribuida);
    EXPECT_FALSE(fs::exists(prefijo / "bin/RAG.csv"));
}

}  // namespace
}  // namespace velkor::prueba

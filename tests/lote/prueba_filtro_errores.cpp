// El filtro de la salida de errores de velkor-lote: quita solo las líneas de libxlsxwriter, pasa
// cualquier otro byte y deja las líneas del programa enteras y en su orden. En POSIX, también
// lo que llegó antes de que el proceso muera.
#include "lote/filtro_errores.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "apoyo_comun.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using lote::FiltroErrores;

// Lo que llega al descriptor 2 mientras corre `cuerpo`, guardado en un archivo.
template <class Cuerpo>
std::string salida_de_errores(const fs::path& archivo, Cuerpo&& cuerpo) {
    std::cerr.flush();
    std::fflush(stderr);
#ifdef _WIN32
    const int guardado = ::_dup(2);
    const int fd = ::_wopen(archivo.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    EXPECT_GE(fd, 0);
    ::_dup2(fd, 2);
    ::_close(fd);
    cuerpo();
    std::fflush(stderr);
    ::_dup2(guardado, 2);
    ::_close(guardado);
#else
    const int guardado = ::dup(2);
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    ::dup2(fd, 2);
    ::close(fd);
    cuerpo();
    std::fflush(stderr);
    ::dup2(guardado, 2);
    ::close(guardado);
#endif
    std::ifstream f(archivo, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Quita de `texto` cada línea del programa, que llega en una sola escritura; falla si alguna
// falta o si no llegaron en el orden dicho.
std::string sin_las_propias(std::string texto, const std::vector<std::string>& propias) {
    std::size_t desde = 0;
    for (const std::string& l : propias) {
        const std::size_t p = texto.find(l);
        EXPECT_NE(p, std::string::npos) << "falta la línea del programa: " << l;
        if (p == std::string::npos) continue;
        EXPECT_GE(p, desde) << "fuera de orden: " << l;
        texto.erase(p, l.size());
        desde = p;
    }
    return texto;
}

class FiltroErroresPrueba : public ::testing::Test {
  protected:
    CarpetaTemporal carpeta;
    fs::path en_carpeta(const char* nombre) const { return fs::path(carpeta.ruta()) / nombre; }
};

TEST_F(FiltroErroresPrueba, QuitaSoloLasLineasDeLaBibliotecaYPasaTodoLoDemas) {
    // Lo que escriben otros en el descriptor 2 (la biblioteca, la de C, un sanitizer), cada
    // pieza en una escritura propia, como libxlsxwriter (un fprintf por línea).
    const std::vector<std::string> ajenas = {
        "[ERROR][workbook.c:1234]: workbook_close(): Zip ZIP_ERRNO error\n",
        "==123==ERROR: AddressSanitizer: heap-use-after-free\n",
        "[WARNING]: worksheet_set_header_opt(): header string exceeds the limit\n",
        "[ERROR] workbook_close(): Error creating 'x.xlsx'. System error = No space\n",
        "  [ERROR] no empieza la línea\n",
        "[ERRORES] no es la marca\n",
        "[WARN\n",
        "[",
        "ERROR] partida en dos escrituras: sí es la marca\n",
        "a medias ",
        "[ERROR] sigue la misma línea\n",
        "\n",
        "[WAR",  // una línea que nunca termina
    };
    const std::string esperado =
        "==123==ERROR: AddressSanitizer: heap-use-after-free\n"
        "  [ERROR] no empieza la línea\n"
        "[ERRORES] no es la marca\n"
        "[WARN\n"
        "a medias [ERROR] sigue la misma línea\n"
        "\n"
        "[WAR";
    const std::vector<std::string> propias = {
        "velkor-lote: no se pudo escribir el Libro Maestro de «a.xlsx»: no queda espacio\n",
        "velkor-lote: «b.xlsx»: aviso\n", "[ERROR] dicho por el programa también llega\n"};
    std::size_t quitadas = 0;
    const std::string todo = salida_de_errores(en_carpeta("errores.txt"), [&] {
        FiltroErrores filtro;
        for (std::size_t i = 0; i < ajenas.size(); ++i) {
            std::fputs(ajenas[i].c_str(), stderr);
            std::fflush(stderr);
            if (i < propias.size()) std::cerr << propias[i];
        }
        quitadas = filtro.terminar();
        // Después de terminar, todo vuelve a la salida real sin filtro.
        std::fputs("\n[WARNING]: después del filtro\n", stderr);
    });
    EXPECT_EQ(sin_las_propias(todo, propias), esperado + "\n[WARNING]: después del filtro\n");
    EXPECT_EQ(quitadas, 4u);
}

// Muchas líneas seguidas, más de las que caben en el tubo: ninguna ajena se pierde ni se
// parte, ninguna de la biblioteca pasa.
TEST_F(FiltroErroresPrueba, MuchasLineasNoSePierden) {
    std::string esperado;
    std::size_t quitadas = 0;
    const std::string todo = salida_de_errores(en_carpeta("muchas.txt"), [&] {
        FiltroErrores filtro;
        for (int i = 0; i < 20000; ++i) {
            const std::string l = "linea " + std::to_string(i) + " " + std::string(i % 300, 'x');
            std::fprintf(stderr, "[WARNING]: %d\n", i);
            std::fprintf(stderr, "%s\n", l.c_str());
            esperado += l + "\n";
        }
        quitadas = filtro.terminar();
    });
    EXPECT_EQ(quitadas, 20000u);
    EXPECT_TRUE(todo == esperado) << todo.size() << " bytes, se esperaban " << esperado.size();
}

TEST_F(FiltroErroresPrueba, TerminarDosVecesNoHaceNada) {
    const std::string todo = salida_de_errores(en_carpeta("dos.txt"), [&] {
        FiltroErrores filtro;
        std::fputs("[ERROR] x\nuno\n", stderr);
        EXPECT_EQ(filtro.terminar(), 1u);
        EXPECT_EQ(filtro.terminar(), 0u);
        std::cerr << "dos\n";
    });
    EXPECT_EQ(todo, "uno\ndos\n");
}

#ifdef _WIN32
// En Windows el hilo del filtro muere con el proceso y lo que quedaba en el tubo se pierde: un
// proceso que muere con el filtro puesto no sale callado, dice en español por qué.
TEST(FiltroErroresAlMorir, UnaFallaOUnAbortSeDicenEnEspanol) {
    const auto no_cero = [](int estado) { return estado != 0; };
    EXPECT_EXIT(
        {
            FiltroErrores filtro;
            std::fputs("[ERROR][packager.c:9]: de la biblioteca\n", stderr);
            volatile int* nulo = nullptr;
            *nulo = 1;
        },
        no_cero, "^velkor-lote: error inesperado: .*falla interna .*0xC0000005");
    EXPECT_EXIT(
        {
            FiltroErrores filtro;
            std::abort();
        },
        no_cero, "velkor-lote: error inesperado: .*falla interna .*abort");
}
#else
// Un proceso que muere con el filtro puesto (un sanitizer que aborta, un abort de la biblioteca
// de C) no pierde lo que ya había escrito, aunque la última línea no termine.
TEST_F(FiltroErroresPrueba, LoEscritoAntesDeMorirLlegaEntero) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        ::dup2(tubo[1], 2);
        ::close(tubo[0]);
        ::close(tubo[1]);
        FiltroErrores filtro;
        std::cerr << "velkor-lote: propia\n";
        std::fputs("[ERROR][packager.c:9]: de la biblioteca\n", stderr);
        std::fputs("==7==ERROR: AddressSanitizer: SEGV on unknown address\n", stderr);
        std::fputs("free(): double free detected in tcache 2", stderr);
        std::fflush(stderr);
        std::abort();
    }
    ::close(tubo[1]);
    std::string todo;
    char buf[4096];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) todo.append(buf, buf + n);
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    EXPECT_TRUE(WIFSIGNALED(estado));
    EXPECT_EQ(sin_las_propias(todo, {"velkor-lote: propia\n"}),
              "==7==ERROR: AddressSanitizer: SEGV on unknown address\n"
              "free(): double free detected in tcache 2");
}
#endif

}  // namespace
}  // namespace velkor::prueba

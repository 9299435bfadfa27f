// Aprender de un archivo de revisión: toda la lista con un solo cierre y una sola lectura de la
// base, numerada en orden, con su avance; lo que la base ya tiene se decide bajo el cierre, así
// dos aprendizajes a la vez no duplican nada; un fallo a mitad deja lo anterior entero.
#include "proceso/revision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apoyo_comun.h"
#include "conocimiento/csv.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velkor {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::kEncabezadoRag;

const std::string kEncabezadoRevision =
    "Reporte;Año gravable;Nombre / Razón Social;Detalle;Documento Propuesto;Grupo;Subgrupo\r\n";

// Una revisión de `filas` conceptos distintos (tercero y detalle numerados), con `relleno`
// para hacer largas las filas.
std::string revision(std::size_t filas, const std::string& relleno = "") {
    std::string r = kEncabezadoRevision;
    for (std::size_t i = 1; i <= filas; ++i)
        r += "r.xlsx;2024;BANCO " + std::to_string(i) + ";Saldo " + relleno +
             ";Extracto 2024;Activos;Bancos\r\n";
    return r;
}

// Los consecutivos de la base, en orden del archivo.
std::vector<std::string> consecutivos(const std::string& base) {
    std::vector<std::string> r;
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(base);
    for (std::size_t i = 1; i < t.size(); ++i) r.push_back(t[i][0]);
    return r;
}

std::vector<std::string> uno_a(std::size_t n) {
    std::vector<std::string> r;
    for (std::size_t i = 1; i <= n; ++i) r.push_back(std::to_string(i));
    return r;
}

// Lo que se escribe para revisar se aprende de vuelta tal cual, con celdas que una hoja de
// cálculo tomaría por fórmula o que llevan el delimitador, comillas o saltos de línea, y en el
// orden de columnas que la hoja de cálculo haya dejado.
TEST(ArchivoRevision, LoEscritoSeAprendeIgual) {
    CarpetaTemporal d;
    const std::string base = d.archivo("RAG.csv");
    escribir_archivo(base, kEncabezadoRag);
    const std::vector<reporte::FilaExogena> filas = {
        {"=1+1", "Saldo; \"ahorros\"", 10, "", ""},
        {"BANCO\r\nALFA", "-Intereses", 20, "", ""},
    };
    clasificacion::Clasificacion c;
    c.doc = "@Extracto 2024";
    c.grupo = "Activos";
    c.subgrupo = "Bancos";
    c.origen = clasificacion::Origen::prediccion_vectorial;
    c.confianza = 0.5025;
    std::string rev = proceso::inicio_archivo_revision();
    for (const reporte::FilaExogena& f : filas)
        rev += proceso::registro_revision("+r.xlsx", f, c, 2024);
    escribir_archivo(d.archivo("rev.csv"), rev);

    const conocimiento::TablaCsv escrita = conocimiento::leer_csv_universal(d.archivo("rev.csv"));
    ASSERT_EQ(escrita.size(), 3u);
    EXPECT_EQ(escrita[0], proceso::encabezado_revision());
    EXPECT_EQ(escrita[1], (conocimiento::FilaCsv{"'+r.xlsx", "2024", "'=1+1", "Saldo; \"ahorros\"",
                                                 "'@Extracto 2024", "Activos", "Bancos",
                                                 "PREDICCION_VECTORIAL", "0,5025", escrita[1][9]}));

    const auto r = proceso::aprender_revision(d.archivo("rev.csv"), base);
    ASSERT_FALSE(r.rechazo) << *r.rechazo;
    EXPECT_EQ(r.aprendidos, 2u);
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(base);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], (conocimiento::FilaCsv{"1", "=1+1", "Saldo; \"ahorros\"", "@Extracto [A.G]",
                                           "Activos", "Bancos"}));
    EXPECT_EQ(t[2][1], "BANCO\nALFA");  // el lector lleva los fines de línea a LF
    EXPECT_EQ(t[2][2], "-Intereses");
}

TEST(AprenderRevision, ListaLargaEnOrdenConAvanceYSinRepetir) {
    CarpetaTemporal d;
    const std::string base = d.archivo("RAG.csv");
    // La base ya sabe BANCO 2 igual (se omite) y BANCO 3 con otro grupo (se aprende).
    escribir_archivo(base, kEncabezadoRag + "1;BANCO 2;Saldo;Extracto [A.G];Activos;Bancos\r\n" +
                               "2;BANCO 3;Saldo;Extracto [A.G];Pasivos;Otras Deudas\r\n");
    const std::size_t filas = 20000;  // varias tandas de escritura
    std::string rev = revision(filas);
    rev += "r.xlsx;2024;banco 7 ;Saldo;Extracto 2024;Activos;Bancos\r\n";  // repetida
    escribir_archivo(d.archivo("rev.csv"), rev);
    std::vector<std::size_t> avance;
    const auto r = proceso::aprender_revision(d.archivo("rev.csv"), base,
                                              [&](std::size_t aprendidas, std::size_t total) {
                                                  EXPECT_EQ(total, filas + 1);
                                                  avance.push_back(aprendidas);
                                              });
    ASSERT_FALSE(r.rechazo);
    EXPECT_FALSE(r.detenido);
    EXPECT_EQ(r.aprendidos, filas - 1);
    ASSERT_EQ(r.omitidos.size(), 2u);
    EXPECT_EQ(r.omitidos[0].linea, 3u);
    EXPECT_EQ(r.omitidos[1].linea, filas + 2);
    ASSERT_GT(avance.size(), 1u);
    EXPECT_TRUE(std::is_sorted(avance.begin(), avance.end()));
    EXPECT_EQ(avance.back(), filas - 1);
    EXPECT_EQ(consecutivos(base), uno_a(filas + 1));
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(base);
    EXPECT_EQ(t[3], (conocimiento::FilaCsv{"3", "BANCO 1", "Saldo", "Extracto [A.G]", "Activos",
                                           "Bancos"}));
    EXPECT_EQ(t.back()[1], "BANCO " + std::to_string(filas));
}

// Dos copias del programa aprenden la misma lista a la vez: cada concepto queda una sola vez,
// porque lo que la base ya tiene se decide bajo el cierre.
TEST(AprenderRevision, DosALaVezNoDuplicanNada) {
    CarpetaTemporal d;
    const std::string base = d.archivo("RAG.csv");
    escribir_archivo(base, kEncabezadoRag);
    const std::size_t filas = 3000;
    escribir_archivo(d.archivo("rev.csv"), revision(filas));
    std::atomic<int> listos{0};
    proceso::ResultadoAprenderRevision a, b;
    const auto correr = [&](proceso::ResultadoAprenderRevision& r) {
        ++listos;
        while (listos < 2) std::this_thread::yield();
        r = proceso::aprender_revision(d.archivo("rev.csv"), base);
    };
    std::thread t1(correr, std::ref(a));
    std::thread t2(correr, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(a.aprendidos + b.aprendidos, filas);
    EXPECT_EQ(a.omitidos.size() + b.omitidos.size(), filas);
    EXPECT_EQ(consecutivos(base), uno_a(filas));
}

TEST(AprenderRevision, UnArchivoDemasiadoGrandeSeRechazaSinLeerlo) {
    CarpetaTemporal d;
    const std::string rev = d.archivo("rev.csv");
    escribir_archivo(rev, kEncabezadoRevision);
    // Disperso: ocupa nada en el disco, pero mide más que el tope.
    std::filesystem::resize_file(rev, proceso::kTamanoMaximoRevision + 1);
    const auto r = proceso::aprender_revision(rev, d.archivo("RAG.csv"));
    ASSERT_TRUE(r.rechazo);
    EXPECT_NE(r.rechazo->find("supera los 128 MB"), std::string::npos) << *r.rechazo;
    EXPECT_FALSE(std::filesystem::exists(d.archivo("RAG.csv")));
}

#ifndef _WIN32
// Con un tope de tamaño de archivo que corta la segunda tanda: quedan enteros los registros
// que cupieron, y se dice la fila donde se detuvo.
TEST(AprenderRevision, UnFalloAMitadDejaEnterosLosAnteriores) {
    CarpetaTemporal d;
    const std::string base = d.archivo("RAG.csv");
    escribir_archivo(base, kEncabezadoRag);
    const std::string relleno(400, 'x');
    const std::size_t filas = 5000;  // unos 2,3 MB: tres tandas
    escribir_archivo(d.archivo("rev.csv"), revision(filas, relleno));
    const std::string salida = d.archivo("salida");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t tope = 1536 * 1024;
        const struct rlimit r = {tope, tope};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        const auto res = proceso::aprender_revision(d.archivo("rev.csv"), base);
        if (!res.detenido) _exit(1);
        const std::string texto = std::to_string(res.aprendidos) + " " +
                                  std::to_string(res.detenido->linea) + " " + res.detenido->motivo;
        // El tope también vale aquí, pero esto es corto.
        escribir_archivo(salida, texto);
        _exit(0);
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    ASSERT_EQ(WEXITSTATUS(estado), 0);
    std::size_t aprendidos = 0, linea = 0;
    const std::string texto = prueba::leer_archivo(salida);
    ASSERT_EQ(std::sscanf(texto.c_str(), "%zu %zu", &aprendidos, &linea), 2) << texto;
    EXPECT_GT(aprendidos, 2000u);  // más que una tanda
    EXPECT_LT(aprendidos, filas);
    EXPECT_EQ(linea, aprendidos + 2);
    const std::string bytes = prueba::leer_archivo(base);
    EXPECT_LE(bytes.size(), 1536u * 1024);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(consecutivos(base), uno_a(aprendidos));
    const conocimiento::TablaCsv t = conocimiento::leer_csv_universal(base);
    EXPECT_EQ(t.back()[2], "Saldo " + relleno);
}
#endif

}  // namespace
}  // namespace velkor

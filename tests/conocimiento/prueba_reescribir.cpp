// Corrección de registros de RAG.csv y Logica.csv: todo lo que no se toca queda byte a byte,
// un archivo cambiado desde la lectura no se escribe, y el consecutivo no se repite.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoyo_comun.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"

using velkor::CambioRegistro;
using velkor::FilaCsv;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::kEncabezadoRag;
using velkor::prueba::leer_archivo;

namespace {

struct Caso {
    const char* que;
    std::string antes;
    std::vector<CambioRegistro> cambios;
    std::string despues;
};

const std::string kH =
    "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar";

TEST(Reescribir, SoloCambiaLoCorregido) {
    const Caso casos[] = {
        {"punto y coma y CR LF",
         kH + "\r\nA;Detalle;x;Doc A\r\nB;Detalle;y;Doc B\r\nC;Detalle;z;Doc C\r\n",
         {{2, FilaCsv{"B2", "Detalle", "nuevo; con punto y coma", "Doc B"}}},
         kH + "\r\nA;Detalle;x;Doc A\r\nB2;Detalle;\"nuevo; con punto y coma\";Doc B\r\n"
              "C;Detalle;z;Doc C\r\n"},
        {"comas y LF: el registro corregido usa la coma del archivo",
         "a,b,c,d\nA,Detalle,x,Doc A\nB,Detalle,y,Doc B\n",
         {{1, FilaCsv{"A", "Detalle, otra", "x", "Doc \"A\""}}},
         "a,b,c,d\nA,\"Detalle, otra\",x,\"Doc \"\"A\"\"\"\n"
         "B,Detalle,y,Doc B\n"},
        {"una celda entre comillas de varias líneas (con una en blanco) queda intacta",
         kH + "\r\nA;\"uno\r\n\r\ndos\";x;Doc A\r\nB;Detalle;y;Doc B\r\n",
         {{2, std::nullopt}},
         kH + "\r\nA;\"uno\r\n\r\ndos\";x;Doc A\r\n"},
        {"quitar el registro de varias líneas se lleva todas sus líneas",
         kH + "\r\nA;\"uno\r\ndos\";x;Doc A\r\nB;Detalle;y;Doc B\r\n",
         {{1, std::nullopt}},
         kH + "\r\nB;Detalle;y;Doc B\r\n"},
        {"quitar el último registro, que no tiene fin de línea",
         kH + "\r\nA;D;x;Doc\r\nB;D;y;Doc",
         {{2, std::nullopt}},
         kH + "\r\nA;D;x;Doc\r\n"},
        {"corregir el último sin fin de línea no le agrega uno",
         kH + "\r\nA;D;x;Doc\r\nB;D;y;Doc",
         {{2, FilaCsv{"B", "D", "z", "Doc"}}},
         kH + "\r\nA;D;x;Doc\r\nB;D;z;Doc"},
        {"quitar todos deja el encabezado",
         kH + "\r\nA;D;x;Doc\r\nB;D;y;Doc\r\n",
         {{1, std::nullopt}, {2, std::nullopt}},
         kH + "\r\n"},
        {"BOM, líneas en blanco y fines de línea mezclados quedan",
         "\xEF\xBB\xBF" + kH + "\r\n\r\nA;D;x;Doc\n  \nB;D;y;Doc\rC;D;z;Doc\r\n",
         {{2, FilaCsv{"B", "D", "nuevo", "Doc"}}},
         "\xEF\xBB\xBF" + kH + "\r\n\r\nA;D;x;Doc\n  \nB;D;nuevo;Doc\rC;D;z;Doc\r\n"},
        {"un registro corto, que no se lista, queda aunque se quite su vecino",
         kH + "\r\nsolo dos;celdas\r\nA;D;x;Doc\r\n",
         {{2, std::nullopt}},
         kH + "\r\nsolo dos;celdas\r\n"},
        {"una celda abierta hasta el final se puede corregir",
         kH + "\r\nA;D;x;Doc\r\nB;\"abierta",
         {{2, FilaCsv{"B", "cerrada", "y", "Doc"}}},
         kH + "\r\nA;D;x;Doc\r\nB;cerrada;y;Doc"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        CarpetaTemporal d;
        const std::string ruta = d.archivo("Logica.csv");
        escribir_archivo(ruta, c.antes);
        const velkor::LecturaCsv leida = velkor::leer_csv_para_corregir(ruta);
        ASSERT_EQ(leida.tabla, velkor::leer_csv_universal(ruta));
        velkor::reescribir_registros_csv(ruta, leida, c.cambios);
        EXPECT_EQ(leer_archivo(ruta), c.despues);
        // Lo corregido se lee de vuelta tal como se pidió.
        const auto tabla = velkor::leer_csv_universal(ruta);
        for (const CambioRegistro& cambio : c.cambios) {
            if (!cambio.celdas) continue;
            bool hallado = false;
            for (const FilaCsv& f : tabla) hallado = hallado || f == *cambio.celdas;
            EXPECT_TRUE(hallado) << (*cambio.celdas)[1];
        }
    }
}

TEST(Reescribir, UnArchivoCambiadoDesdeLaLecturaNoSeEscribe) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, kEncabezadoRag + "1;A;D;Doc;G;S\r\n");
    const velkor::LecturaCsv leida = velkor::leer_csv_para_corregir(ruta);
    // Otra copia del programa aprende un concepto entretanto.
    velkor::guardar_en_rag(ruta, "B", "D2", "Doc", "G", "S");
    const std::string con_agregado = leer_archivo(ruta);
    EXPECT_THROW(velkor::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}}),
                 velkor::ArchivoCambiado);
    EXPECT_EQ(leer_archivo(ruta), con_agregado);

    // Un archivo borrado entretanto tampoco se vuelve a crear.
    std::filesystem::remove(ruta);
    EXPECT_THROW(velkor::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}}),
                 velkor::ArchivoCambiado);
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

// El consecutivo cuenta los registros; tras quitar uno del medio esa cuenta repetiría el
// número del último que queda, así que nunca baja del mayor presente más uno.
TEST(Reescribir, ElConsecutivoNoSeRepiteTrasQuitar) {
    struct CasoNumero {
        const char* que;
        std::vector<std::size_t> quitar;
        std::string siguiente;
    };
    const CasoNumero casos[] = {
        {"sin quitar, la cuenta de siempre", {}, "4"},
        {"quitar el del medio", {2}, "4"},
        {"quitar el primero", {1}, "4"},
        // El archivo no recuerda un número que ya no está: el del último quitado vuelve.
        {"quitar el último", {3}, "3"},
        {"quitar todos", {1, 2, 3}, "1"},
    };
    for (const CasoNumero& c : casos) {
        SCOPED_TRACE(c.que);
        CarpetaTemporal d;
        const std::string ruta = d.archivo("RAG.csv");
        escribir_archivo(ruta, kEncabezadoRag +
                                   "1;A;D1;Doc;G;S\r\n2;B;D2;Doc;G;S\r\n"
                                   "3;C;D3;Doc;G;S\r\n");
        std::vector<CambioRegistro> cambios;
        for (std::size_t i : c.quitar) cambios.push_back({i, std::nullopt});
        velkor::reescribir_registros_csv(ruta, velkor::leer_csv_para_corregir(ruta), cambios);
        velkor::guardar_en_rag(ruta, "Z", "DZ", "Doc", "G", "S");
        const auto tabla = velkor::leer_csv_universal(ruta);
        ASSERT_FALSE(tabla.empty());
        EXPECT_EQ(tabla.back()[0], c.siguiente);
        // Ningún número se repite entre los que quedan.
        for (std::size_t i = 1; i + 1 < tabla.size(); ++i) EXPECT_NE(tabla[i][0], c.siguiente);
    }
}

#ifndef _WIN32
// Permisos y cierre consultivo POSIX: en Windows el cierre es otro y no hay modo de archivo.
TEST(Reescribir, ConservaLosPermisosYNoDejaTemporales) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, kEncabezadoRag + "1;A;D;Doc;G;S\r\n2;B;D;Doc;G;S\r\n");
    ASSERT_EQ(::chmod(ruta.c_str(), 0640), 0);
    velkor::reescribir_registros_csv(ruta, velkor::leer_csv_para_corregir(ruta),
                                     {{1, std::nullopt}});
    struct stat st {};
    ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(velkor::prueba::archivos_de(d.ruta()), (std::vector<std::string>{"RAG.csv"}));
}

// Un agregado que esperaba el cierre mientras la corrección reemplazaba el archivo escribe en
// el archivo nuevo, no en el viejo que ya no tiene nombre.
TEST(Reescribir, UnAgregadoQueEsperabaElCierreVaAlArchivoNuevo) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("Logica.csv");
    escribir_archivo(ruta, kH + "\r\nA;D;x;Doc\r\n");
    const int fd = ::open(ruta.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread agregador([&] {
        velkor::agregar_registro_csv(ruta, {"h"}, {"NUEVA", "Detalle", "", "Doc"});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Lo que hace la corrección mientras tiene el cierre: el archivo nuevo por renombrado.
    escribir_archivo(d.archivo("nuevo"), kH + "\r\nB;D;y;Doc\r\n");
    ASSERT_EQ(::rename(d.archivo("nuevo").c_str(), ruta.c_str()), 0);
    ::close(fd);
    agregador.join();
    EXPECT_EQ(leer_archivo(ruta), kH + "\r\nB;D;y;Doc\r\nNUEVA;Detalle;;Doc\r\n");
}
#endif

}  // namespace

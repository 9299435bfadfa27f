// Corrección de registros de RAG.csv y Logica.csv: todo lo que no se toca queda byte a byte,
// un archivo cambiado desde la lectura no se escribe, y el consecutivo no se repite.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoyo_comun.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"
#include "sistema/archivos.h"

using velkor::conocimiento::CambioRegistro;
using velkor::conocimiento::FilaCsv;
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
        const velkor::conocimiento::LecturaCsv leida =
            velkor::conocimiento::leer_csv_para_corregir(ruta);
        ASSERT_EQ(leida.tabla, velkor::conocimiento::leer_csv_universal(ruta));
        velkor::conocimiento::reescribir_registros_csv(ruta, leida, c.cambios);
        EXPECT_EQ(leer_archivo(ruta), c.despues);
        // Lo corregido se lee de vuelta tal como se pidió.
        const auto tabla = velkor::conocimiento::leer_csv_universal(ruta);
        for (const CambioRegistro& cambio : c.cambios) {
            if (!cambio.celdas) continue;
            bool hallado = false;
            for (const FilaCsv& f : tabla) hallado = hallado || f == *cambio.celdas;
            EXPECT_TRUE(hallado) << (*cambio.celdas)[1];
        }
    }
}

// Lo que otra copia del programa agregó al final entretanto queda tras lo corregido; cualquier
// otro cambio (otra corrección, un editor) no se pisa.
TEST(Reescribir, UnArchivoCambiadoDesdeLaLecturaNoSeEscribe) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    const std::string antes = kEncabezadoRag + "1;A;D;Doc;G;S\r\n2;B;D;Doc;G;S\r\n";
    escribir_archivo(ruta, antes);
    velkor::conocimiento::LecturaCsv leida = velkor::conocimiento::leer_csv_para_corregir(ruta);
    velkor::conocimiento::guardar_en_rag(ruta, "C", "D3", "Doc", "G", "S");
    velkor::conocimiento::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}});
    EXPECT_EQ(leer_archivo(ruta), kEncabezadoRag + "2;B;D;Doc;G;S\r\n3;C;D3;Doc;G;S\r\n");

    const struct {
        const char* que;
        std::string ahora;
    } cambios[] = {
        {"otra corrección", kEncabezadoRag + "1;A;D;Doc;G;S\r\n"},
        {"un registro cambiado en medio", kEncabezadoRag + "1;A;X;Doc;G;S\r\n2;B;D;Doc;G;S\r\n"},
        {"más largo, pero no por el final", "x" + antes},
    };
    for (const auto& c : cambios) {
        SCOPED_TRACE(c.que);
        escribir_archivo(ruta, antes);
        leida = velkor::conocimiento::leer_csv_para_corregir(ruta);
        escribir_archivo(ruta, c.ahora);
        EXPECT_THROW(
            velkor::conocimiento::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}}),
            velkor::conocimiento::ArchivoCambiado);
        EXPECT_EQ(leer_archivo(ruta), c.ahora);
    }

    // Un archivo que terminaba en una celda abierta: lo agregado la cerró, y cambió su texto.
    escribir_archivo(ruta, kEncabezadoRag + "1;A;\"abierta");
    leida = velkor::conocimiento::leer_csv_para_corregir(ruta);
    velkor::conocimiento::guardar_en_rag(ruta, "C", "D3", "Doc", "G", "S");
    const std::string con_agregado = leer_archivo(ruta);
    EXPECT_THROW(velkor::conocimiento::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}}),
                 velkor::conocimiento::ArchivoCambiado);
    EXPECT_EQ(leer_archivo(ruta), con_agregado);

    // Un archivo borrado entretanto tampoco se vuelve a crear.
    std::filesystem::remove(ruta);
    EXPECT_THROW(velkor::conocimiento::reescribir_registros_csv(ruta, leida, {{1, std::nullopt}}),
                 velkor::conocimiento::ArchivoCambiado);
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

// La corrección lee sin el cierre: puede ver a medias el registro que otra copia está
// escribiendo en ese momento (su resto llega después). Lo anterior a él se corrige igual y él
// queda entero; a él no se lo toca, porque su resto quedaría como un registro más.
TEST(Reescribir, UnaLecturaQueVioAMediasUnAgregado) {
    const std::string antes = kH + "\r\nA;D;x;Doc A\r\n";
    const FilaCsv a_corregido = {"A", "D", "nuevo", "Doc A"};
    const struct {
        const char* que;
        std::string leido;
        std::string resto;
        std::vector<CambioRegistro> cambios;
        std::optional<std::string> despues;  // sin valor: no se guarda nada
    } casos[] = {
        {"cortado dentro de una celda entre comillas: se corrige el primero",
         antes + "B;\"con; punto",
         " y coma\";y;Doc B\r\n",
         {{1, a_corregido}},
         kH + "\r\nA;D;nuevo;Doc A\r\nB;\"con; punto y coma\";y;Doc B\r\n"},
        {"cortado fuera de comillas: se quita el primero",
         antes + "B;Deta",
         "lle;y;Doc B\r\n",
         {{1, std::nullopt}},
         kH + "\r\nB;Detalle;y;Doc B\r\n"},
        {"cortado fuera de comillas: corregir el cortado no se guarda",
         antes + "B;Deta",
         "lle;y;Doc B\r\n",
         {{2, FilaCsv{"B", "Otro", "y", "Doc B"}}},
         std::nullopt},
        {"cortado dentro de comillas: quitar el cortado no se guarda",
         antes + "B;\"con; punto",
         " y coma\";y;Doc B\r\n",
         {{2, std::nullopt}},
         std::nullopt},
        // El agregado pone un fin de línea antes de su registro: el último leído estaba entero.
        {"sin fin de línea al final y un agregado detrás: el último se corrige",
         kH + "\r\nA;D;x;Doc A",
         "\r\nC;D;z;Doc C\r\n",
         {{1, a_corregido}},
         kH + "\r\nA;D;nuevo;Doc A\r\nC;D;z;Doc C\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        CarpetaTemporal d;
        const std::string ruta = d.archivo("Logica.csv");
        escribir_archivo(ruta, c.leido);
        const velkor::conocimiento::LecturaCsv leida =
            velkor::conocimiento::leer_csv_para_corregir(ruta);
        escribir_archivo(ruta, c.leido + c.resto);
        if (c.despues) {
            EXPECT_NO_THROW(velkor::conocimiento::reescribir_registros_csv(ruta, leida, c.cambios));
            EXPECT_EQ(leer_archivo(ruta), *c.despues);
        } else {
            EXPECT_THROW(velkor::conocimiento::reescribir_registros_csv(ruta, leida, c.cambios),
                         velkor::conocimiento::ArchivoCambiado);
            EXPECT_EQ(leer_archivo(ruta), c.leido + c.resto);
        }
    }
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
        velkor::conocimiento::reescribir_registros_csv(
            ruta, velkor::conocimiento::leer_csv_para_corregir(ruta), cambios);
        velkor::conocimiento::guardar_en_rag(ruta, "Z", "DZ", "Doc", "G", "S");
        const auto tabla = velkor::conocimiento::leer_csv_universal(ruta);
        ASSERT_FALSE(tabla.empty());
        EXPECT_EQ(tabla.back()[0], c.siguiente);
        // Ningún número se repite entre los que quedan.
        for (std::size_t i = 1; i + 1 < tabla.size(); ++i) EXPECT_NE(tabla[i][0], c.siguiente);
    }
}

// Un agregado que espera el cierre mientras la corrección reemplaza el archivo escribe en el
// archivo nuevo, no en el viejo que ya no tiene nombre. El agregado avisa cuando encuentra el
// cierre tomado: solo entonces se reemplaza y se suelta.
TEST(Reescribir, UnAgregadoQueEsperabaElCierreVaAlArchivoNuevo) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("Logica.csv");
    escribir_archivo(ruta, kH + "\r\nA;D;x;Doc\r\n");
    auto cierre = std::make_unique<velkor::sistema::CierreExclusivo>(ruta);
    ASSERT_TRUE(cierre->tomado());
    std::promise<void> espera;
    velkor::sistema::al_esperar_cierre([&](const std::string&) { espera.set_value(); });
    std::thread agregador([&] {
        velkor::conocimiento::agregar_registro_csv(ruta, {"h"}, {"NUEVA", "Detalle", "", "Doc"});
    });
    const bool esperando =
        espera.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    velkor::sistema::al_esperar_cierre({});
    EXPECT_TRUE(esperando) << "el agregado no encontró el cierre tomado";
    // Lo que hace la corrección mientras tiene el cierre: el archivo nuevo por renombrado.
    escribir_archivo(d.archivo("nuevo"), kH + "\r\nB;D;y;Doc\r\n");
    std::filesystem::rename(d.archivo("nuevo"), ruta);
    cierre.reset();
    agregador.join();
    EXPECT_EQ(leer_archivo(ruta), kH + "\r\nB;D;y;Doc\r\nNUEVA;Detalle;;Doc\r\n");
}

#ifndef _WIN32
// Permisos, dueños y enlaces POSIX: en Windows no hay modo de archivo.
TEST(Reescribir, ConservaModoGrupoYDuenoYNoDejaTemporales) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, kEncabezadoRag + "1;A;D;Doc;G;S\r\n2;B;D;Doc;G;S\r\n");
    ASSERT_EQ(::chmod(ruta.c_str(), 0640), 0);
    // Como root se le da otro dueño y otro grupo (nobody) dentro de la carpeta de la prueba;
    // como otro usuario, el primer grupo suplementario que no es el suyo, si tiene uno.
    struct stat antes {};
    ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(ruta.c_str(), 65534, 65534), 0);
    } else {
        gid_t grupos[64];
        const int n = ::getgroups(64, grupos);
        for (int i = 0; i < n; ++i) {
            if (grupos[i] != ::getegid() &&
                ::chown(ruta.c_str(), static_cast<uid_t>(-1), grupos[i]) == 0)
                break;
        }
    }
    ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
    velkor::conocimiento::reescribir_registros_csv(
        ruta, velkor::conocimiento::leer_csv_para_corregir(ruta), {{1, std::nullopt}});
    struct stat st {};
    ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, antes.st_uid);
    EXPECT_EQ(st.st_gid, antes.st_gid);
    EXPECT_EQ(velkor::prueba::archivos_de(d.ruta()),
              (std::vector<std::string>{"RAG.csv", "RAG.csv.cierre"}));
}

// Una base que es un enlace simbólico se corrige en el archivo al que lleva: el enlace sigue
// siéndolo y lo que se aprenda después llega al mismo archivo. Una con otro enlace duro no se
// reemplaza (el otro nombre quedaría con lo de antes) y se dice por qué.
TEST(Reescribir, UnaBaseEnlazadaSeCorrigeEnSuArchivo) {
    CarpetaTemporal d;
    std::filesystem::create_directory(d.archivo("compartida"));
    const std::string real = d.archivo("compartida/RAG.csv");
    const std::string enlace = d.archivo("RAG.csv");
    escribir_archivo(real, kEncabezadoRag + "1;A;D;Doc;G;S\r\n2;B;D;Doc;G;S\r\n");
    std::filesystem::create_symlink(real, enlace);
    velkor::conocimiento::reescribir_registros_csv(
        enlace, velkor::conocimiento::leer_csv_para_corregir(enlace), {{1, std::nullopt}});
    EXPECT_TRUE(std::filesystem::is_symlink(enlace));
    velkor::conocimiento::guardar_en_rag(enlace, "C", "D3", "Doc", "G", "S");
    EXPECT_EQ(leer_archivo(real), kEncabezadoRag + "2;B;D;Doc;G;S\r\n3;C;D3;Doc;G;S\r\n");
    EXPECT_EQ(velkor::prueba::archivos_de(d.archivo("compartida")),
              (std::vector<std::string>{"RAG.csv", "RAG.csv.cierre"}));

    const std::string duro = d.archivo("otra.csv");
    std::filesystem::create_hard_link(real, duro);
    const std::string antes = leer_archivo(real);
    try {
        velkor::conocimiento::reescribir_registros_csv(
            duro, velkor::conocimiento::leer_csv_para_corregir(duro), {{1, std::nullopt}});
        ADD_FAILURE() << "reemplazó un archivo con otro enlace duro";
    } catch (const velkor::conocimiento::ArchivoCambiado&) {
        ADD_FAILURE() << "se dijo cambiado";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("enlace duro"), std::string::npos) << e.what();
    }
    EXPECT_EQ(leer_archivo(real), antes);
    EXPECT_EQ(std::filesystem::hard_link_count(real), 2u);
}

// Un temporal que dejó una corrección cortada a la fuerza (kill -9) junto a la base se borra en
// la próxima; el de un reemplazo en curso (reciente) no.
TEST(Reescribir, BorraLosTemporalesViejosDeUnaCorreccionCortada) {
    CarpetaTemporal d;
    const std::string ruta = d.archivo("RAG.csv");
    escribir_archivo(ruta, kEncabezadoRag + "1;A;D;Doc;G;S\r\n2;B;D;Doc;G;S\r\n");
    const std::string viejo = d.archivo(".velkor-00112233445566ff.tmp");
    const std::string reciente = d.archivo(".velkor-ffeeddccbbaa9988.tmp");
    escribir_archivo(viejo, std::string(1 << 20, 'x'));
    escribir_archivo(reciente, "x");
    std::filesystem::last_write_time(
        viejo, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    velkor::conocimiento::reescribir_registros_csv(
        ruta, velkor::conocimiento::leer_csv_para_corregir(ruta), {{1, std::nullopt}});
    EXPECT_FALSE(std::filesystem::exists(viejo));
    EXPECT_TRUE(std::filesystem::exists(reciente));
}
#endif

}  // namespace

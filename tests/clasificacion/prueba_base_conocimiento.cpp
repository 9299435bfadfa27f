// La base en memoria de un programa: recarga en el acto y en otro hilo, la última pedida gana,
// el cambio de archivo, el fallo de una carga, y la frase de un archivo que no se lee, sacada
// de la lectura de la propia carga.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <string>

#include "apoyo_comun.h"
#include "clasificacion/base_conocimiento.h"

using namespace velkor;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::kEncabezadoRag;

namespace {

const std::string kDosConceptos =
    kEncabezadoRag +
    "1;BANCO UNO;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n"
    "2;EMPRESA UNO;Salarios;Certificado de Ingresos;Ingresos;Rentas\r\n";
const std::string kTercero = "3;FONDO;Aportes;Certificado;Activos;Fondos\r\n";
const std::string kUtf16(
    "\xFF\xFE"
    "C\0o\0n\0",
    8);

}  // namespace

TEST(BaseConocimiento, RecargaEnElActoYPoneAlDiaLoAgregado) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kDosConceptos);
    clasificacion::BaseConocimiento base(ruta);
    EXPECT_EQ(base.ultima_recarga(), std::nullopt);
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::completa);
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{2});
    escribir_archivo(ruta, kDosConceptos + kTercero);
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::agregados);
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{3});
    EXPECT_TRUE(base.db().buscar_par("FONDO", "Aportes"));
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::sin_cambios);
}

TEST(BaseConocimiento, EnOtroHiloLaBaseEsDeLaCargaHastaAdoptarla) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kDosConceptos);
    std::atomic<int> cargas{0};
    clasificacion::BaseConocimiento base(ruta, [&](const std::string& r) {
        ++cargas;
        return clasificacion::cargar_rag_y_motor(r);
    });
    base.recargar_en_otro_hilo();
    EXPECT_TRUE(base.cargando());
    // La segunda pedida termina antes la primera: nunca hay dos cargas a la vez.
    base.recargar_en_otro_hilo();
    base.adoptar();
    EXPECT_FALSE(base.cargando());
    EXPECT_FALSE(base.carga_terminada());
    EXPECT_EQ(cargas.load(), 2);
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{2});
    EXPECT_EQ(base.ultima_recarga(), clasificacion::Recarga::completa);
}

TEST(BaseConocimiento, SinCargadorLaCargaEnOtroHiloSeLlevaLaBaseYLaDevuelveAlDia) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kDosConceptos);
    clasificacion::BaseConocimiento base(ruta);
    base.recargar();
    escribir_archivo(ruta, kDosConceptos + kTercero);
    base.recargar_en_otro_hilo();
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{0});  // mientras tanto, vacía
    base.adoptar();
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{3});
    EXPECT_EQ(base.ultima_recarga(), clasificacion::Recarga::agregados);
}

// Otro archivo con el mismo comienzo no se toma por el anterior con registros agregados.
TEST(BaseConocimiento, OtraRutaSeCargaEntera) {
    CarpetaTemporal dir;
    const std::string personal = dir.archivo("RAG.csv");
    const std::string firma = dir.archivo("firma.csv");
    escribir_archivo(personal, kDosConceptos);
    escribir_archivo(firma, kDosConceptos + kTercero);
    clasificacion::BaseConocimiento base(personal);
    base.recargar();
    base.poner_ruta(personal);  // la misma: nada cambia
    EXPECT_EQ(base.db().size(), clasificacion::cargar_rag_y_motor(personal).first.size());
    base.poner_ruta(firma);
    EXPECT_EQ(base.ruta(), firma);
    EXPECT_EQ(base.db().size(), 0u);
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::completa);
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{3});
}

// Una carga que falla (sin memoria) no deja la base a medias y lo dice quien la adopta.
TEST(BaseConocimiento, ElFalloDeUnaCargaSeRelanzaAlAdoptarla) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kDosConceptos);
    bool fallar = true;
    clasificacion::BaseConocimiento base(ruta, [&](const std::string& r) {
        if (fallar) throw std::bad_alloc();
        return clasificacion::cargar_rag_y_motor(r);
    });
    base.recargar_en_otro_hilo();
    EXPECT_THROW(base.adoptar(), std::bad_alloc);
    EXPECT_FALSE(base.cargando());
    EXPECT_EQ(base.db().size(), 0u);
    EXPECT_EQ(base.aviso_ilegible(), std::nullopt);  // no es un archivo ilegible
    fallar = false;
    base.recargar();
    EXPECT_EQ(base.motor().numero_registros(), std::size_t{2});
}

TEST(BaseConocimiento, LaFraseDeUnaBaseQueNoSeLee) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    const std::string cola = "; se sigue con una base vacía (solo reglas e inferencia).";
    struct Caso {
        const char* nombre;
        conocimiento::MotivoCsv motivo;
        clasificacion::SiFalta si_falta;
        std::optional<std::string> frase;
    };
    const Caso casos[] = {
        {"leído", conocimiento::MotivoCsv::leido, clasificacion::SiFalta::avisar, std::nullopt},
        {"falta y se avisa", conocimiento::MotivoCsv::falta, clasificacion::SiFalta::avisar,
         "la base de conocimiento «" + ruta + "» no existe" + cola},
        {"falta y se calla", conocimiento::MotivoCsv::falta, clasificacion::SiFalta::callar,
         std::nullopt},
        {"UTF-16 aunque se calle lo que falta", conocimiento::MotivoCsv::utf16,
         clasificacion::SiFalta::callar,
         "la base de conocimiento «" + ruta + "» está en UTF-16; guárdelo como UTF-8" + cola},
        {"carpeta", conocimiento::MotivoCsv::no_es_archivo, clasificacion::SiFalta::avisar,
         "la base de conocimiento «" + ruta +
             "» no es un archivo (es una carpeta o un dispositivo)" + cola},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(clasificacion::aviso_base_ilegible(ruta, {c.motivo, 0}, c.si_falta), c.frase)
            << c.nombre;
}

// La razón sale de la lectura de la carga misma, también en otro hilo y antes de adoptarla; un
// arreglo del archivo la borra en la recarga siguiente.
TEST(BaseConocimiento, ElAvisoEsElDeLaUltimaLectura) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    clasificacion::BaseConocimiento base(ruta);
    EXPECT_EQ(base.aviso_ilegible(), std::nullopt);  // nada leído aún
    base.recargar();
    ASSERT_TRUE(base.aviso_ilegible());
    EXPECT_EQ(base.aviso_ilegible(clasificacion::SiFalta::callar), std::nullopt);
    EXPECT_NE(base.aviso_ilegible()->find("» no existe;"), std::string::npos);

    escribir_archivo(ruta, kUtf16);
    base.recargar_en_otro_hilo();
    const auto aviso = base.aviso_ilegible(clasificacion::SiFalta::callar);
    ASSERT_TRUE(aviso);
    EXPECT_NE(aviso->find("está en UTF-16"), std::string::npos) << *aviso;
    base.adoptar();
    EXPECT_EQ(base.db().size(), 0u);

    escribir_archivo(ruta, kDosConceptos);
    base.recargar();
    EXPECT_EQ(base.aviso_ilegible(), std::nullopt);
    escribir_archivo(ruta, kDosConceptos + kTercero);
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::agregados);
    EXPECT_EQ(base.aviso_ilegible(), std::nullopt);
    EXPECT_EQ(base.recargar(), clasificacion::Recarga::sin_cambios);
    EXPECT_EQ(base.aviso_ilegible(), std::nullopt);
    // Con un cargador dado la lectura también cuenta.
    escribir_archivo(ruta, kUtf16);
    clasificacion::BaseConocimiento con_cargador(
        ruta, [](const std::string& r) { return clasificacion::cargar_rag_y_motor(r); });
    con_cargador.recargar_en_otro_hilo();
    EXPECT_TRUE(con_cargador.aviso_ilegible(clasificacion::SiFalta::callar));
}

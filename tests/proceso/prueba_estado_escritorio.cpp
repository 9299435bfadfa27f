// Lo que el escritorio tiene en memoria: las rutas que siguen a la carpeta compartida (salvo
// durante una corrida), la firma de RAG.csv que dice si otro lo cambió, y el reporte cargado
// que una lectura fallida no reemplaza.
#include <gtest/gtest.h>

#include <string>

#include "apoyo_comun.h"
#include "conocimiento/ruta_recurso.h"
#include "proceso/escritorio.h"
#include "sistema/rutas.h"

using namespace velkor;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::kEncabezadoRag;

namespace {

const std::string kUno = kEncabezadoRag + "1;BANCO UNO;Saldo;Certificado;Activos;Bancos\r\n";

// Deja la carpeta personal al terminar, pase lo que pase en la prueba.
struct CarpetaPersonalAlSalir {
    ~CarpetaPersonalAlSalir() { conocimiento::usar_carpeta_compartida(""); }
};

// La misma ruta aunque una use «\\» y otra «/» (Windows).
::testing::AssertionResult misma_ruta(const std::string& a, const std::string& b) {
    if (sistema::ruta_desde_utf8(a) == sistema::ruta_desde_utf8(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "«" << a << "» no es «" << b << "»";
}

proceso::EstadoEscritorio::Ubicador en(const CarpetaTemporal& dir) {
    return [&dir](const std::string& nombre) { return dir.archivo(nombre); };
}

}  // namespace

TEST(EstadoEscritorio, LasRutasSiguenALaCarpetaCompartidaSalvoDuranteUnaCorrida) {
    CarpetaPersonalAlSalir al_salir;
    CarpetaTemporal personal, firma;
    escribir_archivo(personal.archivo("RAG.csv"), kUno);
    escribir_archivo(firma.archivo("RAG.csv"),
                     kUno + "2;FONDO;Aportes;Certificado;Activos;Fondos\r\n");
    proceso::EstadoEscritorio estado(en(personal));
    estado.base().recargar();
    EXPECT_FALSE(estado.refrescar_rutas());  // nada cambió: no se busca nada

    conocimiento::usar_carpeta_compartida(firma.ruta());
    estado.poner_ocupado(true);
    EXPECT_FALSE(estado.refrescar_rutas());  // la base es de la corrida
    EXPECT_TRUE(misma_ruta(estado.base().ruta(), personal.archivo("RAG.csv")));
    estado.poner_ocupado(false);

    EXPECT_TRUE(estado.refrescar_rutas());
    EXPECT_TRUE(misma_ruta(estado.rutas().rag, firma.archivo("RAG.csv")));
    EXPECT_TRUE(misma_ruta(estado.rutas().logica, firma.archivo("Logica.csv")));
    EXPECT_TRUE(
        misma_ruta(estado.rutas().uvt, personal.archivo("UVT.csv")));  // los demás, donde estaban
    EXPECT_TRUE(misma_ruta(estado.base().ruta(), firma.archivo("RAG.csv")));
    EXPECT_EQ(estado.base().db().size(), 0u);
    EXPECT_TRUE(estado.base_cambio());  // la próxima revisión la carga
    estado.anotar_recarga();
    EXPECT_EQ(estado.base().recargar(), clasificacion::Recarga::completa);
    EXPECT_EQ(estado.base().motor().numero_registros(), std::size_t{2});
    EXPECT_TRUE(misma_ruta(estado.ubicador()("RAG.csv"), firma.archivo("RAG.csv")));

    conocimiento::usar_carpeta_compartida("");
    EXPECT_TRUE(estado.refrescar_rutas());
    EXPECT_TRUE(misma_ruta(estado.base().ruta(), personal.archivo("RAG.csv")));
}

TEST(EstadoEscritorio, LaFirmaDiceSiOtroCambioLaBase) {
    CarpetaTemporal dir;
    EXPECT_EQ(proceso::firma_de_archivo(dir.archivo("RAG.csv")), proceso::FirmaArchivo{});
    proceso::EstadoEscritorio estado(en(dir));
    EXPECT_TRUE(estado.base_cambio());  // nunca recargada
    estado.anotar_recarga();
    EXPECT_FALSE(estado.base_cambio());  // falta, como al recargar
    escribir_archivo(dir.archivo("RAG.csv"), kUno);
    EXPECT_TRUE(estado.base_cambio());
    estado.anotar_recarga();
    EXPECT_FALSE(estado.base_cambio());
    escribir_archivo(dir.archivo("RAG.csv"), kUno + "2;OTRO;Saldo;Certificado;Activos;Bancos\r\n");
    EXPECT_TRUE(estado.base_cambio());
    EXPECT_EQ(proceso::firma_de_archivo(dir.archivo("RAG.csv")).bytes,
              static_cast<std::int64_t>(kUno.size() + 41));
}

TEST(EstadoEscritorio, UnReporteQueNoSeLeeNoReemplazaAlCargado) {
    CarpetaTemporal dir;
    proceso::EstadoEscritorio estado(en(dir));
    EXPECT_FALSE(estado.reporte());
    const std::string ejemplo = VELKOR_DIR_FUENTE "/ejemplos/reporte_exogena_2024.xlsx";
    EXPECT_FALSE(estado.cargar_reporte(ejemplo));  // sí parece un reporte de exógena
    ASSERT_TRUE(estado.reporte());
    const std::size_t filas = estado.reporte()->filas.size();
    EXPECT_GT(filas, 0u);
    EXPECT_EQ(estado.reporte()->info.ano_gravable, 2024);
    escribir_archivo(dir.archivo("roto.xlsx"), "no es un libro");
    EXPECT_ANY_THROW(estado.cargar_reporte(dir.archivo("roto.xlsx")));
    ASSERT_TRUE(estado.reporte());
    EXPECT_EQ(estado.reporte()->ruta, ejemplo);
    EXPECT_EQ(estado.reporte()->filas.size(), filas);
}

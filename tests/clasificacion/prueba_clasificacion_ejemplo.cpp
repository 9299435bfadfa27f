// El RAG.csv que se entrega clasifica con sensatez cada fila del reporte de ejemplo: lo que
// no sabe de memoria lo predice bien, y nada cae en la inferencia de último recurso.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "clasificacion/cascada.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"

namespace velkor {
namespace {

// The build must define VELKOR_DIR_FUENTE as the directory that holds ejemplos and recursos. Paths
// are appended with a leading slash, so it needs none at its end.
const std::string kFuente = VELKOR_DIR_FUENTE;

TEST(ClasificacionEjemplo, CadaFilaEnUnGrupoConocidoYSinInferencia) {
    const auto [info, filas] =
        reporte::parsear_reporte(kFuente + "/ejemplos/reporte_exogena_2024.xlsx");
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(kFuente + "/recursos/RAG.csv");
    const conocimiento::CatalogosConocidos cat = conocimiento::catalogos_incorporados();
    ASSERT_FALSE(filas.empty());
    for (const reporte::FilaExogena& f : filas) {
        const clasificacion::Clasificacion c = clasificacion::clasificar_con_capa_dinamica(
            f.tercero, f.detalle, f.uso, f.info_adic, info.ano_gravable, db, motor);
        const std::string fila = f.tercero + " | " + f.detalle + " → " +
                                 std::string(clasificacion::texto_origen(c.origen));
        EXPECT_NE(c.origen, clasificacion::Origen::inferencia_logica) << fila;
        const auto* subs = cat.subgrupos_de(c.grupo);
        ASSERT_NE(subs, nullptr) << fila << " " << c.grupo;
        EXPECT_NE(std::find(subs->begin(), subs->end(), c.subgrupo), subs->end())
            << fila << " " << c.subgrupo;
        EXPECT_FALSE(c.doc.empty()) << fila;
    }
}

// Las filas que la base no tiene de memoria: la predicción debe acertar grupo, subgrupo y
// documento.
TEST(ClasificacionEjemplo, LoPredichoEsSensato) {
    const auto [info, filas] =
        reporte::parsear_reporte(kFuente + "/ejemplos/reporte_exogena_2024.xlsx");
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(kFuente + "/recursos/RAG.csv");
    struct Caso {
        const char* detalle;
        const char* grupo;
        const char* subgrupo;
        const char* doc;
    };
    const Caso casos[] = {
        {"Saldo en depósito electrónico DaviPlata", "Activos", "Bancos",
         "Certificado Tributario 2024"},
        {"Saldo de cuenta de ahorro para el fomento de la construcción (AFC)", "Activos", "Bancos",
         "Certificado Tributario 2024"},
        {"Saldo del fondo de cesantías a 31 de diciembre", "Activos", "Inversiones",
         "Certificado de Saldo de Cesantías 2024"},
        // Lo que informa el fondo es su total: la parte del trabajador viene del empleador.
        {"Aportes a pensión antes del traslado de régimen", "N/A", "Informativo",
         "Certificado de aportes a seguridad social 2024"},
        {"Valor patrimonial de las acciones", "Activos", "Inversiones",
         "Certificado de Acciones y Aportes Poseídos 2024"},
        // El saldo a favor del año anterior se imputa en la declaración: no es un bien.
        {"SALDO A FAVOR de la declaración del año anterior", "N/A", "Informativo",
         "Declaración de Renta 2023"},
        {"PATRIMONIO BRUTO declarado el año anterior", "Patrimonio", "Patrimonio",
         "Declaración de Renta 2023"},
    };
    for (const auto& caso : casos) {
        const auto f = std::find_if(filas.begin(), filas.end(), [&](const reporte::FilaExogena& x) {
            return x.detalle == caso.detalle;
        });
        ASSERT_NE(f, filas.end()) << caso.detalle;
        const clasificacion::Clasificacion c = clasificacion::clasificar_con_capa_dinamica(
            f->tercero, f->detalle, f->uso, f->info_adic, info.ano_gravable, db, motor);
        EXPECT_EQ(c.grupo, caso.grupo) << caso.detalle << " → " << c.origen;
        EXPECT_EQ(c.subgrupo, caso.subgrupo) << caso.detalle << " → " << c.origen;
        EXPECT_EQ(c.doc, caso.doc) << caso.detalle << " → " << c.origen;
    }
}

}  // namespace
}  // namespace velkor

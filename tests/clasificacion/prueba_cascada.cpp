// Cascada de clasificación: cada etapa con sus casos límite, con ag = 2025.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clasificacion/cascada.h"
#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"

namespace velkor {
namespace {

constexpr int kAg = 2025;

struct Fila {
    const char* tercero;
    const char* detalle;
};

struct Caso {
    Fila fila;
    clasificacion::Clasificacion esperada;
};

// Índice con entradas que solo alcanzan las etapas 3 y 4.
conocimiento::RagDb indice_de_prueba() {
    conocimiento::RagDb db;
    db.guardar_par("BANCO X", "Intereses", {"Doc par", "Activos", "Bancos"});
    db.guardar_detalle_si_falta("Intereses", {"Doc detalle", "Ingresos", "Rentas de Capital"});
    db.guardar_detalle_si_falta("", {"Doc vacío", "N/A", "Informativo"});
    db.guardar_detalle_si_falta("Sin textos", {"", "", ""});
    db.guardar_detalle_si_falta("Predial",
                                {"Recibo Impuesto Predial [A.G. + 1]", "Activos", "Activos Fijos"});
    // Conceptos aprendidos que ganan a las etapas 5 y 6.
    db.guardar_detalle_si_falta("Venta de activos fijos",
                                {"Doc aprendido", "Activos", "Activos Fijos"});
    db.guardar_par("NOTARIA 9", "Escritura 5007", {"Doc notaría", "Activos", "Activos Fijos"});
    // Y otros que nunca ganan a las etapas 1 y 2.
    db.guardar_par("DIAN", "Saldo", {"No", "No", "No"});
    db.guardar_detalle_si_falta("TOPE DE INGRESOS", {"No", "No", "No"});
    db.guardar_detalle_si_falta("Documento soporte", {"No", "No", "No"});
    return db;
}

// Un motor entrenado con el texto exacto de cada fila: si la cascada llegara a la etapa 7 en
// una fila que debe resolver antes, la predicción sería 100.0 y se notaría.
clasificacion::MotorVectorialRAG motor_que_todo_lo_reconoce(const std::vector<Caso>& casos) {
    std::vector<clasificacion::RegistroVector> regs;
    for (const auto& c : casos) {
        regs.push_back({std::string(c.fila.tercero) + " " + c.fila.detalle, "Predicho", "P", "P"});
    }
    clasificacion::MotorVectorialRAG m;
    m.entrenar(regs);
    return m;
}

void revisar(const std::vector<Caso>& casos, const conocimiento::RagDb& db,
             const clasificacion::MotorVectorialRAG& motor) {
    for (const auto& c : casos) {
        const std::string etiqueta = std::string(c.fila.tercero) + " | " + c.fila.detalle;
        const clasificacion::Clasificacion r = clasificacion::clasificar_con_capa_dinamica(
            c.fila.tercero, c.fila.detalle, "", "", kAg, db, motor);
        EXPECT_EQ(r, c.esperada) << etiqueta << " → " << r.origen << " / " << r.doc << " / "
                                 << r.grupo << " / " << r.subgrupo << " / " << r.confianza;
        // uso e info_adic no cambian nada, ni con palabras clave dentro.
        for (const char* otro : {"DIAN", "TOPE", "DOCUMENTO SOPORTE", "5007 NOTARIA"}) {
            EXPECT_EQ(clasificacion::clasificar_con_capa_dinamica(c.fila.tercero, c.fila.detalle,
                                                                  otro, otro, kAg, db, motor),
                      r)
                << etiqueta << " con " << otro;
        }
    }
}

clasificacion::Clasificacion cl(const char* doc, const char* g, const char* s, const char* origen,
                                double confianza = 100.0) {
    return {doc, g, s, clasificacion::origen_de_texto(origen).value(), confianza};
}

const clasificacion::Clasificacion kInformativo = cl("N/A", "N/A", "N/A", "INFORMATIVO");
const clasificacion::Clasificacion kSoporteControl =
    cl("Documento Soporte Electrónico 2025", "Ingresos", "Rentas no Laborales - Documento Soporte",
       "REGLA_DOC_SOPORTE_CONTROL");
const clasificacion::Clasificacion kSoporteAjuste = cl(
    "Documento Soporte Electrónico 2025", "Ingresos", "Devoluciones", "REGLA_DOC_SOPORTE_AJUSTE");
const clasificacion::Clasificacion kMovible =
    cl("Certificado de Ingresos y Retenciones 2025", "Ingresos", "Rentas no Laborales",
       "REGLA_ACTIVO_MOVIBLE");
const clasificacion::Clasificacion kPosesionNotaria =
    cl("Certificado de Ingresos y Retenciones - Notaría 2025", "Ingresos",
       "Posible Ganancia Ocasional", "CAPA_DINAMICA_POSESION");
const clasificacion::Clasificacion kPosesion =
    cl("Certificado de Ingresos y Retenciones 2025", "Ingresos", "Posible Ganancia Ocasional",
       "CAPA_DINAMICA_POSESION");

TEST(Cascada, EtapasUnoASeisNoConsultanElMotor) {
    const std::vector<Caso> casos = {
        // Etapa 1.
        {{"DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES", "Saldo"}, kInformativo},
        {{"clinica meridiano", "Pagos por servicios"}, kInformativo},  // DIAN dentro de la palabra
        {{"DIAN", "Saldo"}, kInformativo},                             // aunque haya un par
        {{"Empresa", "tope de ingresos"}, kInformativo},
        {{"Empresa", "  Tope de ingresos"}, kInformativo},  // se recorta antes de probar
        {{"Empresa", "TOPE DE INGRESOS"}, kInformativo},    // aunque haya un detalle aprendido
        {{"Empresa", "facturación electrónica de venta"}, kInformativo},
        {{"Empresa", "Facturacion electronica"}, kInformativo},
        {{"Empresa", "Suma valor total de compras"}, kInformativo},
        {{"Empresa", "tope documento soporte"}, kInformativo},  // la etapa 1 va antes que la 2
        // Etapa 2.
        {{"Empresa", "Documento soporte"}, kSoporteControl},
        {{"Empresa", "Documentos soporte de nómina"}, kSoporteControl},
        {{"Empresa", "doc. soporte nota de ajuste"}, kSoporteAjuste},
        {{"Empresa", "Doc soporte con anotacion"}, kSoporteAjuste},  // NOTA dentro de ANOTACION
        {{"Empresa", "Adquisiciones efectuadas a no obligados a facturar"}, kSoporteControl},
        {{"Empresa", "No obligados a facturar - ajuste"}, kSoporteAjuste},
        // Etapa 3: el tercero sin distinguir mayúsculas, el detalle sí.
        {{"banco x", "Intereses"}, cl("Doc par", "Activos", "Bancos", "RAG")},
        {{"  BANCO X ", " Intereses "}, cl("Doc par", "Activos", "Bancos", "RAG")},
        // Etapa 4.
        {{"OTRO BANCO", "Intereses"}, cl("Doc detalle", "Ingresos", "Rentas de Capital", "RAG")},
        {{"OTRO BANCO", ""}, cl("Doc vacío", "N/A", "Informativo", "RAG")},
        {{"OTRO BANCO", "Sin textos"}, cl("", "", "", "RAG")},
        {{"OTRO BANCO", "Predial"},
         cl("Recibo Impuesto Predial [A.G. + 1]", "Activos", "Activos Fijos", "RAG")},
        {{"OTRO BANCO", "Venta de activos fijos"},
         cl("Doc aprendido", "Activos", "Activos Fijos", "RAG")},
        {{"notaria 9", "Escritura 5007"}, cl("Doc notaría", "Activos", "Activos Fijos", "RAG")},
        // Etapa 5.
        {{"Empresa", "Venta de mercancías"}, kMovible},
        {{"Empresa", "Bienes movibles"}, kMovible},
        {{"Empresa", "Inventario final"}, kMovible},
        {{"Empresa", "Concepto 5007"}, kMovible},
        {{"NOTARIA 3", "Concepto 5007"}, kMovible},  // la 5 va antes que la 6
        // Etapa 6.
        {{"NOTARIA 2 DE CALI", "Escrituras"}, kPosesionNotaria},
        {{"Empresa", "VENTA DE ACTIVOS FIJOS"}, kPosesion},
        {{"Empresa", "Enajenación de acciones"}, kPosesion},
        {{"Empresa", "Valor 1032"}, kPosesionNotaria},
    };
    revisar(casos, indice_de_prueba(), motor_que_todo_lo_reconoce(casos));
}

TEST(Cascada, FilasQueLleganALaInferencia) {
    // Sin entrenamiento: todo lo que llega a la etapa 7 termina en la 8 con confianza 0.0.
    const clasificacion::MotorVectorialRAG vacio;
    const std::vector<Caso> casos = {
        // El detalle conserva sus mayúsculas en la búsqueda exacta.
        {{"banco x", "INTERESES"},
         cl("Certificado Tributario 2025", "Activos", "Bancos", "INFERENCIA_LOGICA", 0.0)},
        {{"Empresa", "Valor tope"},
         cl("Certificado de Ingresos y Retenciones 2025", "Ingresos", "Rentas no Laborales",
            "INFERENCIA_LOGICA", 0.0)},
        // 5007 con RETENCIÓN pasa las etapas 5 y 6.
        {{"Empresa", "5007 retención"},
         cl("Certificado de Ingresos y Retenciones 2025", "Activos", "Retenciones",
            "INFERENCIA_LOGICA", 0.0)},
        // Notaría con retención practicada: la etapa 6 no aplica, la inferencia sí conoce la
        // notaría.
        {{"NOTARIA 5 DE CALI", "RETENCIÓN PRACTICADA"},
         cl("Certificado de Ingresos y Retenciones - Notaría 2025", "Activos", "Retenciones",
            "INFERENCIA_LOGICA", 0.0)},
        // NOTAR en el detalle no es la etapa 6.
        {{"Empresa", "Pago en notaria"},
         cl("Certificado de Ingresos y Retenciones - Notaría 2025", "Ingresos",
            "Rentas no Laborales", "INFERENCIA_LOGICA", 0.0)},
        {{"BANCO DAVIVIENDA", "Movimiento en cuentas de ahorro"},
         cl("Certificado Tributario 2025", "N/A", "N/A", "INFERENCIA_LOGICA", 0.0)},
        {{"Empresa", "Documento"},
         cl("Certificado de Ingresos y Retenciones 2025", "Ingresos", "Rentas no Laborales",
            "INFERENCIA_LOGICA", 0.0)},
    };
    revisar(casos, indice_de_prueba(), vacio);
}

TEST(Cascada, PrediccionVectorial) {
    clasificacion::MotorVectorialRAG m;
    m.entrenar({{"BANCO UNO Saldo", "Recibo Impuesto Predial [A.G. + 1]", "Activos", "Bancos"},
                {"SALDO A FAVOR", "Declaración de Renta [A.G]", "Activos", "CXC"}});
    const conocimiento::RagDb db;
    revisar(
        {
            // El documento predicho sale con los años resueltos.
            {{"Banco Uno", "saldo"},
             cl("Recibo Impuesto Predial 2026", "Activos", "Bancos", "PREDICCION_VECTORIAL",
                100.0)},
            {{"Banco Uno -", "saldo ahorros"},
             cl("Recibo Impuesto Predial 2026", "Activos", "Bancos", "PREDICCION_VECTORIAL",
                88.53)},
            // Por debajo del umbral: inferencia con el puntaje de la etapa 7.
            {{"saldo", "ahorros"},
             cl("Certificado de Ingresos y Retenciones 2025", "Ingresos", "Rentas no Laborales",
                "INFERENCIA_LOGICA", 17.51)},
        },
        db, m);

    // Similitud exactamente 0.25 (un solo registro, idf 1.0, largo 4): es coincidencia.
    clasificacion::MotorVectorialRAG justo;
    justo.entrenar({{"D A C C D", "Doc [A.G. - 1]", "Pasivos", "Otras Deudas"}});
    revisar({{{"", "a"}, cl("Doc 2024", "Pasivos", "Otras Deudas", "PREDICCION_VECTORIAL", 25.0)}},
            db, justo);
}

// Cada origen tiene su texto y el texto devuelve el mismo origen; un texto ajeno no es origen.
TEST(Origen, CadaOrigenTieneSuTextoYVuelve) {
    for (clasificacion::Origen o :
         {clasificacion::Origen::informativo, clasificacion::Origen::regla_doc_soporte_control,
          clasificacion::Origen::regla_doc_soporte_ajuste, clasificacion::Origen::rag,
          clasificacion::Origen::regla_activo_movible,
          clasificacion::Origen::capa_dinamica_posesion,
          clasificacion::Origen::prediccion_vectorial, clasificacion::Origen::inferencia_logica}) {
        EXPECT_FALSE(clasificacion::texto_origen(o).empty());
        EXPECT_EQ(clasificacion::origen_de_texto(clasificacion::texto_origen(o)), o) << o;
    }
    EXPECT_EQ(clasificacion::origen_de_texto("PREDICCION"), std::nullopt);
    EXPECT_EQ(clasificacion::origen_de_texto("rag"), std::nullopt);
}

}  // namespace
}  // namespace velkor

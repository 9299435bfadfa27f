// Motivo de cada clasificación y su texto de una línea, por origen, con una base pequeña.
#include <gtest/gtest.h>

#include <string>

#include "apoyo_comun.h"
#include "clasificacion/cascada.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/rag.h"

namespace velkor {
namespace {

using prueba::CarpetaTemporal;

struct Caso {
    const char* tercero;
    std::string detalle;
    const char* origen;
    std::string motivo;
};

TEST(Motivo, TextoPorOrigen) {
    CarpetaTemporal d;
    prueba::escribir_archivo(
        d.archivo("RAG.csv"),
        std::string(prueba::kEncabezadoRag) +
            "1;Banco X;Intereses;Certificado Tributario [A.G];Activos;Bancos\r\n"
            "7;GLOBAL;Saldo en cuenta;Certificado Tributario [A.G];Activos;Bancos\r\n"
            "12;BANCOLOMBIA S.A.;Saldo de cuentas de ahorro a 31 de diciembre;"
            "Certificado Tributario [A.G];Activos;Bancos\r\n");
    const auto [rag, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    const std::string largo(40, 'X');

    const Caso casos[] = {
        // Reglas fijas: la palabra del texto que hizo aplicar la regla.
        {"DIAN", "Lo que sea", "INFORMATIVO", "Regla fija de filas informativas: DIAN"},
        {"Empresa", "topes de ingresos", "INFORMATIVO", "Regla fija de filas informativas: TOPES"},
        {"Empresa", "Facturación electrónica de venta", "INFORMATIVO",
         "Regla fija de filas informativas: FACTURACIÓN ELECTRÓNICA"},
        {"Empresa", "Notas de ajuste a documentos soporte", "REGLA_DOC_SOPORTE_AJUSTE",
         "Regla fija de ajustes a documentos soporte: DOCUMENTOS SOPORTE y AJUSTE"},
        {"Empresa", "Doc soporte de adquisiciones", "REGLA_DOC_SOPORTE_CONTROL",
         "Regla fija de documentos soporte: DOC SOPORTE"},
        {"Empresa", "Venta de mercancías", "REGLA_ACTIVO_MOVIBLE",
         "Regla fija de activos movibles e inventario: MERCANCÍAS"},
        {"Notaria 2 de Cali", "Escrituras", "CAPA_DINAMICA_POSESION",
         "Regla fija de venta de activos y notarías: NOTARIA"},
        {"Empresa", "Enajenación de acciones", "CAPA_DINAMICA_POSESION",
         "Regla fija de venta de activos y notarías: ENAJENACIÓN"},
        // Aprendido: el registro que coincidió, con su número y el nombre como se escribió.
        {"banco x", "Intereses", "RAG", "Aprendido (registro 1): Banco X — Intereses"},
        {"Otro Banco", "Saldo en cuenta", "RAG",
         "Aprendido por el detalle (registro 7): GLOBAL — Saldo en cuenta"},
        // Predicción: el registro más parecido y el puntaje con coma decimal.
        {"Bancolombia", "Saldo de cuentas de ahorro", "PREDICCION_VECTORIAL",
         "Basado en: BANCOLOMBIA S.A. — Saldo de cuentas de ahorro a 31 de diciembre (66,59 %)"},
        // Inferencia: fila de la cadena que fijó el grupo y la que fijó el documento.
        {"Empresa", "Aportes cesantias", "INFERENCIA_LOGICA",
         "Regla por palabra clave: CESANTIAS (fila B3), documento por omisión"},
        {"Empresa", "Salario integral", "INFERENCIA_LOGICA",
         "Regla por palabra clave: SALARIO (filas B3 y C7)"},
        {"Davivienda", "Retención en la fuente", "INFERENCIA_LOGICA",
         "Regla por palabra clave: RETENCIÓN (fila B1), documento: DAVIVIENDA (fila C6)"},
        {"Compensar", "Nada conocido", "INFERENCIA_LOGICA",
         "Regla por palabra clave: COMPENSAR (fila C2), grupo por omisión"},
        {"Empresa", "Nada conocido", "INFERENCIA_LOGICA",
         "Sin palabra clave conocida: grupo y documento por omisión"},
        // Una palabra larga se corta a 30 caracteres por lado, con la marca del corte.
        {"Empresa", largo + "CESANT" + largo, "INFERENCIA_LOGICA",
         "Regla por palabra clave: …" + largo.substr(0, 30) + "CESANT" + largo.substr(0, 30) +
             "… (fila B3), documento por omisión"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tercero) + " | " + c.detalle);
        const clasificacion::Clasificacion r = clasificacion::clasificar_con_capa_dinamica(
            c.tercero, c.detalle, "", "", 2025, rag, motor);
        EXPECT_EQ(clasificacion::texto_origen(r.origen), c.origen);
        EXPECT_EQ(clasificacion::describir_motivo(r), c.motivo);
    }
}

// Lo que la corrida guarda en el índice no viene de RAG.csv: no tiene número ni registro.
TEST(Motivo, RespuestaDeLaCorrida) {
    conocimiento::RagDb rag;
    rag.guardar_par("BANCO X", "Intereses", conocimiento::EntradaRag{"Doc", "Activos", "Bancos"});
    const clasificacion::Clasificacion r = clasificacion::clasificar_con_capa_dinamica(
        "Banco X", "Intereses", "", "", 2025, rag, clasificacion::MotorVectorialRAG{});
    EXPECT_EQ(clasificacion::texto_origen(r.origen), "RAG");
    EXPECT_EQ(clasificacion::describir_motivo(r), "Respuesta dada en esta corrida");
}

}  // namespace
}  // namespace velkor

// Inferencia de último recurso: bandera de banco y cadenas A, B y C, con ag = 2025.
#include <gtest/gtest.h>

#include <string>

#include "clasificacion/inferencia.h"

namespace velkor {
namespace {

// The flag is a plain substring search over text already in upper case, so a bank word buried in a
// longer name counts. Accents and spaces are significant too: BANCÓ does not match BANCO.
TEST(EsBanco, PalabrasDentroDeNombresMasLargos) {
    struct Caso {
        const char* t_u;
        bool banco;
    };
    // The true rows include names that are not banks, such as a notary and a publisher. They fix
    // the accepted reach of the substring match, so narrowing it to whole words would change these
    // results.
    const Caso casos[] = {
        {"BANCO DAVIVIENDA S.A.", true},
        {"BANCOLOMBIA S A", true},
        {"NOTARIA 5 DE BOGOTÁ", true},  // "BOGOTÁ"
        {"EDITORIAL POPULAR LTDA", true},
        {"COOPERATIVA DE AHORRO JFK", true},
        {"SCOTIABANK COLPATRIA", true},
        {"BANCO GNB SUDAMERIS", true},
        {"AV VILLAS", true},
        {"AVVILLAS", false},  // "AV VILLAS" lleva el espacio
        {"COLPENSIONES", false},
        {"TIENDA BANCÓ", false},  // Ó no es O
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(clasificacion::es_banco(c.t_u), c.banco) << c.t_u;
}

// One row of the tables below: the upper-case third party and detail to classify, then the three
// values expected back. Group, subgroup and document are kept apart because different keywords can
// decide them within the same row.
struct Caso {
    const char* t_u;
    const char* d_u;
    const char* grupo;
    const char* subgrupo;
    const char* doc;
};

// Walks the half-open range [inicio, fin) and compares whole strings. An empty range checks
// nothing and passes.
void revisar(const Caso* inicio, const Caso* fin) {
    for (const Caso* c = inicio; c != fin; ++c) {
        // The year is fixed at 2025 for every table, and expected documents depend on it: the
        // property and vehicle tax receipts carry 2026, the prior-year return carries 2024, and
        // the rest carry 2025.
        const clasificacion::ResultadoInferencia r =
            clasificacion::inferir_por_palabras(c->t_u, c->d_u, 2025);
        // A failure is reported at these lines, not at the table row, so the message carries both
        // inputs to identify the row. The checks are non-fatal, so one bad row hides neither its
        // other fields nor later rows.
        EXPECT_EQ(r.grupo, c->grupo) << c->t_u << " | " << c->d_u;
        EXPECT_EQ(r.subgrupo, c->subgrupo) << c->t_u << " | " << c->d_u;
        EXPECT_EQ(r.doc, c->doc) << c->t_u << " | " << c->d_u;
    }
}

// The year is written into these texts and must match the one revisar passes. This first document
// is also the one left when no keyword matches, as in EMPRESA X with NADA QUE VER.
constexpr const char* kCir = "Certificado de Ingresos y Retenciones 2025";
constexpr const char* kTrib = "Certificado Tributario 2025";
constexpr const char* kLab = "Certificado de Ingresos y Retenciones Laborales 2025";
constexpr const char* kSS = "Certificado de aportes a seguridad social 2025";

// Covers the first chain, which sets group and subgroup. Several rows come in pairs that differ by
// one accent or word, to show where a match stops: DEPÓSITOS JUDICIALES is a receivable, while
// DEPOSITOS JUDICIALES falls to the default income group.
TEST(Inferencia, CadenaA) {
    // Group and document move independently: SALDO A FAVOR and TOTAL SALDO A FAVOR share the
    // receivables group, but only the second changes the document. Adding INVERSIÓN EFECTUADA to a
    // CDT turns Activos / Inversiones into N/A.
    const Caso casos[] = {
        {"EMPRESA X", "NADA QUE VER", "Ingresos", "Rentas no Laborales", kCir},
        {"EMPRESA X", "CUENTAS POR PAGAR DE CLIENTES", "Activos", "CXC (Cuentas por Cobrar)", kCir},
        // 1315 dentro de un número más largo.
        {"EMPRESA X", "CUENTA 913150", "Activos", "CXC (Cuentas por Cobrar)", kCir},
        {"EMPRESA X", "DEPÓSITOS JUDICIALES", "Activos", "CXC (Cuentas por Cobrar)", kCir},
        {"EMPRESA X", "DEPOSITOS JUDICIALES", "Ingresos", "Rentas no Laborales", kCir},
        {"EMPRESA X", "ACTIVOS PROVEEDORES 2201", "Activos", "CXC (Cuentas por Cobrar)", kCir},
        {"EMPRESA X", "SALDO A FAVOR", "Activos", "CXC (Cuentas por Cobrar)", kCir},
        {"EMPRESA X", "TOTAL SALDO A FAVOR", "Activos", "CXC (Cuentas por Cobrar)",
         "Declaración de Renta 2025"},
        {"EMPRESA X", "PATRIMONIO BRUTO DECLARADO", "Patrimonio", "Patrimonio",
         "Declaración de Renta 2024"},
        {"EMPRESA X", "AVALÚO VEHÍCULO", "Activos", "Activos Fijos",
         "Recibo Impuesto Vehicular 2026"},
        {"EMPRESA X", "AVALUO CATASTRAL", "Activos", "Activos Fijos",
         "Recibo Impuesto Predial 2026"},
        {"EMPRESA X", "CDT A 90 DIAS", "Activos", "Inversiones", kCir},
        {"EMPRESA X", "CDT INVERSIÓN EFECTUADA", "N/A", "N/A", kCir},
        // Con acento no entra en A6 ("INVERSION" sin acento).
        {"EMPRESA X", "INVERSIÓN EN ACCIONES", "Ingresos", "Rentas no Laborales", kCir},
        {"EMPRESA X", "CUENTA 1010 CAJA", "Activos", "Inversiones", kCir},
        // A1 va antes que A6: 1315 gana a CDT.
        {"EMPRESA X", "CDT 1315", "Activos", "CXC (Cuentas por Cobrar)", kCir},
    };
    // The bounds come from the array itself, so a row added to the table is checked without
    // updating a count.
    revisar(std::begin(casos), std::end(casos));
}

TEST(Inferencia, FilaA7YBanderaDeBanco) {
    // The bank flag shows in the document: CUENTAS POR COBRAR keeps its group for both third
    // parties, but yields the tax certificate for the bank and the receivables certificate for
    // EMPRESA X. Salary wording still wins over the bank, and SALDO CUENTAS BANCARIAS gets the
    // bank document without a bank name.
    const Caso casos[] = {
        {"BANCO DAVIVIENDA", "MOVIMIENTO EN CUENTAS DE AHORRO", "N/A", "N/A", kTrib},
        {"BANCO DAVIVIENDA", "SALDO EN CUENTA DE AHORROS", "Activos", "Bancos", kTrib},
        // A7 no fija nada; B1 decide.
        {"BANCO DAVIVIENDA", "RETENCIÓN EN LA FUENTE", "Activos", "Retenciones", kTrib},
        {"BANCO DAVIVIENDA", "CONCEPTO 5007", "Activos", "Retenciones", kTrib},
        // A7 no fija nada (RETENCI) y ninguna fila de B aplica: quedan los valores iniciales.
        {"BANCO DAVIVIENDA", "RETENCIXN", "Ingresos", "Rentas no Laborales", kTrib},
        {"EMPRESA X", "SALDO CUENTAS BANCARIAS", "Activos", "Bancos", kTrib},
        {"BANCO DAVIVIENDA", "CUENTAS POR COBRAR", "Activos", "CXC (Cuentas por Cobrar)", kTrib},
        {"EMPRESA X", "CUENTAS POR COBRAR", "Activos", "CXC (Cuentas por Cobrar)",
         "Certificado de Saldo de Cartera / Cuentas por Cobrar 2025"},
        {"EMPRESA X", "CARTERA VENCIDA", "Ingresos", "Rentas no Laborales",
         "Certificado de Saldo de Cartera / Cuentas por Cobrar 2025"},
        {"BANCO DAVIVIENDA", "PAGO DE SALARIO", "Ingresos", "Rentas Laborales", kLab},
    };
    revisar(std::begin(casos), std::end(casos));
}

// The second chain runs after the first and overwrites its group, so order between chains matters
// as well as order within one.
TEST(Inferencia, CadenaB) {
    // Code 1032 needs company: with RETENCI or PRACTICADA it gives Retenciones, but VALOR 1032
    // stays at the default. COMPENSAR changes only the document, leaving the default group.
    const Caso casos[] = {
        {"EMPRESA X", "RETENCION PRACTICADA", "Activos", "Retenciones", kCir},
        {"EMPRESA X", "CONCEPTO 5046", "Activos", "Retenciones", kCir},
        // B1 reemplaza lo que fijó A1.
        {"EMPRESA X", "RETENCIÓN 1315", "Activos", "Retenciones", kCir},
        {"EMPRESA X", "1032 RETENCI", "Activos", "Retenciones", kCir},
        {"EMPRESA X", "1032 PRACTICADA", "Activos", "Retenciones", kCir},
        {"EMPRESA X", "VALOR 1032", "Ingresos", "Rentas no Laborales", kCir},
        {"EMPRESA X", "SALARIO Y APORTES A SALUD", "INCRNGO", "Aportes Salud", kLab},
        {"EMPRESA X", "CESANTIAS Y PENSIÓN", "INCRNGO", "Aportes Pensión", kCir},
        {"EMPRESA X", "PAGOS 2276", "Ingresos", "Rentas Laborales", kLab},
        {"EMPRESA X", "HONORARIOS", "Ingresos", "Ingresos por Honorarios / Servicios", kCir},
        {"EMPRESA X", "CONCEPTO 5002", "Ingresos", "Ingresos por Honorarios / Servicios", kCir},
        // B4 también reemplaza lo de A (CDT).
        {"EMPRESA X", "SERVICIOS CDT", "Ingresos", "Ingresos por Honorarios / Servicios", kCir},
        {"COLPENSIONES", "MESADA JUBILACION", "INCRNGO", "Aportes Pensión", kSS},
        {"NUEVA EPS", "APORTE", "INCRNGO", "Aportes Pensión", kSS},
        {"EPS SANITAS", "COTIZACION SALUD", "INCRNGO", "Aportes Salud", kSS},
        {"SURA", "CUENTA EPS", "INCRNGO", "Aportes Salud", kSS},
        {"FONDO DE PENSIONES XYZ", "APORTE", "INCRNGO", "Aportes Pensión",
         kCir},  // C2 no tiene "FONDO DE PENSIONES"
        {"COMPENSAR", "APORTE", "Ingresos", "Rentas no Laborales", kSS},
        {"EMPRESA X", "APORTES OBLIGATORIOS", "Ingresos", "Rentas no Laborales", kSS},
    };
    revisar(std::begin(casos), std::end(casos));
}

// The third chain picks the document and leaves the group to the earlier ones: NOTARIA 5 DE CALI
// with RETENCIÓN PRACTICADA keeps Retenciones from B1 and takes the notary certificate here.
TEST(Inferencia, CadenaC) {
    // For a notary, COMPRA or ADQUISICION switches the certificate to the purchase deed. VEHICULO
    // PARTICULAR sets the fixed-asset group yet keeps the default document, while DATRANS with
    // AVALÚO does the reverse.
    const Caso casos[] = {
        {"NOTARIA 5 DE CALI", "RETENCIÓN PRACTICADA", "Activos", "Retenciones",
         "Certificado de Ingresos y Retenciones - Notaría 2025"},
        {"NOTARIA 5 DE CALI", "COMPRA DE INMUEBLE", "Ingresos", "Rentas no Laborales",
         "Copia de Escritura Pública de Compra 2025"},
        {"EMPRESA X", "PAGO EN NOTARIA", "Ingresos", "Rentas no Laborales",
         "Certificado de Ingresos y Retenciones - Notaría 2025"},
        // NOTARÍA con acento no es "NOTARIA".
        {"EMPRESA X", "PAGO EN NOTARÍA", "Ingresos", "Rentas no Laborales", kCir},
        {"EMPRESA X", "ADQUISICION NOTARIA", "Ingresos", "Rentas no Laborales",
         "Copia de Escritura Pública de Compra 2025"},
        {"SECRETARIA DE TRANSITO", "MULTA", "Ingresos", "Rentas no Laborales", kCir},
        {"DATRANS", "AVALÚO", "Ingresos", "Rentas no Laborales", "Recibo Impuesto Vehicular 2026"},
        {"EMPRESA X", "VEHICULO PARTICULAR", "Activos", "Activos Fijos", kCir},
        {"EMPRESA X", "PREDIAL 1476", "Activos", "Activos Fijos", "Recibo Impuesto Predial 2026"},
        {"EMPRESA X", "LABORAL", "Ingresos", "Rentas no Laborales", kLab},
        // C1 va antes que C2; C2 antes que C3.
        {"PORVENIR", "CARTERA", "INCRNGO", "Aportes Pensión",
         "Certificado de Saldo de Cartera / Cuentas por Cobrar 2025"},
        {"NOTARIA SURA", "ESCRITURA", "INCRNGO", "Aportes Pensión", kSS},
    };
    revisar(std::begin(casos), std::end(casos));
}

// Years are plain signed numbers written without padding or a lower limit, so the shifts by one
// must hold across a century change and at zero.
TEST(Inferencia, NotacionDeAnos) {
    const clasificacion::ResultadoInferencia r =
        clasificacion::inferir_por_palabras("EMPRESA X", "PATRIMONIO BRUTO DECLARADO", 2000);
    // The prior-year return subtracts one: 2000 gives 1999.
    EXPECT_EQ(r.doc, "Declaración de Renta 1999");
    // The property tax receipt adds one: 1999 gives 2000.
    EXPECT_EQ(clasificacion::inferir_por_palabras("EMPRESA X", "PREDIAL", 1999).doc,
              "Recibo Impuesto Predial 2000");
    // Detail X matches no keyword, so the default document shows the year unshifted, and zero is
    // printed rather than omitted.
    EXPECT_EQ(clasificacion::inferir_por_palabras("EMPRESA X", "X", 0).doc,
              "Certificado de Ingresos y Retenciones 0");
    // Subtracting from year 0 must give -1, which an unsigned year would turn into a huge number.
    EXPECT_EQ(clasificacion::inferir_por_palabras("EMPRESA X", "PATRIMONIO BRUTO DECLARADO", 0).doc,
              "Declaración de Renta -1");
}

}  // namespace
}  // namespace velkor

// Indicadores de la obligación de declarar: cada tope justo por debajo y por encima de su
// límite, los centavos, qué subgrupos cuentan, un año sin UVT y la lectura de UVT.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "conocimiento/rag.h"
#include "resumen/indicadores.h"

using velkor::clasificacion::RegistroProcesado;
using velkor::resumen::calcular_indicadores;
using velkor::resumen::CifrasEnUvt;
using velkor::resumen::TablaUvt;

namespace {

constexpr long long kUvt2024 = 47065;  // 4.500 UVT = $211.792.500; 1.400 UVT = $65.891.000
// Maps a year to its UVT in pesos. The two years let one peso amount fall on different sides of
// the same limit, and 2031 has to stay out because one test relies on a year with no entry.
const TablaUvt kTabla = {{2023, 42412}, {2024, kUvt2024}};

// Builds the row for the limit cases, where group, amount and detail are what vary. The subgroup
// "Cuentas" does not appear in kQueCuenta, yet "Activos" rows built here count as patrimonio: a
// subgroup need not be a known one to count.
RegistroProcesado fila(const std::string& grupo, double valor,
                       const std::string& detalle = "Saldo a 31 de diciembre") {
    RegistroProcesado r;
    r.tercero = "BANCOLOMBIA S.A.";
    r.detalle = detalle;
    r.valor = valor;
    r.doc = "Certificado Tributario 2024";
    r.grupo = grupo;
    r.subgrupo = "Cuentas";
    return r;
}

// The detail text is what makes the row a card purchase. Its group is "Pasivos", so the same
// amount also adds to deudas, and the sums test further down depends on that.
RegistroProcesado consumo(double valor) {
    return fila("Pasivos", valor, "Consumos con tarjeta de crédito");
}
// The group "N/A" feeds none of the group totals, so a purchase can only be recognised by its
// detail, which speaks of both "Compras" and "facturación electrónica".
RegistroProcesado compra(double valor) {
    return fila("N/A", valor, "Compras reportadas por facturación electrónica");
}

// Full motive expected together with "No, según el reporte". Cases compare it character by
// character, so a change of wording in the calculation has to be repeated here.
const std::string kNinguno =
    "Ningún tope superado con lo reportado; verifique consignaciones, responsabilidad de IVA y "
    "residencia";

// One limit case: the rows go in, and both output texts must match exactly. GoogleTest takes
// nombre as part of the test name, so it must be unique within its instantiation and use just
// ASCII letters, digits and underscores, with no accents or spaces.
struct Caso {
    const char* nombre;
    std::vector<RegistroProcesado> filas;
    std::string debe;
    std::string motivo;
};

// Holds no state. It is the common name that lets the two instantiations below run the same test
// body over different lists of cases.
class TopeIndicadores : public ::testing::TestWithParam<Caso> {};

// The year is fixed at 2024, so the amounts in every Caso have to be worked out with a UVT of
// 47.065, whatever year the scenario suggests.
TEST_P(TopeIndicadores, DecideYExplica) {
    const Caso& c = GetParam();
    const auto ind = calcular_indicadores(c.filas, 2024, kTabla);
    EXPECT_EQ(ind.debe_declarar, c.debe);
    EXPECT_EQ(ind.motivo, c.motivo);
}

// Patrimonio, consumos and compras must go over their limit, while ingresos already count on
// reaching it. UVT are cut to whole numbers: 211.792.501 / 47.065 gives 4.500, and "4.500 supera
// 4.500" would explain nothing, so in that case both sides also carry their pesos. A printed limit
// of 66.374.000 exceeds 65.891.000 by itself, so counting such a row would turn the answer into
// "Sí". The last case lists its rows backwards to show that the order of the motive does not come
// from the order of the rows.
INSTANTIATE_TEST_SUITE_P(
    Casos, TopeIndicadores,
    ::testing::Values(
        Caso{"sin_filas", {}, "No, según el reporte", kNinguno},
        Caso{"patrimonio_en_el_tope",
             {fila("Activos", 211792500)},
             "No, según el reporte",
             kNinguno},
        Caso{"patrimonio_un_peso_mas",
             {fila("Activos", 211792501)},
             "Sí",
             "Patrimonio bruto de 4.500 UVT ($211.792.501) supera 4.500 UVT ($211.792.500)"},
        // Centavos repartidos en varias filas: la suma exacta queda en el tope.
        Caso{"patrimonio_centavos_en_el_tope",
             {fila("Activos", 211792499.9), fila("Activos", 0.1)},
             "No, según el reporte",
             kNinguno},
        Caso{"patrimonio_un_centavo_mas",
             {fila("Activos", 211792499.9), fila("Activos", 0.11)},
             "Sí",
             "Patrimonio bruto de 4.500 UVT ($211.792.500,01) supera 4.500 UVT ($211.792.500)"},
        Caso{"patrimonio_holgado",
             {fila("Activos", 27912.0 * kUvt2024 + 100)},
             "Sí",
             "Patrimonio bruto de 27.912 UVT supera 4.500 UVT"},
        Caso{"ingresos_bajo_el_tope",
             {fila("Ingresos", 65890999.99)},
             "No, según el reporte",
             kNinguno},
        Caso{"ingresos_en_el_tope",
             {fila("Ingresos", 65891000)},
             "Sí",
             "Ingresos brutos de 1.400 UVT igualan o superan 1.400 UVT"},
        Caso{"consumos_en_el_tope", {consumo(65891000)}, "No, según el reporte", kNinguno},
        Caso{"consumos_un_peso_mas",
             {consumo(65891001)},
             "Sí",
             "Consumos con tarjeta de crédito de 1.400 UVT ($65.891.001) superan 1.400 UVT "
             "($65.891.000)"},
        Caso{"compras_en_el_tope", {compra(65891000)}, "No, según el reporte", kNinguno},
        // El reporte trae los topes como filas informativas; no son consumos ni compras.
        Caso{"topes_impresos_no_cuentan",
             {consumo(31012400),
              fila("N/A", 66374000, "Tope de consumos con tarjeta de crédito (1.400 UVT)"),
              fila("N/A", 66374000, "  TOPE DE COMPRAS POR FACTURACIÓN ELECTRÓNICA (1.400 UVT)")},
             "No, según el reporte",
             kNinguno},
        Caso{"compras_holgadas",
             {compra(2000.0 * kUvt2024)},
             "Sí",
             "Compras con factura electrónica de 2.000 UVT superan 1.400 UVT"},
        // Facturación electrónica sin "COMPRA" (ventas) no es una compra.
        Caso{"ventas_por_factura_no_cuentan",
             {fila("N/A", 9e9, "Ventas por facturación electrónica")},
             "No, según el reporte",
             kNinguno},
        // Las deudas no deciden nada; un grupo escrito distinto no es "Activos".
        Caso{"deudas_y_grupo_en_minusculas",
             {fila("Pasivos", 9e9), fila("activos", 9e9)},
             "No, según el reporte",
             kNinguno},
        Caso{"todos_en_orden",
             {compra(1500.0 * kUvt2024), consumo(1600.0 * kUvt2024),
              fila("Ingresos", 1400.0 * kUvt2024), fila("Activos", 5000.0 * kUvt2024)},
             "Sí",
             "Patrimonio bruto de 5.000 UVT supera 4.500 UVT; Ingresos brutos de 1.400 UVT "
             "igualan o superan 1.400 UVT; Consumos con tarjeta de crédito de 1.600 UVT superan "
             "1.400 UVT; Compras con factura electrónica de 1.500 UVT superan 1.400 UVT"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Unlike fila, it leaves the tercero and the subgroup to the caller, since both can decide whether
// a row counts. doc keeps its default value, so no expectation built on these rows may depend on
// the source document.
RegistroProcesado partida(const std::string& tercero, const std::string& detalle, double valor,
                          const std::string& grupo, const std::string& subgrupo) {
    RegistroProcesado r;
    r.tercero = tercero;
    r.detalle = detalle;
    r.valor = valor;
    r.grupo = grupo;
    r.subgrupo = subgrupo;
    return r;
}

// Qué cuenta en cada cifra: un subgrupo del catálogo, o una fila que la cascada toma como
// informativa puesta (a mano o por error) en un grupo que sí cuenta.
struct Cuenta {
    std::string tercero;
    std::string detalle;
    std::string grupo;
    std::string subgrupo;
    // The three flags say which total the row's amount must reach. No row of the table sets more
    // than one, and with all three false the amount must leave the three totals at zero.
    bool patrimonio;
    bool deudas;
    bool ingresos;
};

// A neutral name. The DIAN as tercero is enough to make a row informative, so the subgroup rows
// need a third party that triggers nothing; otherwise a zero would not tell which rule caused it.
const std::string kTercero = "EMPRESA CUALQUIERA S.A.S.";
// Neutral for the same reason as kTercero: it contains none of the phrases, such as "TOPE DE" or
// "Suma valor total", that take a row out of the totals.
const std::string kDetalle = "Valor reportado";

// The first rows vary the subgroup and keep tercero and detail neutral. The last ones do the
// reverse: they take a group and subgroup that count above, such as "Activos" with "Bancos", and
// change the tercero or the detail so that the same 1.000 pesos must stop counting.
const std::vector<Cuenta> kQueCuenta = {
    {kTercero, kDetalle, "Activos", "Bancos", true, false, false},
    {kTercero, kDetalle, "Activos", "Inversiones", true, false, false},
    {kTercero, kDetalle, "Activos", "Activos Fijos", true, false, false},
    {kTercero, kDetalle, "Activos", "CXC (Cuentas por Cobrar)", true, false, false},
    {kTercero, kDetalle, "Activos", "Inventarios", true, false, false},
    // Un crédito contra el impuesto, no un bien.
    {kTercero, kDetalle, "Activos", "Retenciones", false, false, false},
    {kTercero, kDetalle, "Pasivos", "Deudas Financieras", false, true, false},
    {kTercero, kDetalle, "Pasivos", "Obligaciones Financieras", false, true, false},
    {kTercero, kDetalle, "Pasivos", "Cuentas por Pagar", false, true, false},
    {kTercero, kDetalle, "Pasivos", "Otras Deudas", false, true, false},
    {kTercero, kDetalle, "Patrimonio", "Patrimonio", false, false, false},
    {kTercero, kDetalle, "Patrimonio", "Saneamiento Patrimonial", false, false, false},
    {kTercero, kDetalle, "Ingresos", "Rentas Laborales", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Ingresos por Honorarios / Servicios", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Rentas de Capital", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Rentas no Laborales", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Rentas no Laborales - Documento Soporte", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Devoluciones", false, false, true},
    {kTercero, kDetalle, "Ingresos", "Posible Ganancia Ocasional", false, false, true},
    {kTercero, kDetalle, "INCRNGO", "Aportes Salud", false, false, false},
    {kTercero, kDetalle, "INCRNGO", "Aportes Pensión", false, false, false},
    {kTercero, kDetalle, "INCRNGO", "Aportes Cesantías", false, false, false},
    {kTercero, kDetalle, "INCRNGO", "Otros INCRNGO", false, false, false},
    {kTercero, kDetalle, "Costos", "Costos Procedentes", false, false, false},
    {kTercero, kDetalle, "Costos", "Costos Actividad Comercial", false, false, false},
    {kTercero, kDetalle, "Costos", "Costos por Servicios", false, false, false},
    {kTercero, kDetalle, "Gastos", "Deducciones Imputables", false, false, false},
    {kTercero, kDetalle, "Gastos", "Intereses de Vivienda", false, false, false},
    {kTercero, kDetalle, "Gastos", "Medicina Prepagada", false, false, false},
    {kTercero, kDetalle, "Gastos", "Dependientes Económicos", false, false, false},
    {kTercero, kDetalle, "Gastos", "GMF Deducible", false, false, false},
    {kTercero, kDetalle, "N/A", "N/A", false, false, false},
    {kTercero, kDetalle, "N/A", "Informativo", false, false, false},
    // Cada disparo de las filas informativas, en un grupo que contaría.
    {"U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES", "SALDO A FAVOR", "Activos",
     "CXC (Cuentas por Cobrar)", false, false, false},
    {"DIAN", kDetalle, "Pasivos", "Otras Deudas", false, false, false},
    {kTercero, "TOPE DE PATRIMONIO BRUTO (4.500 UVT)", "Activos", "Bancos", false, false, false},
    {kTercero, "Facturación electrónica - Ventas como emisor", "Ingresos", "Rentas no Laborales",
     false, false, false},
    {kTercero, "FACTURACION ELECTRONICA VENTAS", "Ingresos", "Rentas no Laborales", false, false,
     false},
    {kTercero, "Suma valor total de pagos", "Ingresos", "Rentas Laborales", false, false, false},
};

// Checks each row in isolation, because in a joint sum one amount missing and another one too many
// could cancel out.
TEST(Indicadores, CadaSubgrupoCuentaDondeDebe) {
    for (const Cuenta& c : kQueCuenta) {
        // A single row of 1.000 pesos is far below every limit, so this test looks at the totals
        // and not at the decision or its motive.
        const auto ind = calcular_indicadores(
            {partida(c.tercero, c.detalle, 1000, c.grupo, c.subgrupo)}, 2024, kTabla);
        // The loop runs many rows through the same three checks, and this text is what identifies
        // the failing row in the test output.
        const std::string caso =
            c.tercero + " / " + c.detalle + " / " + c.grupo + " ► " + c.subgrupo;
        // These are EXPECT and not ASSERT so that one wrong row does not hide the result of the
        // ones after it.
        EXPECT_DOUBLE_EQ(ind.patrimonio_bruto, c.patrimonio ? 1000 : 0) << caso;
        EXPECT_DOUBLE_EQ(ind.deudas, c.deudas ? 1000 : 0) << caso;
        EXPECT_DOUBLE_EQ(ind.ingresos_brutos, c.ingresos ? 1000 : 0) << caso;
    }
}

// Un subgrupo nuevo en el catálogo no queda sin decidir: la tabla de arriba lo debe nombrar.
TEST(Indicadores, LaTablaNombraCadaSubgrupoDelCatalogo) {
    // The check goes one way, from the catalogue to the table. A new subgroup fails here until
    // somebody decides where it counts; a table row whose subgroup has left the catalogue does not
    // fail.
    for (const auto& [grupo, subgrupos] :
         velkor::conocimiento::catalogos_incorporados().subgrupos_mapa)
        for (const std::string& sub : subgrupos) {
            const bool nombrado =
                std::any_of(kQueCuenta.begin(), kQueCuenta.end(), [&](const Cuenta& c) {
                    // Group and subgroup are compared exactly, accents and capitals included.
                    // Asking for kTercero keeps the two DIAN rows from standing in for a
                    // subgroup's own row.
                    return c.tercero == kTercero && c.grupo == grupo && c.subgrupo == sub;
                });
            EXPECT_TRUE(nombrado) << grupo << " ► " << sub;
        }
}

// Las filas informativas siguen contando donde el reporte las trae a propósito.
TEST(Indicadores, LasFilasInformativasCuentanComoComprasYConsumos) {
    // The same tercero that cancels a row of "Activos" in kQueCuenta. Here it must not get in the
    // way, because purchases and card spending are totals the DIAN itself reports.
    const std::string dian = "U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES";
    // Both rows are in "N/A", while consumo() places its row in "Pasivos". Card spending is
    // therefore recognised by the detail, whatever group the row has landed in.
    const auto ind = calcular_indicadores(
        {partida(dian, "FACTURACIÓN ELECTRÓNICA - Compras como adquiriente", 38945210, "N/A",
                 "N/A"),
         partida(dian, "Consumos con tarjeta de crédito", 24580300, "N/A", "N/A")},
        2024, kTabla);
    // Different amounts on purpose: if the two totals were swapped or added together, one of these
    // checks would fail.
    EXPECT_DOUBLE_EQ(ind.compras_factura, 38945210);
    EXPECT_DOUBLE_EQ(ind.consumos_tarjeta, 24580300);
}

// El cliente del ejemplo cerca del tope: los avalúos de los predios en 0, el vehículo en
// 65.000.000 y menos ingresos, clasificado con la base que se distribuye (el saldo a favor del
// año anterior queda en "N/A ► Informativo"). Sus retenciones (11.024.895) lo llevaban de
// 4.365 a 4.599 UVT, por encima del tope.
std::vector<RegistroProcesado> cliente_cerca_del_tope() {
    // The assets that count are 41.204.801,30 + 99.250.000 + 65.000.000 = 205.454.801,30, or 4.365
    // UVT. The 60.000.000 of salary are 1.274 UVT, below 1.400. The 11.024.895 withheld would
    // raise the assets to 216.479.696,30, so a change to these amounts must keep the total below
    // 211.792.500 without the withholdings and above it with them.
    return {
        partida("BANCOLOMBIA S.A.", "Saldo de cuentas de ahorro a 31 de diciembre", 41204801.3,
                "Activos", "Bancos"),
        partida("BANCOLOMBIA S.A.", "Saldo de certificados de depósito a término (CDT)", 99250000,
                "Activos", "Inversiones"),
        partida("SECRETARÍA DISTRITAL DE HACIENDA DE BOGOTÁ", "Avalúo catastral del predio", 0,
                "Activos", "Activos Fijos"),
        partida("MUNICIPIO DE MEDELLÍN", "Avalúo catastral del predio", 0, "Activos",
                "Activos Fijos"),
        partida("GOBERNACIÓN DE ANTIOQUIA - SECRETARÍA DE HACIENDA",
                "Avalúo comercial del vehículo", 65000000, "Activos", "Activos Fijos"),
        partida("GUTIÉRREZ MONTOYA VALENTINA", "SALDO A FAVOR de la declaración del año anterior",
                1845000, "N/A", "Informativo"),
        partida("BANCOLOMBIA S.A.", "Retención en la fuente por rendimientos financieros", 12895,
                "Activos", "Retenciones"),
        partida("INVERSIONES ANDINAS DEL CARIBE S.A.S.",
                "Retención en la fuente por rentas de trabajo", 4820000, "Activos", "Retenciones"),
        partida("NOTARÍA 12 DEL CÍRCULO DE BOGOTÁ",
                "Retención en la fuente por enajenación de activos fijos", 4200000, "Activos",
                "Retenciones"),
        partida("INMOBILIARIA LOS ANDES LTDA.", "Retención en la fuente por arrendamientos", 672000,
                "Activos", "Retenciones"),
        partida("CONSULTORES ASOCIADOS DEL VALLE S.A.S.", "Retención en la fuente por honorarios",
                1320000, "Activos", "Retenciones"),
        partida("INVERSIONES ANDINAS DEL CARIBE S.A.S.", "Pagos por salarios", 60000000, "Ingresos",
                "Rentas Laborales"),
        partida("U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES",
                "TOPE DE PATRIMONIO BRUTO (4.500 UVT)", 211793000, "N/A", "N/A"),
    };
}

// Takes filas by value, so the caller's list stays as it was, and appends the extra rows at the
// end. This allows variants of the near-limit client without repeating its rows.
std::vector<RegistroProcesado> con(std::vector<RegistroProcesado> filas,
                                   const std::vector<RegistroProcesado>& mas) {
    filas.insert(filas.end(), mas.begin(), mas.end());
    return filas;
}

// At 420.000.000 pesos, about 8.923 UVT, this row alone passes the income limit. Added to the
// near-limit client it changes the answer through ingresos and leaves patrimonio untouched.
const RegistroProcesado kVentaInmueble =
    partida("NOTARÍA 12 DEL CÍRCULO DE BOGOTÁ", "Enajenación de bienes inmuebles (venta)",
            420000000, "Ingresos", "Posible Ganancia Ocasional");

// Reuses the test body above with another prefix, so its case names cannot clash with the first
// list. With the sale, ingresos are 60.000.000 + 420.000.000 = 480.000.000, which cut to whole UVT
// gives 10.198. The clarification about occasional gain belongs to the ingresos phrase: it shows
// cents when there are some ("65.891.000,50") and is absent when ingresos stay below their limit.
INSTANTIATE_TEST_SUITE_P(
    RetencionesEInformativas, TopeIndicadores,
    ::testing::Values(
        Caso{"cliente_cerca_del_tope", cliente_cerca_del_tope(), "No, según el reporte", kNinguno},
        // Retenciones de sobra no hacen patrimonio.
        Caso{"solo_retenciones",
             {partida(kTercero, "Retención en la fuente por honorarios", 9e9, "Activos",
                      "Retenciones")},
             "No, según el reporte",
             kNinguno},
        // La DIAN informa; lo que informa no es patrimonio ni ingreso del cliente.
        Caso{"informativas_en_grupos_que_cuentan",
             {partida("DIAN", "Saldo a favor", 9e9, "Activos", "CXC (Cuentas por Cobrar)"),
              partida(kTercero, "SUMA VALOR TOTAL INGRESOS", 9e9, "Ingresos", "Rentas Laborales")},
             "No, según el reporte",
             kNinguno},
        Caso{"ganancia_ocasional_en_el_motivo", con(cliente_cerca_del_tope(), {kVentaInmueble}),
             "Sí",
             "Ingresos brutos de 10.198 UVT igualan o superan 1.400 UVT (incluye $420.000.000 de "
             "posible ganancia ocasional)"},
        Caso{"ganancia_ocasional_con_centavos_y_otros_topes",
             {fila("Activos", 5000.0 * kUvt2024),
              partida(kTercero, "Premios", 1400.0 * kUvt2024 + 0.5, "Ingresos",
                      "Posible Ganancia Ocasional")},
             "Sí",
             "Patrimonio bruto de 5.000 UVT supera 4.500 UVT; Ingresos brutos de 1.400 UVT "
             "igualan o superan 1.400 UVT (incluye $65.891.000,50 de posible ganancia ocasional)"},
        // Bajo el tope de ingresos no hay frase de ingresos que aclarar.
        Caso{"ganancia_ocasional_bajo_el_tope",
             {partida(kTercero, "Premios", 1000000, "Ingresos", "Posible Ganancia Ocasional")},
             "No, según el reporte",
             kNinguno}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Checks the figures behind two of the cases above, which compare just the texts: a "No" could
// also come out of a wrong total that happens to be low.
TEST(Indicadores, ClienteCercaDelTopeSinSusRetenciones) {
    const auto ind = calcular_indicadores(cliente_cerca_del_tope(), 2024, kTabla);
    EXPECT_DOUBLE_EQ(ind.patrimonio_bruto, 205454801.3);
    // en_uvt is optional. ASSERT stops the test here if it is empty, because the next line
    // dereferences it.
    ASSERT_TRUE(ind.en_uvt);
    EXPECT_EQ(ind.en_uvt->patrimonio_bruto, 4365);
    const auto con_venta =
        calcular_indicadores(con(cliente_cerca_del_tope(), {kVentaInmueble}), 2024, kTabla);
    // Occasional gain is a part of ingresos and not a separate amount: the 420.000.000 are also
    // inside the 480.000.000 checked next.
    EXPECT_DOUBLE_EQ(con_venta.ganancia_ocasional, 420000000);
    EXPECT_DOUBLE_EQ(con_venta.ingresos_brutos, 480000000);
}

TEST(Indicadores, SumaCadaCifraYLaPasaAUvtRedondeandoHaciaAbajo) {
    // Amounts chosen around whole UVT: 47.064,99 is one centavo short of one UVT and 94.130 is
    // exactly two. The infinite amount has to be skipped, since a single one would make the whole
    // patrimonio infinite.
    const std::vector<RegistroProcesado> filas = {
        fila("Activos", 100000000.25), fila("Activos", 5000000.30), fila("Pasivos", 47064.99),
        fila("Ingresos", 94130), consumo(1000), compra(2500.5),
        // Un monto que no es un número no entra en la suma.
        fila("Activos", std::numeric_limits<double>::infinity())};
    const auto ind = calcular_indicadores(filas, 2024, kTabla);
    EXPECT_DOUBLE_EQ(ind.patrimonio_bruto, 105000000.55);
    // Without the card row, deudas would be 47.064,99 and round down to 0 UVT. With its 1.000
    // pesos they reach 48.064,99, which is 1 UVT.
    EXPECT_DOUBLE_EQ(ind.deudas, 47064.99 + 1000);  // el consumo está en "Pasivos"
    EXPECT_DOUBLE_EQ(ind.ingresos_brutos, 94130);
    EXPECT_DOUBLE_EQ(ind.consumos_tarjeta, 1000);
    EXPECT_DOUBLE_EQ(ind.compras_factura, 2500.5);
    ASSERT_TRUE(ind.uvt);
    EXPECT_EQ(*ind.uvt, kUvt2024);
    ASSERT_TRUE(ind.en_uvt);
    // 105.000.000,55 / 47.065 is about 2.230,96 and must give 2230, not 2231. The 94.130 of
    // ingresos give exactly 2, and the small card and invoice totals stay at 0.
    EXPECT_EQ(*ind.en_uvt, (CifrasEnUvt{2230, 1, 2, 0, 0}));
}

TEST(Indicadores, AnoSinUvtNoAdivina) {
    const auto ind = calcular_indicadores({fila("Activos", 9e9)}, 2031, kTabla);
    // Empty means undecided. It must remain distinct from "No, según el reporte", which states
    // that the limits were compared.
    EXPECT_EQ(ind.debe_declarar, "");
    EXPECT_EQ(ind.motivo, "UVT del año 2031 no disponible");
    EXPECT_FALSE(ind.uvt);
    EXPECT_FALSE(ind.en_uvt);
    EXPECT_DOUBLE_EQ(ind.patrimonio_bruto, 9e9);  // las cifras en pesos sí se dan
}

TEST(Indicadores, UsaLaUvtDelAnoDelReporte) {
    // 4.600 UVT de 2023 quedan por debajo de 4.500 UVT de 2024.
    const std::vector<RegistroProcesado> filas = {fila("Activos", 4600.0 * 42412)};
    EXPECT_EQ(calcular_indicadores(filas, 2023, kTabla).debe_declarar, "Sí");
    EXPECT_EQ(calcular_indicadores(filas, 2024, kTabla).debe_declarar, "No, según el reporte");
}

TEST(Cifras, MilesConPunto) {
    // Covers both sides of the first separator (999 and 1000), a number with two separators, and a
    // negative one whose sign must not be counted as a digit when grouping.
    const std::vector<std::pair<long long, std::string>> casos = {
        {0, "0"},          {999, "999"},           {1000, "1.000"},
        {27912, "27.912"}, {1234567, "1.234.567"}, {-1234, "-1.234"}};
    for (const auto& [n, esperado] : casos)
        EXPECT_EQ(velkor::resumen::formatear_miles(n), esperado) << n;
}

TEST(Cifras, Pesos) {
    // Without the second argument the amount is rounded to the nearest peso: ,55 goes up to 301.
    // UVT, in contrast, are cut downwards.
    EXPECT_EQ(velkor::resumen::formatear_pesos(18452300.55), "$18.452.301");
    EXPECT_EQ(velkor::resumen::formatear_pesos(18452300.55, true), "$18.452.300,55");
    EXPECT_EQ(velkor::resumen::formatear_pesos(18452300.5, true), "$18.452.300,50");
    // Asking for cents does not force them: a whole amount is written without ",00". The limit
    // motives rely on this, as in "$211.792.501".
    EXPECT_EQ(velkor::resumen::formatear_pesos(211792500, true), "$211.792.500");
    EXPECT_EQ(velkor::resumen::formatear_pesos(-1500), "-$1.500");
    EXPECT_EQ(velkor::resumen::formatear_pesos(0), "$0");
}

TEST(TablaUvt, LecturaTolerante) {
    velkor::prueba::CarpetaTemporal carpeta;
    const std::string ruta = carpeta.archivo("UVT.csv");
    // The byte order mark sits in its own literal because the "A" of "Año" is a hexadecimal digit
    // and would otherwise be read as part of \xBF. Rows that cannot be read are dropped one by one
    // and the rest of the table survives. This file separates with commas; the distributed one
    // uses semicolons.
    velkor::prueba::escribir_archivo(ruta,
                                     "\xEF\xBB\xBF"
                                     "Año,UVT\n"
                                     "2024, 47065 \n"
                                     "2025,49799\n"
                                     "2026,52.374\n"  // con miles: no se adivina
                                     "2027,\n"
                                     "dos mil,1\n"
                                     "2025,49800\n");  // repetido: vale el último
    EXPECT_EQ(velkor::resumen::leer_tabla_uvt(ruta), (TablaUvt{{2024, 47065}, {2025, 49800}}));
    // A missing file gives an empty table and not an error. With such a table no year has a UVT,
    // which is the undecided result tested above.
    EXPECT_TRUE(velkor::resumen::leer_tabla_uvt(carpeta.archivo("no-existe.csv")).empty());
}

TEST(TablaUvt, ElArchivoQueSeDistribuye) {
    const std::string ruta = std::string(VELKOR_DIR_FUENTE) + "/recursos/UVT.csv";
    const std::string bytes = velkor::prueba::leer_archivo(ruta);
    // In UTF-8 the header takes ten bytes, because "ñ" needs two. Comparing from the first byte
    // also proves that there is no byte order mark and that the line ends in CRLF.
    EXPECT_EQ(bytes.substr(0, 10), "Año;UVT\r\n");
    // Compares the whole table, so adding or correcting a year in the CSV requires the same change
    // here.
    EXPECT_EQ(velkor::resumen::leer_tabla_uvt(ruta), (TablaUvt{{2019, 34270},
                                                               {2020, 35607},
                                                               {2021, 36308},
                                                               {2022, 38004},
                                                               {2023, 42412},
                                                               {2024, 47065},
                                                               {2025, 49799},
                                                               {2026, 52374}}));
}

}  // namespace

// La corrida sin ventanas con un revisor de guion: cuándo se consulta, qué se aplica y qué
// vuelve del archivo en la corrida siguiente.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/anos.h"
#include "conocimiento/rag.h"
#include "proceso/proceso.h"

namespace velkor {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Revisor de guion: anota cada consulta y contesta lo que diga `responder`.
class RevisorGuion : public proceso::Revisor {
  public:
    // Holds copies, not references, so a test can still compare the row and the proposed
    // classification after the run has ended. A total of 0 means the run could not say in advance
    // how many reviews there would be.
    struct Consulta {
        reporte::FilaExogena fila;
        clasificacion::Clasificacion clasificacion;
        int ag;
        std::size_t numero, total;  // cuánto iba de la corrida
    };
    std::vector<Consulta> consultas;
    // An empty optional stands for a dialog closed with no answer, and that is the default. A test
    // that sets no responder therefore checks what the run does by itself while still counting how
    // often it asked.
    std::function<std::optional<proceso::ResultadoRevision>(const reporte::FilaExogena&,
                                                            const clasificacion::Clasificacion&,
                                                            int, const proceso::ServiciosRevision&)>
        responder = [](const reporte::FilaExogena&, const clasificacion::Clasificacion&, int,
                       const proceso::ServiciosRevision&) {
            return std::optional<proceso::ResultadoRevision>{};
        };

    std::optional<proceso::ResultadoRevision> revisar(
        const reporte::FilaExogena& fila, const clasificacion::Clasificacion& c, int ag,
        const proceso::ServiciosRevision& servicios) override {
        // Recorded before the responder is called, so a query counts even when the answer is
        // empty. The tests on the number of reviews depend on this.
        consultas.push_back({fila, c, ag, servicios.numero, servicios.total});
        return responder(fila, c, ag, servicios);
    }
};

// Base de los revisores que nunca aprenden.
const std::string kSinBase;

// The value comes before the additional information, and the fourth field is the same in each row.
// Rows built here therefore differ just in the data a test passes.
reporte::FilaExogena fila(std::string tercero, std::string detalle, double valor = 0.0,
                          std::string info_adic = "") {
    return reporte::FilaExogena{std::move(tercero), std::move(detalle), valor, "USO",
                                std::move(info_adic)};
}

// The name and the year also feed the suggested file name: with 2024 the corrida tests expect
// Exogena_Renta_ANA_PEREZ_AG2024.xlsx, with the space turned into an underscore. Changing them
// here changes that expectation.
reporte::InfoContribuyente info_de(int ag) {
    reporte::InfoContribuyente i;
    i.nombre = "ANA PEREZ";
    i.nit = "123";
    i.ano_gravable = ag;
    return i;
}

// Motor que predice con certeza el concepto (BANCO ALFA, Intereses) y nada parecido a él.
clasificacion::MotorVectorialRAG motor_que_predice_intereses() {
    // A single training record is enough for the exact text to be predicted. Its document carries
    // the marker [A.G], so the tests can also see the year being resolved: for 2024 the reviewer
    // receives Certificado Tributario 2024.
    clasificacion::MotorVectorialRAG m;
    m.entrenar({clasificacion::RegistroVector{
        "BANCO ALFA Intereses", "Certificado Tributario [A.G]", "Ingresos", "Rentas de Capital"}});
    return m;
}

// The first row is predicted and goes to the reviewer. Its answer enters the in-memory index
// before the second row is classified, so rows two and three match exactly and are not asked
// about. That gives one review, one row counted as predicted and two counted as rag.
TEST(ProcesarFilas, TresFilasDeUnConceptoPredichoDanUnaRevisionYLaRespuestaValeParaTodas) {
    conocimiento::RagDb rag;
    const auto motor = motor_que_predice_intereses();
    RevisorGuion revisor;
    revisor.responder = [](const reporte::FilaExogena&, const clasificacion::Clasificacion&, int,
                           const proceso::ServiciosRevision&) {
        return std::optional<proceso::ResultadoRevision>{
            proceso::ResultadoRevision{"Certificado Bancario 2024", "Activos", "Bancos", false}};
    };
    const std::vector<reporte::FilaExogena> filas = {fila("BANCO ALFA", "Intereses", 10, "a"),
                                                     fila("BANCO ALFA", "Intereses", 20, "b"),
                                                     fila("BANCO ALFA", "Intereses", 30, "c")};
    proceso::EstadisticasCorrida est;
    const auto regs =
        proceso::procesar_filas(info_de(2024), filas, rag, motor, revisor, kSinBase, &est);

    ASSERT_EQ(revisor.consultas.size(), 1u);
    EXPECT_EQ(revisor.consultas[0].clasificacion.origen,
              clasificacion::Origen::prediccion_vectorial);
    // The document reaches the reviewer with its year already resolved, not with the marker the
    // motor was trained on.
    EXPECT_EQ(revisor.consultas[0].clasificacion.doc, "Certificado Tributario 2024");
    EXPECT_EQ(revisor.consultas[0].ag, 2024);
    EXPECT_EQ(revisor.consultas[0].fila, filas[0]);
    ASSERT_EQ(regs.size(), 3u);
    for (std::size_t i = 0; i < regs.size(); ++i) {
        // Document, group and subgroup come from the answer, but value and additional information
        // must come from each row: 10 with a, 20 with b, 30 with c. A record copied whole from the
        // first row would fail here.
        EXPECT_EQ(regs[i],
                  (clasificacion::RegistroProcesado{"BANCO ALFA", "Intereses", filas[i].valor,
                                                    "Certificado Bancario 2024", "Activos",
                                                    "Bancos", filas[i].info_adic}))
            << i;
    }
    // La segunda y la tercera fila la toman de la búsqueda exacta.
    EXPECT_THAT(est.filas_por_origen,
                ElementsAre(Pair(clasificacion::Origen::prediccion_vectorial, 1),
                            Pair(clasificacion::Origen::rag, 2)));
    EXPECT_EQ(est.conceptos_revisados, 1u);
    // The answer was given with false as its last field and without calling aprender, yet it is in
    // the index. Memory keeps one-time answers for the rest of the run; the file is a separate
    // matter, checked further down.
    const conocimiento::EntradaRag* guardada = rag.buscar_par("BANCO ALFA", "Intereses");
    ASSERT_NE(guardada, nullptr);
    EXPECT_EQ(*guardada,
              (conocimiento::EntradaRag{"Certificado Bancario 2024", "Activos", "Bancos"}));
}

// With no answer nothing enters the index, so the run has to remember by another way which
// concepts were already asked about. The Honorarios row sits between the repeated ones on purpose:
// remembering just the last concept would ask about the bank again at the third row and give three
// queries.
TEST(ProcesarFilas, RevisionCerradaSinRespuestaConservaLaClasificacionYNoSeRepite) {
    conocimiento::RagDb rag;
    const auto motor = motor_que_predice_intereses();
    RevisorGuion revisor;  // siempre sin respuesta
    const std::vector<reporte::FilaExogena> filas = {
        fila("BANCO ALFA", "Intereses", 1), fila("PEREZ JUAN", "Honorarios", 2),
        fila("BANCO ALFA", "Intereses", 3), fila("BANCO ALFA", "Intereses", 4)};
    proceso::EstadisticasCorrida est;
    const auto regs =
        proceso::procesar_filas(info_de(2024), filas, rag, motor, revisor, kSinBase, &est);

    // Un diálogo por concepto: el segundo concepto sí se consulta.
    ASSERT_EQ(revisor.consultas.size(), 2u);
    // The value tells the equal rows apart: 1 is the first of the three bank rows, the others
    // carry 3 and 4.
    EXPECT_EQ(revisor.consultas[0].fila.valor, 1);
    EXPECT_EQ(revisor.consultas[1].fila.detalle, "Honorarios");
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(regs[i].doc, "Certificado Tributario 2024") << i;
        EXPECT_EQ(regs[i].grupo, "Ingresos") << i;
        EXPECT_EQ(regs[i].subgrupo, "Rentas de Capital") << i;
    }
    // ElementsAre also checks the order, which here is that of first appearance in the report. The
    // three bank rows count as predicted because the closed review left their classification
    // untouched.
    EXPECT_THAT(est.filas_por_origen,
                ElementsAre(Pair(clasificacion::Origen::prediccion_vectorial, 3),
                            Pair(clasificacion::Origen::inferencia_logica, 1)));
    EXPECT_EQ(est.conceptos_revisados, 2u);
    EXPECT_EQ(rag.buscar_par("BANCO ALFA", "Intereses"), nullptr);
    EXPECT_EQ(rag.size(), 0u);
}

// The third party is compared without regard to case or outer spaces, while the detail is compared
// as written. Rows 0 and 1 are therefore one concept, and row 2, with the detail in capitals, is
// another: two queries for three rows.
TEST(ProcesarFilas, TercerosQueDifierenEnMayusculasCompartenRevisionYDetallesNo) {
    const std::vector<reporte::FilaExogena> filas = {fila("banco alfa", "Saldo cuenta"),
                                                     fila(" BANCO ALFA ", "Saldo cuenta"),
                                                     fila("Banco Alfa", "SALDO CUENTA")};
    {
        // This half leaves the reviewer silent, so nothing reaches the index and the grouping
        // rests just on the run's memory of what it already asked. The second half repeats the
        // rows with answers, where the index takes part too.
        conocimiento::RagDb rag;
        clasificacion::MotorVectorialRAG motor;
        RevisorGuion revisor;
        proceso::procesar_filas(info_de(2024), filas, rag, motor, revisor, kSinBase);
        ASSERT_EQ(revisor.consultas.size(), 2u);
        EXPECT_EQ(revisor.consultas[0].fila, filas[0]);
        EXPECT_EQ(revisor.consultas[1].fila, filas[2]);
    }
    {
        // Con respuesta, la fila del mismo tercero en otra grafía la recibe.
        conocimiento::RagDb rag;
        clasificacion::MotorVectorialRAG motor;
        RevisorGuion revisor;
        revisor.responder = [](const reporte::FilaExogena& f, const clasificacion::Clasificacion&,
                               int, const proceso::ServiciosRevision&) {
            // The answer includes the detail of the row that was asked about, so the document in
            // each record shows which of the two answers it received.
            return std::optional<proceso::ResultadoRevision>{
                proceso::ResultadoRevision{"Extracto " + f.detalle, "Activos", "Bancos", false}};
        };
        const auto regs =
            proceso::procesar_filas(info_de(2024), filas, rag, motor, revisor, kSinBase);
        ASSERT_EQ(revisor.consultas.size(), 2u);
        EXPECT_EQ(regs[0].doc, "Extracto Saldo cuenta");
        EXPECT_EQ(regs[1].doc, "Extracto Saldo cuenta");
        EXPECT_EQ(regs[1].tercero, " BANCO ALFA ");  // el registro lleva el texto tal cual
        EXPECT_EQ(regs[2].doc, "Extracto SALDO CUENTA");
    }
}

// One row for each route. The first is found in the base and its [A.G. + 1] becomes 2025; the
// second is informative and gets N/A in its three fields; the third is the only one sent to
// review, and its answer's [A.G. - 1] becomes 2023.
TEST(ProcesarFilas, ResuelveLosAnosDeLaBaseYDeLaRespuestaSinRevisarLoQueNoEsPredicho) {
    conocimiento::RagDb rag;
    // The key is stored in capitals and the row writes it in mixed case, so the exact search has
    // to normalize the third party. The record still shows the spelling of the row.
    rag.guardar_par(
        "MUNICIPIO DE CALI", "Avaluo catastral",
        conocimiento::EntradaRag{"Recibo Impuesto Predial [A.G. + 1]", "Activos", "Activos Fijos"});
    clasificacion::MotorVectorialRAG motor;
    RevisorGuion revisor;
    revisor.responder = [](const reporte::FilaExogena&, const clasificacion::Clasificacion&, int,
                           const proceso::ServiciosRevision&) {
        return std::optional<proceso::ResultadoRevision>{proceso::ResultadoRevision{
            "Declaración de Renta [A.G. - 1]", "Activos", "Inversiones", true}};
    };
    const std::vector<reporte::FilaExogena> filas = {
        fila("Municipio de Cali", "Avaluo catastral", 5e7, "Predio 001"),
        fila("", "TOPE DE INGRESOS"),
        fila("FONDO BETA", "Saldo a favor", 12.5, "ref"),
    };
    proceso::EstadisticasCorrida est;
    const auto regs =
        proceso::procesar_filas(info_de(2024), filas, rag, motor, revisor, kSinBase, &est);

    ASSERT_EQ(revisor.consultas.size(), 1u);
    EXPECT_EQ(revisor.consultas[0].fila.tercero, "FONDO BETA");
    EXPECT_THAT(
        regs,
        ElementsAre(
            clasificacion::RegistroProcesado{"Municipio de Cali", "Avaluo catastral", 5e7,
                                             "Recibo Impuesto Predial 2025", "Activos",
                                             "Activos Fijos", "Predio 001"},
            clasificacion::RegistroProcesado{"", "TOPE DE INGRESOS", 0.0, "N/A", "N/A", "N/A", ""},
            clasificacion::RegistroProcesado{"FONDO BETA", "Saldo a favor", 12.5,
                                             "Declaración de Renta 2023", "Activos", "Inversiones",
                                             "ref"}));
    EXPECT_THAT(est.filas_por_origen,
                ElementsAre(Pair(clasificacion::Origen::rag, 1),
                            Pair(clasificacion::Origen::informativo, 1),
                            Pair(clasificacion::Origen::inferencia_logica, 1)));
    // El índice guarda la respuesta tal como vino; los años se resuelven al armar el registro.
    ASSERT_NE(rag.buscar_par("FONDO BETA", "Saldo a favor"), nullptr);
    EXPECT_EQ(rag.buscar_par("FONDO BETA", "Saldo a favor")->doc,
              "Declaración de Renta [A.G. - 1]");
}

// Two runs share nothing but the file. In the first both concepts are asked about, and just one is
// learned. In the second the learned one is resolved from the base and the one-time one is asked
// about again.
TEST(ProcesarFilas, RespuestaGuardadaVuelveDelArchivoYLaDeUnaSolaVezNo) {
    const prueba::CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    const int ag = 2024;
    const std::vector<reporte::FilaExogena> filas = {
        fila("MUNICIPIO DE CALI", "Impuesto predial", 100), fila("PEREZ JUAN", "Honorarios", 200)};

    // Como el diálogo: confirmar aprende con el servicio de la corrida antes de contestar.
    RevisorGuion primera;
    primera.responder = [&](const reporte::FilaExogena& f, const clasificacion::Clasificacion&, int,
                            const proceso::ServiciosRevision& servicios) {
        if (f.detalle == "Impuesto predial") {
            proceso::ResultadoRevision r{"Recibo Impuesto Predial 2025", "Activos", "Activos Fijos",
                                         true};
            // An empty optional from aprender means the concept was written; a value would be the
            // description of the failure.
            EXPECT_EQ(servicios.aprender(r), std::nullopt);
            return std::optional<proceso::ResultadoRevision>{r};
        }
        return std::optional<proceso::ResultadoRevision>{proceso::ResultadoRevision{
            "Cuenta de cobro", "Ingresos", "Ingresos por Honorarios / Servicios", false}};
    };
    {
        // This inner scope destroys the first base and motor before the second load. Without it
        // the later names would clash, and the one-time answer could seem to survive through
        // memory instead of through the file.
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
        const auto regs = proceso::procesar_filas(info_de(ag), filas, rag, motor, primera, ruta);
        ASSERT_EQ(primera.consultas.size(), 2u);
        EXPECT_EQ(regs[1].doc, "Cuenta de cobro");
    }

    RevisorGuion segunda;
    auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
    proceso::EstadisticasCorrida est;
    const auto regs = proceso::procesar_filas(info_de(ag), filas, rag, motor, segunda, ruta, &est);
    ASSERT_EQ(segunda.consultas.size(), 1u);
    EXPECT_EQ(segunda.consultas[0].fila.detalle, "Honorarios");
    // The file holds the document with its marker, so for 2024 the row gets 2025 again. The same
    // entry would give another year in a report for another year.
    EXPECT_EQ(regs[0].doc, "Recibo Impuesto Predial 2025");
    EXPECT_EQ(regs[0].grupo, "Activos");
    EXPECT_EQ(regs[0].subgrupo, "Activos Fijos");
    // The second reviewer gives no answer, so this row keeps the run's own classification. Finding
    // the earlier one-time answer here would mean it had leaked into the file.
    EXPECT_NE(regs[1].doc, "Cuenta de cobro");
    ASSERT_FALSE(est.filas_por_origen.empty());
    EXPECT_EQ(est.filas_por_origen[0], std::make_pair(clasificacion::Origen::rag, std::size_t{1}));
}

// Reporte variado: conceptos de la base, parecidos, nuevos, informativos, y terceros que
// se repiten con otra grafía; bastante largo para repartirse entre hilos.
std::vector<reporte::FilaExogena> filas_variadas() {
    const char* terceros[] = {"BANCO ALFA",
                              "banco alfa ",
                              "FONDO BETA",
                              "PEREZ JUAN",
                              "NOTARIA 2 DE CALI",
                              "MUNICIPIO DE CALI",
                              ""};
    const char* detalles[] = {
        "Intereses ahorros", "Intereses ahorros 2024", "Saldo a favor",          "Honorarios",
        "Avaluo catastral",  "TOPE DE INGRESOS",       "Venta de activos fijos", "Aportes pensión",
        "SALDO A FAVOR"};
    std::vector<reporte::FilaExogena> filas;
    for (std::size_t i = 0; i < 2000; ++i) {
        // With seven third parties, i * 7 adds nothing to the remainder, so i / 13 alone decides:
        // rows 0 to 12 use the first, rows 13 to 25 the second. The detail does jump from row to
        // row: rows 0, 1, 2 and 3 take positions 0, 5, 1 and 6 of the nine.
        const std::size_t t = (i * 7 + i / 13) % std::size(terceros);
        const std::size_t d = (i * 5 + i / 7) % std::size(detalles);
        // One row in three gets a number after its detail, which makes near matches of known
        // concepts: row 3 becomes Venta de activos fijos 3. The value is the row's index, so no
        // two rows are equal and a row can later be located by plain comparison.
        filas.push_back(fila(terceros[t],
                             std::string(detalles[d]) + (i % 3 ? "" : " " + std::to_string(i % 40)),
                             static_cast<double>(i)));
    }
    return filas;
}

// The base and the motor are filled in memory, and googletest builds a new fixture for each test.
// The rows are long enough in number for the threaded paths to have real work, and constant so
// that each path reads the same input.
class ProcesarConPrecalculadas : public ::testing::Test {
  protected:
    void SetUp() override {
        rag.guardar_par("BANCO ALFA", "Intereses ahorros",
                        conocimiento::EntradaRag{"Certificado Tributario [A.G]", "Ingresos",
                                                 "Rentas de Capital"});
        // Stored under the detail alone, with no third party, so the variety also covers a base
        // entry that is not tied to a pair.
        rag.guardar_detalle_si_falta("Avaluo catastral",
                                     conocimiento::EntradaRag{"Recibo Impuesto Predial [A.G. + 1]",
                                                              "Activos", "Activos Fijos"});
        motor.entrenar(
            {clasificacion::RegistroVector{"BANCO ALFA Intereses ahorros",
                                           "Certificado Tributario [A.G]", "Ingresos",
                                           "Rentas de Capital"},
             clasificacion::RegistroVector{"FONDO BETA Aportes pensión voluntaria",
                                           "Certificado [A.G]", "INCRNGO", "Aportes Pensión"}});
    }
    conocimiento::RagDb rag;
    clasificacion::MotorVectorialRAG motor;
    const std::vector<reporte::FilaExogena> filas = filas_variadas();
    const reporte::InfoContribuyente info = info_de(2024);
};

// Classifying everything beforehand is a shortcut that must not be noticed in the result. When an
// answer or a learned concept changes the index midway, rows classified earlier may be out of
// date. The row by row run is the reference, and the runs with one and four threads must match its
// records, statistics and queries.
TEST_F(ProcesarConPrecalculadas, DaLoMismoQueLaCorridaFilaPorFilaConYSinRespuestas) {
    const prueba::CarpetaTemporal dir;
    // Contesta uno de cada dos conceptos: tras la primera respuesta el índice cambia.
    auto responder_alterno = [n = 0](const reporte::FilaExogena& f,
                                     const clasificacion::Clasificacion&, int,
                                     const proceso::ServiciosRevision&) mutable {
        // The counter lives inside the lambda. Assigning it to a reviewer copies it, and this
        // original is never called, so each path starts at 0 and answers the first, third and
        // fifth queries alike. Sharing one counter would make the paths differ for no fault of the
        // run.
        if (n++ % 2) return std::optional<proceso::ResultadoRevision>{};
        return std::optional<proceso::ResultadoRevision>{
            proceso::ResultadoRevision{"Respuesta " + f.detalle, "Activos", "Bancos", false}};
    };
    // Aprende cada concepto y cierra sin contestar: el índice cambia, pero la fila consultada
    // se queda con su propia clasificación, que el cambio ya dejó atrás.
    auto aprender_sin_contestar = [](const reporte::FilaExogena& f,
                                     const clasificacion::Clasificacion&, int,
                                     const proceso::ServiciosRevision& servicios) {
        // Learning changes both the file and the index, even though the review then ends with no
        // answer. The marker lets the check below tell learned rows apart: for 2024 it must come
        // out as 2023.
        EXPECT_EQ(servicios.aprender(proceso::ResultadoRevision{"Aprendido [A.G. - 1] " + f.detalle,
                                                                "Activos", "Bancos", true}),
                  std::nullopt);
        return std::optional<proceso::ResultadoRevision>{};
    };
    // Fila por fila, y con todo clasificado antes en uno y en varios hilos.
    const std::optional<unsigned> caminos[] = {std::nullopt, 1u, 4u};
    for (int guion : {0, 1, 2}) {
        std::vector<clasificacion::RegistroProcesado> esperado;
        proceso::EstadisticasCorrida est_esperado;
        RevisorGuion rev_esperado;
        for (const std::optional<unsigned> hilos : caminos) {
            const std::string camino = hilos ? std::to_string(*hilos) : "fila_por_fila";
            SCOPED_TRACE(::testing::Message() << "guion " << guion << ", camino " << camino);
            // Each script and path has its own file, because learning appends to it. A shared one
            // would mix what the different runs learned.
            const std::string ruta =
                dir.archivo("RAG_" + std::to_string(guion) + "_" + camino + ".csv");
            // The run changes the index, so it works on a copy. Otherwise the second path would
            // begin with the answers of the first and ask fewer questions.
            conocimiento::RagDb rag_corrida = rag;
            RevisorGuion rev;
            if (guion == 1) rev.responder = responder_alterno;
            if (guion == 2) rev.responder = aprender_sin_contestar;
            proceso::EstadisticasCorrida est;
            const std::vector<clasificacion::RegistroProcesado> regs =
                proceso::procesar_filas(info, filas, rag_corrida, motor, rev, ruta, &est, hilos);
            // The path without threads has to come first in caminos: it fills the expected values
            // the other two are compared with. Moving it would compare them with empty results.
            if (!hilos) {
                esperado = regs;
                est_esperado = est;
                rev_esperado = rev;
                // Guards against an empty comparison: with hardly any queries, the paths could
                // match without the reviewer ever having changed anything.
                EXPECT_GT(rev.consultas.size(), 2u);
                continue;
            }
            EXPECT_EQ(regs, esperado);
            EXPECT_EQ(est.filas_por_origen, est_esperado.filas_por_origen);
            EXPECT_EQ(est.conceptos_revisados, est_esperado.conceptos_revisados);
            // Must stop the test on a mismatch, since the loop below uses the same index on both
            // lists.
            ASSERT_EQ(rev.consultas.size(), rev_esperado.consultas.size());
            for (std::size_t i = 0; i < rev.consultas.size(); ++i) {
                // Con todo clasificado antes, cada consulta sabe cuántas habrá en total, con
                // o sin respuestas que cambien el índice por el camino; fila por fila, no.
                EXPECT_EQ(rev.consultas[i].numero, i + 1) << i;
                EXPECT_EQ(rev.consultas[i].total, rev.consultas.size()) << i;
                EXPECT_EQ(rev_esperado.consultas[i].numero, i + 1) << i;
                EXPECT_EQ(rev_esperado.consultas[i].total, 0u) << i;
                EXPECT_EQ(rev.consultas[i].fila, rev_esperado.consultas[i].fila) << i;
                EXPECT_EQ(rev.consultas[i].clasificacion, rev_esperado.consultas[i].clasificacion)
                    << i;
            }
        }
        if (guion == 2) {
            // Una fila consultada conserva su clasificación con los años resueltos; las
            // siguientes de su par traen lo aprendido.
            bool visto = false;
            for (const RevisorGuion::Consulta& c : rev_esperado.consultas) {
                const auto mismo_par = [&](const reporte::FilaExogena& f) {
                    return f.tercero == c.fila.tercero && f.detalle == c.fila.detalle;
                };
                // The search finds the very row that was consulted, because its value is unique.
                // The next search starts just after it and looks for the same third party and
                // detail as written, with any value; a pair with no later row is skipped.
                const auto k = std::find(filas.begin(), filas.end(), c.fila);
                ASSERT_NE(k, filas.end());
                const auto otra = std::find_if(k + 1, filas.end(), mismo_par);
                if (otra == filas.end()) continue;
                visto = true;
                EXPECT_EQ(esperado[static_cast<std::size_t>(k - filas.begin())].doc,
                          conocimiento::resolver_ano_relativo(c.clasificacion.doc, 2024));
                EXPECT_EQ(esperado[static_cast<std::size_t>(otra - filas.begin())].doc,
                          "Aprendido 2023 " + c.fila.detalle);
            }
            // Since pairs without a later row are skipped, the loop could end having checked
            // nothing. This requires at least one pair to have been compared.
            EXPECT_TRUE(visto);
        }
    }
}

// The same answer is kept in two forms. For 2024, the 2025 in the document goes to the file as
// [A.G. + 1], so it serves other years, while the index keeps 2025 as it was shown for the current
// run. After a reload the index holds the marker form instead.
TEST(AprenderConcepto, CodificaLosAnosAgregaTalCualYSoloEntoncesGuardaEnElIndice) {
    const prueba::CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    conocimiento::RagDb rag;
    const proceso::ResultadoRevision r{"Recibo Impuesto Predial 2025", "Activos", "Activos Fijos",
                                       true};
    proceso::aprender_concepto(ruta, rag, " Municipio de Cali ", "Impuesto predial ", r, 2024);

    // El archivo recibe el tercero y el detalle sin tocar y el documento con marcadores.
    const std::string contenido = prueba::leer_archivo(ruta);
    // The searched text starts at the separator before the third party, so the first column is
    // left out of the check. The outer spaces are part of the text: a trimmed third party or
    // detail would not be found.
    EXPECT_NE(
        contenido.find("; Municipio de Cali ;Impuesto predial ;Recibo Impuesto Predial [A.G. + 1];"
                       "Activos;Activos Fijos\r\n"),
        std::string::npos)
        << contenido;
    // El índice, el documento como se mostró, bajo la llave par normalizada.
    const conocimiento::EntradaRag* e = rag.buscar_par("MUNICIPIO DE CALI", "Impuesto predial");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(
        *e, (conocimiento::EntradaRag{"Recibo Impuesto Predial 2025", "Activos", "Activos Fijos"}));
    // Learning ties the answer to its pair. If it were also stored by detail alone, it could reach
    // other third parties with the same detail.
    EXPECT_EQ(rag.buscar_detalle("Impuesto predial"), nullptr);
}

// The append comes before the change to the index, so a failure to write leaves both as they were.
// In the opposite order memory would hold an answer that the next load could not bring back.
TEST(AprenderConcepto, SiNoPuedeAgregarLanzaYNoCambiaNiElArchivoNiElIndice) {
    const prueba::CarpetaTemporal dir;
    // The parent folders do not exist and learning does not create them, which makes the append
    // fail without touching permissions.
    const std::string ruta = dir.archivo("no/existe/RAG.csv");
    conocimiento::RagDb rag;
    rag.guardar_par("BANCO ALFA", "Intereses",
                    conocimiento::EntradaRag{"Antes", "Activos", "Bancos"});
    const proceso::ResultadoRevision r{"Después", "Ingresos", "Rentas de Capital", true};
    EXPECT_THROW(proceso::aprender_concepto(ruta, rag, "BANCO ALFA", "Intereses", r, 2024),
                 std::runtime_error);
    EXPECT_EQ(*rag.buscar_par("BANCO ALFA", "Intereses"),
              (conocimiento::EntradaRag{"Antes", "Activos", "Bancos"}));
    EXPECT_FALSE(std::filesystem::exists(ruta));

    // El servicio de la corrida da la descripción del fallo en vez de lanzar.
    const proceso::ServiciosRevision s =
        proceso::servicios_revision(ruta, rag, "BANCO ALFA", "Intereses", 2024);
    const auto error = s.aprender(r);
    // Here a value means failure and an empty optional means success, so a caller that reads it as
    // a yes or no must take it the other way round.
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

TEST(ServiciosRevision, LosCatalogosSeLeenDeLaBaseEnCadaLlamada) {
    const prueba::CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    conocimiento::RagDb rag;
    // The services are created once, before anything is learned, and are used again afterwards.
    // They have to look at the live base, not at a copy taken on creation, so the base must
    // outlive them.
    const proceso::ServiciosRevision s =
        proceso::servicios_revision(ruta, rag, "FONDO BETA", "Aportes", 2024);
    const auto grupos_antes = s.catalogos().grupos_lista;
    EXPECT_EQ(
        s.aprender(proceso::ResultadoRevision{"Certificado 2024", "Grupo Nuevo", "Sub", true}),
        std::nullopt);
    // Kept in a named variable so that the pointer given by subgrupos_de can be used in the checks
    // below. The earlier list is a separate copy, which is why it still lacks the new group.
    const conocimiento::CatalogosConocidos despues = s.catalogos();
    EXPECT_EQ(std::count(grupos_antes.begin(), grupos_antes.end(), "Grupo Nuevo"), 0);
    EXPECT_EQ(std::count(despues.grupos_lista.begin(), despues.grupos_lista.end(), "Grupo Nuevo"),
              1);
    ASSERT_NE(despues.subgrupos_de("Grupo Nuevo"), nullptr);
    EXPECT_EQ(*despues.subgrupos_de("Grupo Nuevo"), std::vector<std::string>{"Sub"});
}

// La corrida entera sobre una carpeta: un concepto que se confirma (y se aprende por el
// servicio, como el diálogo) y otro que se usa una sola vez.
class EjecutarCorrida : public ::testing::Test {
  protected:
    // Members are initialized in the order they are declared, and the two paths below are built
    // from this folder. It has to stay ahead of them.
    prueba::CarpetaTemporal dir;
    const std::string ruta_rag = dir.archivo("RAG.csv");
    // A real workbook with one empty sheet. The rows that are processed are handed over
    // separately, so its content does not decide the results.
    const std::string reporte = prueba::escribir_libro(
        dir.archivo("reporte.xlsx"), [](lxw_workbook* wb) { workbook_add_worksheet(wb, nullptr); });
    const std::vector<reporte::FilaExogena> filas = {
        fila("MUNICIPIO DE CALI", "Impuesto predial", 100), fila("PEREZ JUAN", "Honorarios", 200)};
    conocimiento::RagDb rag;
    clasificacion::MotorVectorialRAG motor;
    RevisorGuion revisor;
    // Collects each name proposed when the destination is requested. An empty list proves that the
    // question was never asked.
    std::vector<std::string> sugerencias;

    EjecutarCorrida() {
        revisor.responder = [](const reporte::FilaExogena& f, const clasificacion::Clasificacion&,
                               int, const proceso::ServiciosRevision& servicios) {
            if (f.detalle == "Impuesto predial") {
                proceso::ResultadoRevision r{"Recibo Impuesto Predial 2025", "Activos",
                                             "Activos Fijos", true};
                // A failed learning returns a text, and then the script closes without an answer
                // instead of confirming something that was not saved.
                if (servicios.aprender(r)) return std::optional<proceso::ResultadoRevision>{};
                return std::optional<proceso::ResultadoRevision>{r};
            }
            return std::optional<proceso::ResultadoRevision>{proceso::ResultadoRevision{
                "Cuenta de cobro", "Ingresos", "Ingresos por Honorarios / Servicios", false}};
        };
    }

    // The options point to the reviewer and to this fixture, so they are valid just while the test
    // lives. The destination is captured by value because it is requested later, during the run;
    // an empty one acts as a user who cancels.
    proceso::OpcionesCorrida opciones(std::optional<std::string> destino) {
        proceso::OpcionesCorrida o;
        o.ruta_rag = ruta_rag;
        o.revisor = &revisor;
        o.elegir_destino = [this, destino](const std::string& sugerencia) {
            sugerencias.push_back(sugerencia);
            return destino;
        };
        return o;
    }
};

TEST_F(EjecutarCorrida, EscribeElLibroYRecargaLaBaseDesdeElArchivo) {
    const std::string libro = dir.archivo("libro.xlsx");
    const proceso::ResultadoCorrida r =
        proceso::ejecutar_corrida(reporte, info_de(2024), filas, rag, motor, opciones(libro));
    EXPECT_EQ(r.fin, proceso::FinCorrida::libro_escrito);
    EXPECT_EQ(r.destino, libro);
    EXPECT_EQ(sugerencias, std::vector<std::string>{"Exogena_Renta_ANA_PEREZ_AG2024.xlsx"});
    EXPECT_EQ(revisor.consultas.size(), 2u);
    EXPECT_EQ(r.estadisticas.conceptos_revisados, 2u);
    EXPECT_FALSE(prueba::leer_archivo(libro).empty());
    // Tras la recarga: lo confirmado vuelve del archivo con sus marcadores; lo de una sola
    // vez ya no está.
    const conocimiento::EntradaRag* e = rag.buscar_par("MUNICIPIO DE CALI", "Impuesto predial");
    ASSERT_NE(e, nullptr);
    // During the run the index held the document with 2025. Seeing the marker now shows that the
    // base was read again from the file after the book was written.
    EXPECT_EQ(e->doc, "Recibo Impuesto Predial [A.G. + 1]");
    EXPECT_EQ(rag.buscar_par("PEREZ JUAN", "Honorarios"), nullptr);
    EXPECT_EQ(rag.size(), clasificacion::cargar_rag_y_motor(ruta_rag).first.size());
}

// Learning happens at the moment of confirming, not at the end, so the file keeps the concept
// although no book comes out. The reload happens just after a written book; here the one-time
// answer therefore remains in memory.
TEST_F(EjecutarCorrida, SinDestinoOConElEscritorFallandoNoRecargaYLoAprendidoQueda) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> destino;
        proceso::FinCorrida fin;
    };
    const Caso casos[] = {
        {"cancelado", std::nullopt, proceso::FinCorrida::sin_destino},
        {"carpeta que no existe", "no/existe/libro.xlsx", proceso::FinCorrida::libro_fallido}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Both the file and the index are emptied for each case. Otherwise the second case would
        // find the concepts answered in the first, and the reviewer would not be asked about them
        // again.
        std::filesystem::remove(ruta_rag);
        rag = conocimiento::RagDb{};
        const std::optional<std::string> destino =
            c.destino ? std::optional<std::string>(dir.archivo(*c.destino)) : std::nullopt;
        const proceso::ResultadoCorrida r =
            proceso::ejecutar_corrida(reporte, info_de(2024), filas, rag, motor, opciones(destino));
        EXPECT_EQ(r.fin, c.fin);
        // The error text accompanies a failed book and nothing else; cancelling the destination is
        // a normal ending and leaves it empty.
        EXPECT_EQ(r.error.empty(), c.fin != proceso::FinCorrida::libro_fallido);
        if (destino) {
            EXPECT_FALSE(std::filesystem::exists(*destino));
        }
        // Sin recarga: las dos respuestas siguen en memoria, la de una vez incluida.
        ASSERT_NE(rag.buscar_par("PEREZ JUAN", "Honorarios"), nullptr);
        EXPECT_EQ(rag.buscar_par("PEREZ JUAN", "Honorarios")->doc, "Cuenta de cobro");
        EXPECT_NE(prueba::leer_archivo(ruta_rag).find("Recibo Impuesto Predial [A.G. + 1]"),
                  std::string::npos);
    }
}

TEST_F(EjecutarCorrida, SinPartidasNoPreguntaNadaNiRecarga) {
    // This entry exists in memory alone. If the run reloaded the base from the file, the entry
    // would be lost, so finding it at the end proves there was no reload.
    rag.guardar_par("X", "Y", conocimiento::EntradaRag{"D", "G", "S"});
    const proceso::ResultadoCorrida r = proceso::ejecutar_corrida(
        reporte, info_de(2024), {}, rag, motor, opciones(dir.archivo("libro.xlsx")));
    EXPECT_EQ(r.fin, proceso::FinCorrida::sin_partidas);
    EXPECT_TRUE(revisor.consultas.empty());
    EXPECT_TRUE(sugerencias.empty());
    EXPECT_NE(rag.buscar_par("X", "Y"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.archivo("libro.xlsx")));
}

TEST_F(EjecutarCorrida, SinRecargaUsaLaBaseQueLeDanAunqueElArchivoFalte) {
    // Así corre el lote: una carga para todos sus reportes y clasificación por adelantado.
    rag.guardar_par("PEREZ JUAN", "Honorarios",
                    conocimiento::EntradaRag{"Doc en memoria", "Ingresos", "S"});
    // The entry above is not in any file, so the run can find it just by using the base it is
    // given. With recargar_base set to false that base also survives the written book, unlike the
    // run above that ends by reloading.
    proceso::OpcionesCorrida o = opciones(dir.archivo("libro.xlsx"));
    o.recargar_base = false;
    o.hilos = 0;
    // Just the Honorarios row is passed, the one that matches the entry in memory. It is resolved
    // by exact search, which explains the single row counted as rag and the reviewer left without
    // queries.
    const proceso::ResultadoCorrida r =
        proceso::ejecutar_corrida(reporte, info_de(2024), {filas[1]}, rag, motor, o);
    EXPECT_EQ(r.fin, proceso::FinCorrida::libro_escrito);
    EXPECT_THAT(r.estadisticas.filas_por_origen, ElementsAre(Pair(clasificacion::Origen::rag, 1)));
    EXPECT_TRUE(revisor.consultas.empty());
    EXPECT_EQ(rag.buscar_par("PEREZ JUAN", "Honorarios")->doc, "Doc en memoria");
}

}  // namespace
}  // namespace velkor

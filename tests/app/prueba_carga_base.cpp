// Una base grande se carga fuera del hilo de la ventana: el contador lo dice mientras tanto,
// la ventana sigue atendiendo eventos, quien la necesita la espera y queda igual que una
// carga completa del archivo. Una base pequeña, como la que se distribuye, se carga en el
// acto.
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "clasificacion/rag_y_motor.h"
#include "ventanas/estilo.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;

namespace {

// RAG.csv de `registros` conceptos de terceros distintos.
std::string base_de(std::size_t registros) {
    std::string csv = kEncabezadoRag;
    for (std::size_t i = 0; i < registros; ++i) {
        const std::string n = std::to_string(i);
        csv += n + ";COMERCIALIZADORA " + n + " S.A.S.;Saldo cuenta de ahorros " + n +
               ";Certificado Tributario [A.G];Activos;Bancos\r\n";
    }
    return csv;
}

QString contador_final(std::size_t n) {
    return QStringLiteral("Tuplas Vectorizadas en Memoria: %1").arg(n);
}

}  // namespace

class PruebaCargaBase : public PruebaConGuion {
    Q_OBJECT
    app::Capacidades _capacidades;

    std::unique_ptr<app::AppGemeloDravinExecutive> crear(
        app::AppGemeloDravinExecutive::CargadorBase cargar = nullptr) {
        return std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador(),
                                                               std::move(cargar));
    }
    QString contador(const app::AppGemeloDravinExecutive& app) const {
        return hijo<QLabel>(&app, "lbl_rag")->text();
    }
    // Escribe una base que pasa del umbral y devuelve el tamaño de su índice exacto.
    std::size_t escribir_base_grande() {
        // 16.000 registros de unos 90 bytes pasan del umbral de 1 MiB.
        _e->escribir("RAG.csv", base_de(16000));
        return clasificacion::cargar_rag_y_motor(_e->ruta("RAG.csv")).first.size();
    }

  private slots:
    void initTestCase() { _capacidades = app::detectar_capacidades(); }
    void init() { armar_escena(); }
    void cleanup() { soltar_escena(); }

    void base_grande_se_carga_aparte_y_la_espera_atiende_eventos() {
        const std::size_t n = escribir_base_grande();
        QVERIFY(_e->leer("RAG.csv").size() >=
                app::AppGemeloDravinExecutive::kBytesCargaEnSegundoPlano);
        std::promise<void> soltar;
        std::shared_future<void> suelto = soltar.get_future().share();
        auto app = crear([suelto](const std::string& ruta) {
            suelto.wait();
            return clasificacion::cargar_rag_y_motor(ruta);
        });
        // La ventana ya está armada mientras la carga sigue detenida.
        QVERIFY(app->cargando_base());
        QCOMPARE(contador(*app), QStringLiteral("Cargando base de conocimiento…"));
        QCOMPARE(app->estado().base().db().size(), 0u);
        // Un evento de la ventana se atiende durante la espera y es el que suelta la carga.
        bool atendido = false;
        QTimer::singleShot(50, [&] {
            atendido = true;
            soltar.set_value();
        });
        app->esperar_base();
        QVERIFY(atendido);
        QVERIFY(!app->cargando_base());
        QCOMPARE(contador(*app), contador_final(n));
        QCOMPARE(app->estado().base().motor().numero_registros(), std::size_t{16000});
    }

    void sin_esperar_la_ventana_toma_la_base_al_terminar() {
        const std::size_t n = escribir_base_grande();
        auto app = crear();
        QTRY_VERIFY_WITH_TIMEOUT(!app->cargando_base(), 30000);
        QCOMPARE(contador(*app), contador_final(n));
        // Recargar otra vez pasa por "Cargando…" y vuelve al mismo estado.
        app->recargar_base();
        QCOMPARE(contador(*app), QStringLiteral("Cargando base de conocimiento…"));
        app->esperar_base();
        QCOMPARE(contador(*app), contador_final(n));
    }

    // El botón de la corrida espera la carga en curso; la recarga tras escribir el libro
    // corre aparte y deja la base como una carga completa del archivo que creció.
    void la_corrida_espera_la_carga_y_recarga_aparte() {
        escribir_base_grande();
        std::promise<void> soltar;
        std::shared_future<void> suelto = soltar.get_future().share();
        int cargas = 0;
        auto app = crear([suelto, &cargas](const std::string& ruta) {
            suelto.wait();
            ++cargas;
            return clasificacion::cargar_rag_y_motor(ruta);
        });
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, "ANA PÉREZ", "52123456", 2024,
                         {{"COMERCIALIZADORA 5 S.A.S.", "Saldo cuenta de ahorros 5", 100, "", ""},
                          {"BANCO NUEVO", "Saldo cuenta de ahorros 7 bis", 200, "", ""}});
        app->procesar_ruta_cargada(reporte);
        QVERIFY(app->cargando_base());
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        const std::string salida = _e->ruta("Libro.xlsx");
        _guion->respuestas_guardar.push_back(q(salida));
        _guion->respuestas_preguntar.push_back(false);
        QTimer::singleShot(50, [&] { soltar.set_value(); });
        hijo<QPushButton>(app.get(), "btn_run")->click();
        QVERIFY(QFileInfo::exists(q(salida)));
        QCOMPARE(contestador.vistos.size(), std::size_t{1});
        // Al arrancar, al empezar la corrida y tras escribir el libro.
        QTRY_VERIFY_WITH_TIMEOUT(!app->cargando_base(), 30000);
        QCOMPARE(cargas, 3);
        const auto completa = clasificacion::cargar_rag_y_motor(_e->ruta("RAG.csv"));
        QCOMPARE(contador(*app), contador_final(completa.first.size()));
        QCOMPARE(app->estado().base().motor().numero_registros(),
                 completa.second.numero_registros());
    }

    // Sin cargador propio, las recargas de la corrida ponen al día la base cargada: al
    // empezar el archivo no cambió, tras escribir el libro solo creció con lo confirmado. El
    // resultado es el de una carga completa del archivo que creció.
    void la_corrida_pone_al_dia_la_base_sin_cargarla_entera() {
        escribir_base_grande();
        auto app = crear();
        QTRY_VERIFY_WITH_TIMEOUT(!app->cargando_base(), 30000);
        QCOMPARE(app->ultima_recarga(),
                 std::optional<clasificacion::Recarga>(clasificacion::Recarga::completa));
        const std::string reporte = _e->ruta("reporte.xlsx");
        escribir_reporte(reporte, "ANA PÉREZ", "52123456", 2024,
                         {{"COMERCIALIZADORA 5 S.A.S.", "Saldo cuenta de ahorros 5", 100, "", ""},
                          {"BANCO NUEVO", "Fiducia de inversión", 200, "", ""}});
        app->procesar_ruta_cargada(reporte);
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        const std::string salida = _e->ruta("Libro.xlsx");
        _guion->respuestas_guardar.push_back(q(salida));
        _guion->respuestas_preguntar.push_back(false);
        hijo<QPushButton>(app.get(), "btn_run")->click();
        QVERIFY(QFileInfo::exists(q(salida)));
        QCOMPARE(contestador.vistos.size(), std::size_t{1});
        QTRY_VERIFY_WITH_TIMEOUT(!app->cargando_base(), 30000);
        QCOMPARE(app->ultima_recarga(),
                 std::optional<clasificacion::Recarga>(clasificacion::Recarga::agregados));
        const auto completa = clasificacion::cargar_rag_y_motor(_e->ruta("RAG.csv"));
        QCOMPARE(contador(*app), contador_final(completa.first.size()));
        QCOMPARE(app->estado().base().motor().numero_registros(), std::size_t{16001});
        for (const char* consulta : {"BANCO NUEVO Fiducia de inversión",
                                     "COMERCIALIZADORA 5 S.A.S. Saldo cuenta de ahorros 5"}) {
            QVERIFY(app->estado().base().motor().predecir(consulta) ==
                    completa.second.predecir(consulta));
        }
        const conocimiento::EntradaRag* aprendido =
            app->estado().base().db().buscar_par("BANCO NUEVO", "Fiducia de inversión");
        QVERIFY(aprendido);
        QVERIFY(*aprendido == *completa.first.buscar_par("BANCO NUEVO", "Fiducia de inversión"));
    }

    void base_pequena_se_carga_en_el_acto() {
        _e->escribir("RAG.csv", base_de(200));
        int cargas = 0;
        auto app = crear([&cargas](const std::string& ruta) {
            ++cargas;
            return clasificacion::cargar_rag_y_motor(ruta);
        });
        QVERIFY(!app->cargando_base());
        QCOMPARE(cargas, 1);
        QCOMPARE(contador(*app), contador_final(400));
    }
};

QTEST_MAIN(PruebaCargaBase)
#include "prueba_carga_base.moc"

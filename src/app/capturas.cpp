/*
 * Renders the program's windows into PNG files inside one folder. A single main window lives
 * through the whole run: it is captured empty, then with the report loaded, and its state then
 * supplies the rows and the knowledge base for the review dialogs. Captures made here go through
 * guardar, which appends to the shared list of names, so the returned list follows the order of
 * writing. The empty capture therefore has to come before the report is loaded.
 */
#include "app/capturas.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/app_gemelo.h"
#include "clasificacion/cascada.h"
#include "reporte/reporte.h"
#include "ventanas/captura_puerta_trasera.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/modal_concepto_nuevo.h"
#include "ventanas/temporada.h"

namespace velkor::app {

namespace {

// Handling one event can queue others, such as a resize that leads to a layout and then a repaint,
// hence several passes. It does not wait: with nothing queued a pass returns at once, so work on a
// timer or in another thread may still be pending afterwards.
void asentar() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void guardar(QWidget* w, const QDir& destino, const char* nombre,
             std::vector<std::string>& hechos) {
    // Pending layout and paint work has to run before grab(), or the image could show a
    // half-arranged window.
    asentar();
    const QString ruta = destino.filePath(QString::fromLatin1(nombre));
    if (!w->grab().save(ruta, "PNG")) {
        throw std::runtime_error("No se pudo guardar la captura " + estilo::s(ruta));
    }
    // Added only after a successful save, so a name in the list stands for an image that was
    // written.
    hechos.emplace_back(nombre);
}

// Primera fila del reporte cuya clasificación tiene el origen pedido.
std::optional<std::pair<reporte::FilaExogena, clasificacion::Clasificacion>> buscar_origen(
    const AppGemeloDravinExecutive& app, clasificacion::Origen origen) {
    const auto& reporte = app.estado().reporte();
    // With no report loaded there is nothing to search, and the caller falls back to its sample
    // case.
    if (!reporte) return std::nullopt;
    const clasificacion::BaseConocimiento& base = app.estado().base();
    for (const reporte::FilaExogena& f : reporte->filas) {
        clasificacion::Clasificacion c = clasificacion::clasificar_con_capa_dinamica(
            f.tercero, f.detalle, f.uso, f.info_adic, reporte->info.ano_gravable, base.db(),
            base.motor());
        // The row is copied and the classification moved into the result, so the pair stays valid
        // whatever later happens to the loaded report.
        if (c.origen == origen) return std::make_pair(f, std::move(c));
    }
    return std::nullopt;
}

// La temporada con el reporte copiado tres veces en una carpeta temporal con "ñ" y espacios,
// ya procesada. Las carpetas recientes van a la carpeta temporal, no a la configuración del
// usuario.
void capturar_temporada(const std::string& reporte,
                        const std::function<std::string(const std::string&)>& ubicar,
                        const QDir& destino, std::vector<std::string>& hechos) {
    // Declared before the window, so it is destroyed after it: the folder still exists while the
    // window is using the copies.
    QTemporaryDir tmp;
    if (!tmp.isValid()) throw std::runtime_error("No se pudo crear una carpeta temporal");
    // This has to precede the window, because setPath does not affect QSettings objects that
    // already exist. It is process-wide and stays in force after this function returns.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       tmp.filePath(QStringLiteral("ajustes")));
    const QString clientes = tmp.filePath(QStringLiteral("Clientes año 2024"));
    // QFile::copy does not create folders, so the destination must exist first. It also refuses to
    // overwrite, which is no obstacle in a new temporary folder with three different names.
    QDir().mkpath(clientes);
    for (const char* copia : {"Cliente uno.xlsx", "Cliente dos.xlsx", "Cliente tres.xlsx"}) {
        if (!QFile::copy(estilo::q(reporte), QDir(clientes).filePath(QString::fromUtf8(copia))))
            throw std::runtime_error("No se pudo copiar el reporte para la captura");
    }
    ventanas::VentanaTemporada v(ubicar);
    v.resize(1640, 600);  // todas las columnas a la vista
    v.show();
    // Processing continues after this call, so the loop below keeps serving events until
    // procesando() turns false. The 20 ms bound each pass, not the whole wait.
    v.agregar_carpeta(clientes);
    while (v.procesando()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    guardar(&v, destino, "temporada.png", hechos);
    v.close();
    asentar();
}

}  // namespace

std::vector<std::string> generar_capturas(const std::string& carpeta, const std::string& reporte,
                                          std::function<std::string(const std::string&)> ubicar) {
    const QDir destino(estilo::q(carpeta));
    if (!destino.exists() && !QDir().mkpath(destino.path())) {
        throw std::runtime_error("No se pudo crear la carpeta de capturas: " + carpeta);
    }
    std::vector<std::string> hechos;

    AppGemeloDravinExecutive app(detectar_capacidades(), ubicar);
    guardar(&app, destino, "ventana_vacia.png", hechos);

    if (!reporte.empty()) {
        app.procesar_ruta_cargada(reporte);
        guardar(&app, destino, "ventana_con_reporte.png", hechos);
    }

    // Without a report the year falls back to 2025, so the sample prediction below carries the
    // document "Certificado Tributario 2025".
    const int ag = app.estado().reporte() ? app.estado().reporte()->info.ano_gravable : 2025;
    auto prediccion = buscar_origen(app, clasificacion::Origen::prediccion_vectorial);
    // When no row has this origin, a made-up row and classification take its place, so both
    // dialogs are captured even without a report.
    if (!prediccion) {
        prediccion = std::make_pair(
            reporte::FilaExogena{"BANCOLOMBIA S.A.", "Saldo en cuentas de ahorro a 31 de diciembre",
                                 0.0, "", ""},
            clasificacion::Clasificacion{"Certificado Tributario " + std::to_string(ag), "Activos",
                                         "Bancos", clasificacion::Origen::prediccion_vectorial,
                                         87.5});
    }
    auto inferencia = buscar_origen(app, clasificacion::Origen::inferencia_logica);
    if (!inferencia) {
        inferencia = std::make_pair(
            reporte::FilaExogena{"COOPERATIVA DE AHORRO Y CREDITO DEL VALLE",
                                 "Pagos por concepto de arrendamientos recibidos", 0.0, "", ""},
            clasificacion::Clasificacion{
                "Certificado de Ingresos y Retenciones " + std::to_string(ag), "Ingresos",
                "Rentas no Laborales", clasificacion::Origen::inferencia_logica, 12.0});
    }
    // The table holds pointers into the two optionals above, which must stay alive and must not be
    // reassigned until the loop ends.
    const std::pair<const char*, std::pair<reporte::FilaExogena, clasificacion::Clasificacion>*>
        dialogos[] = {{"modal_prediccion.png", &*prediccion},
                      {"modal_inferencia.png", &*inferencia}};
    // Las capturas no aprenden: el índice es de usar y tirar.
    conocimiento::RagDb sin_uso;
    for (const auto& [nombre, caso] : dialogos) {
        auto* d = new ventanas::ModalConceptoNuevo(
            &app, caso->first.tercero, caso->first.detalle, caso->second, ag,
            proceso::servicios_revision(ubicar("RAG.csv"), sin_uso, caso->first.tercero,
                                        caso->first.detalle, ag));
        guardar(d, destino, nombre, hechos);
        d->close();
        asentar();
    }

    ventanas::capturar_puerta_trasera(carpeta, ubicar);
    // This window does not go through guardar, so its two names are written by hand and must match
    // the files the call above produces.
    hechos.emplace_back("puerta_trasera_logica.png");
    hechos.emplace_back("puerta_trasera_rag.png");

    if (!reporte.empty()) capturar_temporada(reporte, ubicar, destino, hechos);
    app.close();
    asentar();
    return hechos;
}

}  // namespace velkor::app

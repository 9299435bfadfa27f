// La corrida desde el botón de la ventana principal, con los diálogos de revisión reales
// contestados como lo haría una persona y los demás diálogos por la costura.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/rag.h"
#include "ventanas/estilo.h"
#include "ventanas/modal_concepto_nuevo.h"
#include "xlsx/xlsx.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;
using estilo::s;

namespace {

// Counts line ends, so the header counts as one record and a last line with no newline isn't
// counted: a header and two rows give 3. Tests that compare before and after subtract two counts,
// which cancels the header.
std::size_t registros_rag(const std::string& contenido) {
    return static_cast<std::size_t>(std::count(contenido.begin(), contenido.end(), '\n'));
}

// Reporte de ejemplo del repositorio, si ya está.
std::string ejemplo_del_repositorio() {
    // The macro is joined to "/ejemplos" at compile time, so it has to expand to a string literal.
    // Sorting by name makes the chosen workbook the same on every run when there are several; a
    // missing or empty folder gives an empty string, which the caller takes as the signal to write
    // its own report.
    const QDir dir(QStringLiteral(VELKOR_DIR_FUENTE "/ejemplos"));
    const QStringList libros = dir.entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    return libros.isEmpty() ? std::string() : s(dir.filePath(libros.front()));
}

}  // namespace

// Each test loads a report into a real main window, queues answers in _guion for the save,
// question and opener dialogs, keeps a Contestador alive to answer the review dialogs, and clicks
// btn_run. The checks then read what _guion recorded, the concepts in vistos, RAG.csv and the
// written workbook. Answers must be queued before the click, because the run uses them while
// click() is still executing.
class PruebaCorrida : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<app::AppGemeloDravinExecutive> _app;
    // Detected once for the whole class and handed to every window the tests build.
    app::Capacidades _capacidades;

    // The report is always written to reporte.xlsx in the scene, so a second call in the same test
    // overwrites the first file. It also replaces the window: the new one is built before the old
    // one is destroyed, and references from an earlier call are then dangling. The file has to be
    // written before it is loaded.
    app::AppGemeloDravinExecutive& abrir_con(const std::vector<FilaReporte>& filas,
                                             const std::string& nombre = "INVERSIONES ÁLAMO S.A.S.",
                                             int ano = 2024) {
        const std::string ruta = _e->ruta("reporte.xlsx");
        escribir_reporte(ruta, nombre, "900123456", ano, filas);
        _app = std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador());
        _app->procesar_ruta_cargada(ruta);
        return *_app;
    }

    // Reads the text shown on the label, not an internal count, so it needs a window already built
    // in _app.
    std::string contador() const { return s(hijo<QLabel>(_app.get(), "lbl_rag")->text()); }
    // Lo que el contador dice con la base que RAG.csv tiene ahora.
    std::string contador_del_archivo() const {
        // Loads the file again on each call. That matters inside QTRY_COMPARE, which evaluates
        // both sides on every attempt and so compares the label with the file as it is at that
        // moment.
        return "Tuplas Vectorizadas en Memoria: " +
               std::to_string(clasificacion::cargar_rag_y_motor(_e->ruta("RAG.csv")).first.size());
    }

  private slots:
    void initTestCase() { _capacidades = app::detectar_capacidades(); }

    void init() { armar_escena(); }

    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. The window goes first because it was built with the scene's locator;
    // releasing the scene before it would leave the window running on a scene already taken down.
    void cleanup() {
        _app.reset();
        soltar_escena();
    }

    // Starts from a populated RAG.csv, so known concepts pass without a dialog and new ones open
    // one. The test needs at least one new concept in the report: with none, the check that vistos
    // isn't empty fails.
    void corrida_completa_sobre_el_ejemplo() {
        _e->copiar_recurso("RAG.csv");
        std::string reporte = ejemplo_del_repositorio();
        if (reporte.empty()) {
            // Sin ejemplo todavía: uno pequeño con conceptos conocidos y nuevos.
            reporte = _e->ruta("ejemplo.xlsx");
            escribir_reporte(
                reporte, "MARÍA FERNANDA GÓMEZ RESTREPO", "52123456", 2024,
                {{"BANCOLOMBIA S.A.", "Saldo en cuentas de ahorro", 8500000, "", ""},
                 {"COOPERATIVA LA ESPERANZA", "Aportes sociales pagados", 1200000, "", ""},
                 {"U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES",
                  "Tope de consumos con tarjeta", 0, "", ""},
                 {"FERRETERÍA EL TORNILLO", "Compras de insumos varios", 350000, "", ""}});
        }
        _app = std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador());
        _app->procesar_ruta_cargada(reporte);
        // A failed QVERIFY returns from the test, and the && stops before a missing report is
        // dereferenced, so the rest can use the report freely.
        QVERIFY(_app->estado().reporte() && !_app->estado().reporte()->filas.empty());
        const std::string contador_inicial = contador();
        // Taken before the click, because the run itself appends to the file.
        const std::size_t antes = registros_rag(_e->leer("RAG.csv"));

        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        const std::string salida = _e->ruta("salida/Libro.xlsx");
        // The folder is created here because saving into a missing one ends in an error, as
        // escritura_fallida_se_informa_y_la_ventana_sigue checks.
        QDir().mkpath(QFileInfo(q(salida)).path());
        _guion->respuestas_guardar.push_back(q(salida));
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(_app.get(), "btn_run")->click();

        // Un diálogo por concepto nuevo, cada uno aprendido en RAG.csv.
        const std::size_t despues = registros_rag(_e->leer("RAG.csv"));
        // Every dialog is answered with confirmar, so each must add exactly one line: if the file
        // went from 11 to 14 lines, there must have been 3 dialogs. A concept saved twice or not
        // at all breaks the equality.
        QCOMPARE(despues - antes, contestador.vistos.size());
        QVERIFY(QFile::exists(q(salida)));
        QVERIFY(!contestador.vistos.empty());
        const auto libro = xlsx::LibroXlsx::abrir(salida);
        QCOMPARE(libro.numero_hojas(), std::size_t{3});
        QCOMPARE(libro.nombre_hoja(0), std::string("Documentos a solicitar"));
        QCOMPARE(libro.nombre_hoja(1), std::string("Grupos y Subgrupos"));
        QCOMPARE(libro.nombre_hoja(2), std::string("Reporte Original DIAN"));
        // Cada tercero del reporte aparece en el libro.
        const auto textos = textos_del_libro(salida);
        // Rows with no third party are skipped, since there is no name to look for. The search is
        // for the exact cell text, so a trimmed or recased name would fail, and the message prints
        // the one that is absent.
        for (const reporte::FilaExogena& f : _app->estado().reporte()->filas) {
            if (f.tercero.empty()) continue;
            QVERIFY2(std::find(textos.begin(), textos.end(), f.tercero) != textos.end(),
                     f.tercero.c_str());
        }
        // Contador recargado desde el archivo que acaba de crecer.
        const std::size_t n = clasificacion::cargar_rag_y_motor(_e->ruta("RAG.csv")).first.size();
        QCOMPARE(contador(), "Tuplas Vectorizadas en Memoria: " + std::to_string(n));
        if (!contestador.vistos.empty()) QVERIFY(contador() != contador_inicial);
        // La pregunta, con el nombre del archivo, y el abridor con la ruta elegida.
        const auto preguntas = _guion->de_tipo("preguntar");
        // The size is checked before indexing, so a question that never came fails here instead of
        // reading past the end.
        QCOMPARE(preguntas.size(), std::size_t{1});
        QCOMPARE(preguntas[0].titulo, QStringLiteral("Éxito Operativo • Velkor Insights"));
        QCOMPARE(preguntas[0].texto,
                 QStringLiteral(
                     "Libro Maestro generado exitosamente:\n\nLibro.xlsx\n\n"
                     "• Pestaña 1: Documentos a solicitar (Guía PILA y Cartera discriminada)\n"
                     "• Pestaña 2: Grupos y Subgrupos (Documentos Soporte desacoplados y Totales)\n"
                     "• Pestaña 3: Reporte Original DIAN\n\n"
                     "¿Deseas abrir el archivo en Excel ahora mismo?"));
        const auto abiertos = _guion->de_tipo("abrir_con");
        QCOMPARE(abiertos.size(), std::size_t{1});
        QCOMPARE(abiertos[0].extra1, q(salida));
        QVERIFY(_guion->de_tipo("advertir").empty());
        QVERIFY(_guion->de_tipo("error").empty());
        QVERIFY(hijo<QPushButton>(_app.get(), "btn_run")->isEnabled());
    }

    // Checks what the save dialog is offered. In the suggested name the space, the Á and each dot
    // turn into one underscore apiece: "INVERSIONES ÁLAMO S.A.S." becomes
    // "INVERSIONES__LAMO_S_A_S_", and "_AG2024" adds the second underscore before the year. The Á
    // gives a single underscore even though it takes two bytes in UTF-8.
    void dialogo_de_guardar_con_nombre_sugerido() {
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""}});
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::una_vez; });
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        const auto guardar = _guion->de_tipo("guardar");
        QCOMPARE(guardar.size(), std::size_t{1});
        QCOMPARE(guardar[0].titulo, QStringLiteral("Guardar Libro Maestro Velkor"));
        // En la carpeta del reporte, con el nombre sugerido; el filtro en español.
        QCOMPARE(
            QDir::cleanPath(guardar[0].extra1),
            QDir(q(_e->ruta("")))
                .filePath(QStringLiteral("Exogena_Renta_INVERSIONES__LAMO_S_A_S__AG2024.xlsx")));
        QCOMPARE(guardar[0].extra2, QStringLiteral("Excel Workbook (*.xlsx)"));
        QCOMPARE(guardar[0].extra3, QStringLiteral(".xlsx"));
    }

    // The first three rows share the detail exactly, and their third party differs only in case
    // and a trailing space, so they count as one concept. The fourth changes the case of the
    // detail and opens a second dialog: 4 rows, 2 dialogs.
    void tres_filas_de_un_concepto_un_dialogo() {
        abrir_con({{"BANCO UNO S.A.", "Intereses de mora cobrados", 10, "", ""},
                   {"banco uno s.a. ", "Intereses de mora cobrados", 20, "", ""},
                   {"BANCO UNO S.A.", "Intereses de mora cobrados", 30, "", ""},
                   {"BANCO UNO S.A.", "INTERESES DE MORA COBRADOS", 40, "", ""}});
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        _guion->respuestas_guardar.push_back(q(_e->ruta("libro.xlsx")));
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        // El tercero que cambia solo en mayúsculas comparte el diálogo; el detalle no.
        QCOMPARE(contestador.vistos.size(), std::size_t{2});
        QCOMPARE(contestador.vistos[0].second, std::string("Intereses de mora cobrados"));
        QCOMPARE(contestador.vistos[1].second, std::string("INTERESES DE MORA COBRADOS"));
        QCOMPARE(registros_rag(_e->leer("RAG.csv")), std::size_t{3});  // cabecera y dos
        QVERIFY(QFile::exists(q(_e->ruta("libro.xlsx"))));
    }

    // Closing the dialog counts as an answer for the rest of the run, so rows two and three don't
    // ask again. Nothing is learned, which is why RAG.csv is never created, yet the workbook is
    // still written.
    void cerrar_el_dialogo_desde_el_marco_no_repite_el_concepto() {
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""},
                   {"BANCO UNO", "Intereses de mora", 20, "", ""},
                   {"BANCO UNO", "Intereses de mora", 30, "", ""}});
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::cerrar; });
        _guion->respuestas_guardar.push_back(q(_e->ruta("libro.xlsx")));
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        QCOMPARE(contestador.vistos.size(), std::size_t{1});
        QVERIFY(!QFile::exists(q(_e->ruta("RAG.csv"))));
        QVERIFY(QFile::exists(q(_e->ruta("libro.xlsx"))));
    }

    void guardado_cancelado_no_recarga_ni_pregunta() {
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""}});
        const std::string contador_inicial = contador();
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        // An empty optional stands for the user cancelling the save dialog.
        _guion->respuestas_guardar.push_back(std::nullopt);
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        QCOMPARE(contestador.vistos.size(), std::size_t{1});
        // Lo confirmado quedó en RAG.csv; la corrida no recarga, pero el contador sigue al
        // archivo, que cambió.
        QCOMPARE(registros_rag(_e->leer("RAG.csv")), std::size_t{2});
        // The label is refreshed after the click has returned, so a plain QCOMPARE could run too
        // early. QTRY_COMPARE keeps processing events until both sides match or its timeout runs
        // out.
        QTRY_COMPARE(contador(), contador_del_archivo());
        QVERIFY(contador() != contador_inicial);
        QVERIFY(_guion->de_tipo("preguntar").empty());
        QVERIFY(_guion->de_tipo("error").empty());
    }

    // A confirmed concept is found in RAG.csv by the next run, while one answered with una_vez is
    // forgotten when its run ends. So the first run asks about both banks and the second only
    // about BANCO DOS. Both runs cancel the save, which shows that learning doesn't depend on
    // writing the workbook.
    void otra_corrida_pregunta_solo_lo_no_guardado() {
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""},
                   {"BANCO DOS", "Comisiones cobradas", 20, "", ""}});
        auto decidir = [](const std::string& tercero, const std::string&) {
            return tercero == "BANCO UNO" ? Gesto::confirmar : Gesto::una_vez;
        };
        {
            // The inner block destroys this Contestador before the second is created, so only one
            // is answering dialogs at a time and the second starts with an empty vistos.
            Contestador contestador(decidir);
            _guion->respuestas_guardar.push_back(std::nullopt);
            hijo<QPushButton>(_app.get(), "btn_run")->click();
            QCOMPARE(contestador.vistos.size(), std::size_t{2});
        }
        Contestador segunda(decidir);
        _guion->respuestas_guardar.push_back(std::nullopt);
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        QCOMPARE(segunda.vistos.size(), std::size_t{1});
        QCOMPARE(segunda.vistos[0].first, std::string("BANCO DOS"));
    }

    // La tercera hoja es el reporte tal como se cargó (lo mismo que se clasificó): cambiar o
    // borrar el archivo después no la cambia.
    void la_copia_es_el_reporte_cargado_aunque_el_archivo_cambie() {
        // Both passes share one scene. abrir_con writes reporte.xlsx again at the start of each,
        // which undoes what the previous pass did to it.
        for (const bool borrar : {false, true}) {
            abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""}});
            const std::string reporte = _e->ruta("reporte.xlsx");
            // The file is changed after loading and before the click, the only window in which a
            // run that reread the disk would give itself away.
            if (borrar)
                QVERIFY(QFile::remove(q(reporte)));
            else
                escribir_reporte(reporte, "OTRO CONTRIBUYENTE", "1", 2024,
                                 {{"BANCO CAMBIADO", "Otro concepto", 99, "", ""}});
            Contestador contestador(
                [](const std::string&, const std::string&) { return Gesto::una_vez; });
            // A different name per pass, so the second can't be satisfied by the workbook the
            // first one left.
            const std::string salida = _e->ruta(borrar ? "borrado.xlsx" : "cambiado.xlsx");
            _guion->respuestas_guardar.push_back(q(salida));
            _guion->respuestas_preguntar.push_back(false);
            hijo<QPushButton>(_app.get(), "btn_run")->click();
            const auto libro = xlsx::LibroXlsx::abrir(salida);
            QCOMPARE(libro.numero_hojas(), std::size_t{3});
            std::vector<std::string> copia;
            // Index 2 is the third sheet. Only text cells are collected, enough to look for the
            // third party's name.
            libro.recorrer_hoja(2, [&](const xlsx::Celda& c) {
                if (c.valor.tipo == xlsx::TipoValor::texto) copia.push_back(c.valor.texto);
            });
            QVERIFY(std::find(copia.begin(), copia.end(), "BANCO UNO") != copia.end());
            QVERIFY(std::find(copia.begin(), copia.end(), "BANCO CAMBIADO") == copia.end());
        }
    }

    // The concept is confirmed before the save is attempted, so RAG.csv has already grown when the
    // write fails, and the counter must follow it even though no workbook exists.
    void escritura_fallida_se_informa_y_la_ventana_sigue() {
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""}});
        const std::string contador_inicial = contador();
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        _guion->respuestas_guardar.push_back(q(_e->ruta("no/existe/libro.xlsx")));
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        const auto errores = _guion->de_tipo("error");
        QCOMPARE(errores.size(), std::size_t{1});
        QCOMPARE(errores[0].titulo, QStringLiteral("Error al Guardar"));
        // The text must be longer than the prefix, so an error shown without a reason fails the
        // test.
        const QString prefijo = QStringLiteral("No se pudo guardar el Libro Maestro:\n");
        QVERIFY2(errores[0].texto.startsWith(prefijo) && errores[0].texto.size() > prefijo.size(),
                 qPrintable(errores[0].texto));
        QVERIFY(_guion->de_tipo("preguntar").empty());
        QTRY_COMPARE(contador(), contador_del_archivo());  // lo confirmado, por el archivo
        QVERIFY(contador() != contador_inicial);
        // La ventana sigue usable: otra corrida escribe el libro y pregunta.
        QVERIFY(hijo<QPushButton>(_app.get(), "btn_run")->isEnabled());
        // _guion keeps the calls of both runs. The question list was empty after the failed one,
        // so a single entry at the end belongs to this second run.
        _guion->respuestas_guardar.push_back(q(_e->ruta("libro.xlsx")));
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        QVERIFY(QFile::exists(q(_e->ruta("libro.xlsx"))));
        QCOMPARE(_guion->de_tipo("preguntar").size(), std::size_t{1});
    }

    // Expected calls for each answer. When the opener fails it has still been called once, so that
    // row expects one opening and one warning. Column names and types must match the QFETCH lines
    // in abrir_el_libro.
    void abrir_el_libro_data() {
        QTest::addColumn<bool>("si");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<int>("abiertos");
        QTest::addColumn<int>("avisos");
        QTest::newRow("no") << false << false << 0 << 0;
        QTest::newRow("sí") << true << false << 1 << 0;
        QTest::newRow("sí sin abridor") << true << true << 1 << 1;
    }

    void abrir_el_libro() {
        QFETCH(bool, si);
        QFETCH(bool, falla);
        QFETCH(int, abiertos);
        QFETCH(int, avisos);
        abrir_con({{"BANCO UNO", "Intereses de mora", 10, "", ""}});
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::una_vez; });
        _guion->respuestas_guardar.push_back(q(_e->ruta("libro.xlsx")));
        _guion->respuestas_preguntar.push_back(si);
        // This text comes back in the middle of the warning, which proves that the opener's own
        // reason reaches the user.
        if (falla) _guion->fallo_abridor = "no hay aplicación asociada";
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        QCOMPARE(static_cast<int>(_guion->de_tipo("abrir_con").size()), abiertos);
        const auto aviso = _guion->de_tipo("advertir");
        QCOMPARE(static_cast<int>(aviso.size()), avisos);
        // Only the failing row records a warning; indexing the list in the others would read past
        // its end.
        if (avisos) {
            QCOMPARE(aviso[0].titulo, QStringLiteral("Aviso"));
            // La ruta con los separadores del sistema y qué hacer.
            QCOMPARE(aviso[0].texto,
                     QStringLiteral("No se pudo abrir automáticamente el archivo:\n") +
                         QDir::toNativeSeparators(q(_e->ruta("libro.xlsx"))) +
                         QStringLiteral("\n\nno hay aplicación asociada\n\nÁbralo desde Excel o "
                                        "instale un programa para archivos .xlsx."));
        }
    }

    // Un reporte con encabezado y sin partidas se carga como siempre, pero "Generar" dice
    // por qué no hay nada que hacer en lugar de callar.
    void sin_reporte_no_hace_nada_y_sin_filas_lo_dice() {
        _app = std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador());
        // Called directly because click() does nothing on a disabled button and would never reach
        // the code under test.
        _app->ejecutar_proceso();  // sin reporte: el botón ni siquiera está habilitado
        QVERIFY(_guion->llamadas.empty());
        // Replaces the window with one whose report has a header and no rows.
        abrir_con({});
        QVERIFY(hijo<QPushButton>(_app.get(), "btn_run")->isEnabled());
        Contestador contestador(
            [](const std::string&, const std::string&) { return Gesto::confirmar; });
        const std::string rag_antes = _e->leer("RAG.csv");
        hijo<QPushButton>(_app.get(), "btn_run")->click();
        // Counts calls of every type, so a single "informar" also proves that the run never
        // reached the save dialog or the final question.
        QCOMPARE(_guion->llamadas.size(), std::size_t{1});
        QCOMPARE(_guion->llamadas[0].tipo, std::string("informar"));
        QCOMPARE(_guion->llamadas[0].texto,
                 QStringLiteral("El reporte no tiene partidas para clasificar: revise que sea el "
                                "reporte de exógena descargado de la DIAN."));
        QVERIFY(contestador.vistos.empty());
        QCOMPARE(_e->leer("RAG.csv"), rag_antes);
    }
};

QTEST_MAIN(PruebaCorrida)
#include "prueba_corrida.moc"

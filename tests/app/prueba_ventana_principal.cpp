// Ventana principal sobre widgets reales: configuración inicial, contador de la base,
// carga del reporte (buena, fallida, por soltar y por clic), cierre y administración.
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "app/configuracion.h"
#include "ventanas/estilo.h"
#include "ventanas/puerta_trasera.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;
using estilo::s;

namespace {

// Reads the colour from the label's palette, not from painted pixels, so it also works on a label
// whose text has not been drawn yet.
QColor color_texto(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

// Renders the button and samples one pixel near its top-left corner, away from the centred
// caption. The result is the background as painted in the current state (normal, hovered or
// pressed), which a palette query would not show.
QColor color_boton(QPushButton* b) {
    return b->grab().toImage().pixelColor(3, 3);
}

// Como el kit: el soltar llega al widget que aceptó la entrada del arrastre.
void soltar(QWidget* destino, const QList<QUrl>& urls) {
    // Both events only keep a pointer to this object, so it has to outlive the two sendEvent
    // calls. Being local to the function is enough because sendEvent delivers synchronously.
    QMimeData datos;
    datos.setUrls(urls);
    QDragEnterEvent entrar(QPoint(10, 10), Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(destino, &entrar);
    // A failed QVERIFY returns from this helper only, not from the test that called it. Callers
    // must look at QTest::currentTestFailed() afterwards, as soltar_archivos does, or they would
    // go on checking a drop that was never sent.
    QVERIFY(entrar.isAccepted());
    QDropEvent evento(QPointF(10, 10), Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(destino, &evento);
}

}  // namespace

// Each test follows the same path: init sets up a scene, the test puts its files in the scene
// folder, crear() builds the window, and the test then acts on it and compares labels and buttons
// found by object name. The dialogs the window asks for show up as calls recorded in _guion, which
// also supplies the queued answers to the open dialog. Files and capabilities must be ready before
// crear(), because the window takes its icon, logo, counter and drop zone from them while it is
// being built.
class PruebaVentanaPrincipal : public PruebaConGuion {
    Q_OBJECT

    app::Capacidades _detectadas;   // lo que ofrece la plataforma de la prueba
    app::Capacidades _capacidades;  // con lo que se construye la ventana de cada prueba

    // Builds the window from the current _capacidades and the scene's file locator. The caller
    // owns it through a local pointer, so the window is destroyed when the test function returns,
    // before cleanup() releases the scene it depends on.
    std::unique_ptr<app::AppGemeloDravinExecutive> crear() {
        return std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador());
    }

    // Writes a valid workbook with a name, an identification, the year 2024 and one row, and
    // returns its full path without loading it. Several tests compare against these exact values,
    // so changing them here means changing those expectations too.
    std::string reporte_bueno(const std::string& nombre = "reporte.xlsx") {
        const std::string ruta = _e->ruta(nombre);
        escribir_reporte(ruta, "INVERSIONES ÁLAMO S.A.S.", "900123456-7", 2024,
                         {{"BANCOLOMBIA S.A.", "Saldo cuenta de ahorros", 1500000.0, "", ""}});
        return ruta;
    }

  private slots:
    // Detection runs once for the whole run; init() then copies the result, so a test may alter
    // its own copy without touching this one.
    void initTestCase() { _detectadas = app::detectar_capacidades(); }

    // QTest calls this before each test function and again before each data row, so no row sees
    // the files, dialog calls or capabilities left by the previous one.
    void init() {
        _capacidades = _detectadas;
        // Forces dragging on whatever the platform reports, so the expected texts and the drop
        // tests do not depend on the machine. The test for the other mode switches it off again
        // before calling crear().
        _capacidades.arrastrar_archivos = true;
        armar_escena();
    }

    // QTest also runs this after a failed test, so the scene is released even when a check
    // returned early.
    void cleanup() { soltar_escena(); }

    void configuracion_y_textos_iniciales() {
        // The resources have to be in the folder before crear(); the next test shows that a window
        // built without them has no logo.
        _e->copiar_recurso("velkor_icon.ico");
        _e->copiar_recurso("velkor_logo_small.png");
        auto app = crear();
        QWidget* raiz = app.get();
        QCOMPARE(raiz->windowTitle(),
                 QStringLiteral("Velkor Tax • Gemelo Digital de Consultoría Estratégica"));
        // El tamaño de diseño donde cabe, redimensionable, centrada en el área disponible.
        QCOMPARE(raiz->size(), QSize(670, 510));
        // A minimum below the design size together with an unlimited maximum is what proves the
        // window can both shrink and grow.
        QVERIFY(raiz->minimumSize().width() < 670 && raiz->minimumSize().height() < 510);
        QCOMPARE(raiz->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(raiz->isVisible());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // frameGeometry() includes the title bar and borders, so the decorations must fit in the
        // available area as well as the contents.
        QVERIFY(area.contains(raiz->frameGeometry()));
        // The centres are integer points, so odd and even sizes can round differently. Up to 2
        // pixels in total, horizontal plus vertical, is accepted as centred.
        QVERIFY((raiz->frameGeometry().center() - area.center()).manhattanLength() <= 2);
        // El icono trae sus tamaños, también el de 256 guardado como PNG.
        const QList<QSize> tamanos = raiz->windowIcon().availableSizes();
        for (int lado : {16, 32, 48, 256})
            QVERIFY2(tamanos.contains(QSize(lado, lado)), qPrintable(QString::number(lado)));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nom")->text(),
                 QStringLiteral("Nombre: Esperando archivo..."));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nit")->text(), QStringLiteral("NIT / CC: --"));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_ano")->text(),
                 QStringLiteral("Año Gravable Detectado: --"));
        QCOMPARE(
            hijo<QLabel>(app.get(), "lbl_drop_text")->text(),
            QStringLiteral(
                "Arrastra y suelta aquí el reporte MUISCA (.xlsx) o haz clic para seleccionar"));
        QCOMPARE(hijo<QGroupBox>(app.get(), "card")->title(),
                 QStringLiteral(" Resumen del Contribuyente Identificado "));
        // Generation stays disabled until a report is loaded. The dark blue checked below belongs
        // to this disabled state; after a load the same button turns green.
        QVERIFY(!hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        QCOMPARE(hijo<QPushButton>(app.get(), "btn_run")->text(),
                 QStringLiteral("⚡ Generar Libro Maestro Ejecutivo (3 Pestañas)"));
        QCOMPARE(color_boton(hijo<QPushButton>(app.get(), "btn_run")), QColor(0x0E, 0x2A, 0x47));
        QVERIFY(hijo<QFrame>(app.get(), "drop_frame")->acceptDrops());
        QCOMPARE(hijo<QWidget>(app.get(), "header")->height(), 72);
        QVERIFY(!app->estado().reporte());
        // El logo se decodifica y queda de 70 × 70.
        QVERIFY(app->logo().has_value());
        QCOMPARE(app->logo()->size(), QSize(70, 70));
        QVERIFY(hijo<QLabel>(app.get(), "lbl_logo") != nullptr);
        const QList<QLabel*> etiquetas =
            hijo<QWidget>(app.get(), "footer_frame")->findChildren<QLabel*>();
        // Requiring exactly one label makes the front() on the next line valid and also catches
        // extra text added to the footer.
        QCOMPARE(etiquetas.size(), 1);
        QCOMPARE(etiquetas.front()->text(), QString::fromUtf8(app::texto_pie_contacto));
    }

    // No resource is copied here, so the lookup of lbl_logo must come back null: without an image
    // the label is not created at all, rather than left empty.
    void sin_icono_ni_logo_arranca_igual() {
        auto app = crear();
        QVERIFY(!app->logo().has_value());
        QVERIFY(hijo<QLabel>(app.get(), "lbl_logo") == nullptr);
        QVERIFY(app.get()->isVisible());
    }

    // Unlike the previous test, both files exist but hold plain text, so it is decoding that
    // fails. The outcome must be the same: no logo, an icon without sizes and a visible window.
    void logo_ilegible_se_omite() {
        _e->escribir("velkor_logo_small.png", "no es una imagen");
        _e->escribir("velkor_icon.ico", "tampoco");
        auto app = crear();
        QVERIFY(!app->logo().has_value());
        QVERIFY(app.get()->windowIcon().availableSizes().isEmpty());
        QVERIFY(app.get()->isVisible());
    }

    // The expected n is not a row count. A row with a new bank and a new detail adds two, so three
    // such rows give 6. A wildcard row (GLOBAL or *) adds one if its detail is new and nothing if
    // it was already seen, giving 2 + 1 = 3 and 2 + 0 = 2. A second row with the same bank and
    // detail adds nothing, even though its fourth column differs.
    void contador_segun_la_base_data() {
        QTest::addColumn<QString>("contenido");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<int>("n");
        QTest::newRow("sin archivo") << QString() << false << 0;
        QTest::newRow("solo cabecera") << q(kEncabezadoRag) << true << 0;
        QTest::newRow("tres filas, tres detalles")
            << q(kEncabezadoRag +
                 "1;BANCO A;Saldo;D;G;S\r\n2;BANCO B;Intereses;D;G;S\r\n3;BANCO C;CDT;D;G;S\r\n")
            << true << 6;
        QTest::newRow("comodín con detalle nuevo")
            << q(kEncabezadoRag + "1;BANCO A;Saldo;D;G;S\r\n2;GLOBAL;GMF;D;G;S\r\n") << true << 3;
        QTest::newRow("comodín con detalle ya visto")
            << q(kEncabezadoRag + "1;BANCO A;Saldo;D;G;S\r\n2;*;Saldo;D;G;S\r\n") << true << 2;
        QTest::newRow("dos filas iguales")
            << q(kEncabezadoRag + "1;BANCO A;Saldo;D;G;S\r\n2;BANCO A;Saldo;D2;G;S\r\n") << true
            << 2;
    }

    void contador_segun_la_base() {
        QFETCH(QString, contenido);
        QFETCH(bool, existe);
        QFETCH(int, n);
        // The file is written only when the row asks for it, which keeps a missing base distinct
        // from one that holds just the header. Both must show 0.
        if (existe) _e->escribir("RAG.csv", s(contenido));
        auto app = crear();
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_rag")->text(),
                 QStringLiteral("Tuplas Vectorizadas en Memoria: %1").arg(n));
        // The colour follows the count, not the presence of the file: green from 1 upwards and red
        // at 0, so a base with only a header is red too.
        QCOMPARE(color_texto(hijo<QLabel>(app.get(), "lbl_rag")),
                 n > 0 ? QColor(0x1E, 0x4D, 0x2B) : QColor(0xDC, 0x26, 0x26));
    }

    // Una base o unas reglas que existen pero no se leen como tabla se avisan una vez al
    // arrancar, con el archivo y la razón; el contador sigue en 0 y rojo.
    void archivo_de_datos_ilegible_se_avisa_una_vez() {
        // The literal is split after \xFE because a hexadecimal escape takes every hex digit that
        // follows, and the C would be read as part of it. The explicit length, 2 bytes of mark
        // plus 4 characters of 2 bytes = 10, is needed because the text contains null bytes and
        // would otherwise end at the first one.
        _e->escribir("RAG.csv", std::string("\xFF\xFE"
                                            "C\0o\0n\0;\0",
                                            10));
        // Again the length is given by hand so the null survives: 7 letters, the semicolon, x, the
        // null, y and the line ending make 13 bytes.
        _e->escribir("Logica.csv", std::string("Palabra;x\0y\r\n", 13));
        auto app = crear();
        // Waits with the event loop running, so the test holds whether the warning is raised
        // during construction or shortly after it.
        QTRY_VERIFY(!_guion->de_tipo("advertir").empty());
        // Leaves time for a second warning to appear before counting. Without this pause, a
        // duplicate that arrived slightly later would go unnoticed.
        QTest::qWait(20);
        const auto avisos = _guion->de_tipo("advertir");
        // Two unreadable files must still produce a single warning; the checks below find both of
        // them in the same text, the base first.
        QCOMPARE(avisos.size(), std::size_t{1});
        QCOMPARE(avisos.front().titulo, QStringLiteral("Atención"));
        const QString& texto = avisos.front().texto;
        // La base, con la misma frase que velkor-lote.
        QVERIFY2(texto.startsWith(q("La base de conocimiento «" + _e->ruta("RAG.csv") +
                                    "» está en UTF-16; guárdelo como UTF-8; se sigue con una "
                                    "base vacía (solo reglas e inferencia).")),
                 qPrintable(texto));
        QVERIFY2(texto.contains(q("«" + _e->ruta("Logica.csv") + "»: contiene un carácter nulo")),
                 qPrintable(texto));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_rag")->text(),
                 QStringLiteral("Tuplas Vectorizadas en Memoria: 0"));
        QCOMPARE(color_texto(hijo<QLabel>(app.get(), "lbl_rag")), QColor(0xDC, 0x26, 0x26));
    }

    void carga_buena_llena_la_tarjeta() {
        auto app = crear();
        const std::string ruta = reporte_bueno();
        app->procesar_ruta_cargada(ruta);
        // A good load is silent: no warning, error or open dialog may have been requested.
        QVERIFY(_guion->llamadas.empty());
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nom")->text(),
                 QStringLiteral("Nombre: INVERSIONES ÁLAMO S.A.S."));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nit")->text(),
                 QStringLiteral("NIT / CC: 900123456-7"));
        // The neighbouring years come from the detected one: 2024 - 1 = 2023 and 2024 + 1 = 2025.
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_ano")->text(),
                 QStringLiteral(
                     "Año Gravable Detectado: 2024 (Renta Anterior: 2023 | Siguiente: 2025)"));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_drop_text")->text(),
                 QStringLiteral("✔ Archivo cargado: reporte.xlsx"));
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        QCOMPARE(color_boton(hijo<QPushButton>(app.get(), "btn_run")), QColor(0x1E, 0x4D, 0x2B));
        // The state keeps the full path, while the drop zone shows just the file name.
        QCOMPARE(app->estado().reporte()->ruta, ruta);
        QCOMPARE(app->estado().reporte()->info.ano_gravable, 2024);
        QCOMPARE(app->estado().reporte()->filas.size(), std::size_t{1});
    }

    // Los botones de la ventana toman su color activo al presionarlos; apuntarlos no lo cambia.
    // Un botón de control que sí cambia al apuntarlo muestra que el puntero simulado llega.
    void botones_cambian_de_color_al_presionar() {
        auto app = crear();
        app->procesar_ruta_cargada(reporte_bueno());
        // This button lives on the stack but has the window as its parent. It is declared after
        // app so that it is destroyed first and removes itself from the window; in the opposite
        // order the window would try to delete an object that was not allocated with new.
        QPushButton de_control(QStringLiteral("x"), app.get());
        estilo::boton_plano(&de_control, estilo::segoe(9), Qt::white, QColor(0x1E, 0x4D, 0x2B),
                            QColor(0x16, 0x3A, 0x20), 14, 7,
                            estilo::Activo::al_apuntar_o_presionar);
        de_control.move(200, 250);
        // The window is already visible, and a child added after that stays hidden until it is
        // shown explicitly.
        de_control.show();
        app.get()->activateWindow();
        // The simulated pointer is only moved once the window is active, so that a window still
        // being activated does not disturb the hover checks.
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        // One row per button, with the colours expected at rest, under the pointer and pressed.
        // For the window's own buttons the first two are equal; for the control button it is the
        // last two.
        struct Caso {
            QPushButton* boton;
            QColor normal, apuntado, presionado;
        };
        const QColor azul_secundario(0x1B, 0x3B, 0x6F);
        const QColor verde(0x1E, 0x4D, 0x2B);
        for (const Caso& c :
             {Caso{hijo<QPushButton>(app.get(), "btn_run"), verde, verde, azul_secundario},
              Caso{hijo<QPushButton>(app.get(), "btn_admin"), azul_secundario, azul_secundario,
                   QColor(0x2C, 0x52, 0x82)},
              Caso{&de_control, verde, QColor(0x16, 0x3A, 0x20), QColor(0x16, 0x3A, 0x20)}}) {
            QCOMPARE(color_boton(c.boton), c.normal);
            // The movement goes to the native window in window coordinates, so Qt itself works out
            // which widget is entered or left. That is why the centre of the button is mapped to
            // the window first.
            QTest::mouseMove(app.get()->windowHandle(),
                             c.boton->mapTo(app.get(), c.boton->rect().center()));
            // Waits until Qt has registered the hover before sampling. Otherwise an unchanged
            // colour might only mean that the pointer had not arrived.
            QTRY_VERIFY(c.boton->underMouse());
            QCOMPARE(color_boton(c.boton), c.apuntado);
            // Moves the pointer off the button so the pressed colour is measured without any hover
            // effect mixed in.
            QTest::mouseMove(app.get()->windowHandle(), QPoint(1, 1));
            QTRY_VERIFY(!c.boton->underMouse());
            // setDown changes the look without emitting clicked, so btn_run does not start
            // generating and btn_admin does not open a window.
            c.boton->setDown(true);
            QCOMPARE(color_boton(c.boton), c.presionado);
            c.boton->setDown(false);
        }
    }

    // With no name, identification or year the card falls back to fixed texts and to 2025, whose
    // neighbours are 2024 and 2026. The report also has no rows and still enables the button, so
    // an empty report counts as loaded.
    void reporte_sin_etiquetas_ni_filas() {
        auto app = crear();
        const std::string ruta = _e->ruta("vacio.xlsx");
        escribir_reporte(ruta, std::nullopt, std::nullopt, std::nullopt, {});
        app->procesar_ruta_cargada(ruta);
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nom")->text(),
                 QStringLiteral("Nombre: CONTRIBUYENTE DECLARANTE"));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_nit")->text(), QStringLiteral("NIT / CC: S/N"));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_ano")->text(),
                 QStringLiteral(
                     "Año Gravable Detectado: 2025 (Renta Anterior: 2024 | Siguiente: 2026)"));
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        // The optional is tested first so that a missing report fails the check instead of being
        // dereferenced.
        QVERIFY(app->estado().reporte() && app->estado().reporte()->filas.empty());
    }

    // Un libro cualquiera se carga como un reporte (por posición), pero con un aviso; basta una
    // de las tres etiquetas del encabezado para que no lo haya.
    void libro_que_no_es_un_reporte_se_carga_con_aviso() {
        auto app = crear();
        const std::string otro = _e->ruta("inventario.xlsx");
        escribir_reporte(otro, std::nullopt, std::nullopt, std::nullopt,
                         {{"Bodega norte", "Tornillos", 120.0, "", ""}});
        // The answer must be queued before the click, because the click itself asks for the file
        // and carries on with the load.
        _guion->respuestas_abrir.push_back(q(otro));
        QTest::mouseClick(hijo<QLabel>(app.get(), "lbl_drop_text"), Qt::LeftButton);
        const auto avisos = _guion->de_tipo("advertir");
        QCOMPARE(avisos.size(), std::size_t{1});
        QCOMPARE(avisos[0].titulo, QStringLiteral("Atención"));
        QCOMPARE(avisos[0].texto,
                 QStringLiteral("«inventario.xlsx» no parece un reporte de exógena de la DIAN: no "
                                "tiene nombre, identificación ni año en el encabezado.\nSe cargó "
                                "igual: revise que sea el archivo correcto antes de generar el "
                                "Libro Maestro."));
        // El aviso llega con la carga ya hecha, como la de cualquier reporte.
        QCOMPARE(_guion->llamadas.back().tipo, std::string("advertir"));
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_drop_text")->text(),
                 QStringLiteral("✔ Archivo cargado: inventario.xlsx"));
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        QCOMPARE(app->estado().reporte()->filas.size(), std::size_t{1});
        QCOMPARE(app->estado().reporte()->info.nombre, std::string("CONTRIBUYENTE DECLARANTE"));

        const std::string solo_ano = _e->ruta("solo_ano.xlsx");
        // Only the year is present, which is the smallest header that avoids the warning.
        escribir_reporte(solo_ano, std::nullopt, std::nullopt, 2023, {});
        _guion->respuestas_abrir.push_back(q(solo_ano));
        QTest::mouseClick(hijo<QLabel>(app.get(), "lbl_drop_text"), Qt::LeftButton);
        // The script accumulates calls for the whole test, so a total that is still 1 means the
        // second load added no warning.
        QCOMPARE(_guion->de_tipo("advertir").size(), std::size_t{1});
        QCOMPARE(app->estado().reporte()->info.ano_gravable, 2023);
    }

    void carga_fallida_despues_de_una_buena_no_cambia_nada() {
        auto app = crear();
        const std::string ruta = reporte_bueno();
        app->procesar_ruta_cargada(ruta);
        // Takes the four visible texts as they stand after the good load, to compare them as a
        // block once the second load has failed.
        const QStringList antes{hijo<QLabel>(app.get(), "lbl_nom")->text(),
                                hijo<QLabel>(app.get(), "lbl_nit")->text(),
                                hijo<QLabel>(app.get(), "lbl_ano")->text(),
                                hijo<QLabel>(app.get(), "lbl_drop_text")->text()};
        // The extension is right and the contents are not, so the failure comes from reading the
        // workbook and not from the check on the name.
        _e->escribir("roto.xlsx", "esto no es un libro");
        app->procesar_ruta_cargada(_e->ruta("roto.xlsx"));
        const auto errores = _guion->de_tipo("error");
        QCOMPARE(errores.size(), std::size_t{1});
        QCOMPARE(errores[0].titulo, QStringLiteral("Error de Lectura"));
        const QString prefijo = QStringLiteral("No se pudo procesar el archivo MUISCA:\n");
        // Being longer than the prefix means that a reason follows it, without tying the test to
        // the wording of that reason.
        QVERIFY2(errores[0].texto.startsWith(prefijo) && errores[0].texto.size() > prefijo.size(),
                 qPrintable(errores[0].texto));
        // The extra parentheses are required: QCOMPARE is a macro and would otherwise take the
        // commas inside the braces as separators between its arguments.
        QCOMPARE((QStringList{hijo<QLabel>(app.get(), "lbl_nom")->text(),
                              hijo<QLabel>(app.get(), "lbl_nit")->text(),
                              hijo<QLabel>(app.get(), "lbl_ano")->text(),
                              hijo<QLabel>(app.get(), "lbl_drop_text")->text()}),
                 antes);
        // The stored report must survive as well as the labels; otherwise the card would show one
        // taxpayer and the button would work with another.
        QCOMPARE(app->estado().reporte()->ruta, ruta);
        QCOMPARE(app->estado().reporte()->info.nombre, std::string("INVERSIONES ÁLAMO S.A.S."));
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
    }

    void soltar_archivos_data() {
        QTest::addColumn<QStringList>("archivos");  // relativos a la carpeta de la prueba
        QTest::addColumn<QString>("resultado");     // carga, error o aviso
        QTest::addColumn<QString>("texto_zona");
        QTest::newRow("llaves y extensión en mayúsculas")
            << QStringList{QStringLiteral("Mis Documentos/Reporte DIAN.XLSX")}
            << QStringLiteral("carga") << QStringLiteral("✔ Archivo cargado: Reporte DIAN.XLSX");
        QTest::newRow("un CSV") << QStringList{QStringLiteral("datos.csv")}
                                << QStringLiteral("aviso") << QString();
        // Dropped paths are treated as one text, as the tests of texto_de_soltado and
        // ruta_de_texto_soltado further down show. Two workbooks give a text that still ends in
        // .xlsx, so it passes as a single path that cannot be read: an error. In the next row the
        // text ends in .csv, so it is turned down by its extension: a warning.
        QTest::newRow("dos libros")
            << QStringList{QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx")}
            << QStringLiteral("error") << QString();
        QTest::newRow("dos archivos, el último no es libro")
            << QStringList{QStringLiteral("a.xlsx"), QStringLiteral("b.csv")}
            << QStringLiteral("aviso") << QString();
        // The .xls extension passes the check on the name, so the refusal comes later, as a
        // reading error and not as the invalid file warning.
        QTest::newRow("xls antiguo")
            << QStringList{QStringLiteral("viejo.xls")} << QStringLiteral("error") << QString();
    }

    void soltar_archivos() {
        QFETCH(QStringList, archivos);
        QFETCH(QString, resultado);
        QFETCH(QString, texto_zona);
        auto app = crear();
        // Starts from a loaded report so that a refused drop can be shown to leave both the zone
        // text and the stored data untouched.
        app->procesar_ruta_cargada(reporte_bueno("previo.xlsx"));
        const QString zona_previa = hijo<QLabel>(app.get(), "lbl_drop_text")->text();
        QList<QUrl> urls;
        for (const QString& a : archivos) {
            const std::string ruta = _e->ruta(s(a));
            // One row uses a subfolder with a space in its name, which has to exist before the
            // file is written.
            QDir().mkpath(QFileInfo(q(ruta)).path());
            // Names ending in .xlsx in any case become real workbooks; the rest, viejo.xls
            // included, receive a line of plain text.
            if (a.endsWith(QStringLiteral(".XLSX"), Qt::CaseInsensitive)) {
                escribir_reporte(ruta, "OTRO", "1", 2023, {});
            } else {
                _e->escribir(s(a), "x;y\r\n");
            }
            urls << QUrl::fromLocalFile(q(ruta));
        }
        soltar(hijo<QFrame>(app.get(), "drop_frame"), urls);
        // If the zone refused the drag, soltar returned early and nothing was dropped, so the
        // remaining checks would only add misleading failures.
        if (QTest::currentTestFailed()) return;
        if (resultado == QStringLiteral("carga")) {
            QVERIFY(_guion->llamadas.empty());
            QCOMPARE(hijo<QLabel>(app.get(), "lbl_drop_text")->text(), texto_zona);
            QCOMPARE(app->estado().reporte()->info.nombre, std::string("OTRO"));
            return;
        }
        // Exactly one dialog in total: a refused drop must not produce both a warning and an
        // error.
        QCOMPARE(_guion->llamadas.size(), std::size_t{1});
        const Llamada& l = _guion->llamadas.front();
        if (resultado == QStringLiteral("aviso")) {
            QCOMPARE(l.tipo, std::string("advertir"));
            QCOMPARE(l.titulo, QStringLiteral("Archivo No Válido"));
            QCOMPARE(l.texto,
                     QStringLiteral("Por favor arrastra un archivo de Excel (.xlsx / .xls)."));
        } else {
            QCOMPARE(l.tipo, std::string("error"));
            QCOMPARE(l.titulo, QStringLiteral("Error de Lectura"));
        }
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_drop_text")->text(), zona_previa);
        QCOMPARE(app->estado().reporte()->info.nombre, std::string("INVERSIONES ÁLAMO S.A.S."));
    }

    // Acceptance depends on the kind of data: there must be URLs and all of them must be local.
    // One web link is enough to refuse the whole group, and a path that arrives as plain text does
    // not count as a file.
    void arrastre_sobre_la_zona_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptado");
        // The test never creates this file; entering the zone is expected to be accepted all the
        // same.
        const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/x.xlsx"));
        const QUrl web(QStringLiteral("https://ejemplo.com/x.xlsx"));
        QTest::newRow("archivo") << QList<QUrl>{local} << QString() << true;
        QTest::newRow("dos archivos") << QList<QUrl>{local, local} << QString() << true;
        QTest::newRow("texto") << QList<QUrl>{} << QStringLiteral("/tmp/x.xlsx") << false;
        QTest::newRow("enlace web") << QList<QUrl>{web} << QString() << false;
        QTest::newRow("archivo y enlace") << QList<QUrl>{local, web} << QString() << false;
    }
    void arrastre_sobre_la_zona() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, texto);
        QFETCH(bool, aceptado);
        auto app = crear();
        QMimeData datos;
        // Each format is set only when it has content, so the drag carries no empty list or empty
        // text that could be taken for the real thing.
        if (!urls.isEmpty()) datos.setUrls(urls);
        if (!texto.isEmpty()) datos.setText(texto);
        QDragEnterEvent entrar(QPoint(5, 5), Qt::CopyAction, &datos, Qt::LeftButton,
                               Qt::NoModifier);
        // Starts from a refusal, so a true afterwards can only come from the zone's own handling.
        entrar.setAccepted(false);
        QApplication::sendEvent(hijo<QFrame>(app.get(), "drop_frame"), &entrar);
        QCOMPARE(entrar.isAccepted(), aceptado);
        // Aunque llegara a soltarse, lo que no es un archivo no abre ni avisa nada.
        if (!aceptado) {
            QDropEvent soltado(QPointF(5, 5), Qt::CopyAction, &datos, Qt::LeftButton,
                               Qt::NoModifier);
            // Calls the handler directly because, after a refused entry, the normal route would
            // not deliver the drop to the zone.
            app->on_drop_file(&soltado);
            QVERIFY(_guion->llamadas.empty());
            QVERIFY(!app->estado().reporte());
        }
    }

    // Outer whitespace goes first, then one pair of braces if it encloses the whole text, and what
    // remains must end in .xlsx or .xls in any case. So {{x.xlsx}} becomes {x.xlsx}, which ends in
    // a brace and is rejected, while {x.xlsx has no closing brace, is left as it is and passes.
    // With two names the text does not end in a brace, so it comes back whole. The original
    // capitals are kept.
    void texto_soltado_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("ruta");  // vacío: no es de Excel
        QTest::newRow("llaves") << QStringLiteral("{C:/Mis Documentos/Reporte DIAN.XLSX}")
                                << QStringLiteral("C:/Mis Documentos/Reporte DIAN.XLSX");
        QTest::newRow("espacios alrededor")
            << QStringLiteral(" \t/a/b.xls\r\n") << QStringLiteral("/a/b.xls");
        QTest::newRow("un solo par de llaves") << QStringLiteral("{{x.xlsx}}") << QString();
        QTest::newRow("llave sin cerrar") << QStringLiteral("{x.xlsx") << QStringLiteral("{x.xlsx");
        QTest::newRow("dos nombres")
            << QStringLiteral("{/a b.xlsx} /c.xlsx") << QStringLiteral("{/a b.xlsx} /c.xlsx");
        QTest::newRow("mayúsculas mezcladas")
            << QStringLiteral("r.XlSx") << QStringLiteral("r.XlSx");
        QTest::newRow("xlsx dentro del nombre") << QStringLiteral("a.xlsx.csv") << QString();
        QTest::newRow("vacío") << QStringLiteral("   ") << QString();
    }

    void texto_soltado() {
        QFETCH(QString, texto);
        QFETCH(QString, ruta);
        const auto r = app::ruta_de_texto_soltado(s(texto));
        if (ruta.isEmpty()) {
            QVERIFY(!r.has_value());
        } else {
            QVERIFY(r.has_value());
            QCOMPARE(q(*r), ruta);
        }
    }

    // Paths are joined with one space, and only those containing a space are wrapped in braces.
    // This is the form that ruta_de_texto_soltado undoes when there is a single file.
    void varios_archivos_en_un_texto() {
        QCOMPARE(app::texto_de_soltado({"/a b/c.xlsx", "/d.xlsx"}),
                 std::string("{/a b/c.xlsx} /d.xlsx"));
        QCOMPARE(app::texto_de_soltado({"/d.xlsx"}), std::string("/d.xlsx"));
    }

    void clic_en_la_zona_abre_el_dialogo_data() {
        QTest::addColumn<bool>("dnd");
        QTest::newRow("con arrastre") << true;
        QTest::newRow("sin arrastre") << false;
    }

    void clic_en_la_zona_abre_el_dialogo() {
        QFETCH(bool, dnd);
        // Must come before crear(), since both the zone text and whether it accepts drops are
        // settled when the window is built.
        _capacidades.arrastrar_archivos = dnd;
        auto app = crear();
        if (!dnd) {
            QCOMPARE(hijo<QLabel>(app.get(), "lbl_drop_text")->text(),
                     QStringLiteral(
                         "📁 Haz clic aquí para seleccionar el reporte MUISCA (.xlsx / .xls)"));
            QVERIFY(!hijo<QFrame>(app.get(), "drop_frame")->acceptDrops());
        }
        // Cancelar no cambia nada.
        _guion->respuestas_abrir.push_back(std::nullopt);
        QTest::mouseClick(hijo<QLabel>(app.get(), "lbl_drop_text"), Qt::LeftButton);
        // Cancelling leaves the open dialog as the only call, so it raises neither a warning nor
        // an error.
        QCOMPARE(_guion->llamadas.size(), std::size_t{1});
        QCOMPARE(_guion->llamadas[0].tipo, std::string("abrir"));
        QCOMPARE(_guion->llamadas[0].titulo, QStringLiteral("Seleccionar Reporte MUISCA"));
        // Solo lo que el programa lee: el .xls antiguo se rechazaría al cargar.
        QCOMPARE(_guion->llamadas[0].extra1, QStringLiteral("Archivos de Excel (*.xlsx)"));
        QVERIFY(!app->estado().reporte());
        QVERIFY(!hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        // Elegir un archivo lo carga; el icono y el marco también responden al clic.
        _guion->respuestas_abrir.push_back(q(reporte_bueno()));
        QTest::mouseClick(hijo<QLabel>(app.get(), "lbl_drop_icono"), Qt::LeftButton);
        QVERIFY(app->estado().reporte().has_value());
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled());
        _guion->respuestas_abrir.push_back(std::nullopt);
        QTest::mouseClick(hijo<QFrame>(app.get(), "drop_frame"), Qt::LeftButton, {}, QPoint(3, 3));
        // Three requests so far: the cancelled one, the one that loaded the report and this last
        // one, also cancelled.
        QCOMPARE(_guion->de_tipo("abrir").size(), std::size_t{3});
        // El botón derecho no abre nada.
        QTest::mouseClick(hijo<QFrame>(app.get(), "drop_frame"), Qt::RightButton, {}, QPoint(3, 3));
        QCOMPARE(_guion->de_tipo("abrir").size(), std::size_t{3});
    }

    // Cerrar desde el marco termina el bucle con 0 y cierra con ella las ventanas que abrió.
    void cerrar_termina_el_bucle_con_estado_cero() {
        auto app = crear();
        QTest::mouseClick(hijo<QPushButton>(app.get(), "btn_admin"), Qt::LeftButton);
        // QPointer becomes null if the window is deleted, so the final check can accept either
        // outcome, destroyed or merely hidden, without touching freed memory.
        QPointer<ventanas::PuertaTraseraManager> admin =
            app->findChild<ventanas::PuertaTraseraManager*>();
        QVERIFY(admin && admin->isVisible());
        // The close is queued before entering mainloop(), which blocks; it runs once the loop is
        // turning. If closing did not end the loop, the test would hang here instead of failing.
        QTimer::singleShot(0, app.get(), [&app] { app->close(); });
        QCOMPARE(app->mainloop(), 0);
        QVERIFY(!app->isVisible());
        QVERIFY(!admin || !admin->isVisible());
    }

    void administrar_abre_ventanas_independientes_y_recarga() {
        _e->escribir("RAG.csv", kEncabezadoRag + "1;BANCO A;Saldo;D;G;S\r\n");
        auto app = crear();
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_rag")->text(),
                 QStringLiteral("Tuplas Vectorizadas en Memoria: 2"));
        QVERIFY(hijo<QPushButton>(app.get(), "btn_admin") != nullptr);
        // Lo que se ve: "&&" es un "&" literal en un botón.
        QCOMPARE(hijo<QPushButton>(app.get(), "btn_admin")
                     ->text()
                     .replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("⚙ Administrar RAG & Lógica"));
        // An empty mnemonic confirms that the ampersand in the caption does not create a keyboard
        // shortcut by accident.
        QVERIFY(
            QKeySequence::mnemonic(hijo<QPushButton>(app.get(), "btn_admin")->text()).isEmpty());
        // Lets pending layout events run, so the position measured next is the final one.
        QApplication::processEvents();
        // En el borde derecho del encabezado, a 14 px del borde.
        const QPoint esquina =
            hijo<QPushButton>(app.get(), "btn_admin")
                ->mapTo(app.get(), QPoint(hijo<QPushButton>(app.get(), "btn_admin")->width(), 0));
        // The mapped point is the button's right edge, so at the design width of 670 it must fall
        // at 656.
        QCOMPARE(esquina.x(), 670 - 14);
        // Editado fuera del programa: la pulsación lo refleja en el contador de inmediato.
        _e->escribir("RAG.csv",
                     kEncabezadoRag + "1;BANCO A;Saldo;D;G;S\r\n2;BANCO B;CDT;D;G;S\r\n");
        // One click does two things, both checked below: it reads the base again, so the counter
        // goes from 2 to 4 with the second bank and its new detail, and it opens an administration
        // window.
        hijo<QPushButton>(app.get(), "btn_admin")->click();
        QCOMPARE(hijo<QLabel>(app.get(), "lbl_rag")->text(),
                 QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        hijo<QPushButton>(app.get(), "btn_admin")->click();
        QList<ventanas::PuertaTraseraManager*> ventanas;
        // Looks through all top-level windows and keeps the visible managers. Two clicks must
        // leave two different windows, so the second click does not reuse the first one.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<ventanas::PuertaTraseraManager*>(w); p && p->isVisible())
                ventanas << p;
        }
        QCOMPARE(ventanas.size(), 2);
        QVERIFY(ventanas[0] != ventanas[1]);
        // With no modal window active, the main window and both managers can be used at the same
        // time.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(hijo<QPushButton>(app.get(), "btn_run")->isEnabled() ==
                false);  // la ventana principal sigue igual
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(PruebaVentanaPrincipal)
#include "prueba_ventana_principal.moc"

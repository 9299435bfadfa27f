// La ventana de temporada sobre widgets reales: muchos reportes en otro hilo con avance y
// cancelación, la tabla ordenada y filtrada, los conceptos aprendidos una vez para varios
// clientes, el resumen igual al de velkor-lote, la comparación y las carpetas recientes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "conocimiento/ruta_recurso.h"
#include "ventanas/estilo.h"
#include "ventanas/modelo_clientes.h"
#include "ventanas/paleta.h"
#include "ventanas/temporada.h"
#include "xlsx/xlsx.h"

using namespace velkor;
using namespace velkor::prueba;
using namespace velkor::ventanas;
using estilo::q;
using estilo::s;
namespace fs = std::filesystem;

namespace {

// Base con los conceptos de los reportes de prueba: nada queda por revisar salvo lo que una
// prueba agrega a propósito.
const std::string kBase = kEncabezadoRag +
                          "1;BANCO UNO;Saldo cuenta de ahorros;Certificado Tributario "
                          "[A.G];Activos;Bancos\r\n"
                          "2;EMPRESA UNO;Salarios;Certificado de Ingresos y Retenciones "
                          "[A.G];Ingresos;Rentas de Trabajo\r\n";

// The two rows match the two entries of kBase by payer and concept, so they are resolved from the
// base and leave nothing to review. The first amount feeds the assets side and the second the
// income side; tests push the first to 300000000 when a client must come out as obliged to
// declare.
std::vector<FilaReporte> filas_conocidas(double patrimonio, double ingresos) {
    return {{"BANCO UNO", "Saldo cuenta de ahorros", patrimonio, "", ""},
            {"EMPRESA UNO", "Salarios", ingresos, "", ""}};
}

// Teclea el texto tecla por tecla; las letras con tilde llegan como su texto, como las da un
// teclado en español.
void teclear(QWidget* w, const QString& texto) {
    for (const QChar c : texto) {
        // QTest::keyClick with a char only covers ASCII. In "gómez" the g, m, e and z go that way,
        // while ó (code 243) takes the other branch and travels as the text of an event with no
        // known key.
        if (c.unicode() < 128) {
            QTest::keyClick(w, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

std::vector<std::string> archivos(const std::string& carpeta) {
    return archivos_de(fs::path(carpeta));
}

}  // namespace

// Drives the season window the way a user would and reads the outcome from its tables. The usual
// path is to write reports into a temporary folder, call elegir() to answer the folder dialog and
// start the batch, let terminar() wait for the worker, and then compare cells, files on disk and
// the calls recorded by the scripted interaction. Files or variables the window must see at the
// start have to be in place before the first call to ventana() or elegir(). Row numbers in the
// helpers are the displayed ones, so they change after sorting or filtering.
class PruebaTemporada : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<CarpetaTemporal> _ajustes;
    // Null until ventana() is first called. Resetting it in the middle of a test closes the
    // window, and the next ventana() opens a new one that can only know what was saved in the
    // settings.
    std::unique_ptr<ventanas::VentanaTemporada> _v;

    // create_directories also makes missing parents and accepts a folder that already exists, so a
    // test can ask for "reportes" and then for "reportes/Libros Maestros".
    std::string carpeta(const std::string& nombre) {
        const std::string r = _e->ruta(nombre);
        fs::create_directories(r);
        return r;
    }

    // Creates the window on first use instead of in init(), which gives each test time to write
    // its CSV files or set the date first. Tests that open the window from the main one do not go
    // through here and hold their own pointer.
    ventanas::VentanaTemporada& ventana() {
        if (!_v) {
            _v = std::make_unique<ventanas::VentanaTemporada>(_e->ubicador());
            _v->resize(2600, 700);  // todas las columnas a la vista
            _v->show();
            (void)QTest::qWaitForWindowExposed(_v.get());
        }
        return *_v;
    }

    // Elige la carpeta con el botón, como el usuario, y espera a que se procese.
    void elegir(const std::string& dir, bool esperar = true) {
        // The answer has to be queued before the click, because the dialog is asked for while the
        // click is being handled.
        _guion->respuestas_carpeta.push_back(q(dir));
        QTest::mouseClick(hijo<QPushButton>(&ventana(), "btn_elegir"), Qt::LeftButton);
        // With esperar false the call returns while the batch is still running, which lets the
        // cancellation test look at the queue before the work ends.
        if (esperar) terminar();
    }
    // The wait keeps the event loop turning, which the window needs in order to receive the
    // progress of the other thread; a plain sleep here would hold back those updates. The limit is
    // two minutes for a whole batch.
    void terminar() { QTRY_VERIFY_WITH_TIMEOUT(!ventana().procesando(), 120000); }

    QTableView* tabla() { return hijo<QTableView>(&ventana(), "tree_clientes"); }
    QTableView* conceptos() { return hijo<QTableView>(&ventana(), "tree_conceptos"); }
    QString concepto(int fila, int col) {
        return conceptos()->model()->index(fila, col).data().toString();
    }
    // The rectangle is in viewport coordinates, which is why clicks on it are sent to viewport()
    // and not to the view itself. It is only useful while the concepts tab is the one being shown.
    QRect rect_concepto(int fila, int col) {
        return conceptos()->visualRect(conceptos()->model()->index(fila, col));
    }
    QString celda(int fila, int col) {
        return tabla()->model()->index(fila, col).data().toString();
    }
    // Returns one text per visible row from top to bottom, so a single comparison checks the order
    // and the filter together.
    QStringList columna(int col) {
        QStringList r;
        for (int f = 0; f < tabla()->model()->rowCount(); ++f) r << celda(f, col);
        return r;
    }
    void clic_encabezado(int col) {
        QHeaderView* h = tabla()->horizontalHeader();
        // Aims at the middle of the section, away from the edges where a press would start a
        // column resize. A section at 200 that is 100 wide is clicked at x = 250.
        const int x = h->sectionViewportPosition(col) + h->sectionSize(col) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    // A plain click replaces the selection and one with Ctrl adds the row to it, so a pair is
    // selected by calling this once without a modifier and once with it.
    void clic_fila(int fila, Qt::KeyboardModifiers mod = {}) {
        const QRect r = tabla()->visualRect(tabla()->model()->index(fila, col_contribuyente));
        QTest::mouseClick(tabla()->viewport(), Qt::LeftButton, mod, r.center());
    }

  private slots:
    void init() {
        armar_escena();
        _ajustes = std::make_unique<CarpetaTemporal>();
        // Must run before the window opens its settings, since setPath does not affect QSettings
        // objects that already exist. Without it the recent folders of the person running the
        // tests would be read and overwritten.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, q(_ajustes->ruta()));
        _e->escribir("RAG.csv", kBase);
        // Only 2023 and 2024 have a value, and tests rely on the gap: a report for 2022 cannot be
        // measured against the thresholds and ends as "sin indicación".
        _e->escribir("UVT.csv", "Año;UVT\r\n2023;42412\r\n2024;47065\r\n");
    }
    void cleanup() {
        // Done here and not at the end of the test that sets it, because a failed check returns
        // early and the fixed date would leak into the tests that follow. Unsetting a variable
        // that was not set does no harm.
        qunsetenv("VELKOR_HOY");
        // The window goes before the scene, since it was built with the scene's locator and talks
        // to its scripted dialogs.
        _v.reset();
        _ajustes.reset();
        soltar_escena();
    }

    void cincuenta_reportes_avanzan_y_cancelar_deja_el_resto_en_cola() {
        const std::string dir = carpeta("Reportes de la temporada");
        for (int i = 0; i < 50; ++i) {
            std::vector<FilaReporte> filas;
            // Each report carries 240 rows, 120 of each concept. The test needs work still pending
            // when cancel is pressed, so shrinking this could let the batch end first and make the
            // check for fewer than 50 fail.
            for (int k = 0; k < 120; ++k) {
                filas.push_back({"BANCO UNO", "Saldo cuenta de ahorros", 1000.0 + k, "", ""});
                filas.push_back({"EMPRESA UNO", "Salarios", 2000.0 + k, "", ""});
            }
            char nombre[64];
            // The zero padding makes name order equal to numeric order; without it cliente_10
            // would come before cliente_2 and the first row check would depend on luck.
            std::snprintf(nombre, sizeof nombre, "cliente_%02d.xlsx", i);
            escribir_reporte(dir + "/" + nombre, "CLIENTE NUMERO " + std::to_string(i),
                             std::to_string(10000000 + i), 2024, filas);
        }
        auto* barra = hijo<QProgressBar>(&ventana(), "barra_progreso");
        auto* cancelar = hijo<QPushButton>(&ventana(), "btn_cancelar");
        std::vector<int> valores;
        QStringList textos;
        // Runs at every change of the bar and keeps the value next to the label text of that
        // instant, so the texts can be checked after the batch has ended. It also presses cancel
        // when the bar reaches 10, from inside the update itself, so the click lands at a known
        // point of the batch.
        const auto conexion = connect(barra, &QProgressBar::valueChanged, this, [&](int v) {
            valores.push_back(v);
            textos << hijo<QLabel>(&ventana(), "lbl_progreso")->text();
            if (v == 10) QTest::mouseClick(cancelar, Qt::LeftButton);
        });
        elegir(dir, false);
        // Todos en la lista desde el principio, en orden de nombre.
        QCOMPARE(tabla()->model()->rowCount(), 50);
        QCOMPARE(celda(0, col_contribuyente), QStringLiteral("cliente_00.xlsx"));
        terminar();

        QVERIFY(valores.size() >= 10);
        QVERIFY(std::is_sorted(valores.begin(), valores.end()));
        // Clients are numbered from 0, so the third report belongs to CLIENTE NUMERO 2. If that
        // exact text was not caught, a line of the same form for another client is accepted.
        QVERIFY(textos.contains(QStringLiteral("Procesando 3 de 50 — CLIENTE NUMERO 2")) ||
                textos.join(QLatin1Char('|')).contains(QStringLiteral(" de 50 — CLIENTE NUMERO")));
        const int hechos = barra->value();
        // The count is a range and not exactly 10 because the worker may finish more reports
        // before it notices the cancellation.
        QVERIFY2(hechos >= 10 && hechos < 50, qPrintable(QString::number(hechos)));
        QStringList estados = columna(col_estado);
        QCOMPARE(estados.count(QStringLiteral("Libro escrito")), hechos);
        // Together with the previous check this accounts for the 50 rows: each one is either
        // written or still waiting, and none is left half done or marked as failed by the
        // cancellation.
        QCOMPARE(estados.count(QStringLiteral("En cola")), 50 - hechos);
        // Los libros escritos están enteros y no queda ningún temporal.
        const std::string libros = dir + "/Libros Maestros";
        const auto escritos = archivos(libros);
        QCOMPARE(static_cast<int>(escritos.size()), hechos);
        for (const std::string& a : escritos) {
            // rfind with position 0 works as a "starts with" test. The size is compared first
            // because size() - 5 is unsigned and would wrap around for a shorter name. A leftover
            // temporary file would fail one of the two ends.
            QVERIFY2(a.rfind("Exogena_Renta_CLIENTE_NUMERO_", 0) == 0 && a.size() > 5 &&
                         a.substr(a.size() - 5) == ".xlsx",
                     a.c_str());
            const auto libro = xlsx::LibroXlsx::abrir(libros + "/" + a);
            libro.comprobar_partes();
            QCOMPARE(libro.numero_hojas(), std::size_t{3});
        }
        QVERIFY(hijo<QPushButton>(&ventana(), "btn_procesar")->isEnabled());
        // The lambda has to be gone before the second run, or the bar reaching 10 again would
        // press cancel once more.
        disconnect(conexion);

        // Lo que quedó en cola se procesa con el botón.
        QTest::mouseClick(hijo<QPushButton>(&ventana(), "btn_procesar"), Qt::LeftButton);
        terminar();
        // Counting 50 here and 50 files below shows that the second run took up the waiting
        // reports without writing numbered duplicates of those already done.
        QCOMPARE(columna(col_estado).count(QStringLiteral("Libro escrito")), 50);
        QCOMPARE(archivos(libros).size(), std::size_t{50});
    }

    void ordena_por_debe_declarar_y_filtra_sin_tildes() {
        const std::string dir = carpeta("reportes");
        // Sí (patrimonio sobre el tope), No, y sin indicación (2022 no tiene UVT).
        escribir_reporte(dir + "/a.xlsx", "MARÍA LÓPEZ", "1", 2024, filas_conocidas(1000, 1000));
        // The 2024 threshold is 4.500 × 47.065 = 211.792.500, so 300.000.000 is above it and the
        // 1.000 of the first report is well below.
        escribir_reporte(dir + "/b.xlsx", "JOSÉ GÓMEZ", "2", 2024,
                         filas_conocidas(300000000, 1000));
        escribir_reporte(dir + "/c.xlsx", "JOSE GOMEZ PAZ", "3", 2022, filas_conocidas(5, 5));
        elegir(dir);
        clic_encabezado(col_debe_declarar);
        QCOMPARE(columna(col_debe_declarar),
                 QStringList({QStringLiteral("Sí"), QStringLiteral("No, según el reporte"),
                              QStringLiteral("sin indicación")}));
        const QModelIndex si = tabla()->model()->index(0, col_debe_declarar);
        QCOMPARE(si.data(Qt::ForegroundRole).value<QBrush>().color(), paleta::ambar);
        QCOMPARE(tabla()
                     ->model()
                     ->index(1, col_debe_declarar)
                     .data(Qt::ForegroundRole)
                     .value<QBrush>()
                     .color(),
                 paleta::verde);
        // A second click on the same heading reverses the order, so the row without an indication
        // moves from last to first.
        clic_encabezado(col_debe_declarar);
        QCOMPARE(columna(col_debe_declarar).front(), QStringLiteral("sin indicación"));
        // Los montos se ordenan como números, no como textos.
        clic_encabezado(col_patrimonio);
        // The assets are 5, 1.000 and 300.000.000. Compared as text, "$1.000" would come first and
        // "$5" last, which is the opposite of what is expected for the 5.
        QCOMPARE(columna(col_contribuyente),
                 QStringList({QStringLiteral("JOSE GOMEZ PAZ"), QStringLiteral("MARÍA LÓPEZ"),
                              QStringLiteral("JOSÉ GÓMEZ")}));

        auto* filtro = hijo<QLineEdit>(&ventana(), "ent_filtro");
        QTest::mouseClick(filtro, Qt::LeftButton);
        // Typed in lower case and with its accent, it has to find both JOSÉ GÓMEZ and JOSE GOMEZ
        // PAZ; further down, LOPEZ without an accent finds MARÍA LÓPEZ.
        teclear(filtro, QStringLiteral("gómez"));
        QCOMPARE(tabla()->model()->rowCount(), 2);
        // With the old text selected, the first key typed replaces it; otherwise the new word
        // would be appended and nothing would match.
        filtro->selectAll();
        teclear(filtro, QStringLiteral("LOPEZ"));
        QCOMPARE(columna(col_contribuyente), QStringList({QStringLiteral("MARÍA LÓPEZ")}));
        filtro->selectAll();
        QTest::keyClick(filtro, Qt::Key_Delete);
        QCOMPARE(tabla()->model()->rowCount(), 3);
    }

    void ordena_por_dias_restantes_y_muestra_el_vencimiento() {
        // Fixes "today" so the remaining days do not depend on the clock: 30 July is -3, 11 August
        // is 9 and 12 August is 10. It has to be set before the reports are processed.
        qputenv("VELKOR_HOY", "2025-08-02");
        const std::string dir = carpeta("reportes");
        // 01-02 por el calendario (martes 12 de agosto); 03-04 y 05-06 por Plazos.csv.
        _e->escribir("Plazos.csv",
                     "Año gravable;Dígitos;Fecha\r\n2024;03-04;2025-07-30\r\n"
                     "2024;05-06;2025-08-11\r\n");
        escribir_reporte(dir + "/a.xlsx", "ANA", "52123401", 2024,
                         filas_conocidas(300000000, 1000));
        // The digit after the hyphen does not count for the deadline: 800200304-5 ends in 04 and
        // falls in the pair 03-04. Likewise 7005 belongs to 05-06 and 52123401 to 01-02.
        escribir_reporte(dir + "/b.xlsx", "BETO", "800200304-5", 2024, filas_conocidas(1, 1));
        escribir_reporte(dir + "/c.xlsx", "CARLA", std::nullopt, 2024, filas_conocidas(1, 1));
        escribir_reporte(dir + "/d.xlsx", "DORA", "7005", 2024, filas_conocidas(1, 1));
        elegir(dir);
        auto* m = tabla()->model();
        // Pins the position of the two deadline columns: the date comes right after the reason and
        // the days right before the state. Inserting a column between them breaks these checks.
        QCOMPARE(m->headerData(col_motivo + 1, Qt::Horizontal).toString(), QStringLiteral("Vence"));
        QCOMPARE(m->headerData(col_estado - 1, Qt::Horizontal).toString(),
                 QStringLiteral("Días restantes"));

        // Como números (no "-3" < "10" < "9") y la fila sin fecha al final en los dos sentidos.
        clic_encabezado(col_dias);
        QCOMPARE(columna(col_contribuyente),
                 QStringList({QStringLiteral("BETO"), QStringLiteral("DORA"), QStringLiteral("ANA"),
                              QStringLiteral("CARLA")}));
        QCOMPARE(columna(col_dias), QStringList({QStringLiteral("-3"), QStringLiteral("9"),
                                                 QStringLiteral("10"), QString()}));
        clic_encabezado(col_dias);
        QCOMPARE(columna(col_contribuyente),
                 QStringList({QStringLiteral("ANA"), QStringLiteral("DORA"), QStringLiteral("BETO"),
                              QStringLiteral("CARLA")}));
        // This sort also decides the row numbers used below: BETO 0, DORA 1, ANA 2 and CARLA 3.
        // Changing the sorting or the dates means updating those constants.
        clic_encabezado(col_vence);
        QCOMPARE(columna(col_vence),
                 QStringList({QStringLiteral("2025-07-30"), QStringLiteral("2025-08-11"),
                              QStringLiteral("2025-08-12"), QStringLiteral("Sin fecha")}));

        // Con fecha: el día, los dígitos y la fuente; y los días en palabras. Un cliente que
        // no debe declarar según el reporte también la lleva, como en el resumen.
        const int ana = 2, beto = 0, carla = 3;
        QCOMPARE(celda(ana, col_contribuyente), QStringLiteral("ANA"));
        QCOMPARE(m->index(ana, col_vence).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("martes 12 de agosto de 2025 — dígitos 01-02 del NIT/CC, según "
                                "el calendario"));
        QCOMPARE(m->index(ana, col_dias).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("faltan 10 días (según el calendario)"));
        QCOMPARE(celda(beto, col_debe_declarar), QStringLiteral("No, según el reporte"));
        QCOMPARE(m->index(beto, col_dias).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("venció hace 3 días (según Plazos.csv)"));
        QCOMPARE(m->index(beto, col_vence).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("miércoles 30 de julio de 2025 — dígitos 03-04 del NIT/CC, según "
                                "Plazos.csv"));
        // Both cells of the row turn red because its date is already past, even though this client
        // is not obliged to declare according to the report.
        for (int col : {col_vence, col_dias})
            QCOMPARE(m->index(beto, col).data(Qt::ForegroundRole).value<QBrush>().color(),
                     paleta::rojo);
        // Sin NIT/CC: no se adivina la fecha; la razón va en la ayuda.
        QCOMPARE(celda(carla, col_contribuyente), QStringLiteral("CARLA"));
        QCOMPARE(celda(carla, col_vence), QStringLiteral("Sin fecha"));
        QCOMPARE(celda(carla, col_dias), QString());
        for (int col : {col_vence, col_dias})
            QCOMPARE(m->index(carla, col).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Sin fecha: el reporte no trae el NIT/CC"));
        QCOMPARE(m->index(carla, col_vence).data(Qt::ForegroundRole).value<QBrush>().color(),
                 paleta::pizarra);
    }

    void un_concepto_de_tres_clientes_se_aprende_una_vez_y_rehace_sus_libros() {
        const std::string dir = carpeta("reportes");
        // The same unknown payer and concept goes into three reports, next to rows the base does
        // know, so the concepts tab must group them into one row instead of showing three.
        for (const char* n : {"uno", "dos", "tres"}) {
            auto filas = filas_conocidas(1000, 1000);
            filas.push_back(
                {"FIDUCIARIA DESCONOCIDA", "Participacion fondo colectivo", 777, "", ""});
            escribir_reporte(dir + "/" + n + ".xlsx", std::string("CLIENTE ") + n, "9", 2024,
                             filas);
        }
        escribir_reporte(dir + "/cuatro.xlsx", "CLIENTE CUATRO", "8", 2024, filas_conocidas(1, 1));
        elegir(dir);
        QCOMPARE(conceptos()->model()->rowCount(), 1);
        QCOMPARE(concepto(0, cc_clientes), QStringLiteral("3"));
        // The amounts of the clients are added up: 3 × 777 = 2.331.
        QCOMPARE(concepto(0, cc_total), QStringLiteral("$2.331"));
        QCOMPARE(columna(col_por_revisar).count(QStringLiteral("1")), 3);

        // En la pestaña: la fila, el documento escrito en su caja y el botón.
        auto* pestanas = hijo<QTabWidget>(&ventana(), "pestanas");
        pestanas->setCurrentIndex(1);
        // The newly shown tab must be laid out before asking for cell rectangles, which would
        // otherwise not match what is on screen.
        QApplication::processEvents();
        const QRect doc = rect_concepto(0, cc_doc);
        QTest::mouseClick(conceptos()->viewport(), Qt::LeftButton, {}, doc.center());
        // F2 acts on the current cell, so the click just before it is what decides that the
        // document column is the one edited.
        QTest::keyClick(conceptos(), Qt::Key_F2);
        auto* editor = conceptos()->findChild<QComboBox*>();
        QVERIFY(editor && editor->isEditable());
        QCOMPARE(editor->currentText(), concepto(0, cc_doc));
        QVERIFY(editor->count() > 0);  // los documentos conocidos de la base
        // Las teclas van a la caja, que es la que tiene el foco (su línea de texto las recibe
        // por ella).
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Extracto Fondo Colectivo 2024"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(concepto(0, cc_doc), QStringLiteral("Extracto Fondo Colectivo 2024"));
        const QRect tercero = rect_concepto(0, cc_tercero);
        // Clicking a column other than the document one leaves the row selected with no editor
        // open, which is the state the learn button is used in.
        QTest::mouseClick(conceptos()->viewport(), Qt::LeftButton, {}, tercero.center());
        auto* aprender = hijo<QPushButton>(&ventana(), "btn_aprender");
        QVERIFY(aprender->isEnabled());
        QTest::mouseClick(aprender, Qt::LeftButton);
        terminar();

        // Una sola fila nueva en la base, con el año como marcador.
        const std::string base = _e->leer("RAG.csv");
        // The old content must remain byte for byte at the start of the file: learning appends and
        // does not rewrite what was there.
        QCOMPARE(base.substr(0, kBase.size()), kBase);
        QVERIFY2(base.substr(kBase.size())
                         .find("FIDUCIARIA DESCONOCIDA;Participacion fondo "
                               "colectivo;Extracto Fondo Colectivo [A.G]") != std::string::npos,
                 base.c_str());
        // One line break in the added part means one new row, although three clients were waiting
        // for the answer.
        QCOMPARE(std::count(base.begin() + static_cast<long>(kBase.size()), base.end(), '\n'), 1L);
        QCOMPARE(conceptos()->model()->rowCount(), 0);
        // Los tres libros llevan la respuesta; el del cuarto cliente no se rehízo.
        const std::string libros = dir + "/Libros Maestros";
        for (const char* n : {"uno", "dos", "tres"}) {
            const auto textos = textos_del_libro(libros + "/Exogena_Renta_CLIENTE_" +
                                                 std::string(n) + "_AG2024.xlsx");
            // The base keeps the document with [A.G] in place of the year, while each book shows
            // it with the report's own year, 2024.
            QVERIFY2(std::find(textos.begin(), textos.end(), "• Extracto Fondo Colectivo 2024") !=
                         textos.end(),
                     n);
        }
        QCOMPARE(columna(col_por_revisar).count(QStringLiteral("0")), 4);
        QCOMPARE(archivos(libros).size(), std::size_t{4});  // reemplazados, no numerados
    }

    void el_resumen_exportado_es_el_de_velkor_lote() {
        const std::string dir = carpeta("reportes con ñ");
        escribir_reporte(dir + "/a.xlsx", "ANA PÉREZ", "52123456", 2024,
                         filas_conocidas(300000000, 5000000));
        escribir_reporte(dir + "/b.xlsx", "BETO RÍOS", "1", 2023,
                         {{"DESCONOCIDO S.A.", "Pagos varios", 10, "", ""}});
        escribir_reporte(dir + "/c.xlsx", "CARLA SIN FILAS", "2", 2024, {});
        escribir_archivo(dir + "/d.xlsx", "esto no es un libro");
        elegir(dir);
        // Row 3 is d.xlsx, which holds plain text. Its failure stays in its own state cell and the
        // other reports are still processed.
        QVERIFY(columna(col_estado)[3].startsWith(QStringLiteral("No se pudo leer el reporte: ")));
        QCOMPARE(columna(col_estado)[0], QStringLiteral("Libro escrito"));  // el lote siguió

        const std::string libros = dir + "/Libros Maestros";
        const std::string base = _e->ruta("RAG.csv");
        // Los mismos plazos que velkor-lote encuentra junto a él.
        escribir_archivo(_e->ruta("Plazos.csv"),
                         leer_archivo(std::string(VELKOR_DIR_BUILD) + "/Plazos.csv"));
        for (const char* ext : {"csv", "xlsx"}) {
            const std::string mio = _e->ruta(std::string("temporada.") + ext);
            _guion->respuestas_guardar.push_back(q(mio));
            QTest::mouseClick(hijo<QPushButton>(&ventana(), "btn_exportar"), Qt::LeftButton);
            // Los libros se borran y velkor-lote los escribe con los mismos nombres.
            for (const std::string& a : archivos(libros)) fs::remove(libros + "/" + a);
            const std::string suyo = _e->ruta(std::string("lote.") + ext);
            // Paths go between single quotes because the folder names contain spaces and ñ. The
            // output folder is the one the window used, emptied just before, so both programs
            // arrive at the same book names, which the summary comparison depends on.
            std::string orden = std::string("'") + VELKOR_DIR_BUILD + "/velkor-lote' --base '" +
                                base + "' --resumen '" + suyo + "' -o '" + libros + "'";
            // The reports are passed in the same order as the rows of the table; another order
            // would change the order of the summary and break the equality.
            for (const char* r : {"a", "b", "c", "d"}) orden += " '" + dir + "/" + r + ".xlsx'";
            orden += " >/dev/null 2>&1";
            QCOMPARE(std::system(orden.c_str()) != 0, true);  // d.xlsx falla
            if (std::string(ext) == "csv") {
                // The CSV is compared byte for byte, so separators, line endings and encoding
                // count too. The workbook is compared by its cells instead, since the container
                // around them is not what matters.
                QCOMPARE(leer_archivo(mio), leer_archivo(suyo));
            } else {
                std::vector<std::string> de_mio, de_suyo;
                for (auto [ruta, destino] :
                     {std::pair{&mio, &de_mio}, std::pair{&suyo, &de_suyo}}) {
                    const auto libro = xlsx::LibroXlsx::abrir(*ruta);
                    libro.recorrer_hoja(0, [&](const xlsx::Celda& c) {
                        // Each cell becomes a text such as "2:1=ANA PÉREZ", so a value that moved
                        // to another row or column is noticed as well as one that changed.
                        destino->push_back(std::to_string(c.fila) + ":" +
                                           std::to_string(c.columna) + "=" +
                                           xlsx::texto_de_valor(c.valor));
                    });
                }
                // Guards against an equality that proves nothing, such as two sheets read as
                // empty.
                QVERIFY(de_mio.size() > 20);
                QCOMPARE(de_mio, de_suyo);
            }
        }
    }

    void compara_dos_filas_del_mismo_nit_y_abre_el_libro() {
        const std::string dir = carpeta("reportes");
        // The same number is written with dots in one year and without them in the other, and both
        // must count as one client for the comparison to be offered.
        escribir_reporte(dir + "/2023.xlsx", "ANA PÉREZ", "52.123.456", 2023,
                         filas_conocidas(1000, 1000));
        escribir_reporte(dir + "/2024.xlsx", "ANA PÉREZ", "52123456", 2024,
                         filas_conocidas(5000, 1000));
        escribir_reporte(dir + "/otro.xlsx", "OTRO", "77", 2024, filas_conocidas(1, 1));
        elegir(dir);
        auto* comparar = hijo<QPushButton>(&ventana(), "btn_comparar");
        QVERIFY(comparar->isEnabled());  // dos años de un NIT/CC: ofrecida sin elegir
        clic_fila(0);
        clic_fila(2, Qt::ControlModifier);  // 2023 y "otro": NIT distintos
        QVERIFY(!comparar->isEnabled());
        // The plain click drops the previous pair before the new one is chosen; with Ctrl here,
        // three rows would end up selected.
        clic_fila(0);
        clic_fila(1, Qt::ControlModifier);
        QVERIFY(comparar->isEnabled());
        QTest::mouseClick(comparar, Qt::LeftButton);
        const auto abiertos = _guion->de_tipo("abrir_con");
        QCOMPARE(abiertos.size(), std::size_t{1});
        const QString ruta = abiertos[0].extra1;
        // In the file name the space and the É of ANA PÉREZ each become one underscore, and the
        // two years follow, the earlier one first.
        QCOMPARE(QFileInfo(ruta).fileName(),
                 QStringLiteral("Comparacion_ANA_P_REZ_AG2023_AG2024.xlsx"));
        QCOMPARE(QFileInfo(ruta).absolutePath(), q(dir + "/Libros Maestros"));
        const auto libro = xlsx::LibroXlsx::abrir(s(ruta));
        QCOMPARE(libro.nombre_hoja(0), std::string("Comparación"));

        // Doble clic abre el libro del cliente; si no se puede, el aviso.
        _guion->fallo_abridor = "sin aplicación";
        const QRect r = tabla()->visualRect(tabla()->model()->index(2, col_estado));
        QTest::mouseClick(tabla()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tabla()->viewport(), Qt::LeftButton, {}, r.center());
        // The attempt is recorded even though the opener was told to fail, so both the path
        // requested and the warning shown afterwards can be checked.
        QCOMPARE(_guion->de_tipo("abrir_con").back().extra1,
                 q(dir + "/Libros Maestros/Exogena_Renta_OTRO_AG2024.xlsx"));
        QCOMPARE(_guion->de_tipo("advertir").back().texto,
                 QStringLiteral("No se pudo abrir automáticamente el archivo:\nsin aplicación"));
    }

    void nunca_reemplaza_el_libro_de_otro_cliente() {
        const std::string dir = carpeta("reportes");
        const std::string libros = carpeta("reportes/Libros Maestros");
        // Otro cliente cuyo nombre coincide en los primeros 30 caracteres.
        const std::string ajeno =
            libros + "/Exogena_Renta_COMERCIALIZADORA_INTERNACIONAL_AG2024.xlsx";
        escribir_archivo(ajeno, "libro de otro cliente");
        // COMERCIALIZADORA INTERNACIONAL is exactly 30 characters (16 + 1 + 13), so the names of
        // both clients shorten to the same text as the file already there and differ only beyond
        // the cut.
        escribir_reporte(dir + "/a.xlsx", "COMERCIALIZADORA INTERNACIONAL DEL NORTE", "1", 2024,
                         filas_conocidas(1, 1));
        escribir_reporte(dir + "/b.xlsx", "COMERCIALIZADORA INTERNACIONAL DEL SUR", "2", 2024,
                         filas_conocidas(1, 1));
        elegir(dir);
        QCOMPARE(leer_archivo(ajeno), std::string("libro de otro cliente"));
        // The space before "(2)" sorts ahead of the dot of ".xlsx", which is why the numbered
        // books come first in the expected list.
        QCOMPARE(archivos(libros),
                 (std::vector<std::string>{
                     "Exogena_Renta_COMERCIALIZADORA_INTERNACIONAL_AG2024 (2).xlsx",
                     "Exogena_Renta_COMERCIALIZADORA_INTERNACIONAL_AG2024 (3).xlsx",
                     "Exogena_Renta_COMERCIALIZADORA_INTERNACIONAL_AG2024.xlsx"}));
        // Procesar de nuevo reemplaza el libro propio, no numera otro.
        clic_fila(1);
        // The action is triggered directly instead of through the context menu, and works on the
        // row selected just before.
        hijo<QAction>(tabla(), "acc_procesar_de_nuevo")->trigger();
        terminar();
        QCOMPARE(archivos(libros).size(), std::size_t{3});
        QCOMPARE(leer_archivo(ajeno), std::string("libro de otro cliente"));
        // Quitar de la lista.
        clic_fila(0);
        hijo<QAction>(tabla(), "acc_quitar")->trigger();
        QCOMPARE(tabla()->model()->rowCount(), 1);
    }

    void soltar_una_carpeta_y_archivos() {
        const std::string dir = carpeta("soltados");
        escribir_reporte(dir + "/a.xlsx", "UNO", "1", 2024, filas_conocidas(1, 1));
        // The extension in capitals must be taken as a report too, while notas.csv must be left
        // out both when found inside the folder and when dropped by itself. That leaves three
        // rows.
        escribir_reporte(dir + "/b.XLSX", "DOS", "2", 2024, filas_conocidas(1, 1));
        escribir_archivo(dir + "/notas.csv", "x");
        const std::string suelto = _e->ruta("suelto.xlsx");
        escribir_reporte(suelto, "TRES", "3", 2024, filas_conocidas(1, 1));
        QMimeData datos;
        datos.setUrls({QUrl::fromLocalFile(q(dir)), QUrl::fromLocalFile(q(suelto)),
                       QUrl::fromLocalFile(q(dir + "/notas.csv"))});
        QDragEnterEvent entra(QPoint(10, 10), Qt::CopyAction, &datos, Qt::LeftButton, {});
        QApplication::sendEvent(&ventana(), &entra);
        // A window that does not accept the entry would not be sent the drop by the system, so
        // this is checked apart from the drop, which the test sends on its own.
        QVERIFY(entra.isAccepted());
        QDropEvent suelta(QPointF(10, 10), Qt::CopyAction, &datos, Qt::LeftButton, {});
        QApplication::sendEvent(&ventana(), &suelta);
        terminar();
        QCOMPARE(
            columna(col_contribuyente),
            QStringList({QStringLiteral("UNO"), QStringLiteral("DOS"), QStringLiteral("TRES")}));
        QCOMPARE(columna(col_estado).count(QStringLiteral("Libro escrito")), 3);
    }

    void un_libro_sin_encabezado_de_exogena_se_procesa_con_su_aviso_en_el_estado() {
        const std::string dir = carpeta("reportes");
        escribir_reporte(dir + "/otra cosa.xlsx", std::nullopt, std::nullopt, std::nullopt,
                         filas_conocidas(1, 1));
        elegir(dir);
        const QString estado = celda(0, col_estado);
        // The missing heading does not stop the report: the book is written and the notice travels
        // in the state text, shown in amber instead of as a failure.
        QVERIFY2(
            estado.startsWith(QStringLiteral("Libro escrito; aviso: «otra cosa.xlsx» no parece "
                                             "un reporte de exógena")),
            qPrintable(estado));
        QCOMPARE(
            tabla()->model()->index(0, col_estado).data(Qt::ForegroundRole).value<QBrush>().color(),
            paleta::ambar);
    }

    void las_carpetas_recientes_se_recuerdan_al_volver_a_abrir() {
        std::vector<std::string> dirs;
        // Nine folders are used, one more than the list remembers, so the first one, c0, must fall
        // out.
        for (int i = 0; i < 9; ++i) {
            dirs.push_back(carpeta("c" + std::to_string(i)));
            escribir_reporte(dirs.back() + "/r.xlsx", "C" + std::to_string(i), "1", 2024,
                             filas_conocidas(1, 1));
            elegir(dirs.back());
        }
        const QString libros = q(_e->ruta("mis libros"));
        _guion->respuestas_carpeta.push_back(libros);
        QTest::mouseClick(hijo<QPushButton>(&ventana(), "btn_salida"), Qt::LeftButton);
        _v.reset();  // cerrar y volver a abrir

        QStringList esperadas;
        // Newest first: c8 down to c1, eight entries. Position 3 of the menu is therefore c5, the
        // folder reopened below.
        for (int i = 8; i >= 1; --i) esperadas << q(dirs[static_cast<std::size_t>(i)]);
        QCOMPARE(ventana().recientes(), esperadas);
        // The chosen folder for the books also outlives the window, and the report processed
        // afterwards must leave its book there and not beside the report.
        QCOMPARE(ventana().carpeta_libros(), libros);
        QMenu* menu = hijo<QToolButton>(&ventana(), "btn_recientes")->menu();
        QCOMPARE(menu->actions().size(), 8);
        menu->actions().at(3)->trigger();
        terminar();
        QCOMPARE(columna(col_contribuyente), QStringList({QStringLiteral("C5")}));
        QVERIFY(fs::exists(s(libros) + "/Exogena_Renta_C5_AG2024.xlsx"));
        // El diálogo de carpeta empieza en la última elegida.
        _guion->respuestas_carpeta.push_back(std::nullopt);
        QTest::mouseClick(hijo<QPushButton>(&ventana(), "btn_elegir"), Qt::LeftButton);
        // Picking a folder from the recent ones counts as choosing it, so the dialog starts in c5
        // and not in c8, the last one picked with the button.
        QCOMPARE(_guion->de_tipo("carpeta").back().extra1, q(dirs[5]));
    }

    // Una base que existe y no se lee se dice una vez, con la frase de velkor-lote, y la tanda
    // sigue con solo reglas e inferencia.
    void una_base_que_no_se_lee_se_avisa_una_vez_y_se_sigue() {
        // The length is explicit because the text contains zero bytes, where a plain C string
        // would end: two bytes of mark plus three letters of two bytes make 8. The literal is
        // split before the C because it is a hexadecimal digit and would be read as part of \xFE.
        _e->escribir("RAG.csv", std::string("\xFF\xFE"
                                            "C\0o\0n\0",
                                            8));  // UTF-16
        const std::string dir = carpeta("reportes");
        escribir_reporte(dir + "/a.xlsx", "UNO", "1", 2024, filas_conocidas(1, 1));
        elegir(dir);
        // Retried because the warning may reach the window slightly after the batch is reported as
        // finished.
        QTRY_COMPARE(_guion->de_tipo("advertir").size(), std::size_t{1});
        const Llamada aviso = _guion->de_tipo("advertir")[0];
        QCOMPARE(aviso.titulo, QStringLiteral("Atención"));
        QVERIFY2(aviso.texto.startsWith(q("La base de conocimiento «" + _e->ruta("RAG.csv") +
                                          "» está en UTF-16; guárdelo como UTF-8; se sigue con "
                                          "una base vacía (solo reglas e inferencia).")),
                 qPrintable(aviso.texto));
        QCOMPARE(columna(col_estado), QStringList({QStringLiteral("Libro escrito")}));
        // With an empty base, the two concepts that are otherwise known remain for review.
        QCOMPARE(columna(col_por_revisar), QStringList({QStringLiteral("2")}));
        clic_fila(0);
        hijo<QAction>(tabla(), "acc_procesar_de_nuevo")->trigger();
        terminar();
        // Processing again meets the same unreadable base, and the count staying at 1 shows that
        // the warning is not repeated.
        QCOMPARE(_guion->de_tipo("advertir").size(), std::size_t{1});
    }

    // Abierta desde la ventana principal, la tanda usa la carpeta compartida en uso al empezar,
    // aunque se eligiera después de abrir la ventana; y al dejarla, de nuevo la personal.
    void la_tanda_usa_la_carpeta_compartida_en_uso() {
        // The shared folder is global state of the program. This guard puts it back when the test
        // ends, including the early return of a failed check, and being declared first it is
        // destroyed last, after the window and the temporary folder.
        struct Personal {
            ~Personal() { conocimiento::usar_carpeta_compartida(""); }
        } al_salir;
        CarpetaTemporal firma;
        // The shared base has one entry more than the personal one, FERRETERÍA. The number of
        // concepts left to review therefore tells which of the two bases the batch used.
        escribir_archivo(firma.archivo("RAG.csv"),
                         kBase + "3;FERRETERÍA;Compras;Factura electrónica;Costos;Insumos\r\n");
        app::AppGemeloDravinExecutive app(app::detectar_capacidades(), _e->ubicador());
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTest::mouseClick(hijo<QPushButton>(&app, "btn_temporada"), Qt::LeftButton);
        auto* v = hijo<ventanas::VentanaTemporada>(&app, "ventana_temporada");
        QVERIFY(v);
        const std::string dir = carpeta("reportes");
        std::vector<FilaReporte> filas = filas_conocidas(1, 1);
        filas.push_back({"FERRETERÍA", "Compras", 5, "", ""});
        escribir_reporte(dir + "/a.xlsx", "UNO", "1", 2024, filas);
        auto* t = hijo<QTableView>(v, "tree_clientes");
        // Waits on the window opened by the main one, since terminar() would create and watch a
        // different window. It gives up after 6000 × 10 ms, one minute, and then returns the cell
        // as it is.
        auto por_revisar = [&] {
            for (int i = 0; i < 6000 && v->procesando(); ++i) QTest::qWait(10);
            return t->model()->index(0, col_por_revisar).data().toString();
        };
        // Called after the window is open and before the batch begins; a window that fixed its
        // base when it was built would show 1 instead of 0 here.
        conocimiento::usar_carpeta_compartida(firma.ruta());
        _guion->respuestas_carpeta.push_back(q(dir));
        QTest::mouseClick(hijo<QPushButton>(v, "btn_elegir"), Qt::LeftButton);
        QCOMPARE(por_revisar(), QStringLiteral("0"));
        conocimiento::usar_carpeta_compartida("");
        const QRect r = t->visualRect(t->model()->index(0, col_contribuyente));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
        hijo<QAction>(t, "acc_procesar_de_nuevo")->trigger();
        // The same report is processed again with the personal base, which lacks FERRETERÍA, so
        // one concept goes back to review.
        QCOMPARE(por_revisar(), QStringLiteral("1"));
    }

    void la_ventana_principal_la_abre_con_su_boton_y_con_ctrl_t() {
        app::AppGemeloDravinExecutive app(app::detectar_capacidades(), _e->ubicador());
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* btn = hijo<QPushButton>(&app, "btn_temporada");
        QCOMPARE(btn->text(), QStringLiteral("📂 Temporada (varios clientes)"));
        QTest::mouseClick(btn, Qt::LeftButton);
        auto* v = hijo<ventanas::VentanaTemporada>(&app, "ventana_temporada");
        // It must be a separate window that does not block the main one, so both can be used at
        // the same time.
        QVERIFY(v && v->isVisible() && v->isWindow() && !v->isModal());
        QCOMPARE(v->windowTitle(), QStringLiteral("Temporada de Declaración • Velkor Tax"));
        v->close();
        // Retried because closing the window does not necessarily destroy it at once; the next
        // part needs it gone in order to prove that Ctrl+T creates a new one.
        QTRY_VERIFY(!hijo<ventanas::VentanaTemporada>(&app, "ventana_temporada"));
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QTest::keyClick(&app, Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(hijo<ventanas::VentanaTemporada>(&app, "ventana_temporada"));
        QTest::keyClick(&app, Qt::Key_T, Qt::ControlModifier);
        // A second Ctrl+T while it is open must reuse the window already there and not add
        // another.
        QCOMPARE(app.findChildren<ventanas::VentanaTemporada*>().size(), 1);
    }

    void un_fallo_que_llega_al_manejador_se_muestra_como_error() {
        app::AppGemeloDravinExecutive app(app::detectar_capacidades(), _e->ubicador());
        _guion->fallo_abrir = "el diálogo no se pudo crear";
        QTest::mouseClick(hijo<QWidget>(&app, "drop_frame"), Qt::LeftButton);
        const auto errores = _guion->de_tipo("error");
        QCOMPARE(errores.size(), std::size_t{1});
        QCOMPARE(errores[0].titulo, QStringLiteral("Error"));
        QCOMPARE(errores[0].texto, QStringLiteral("el diálogo no se pudo crear"));
        // La ventana sigue usable: el siguiente clic abre el diálogo.
        _guion->fallo_abrir.reset();
        QTest::mouseClick(hijo<QWidget>(&app, "drop_frame"), Qt::LeftButton);
        // The failed attempt is recorded as well, so the two calls are the one that raised the
        // error and the one that worked afterwards.
        QCOMPARE(_guion->de_tipo("abrir").size(), std::size_t{2});
    }
};

QTEST_MAIN(PruebaTemporada)
#include "prueba_temporada.moc"

// Diálogo de revisión manejado como widget real: título por origen, cortes de 52
// caracteres, opciones de documento por año, elección de grupo frente a escritura,
// confirmación con codificación de años, uso único, cierre desde el marco y fallo al
// guardar en RAG.csv.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "apoyo_widgets.h"
#include "proceso/proceso.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/modal_concepto_nuevo.h"

using namespace velkor;
using estilo::q;
using estilo::s;
using prueba::hijo;

namespace {

// Costura que solo anota los mensajes (el diálogo muestra uno: el fallo al guardar).
class Anotador : public ventanas::Interaccion {
  public:
    // The leading type word lets a test tell an error from a notice when it reads the recorded
    // list.
    void informar(QWidget*, const QString& t, const QString& x) override { anotar(u"info", t, x); }
    void advertir(QWidget*, const QString& t, const QString& x) override { anotar(u"aviso", t, x); }
    void error(QWidget*, const QString& t, const QString& x) override { anotar(u"error", t, x); }
    // Answers "no" and, below, "no file chosen", without opening a window, so nothing can block a
    // test waiting for a person.
    bool preguntar(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> elegir_archivo_abrir(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> elegir_archivo_guardar(QWidget*, const QString&, const QString&,
                                                  const QString&, const QString&) override {
        return std::nullopt;
    }
    void abrir_con_aplicacion(const QString&) override {}
    QStringList mensajes;

  private:
    void anotar(QStringView tipo, const QString& t, const QString& x) {
        // One string per message, as type|title|text. A failed save is recorded as "error|Error al
        // Guardar|No se pudo guardar en RAG.csv:\n" plus the reason, and the tests compare against
        // that exact shape.
        mensajes << tipo.toString() + u'|' + t + u'|' + x;
    }
};

// Ubica un archivo de datos por nombre: la base de cada prueba vive en su carpeta temporal.
using Ubicador = std::function<std::string(const std::string&)>;

// Base proposal for the prediction tests. Its document ends in 2025, the default year of abrir, so
// it counts as a current-year document. The confidence is the one value the callers vary.
clasificacion::Clasificacion prediccion(double confianza) {
    return {"Certificado Tributario 2025", "Activos", "Bancos",
            clasificacion::Origen::prediccion_vectorial, confianza};
}

// Proposal from the heuristic route. Its group, Ingresos, differs from the one in prediccion, so
// switching to Activos in a test is a real change of group.
clasificacion::Clasificacion inferencia() {
    return {"Certificado de Ingresos y Retenciones 2025", "Ingresos", "Rentas no Laborales",
            clasificacion::Origen::inferencia_logica, 12.5};
}

}  // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and wraps every row in init and cleanup. A test normally opens its dialog with abrir,
// which leaves the window in _d and the answer in _terminado; the assertions then read those two,
// the recorded messages and RAG.csv on disk.
class PruebaModalConceptoNuevo : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared before _instalada, which is built from it. Members are destroyed in reverse order,
    // so the recorder outlives the installation; keep the two in this order.
    Anotador _anotador;
    std::optional<ventanas::InteraccionInstalada> _instalada;
    // Becomes null by itself when the dialog is destroyed. destruido waits for that, and cleanup
    // relies on it to avoid deleting a dialog twice.
    QPointer<ventanas::ModalConceptoNuevo> _d;
    conocimiento::RagDb _rag_db;  // índice en memoria que recibe lo aprendido
    // Two levels, three states: outer empty means the signal has not arrived, outer set with inner
    // empty means the dialog closed without an answer, and both set means there is an answer.
    // Tests must check the outer level before the inner one.
    std::optional<std::optional<proceso::ResultadoRevision>>
        _terminado;  // señal recibida y su valor

    // The folder belongs to the test object and is shared by all its tests, so this path is the
    // same in every one; init removes the file between them.
    std::string ruta_rag() const {
        return s(QDir(_dir.path()).filePath(QStringLiteral("RAG.csv")));
    }

    // Writes the bytes as given, without text mode, so the "\r\n" endings in the test rows reach
    // the disk unchanged. Call it before opening the dialog. A failed QVERIFY leaves this helper
    // but not the test that called it.
    void escribir_rag(const std::string& contenido) {
        QFile f(q(ruta_rag()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenido.data(), static_cast<qint64>(contenido.size()));
    }

    // A file that cannot be opened gives an empty string, the same as an empty file. Tests that
    // need to know that nothing was created ask QFile::exists instead.
    std::string leer_rag() const {
        QFile f(q(ruta_rag()));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray b = f.readAll();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }

    // The folder is copied into the lambda, so the returned function does not depend on this
    // object.
    Ubicador ubicar() const {
        const std::string base = s(_dir.path());
        return [base](const std::string& n) { return base + "/" + n; };
    }

    // Clears the previous answer, builds the dialog and then listens for its answer. There is no
    // show() here: the tests expect the window to be visible already on return. Call it once per
    // test, because _d holds a single dialog and cleanup deletes just the one it points to.
    ventanas::ModalConceptoNuevo* abrir(const clasificacion::Clasificacion& c,
                                        const std::string& tercero = "BANCO DE BOGOTA",
                                        const std::string& detalle = "Saldo cuenta de ahorros",
                                        int ag = 2025, Ubicador u = {}) {
        _terminado.reset();
        _d = new ventanas::ModalConceptoNuevo(nullptr, tercero, detalle, c, ag,
                                              servicios(tercero, detalle, ag, u));
        connect(_d, &ventanas::ModalConceptoNuevo::terminado, this,
                [this](const std::optional<proceso::ResultadoRevision>& r) { _terminado = r; });
        return _d;
    }

    // Los servicios que la corrida da al diálogo, sobre el RAG.csv de `u` (o de la prueba).
    proceso::ServiciosRevision servicios(const std::string& tercero, const std::string& detalle,
                                         int ag, Ubicador u = {}) {
        // An empty Ubicador converts to false, so callers that pass none get the file in the
        // temporary folder. Passing one redirects the write, as the failed save test does with a
        // folder that does not exist.
        return proceso::servicios_revision((u ? u : ubicar())("RAG.csv"), _rag_db, tercero, detalle,
                                           ag);
    }

    // Espera a que el diálogo se destruya (cierre diferido de Qt).
    bool destruido() {
        // qWaitFor keeps the event loop turning, which a deferred deletion needs in order to
        // happen. It gives up after 2000 ms and returns false, so a dialog that stays alive fails
        // the test instead of hanging it.
        return QTest::qWaitFor([this] { return _d.isNull(); }, 2000);
    }

    // Keeps the order of the list, since several tests check which option comes first or last.
    static QStringList opciones(const QComboBox* cb) {
        QStringList l;
        for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
        return l;
    }

    // Elige `texto` de la lista desplegable con el ratón, como una persona.
    static void elegir_de_lista(QComboBox* cb, const QString& texto) {
        // findText returns -1 when the text is missing; the check stops here and names the text,
        // before an invalid index is used.
        const int i = cb->findText(texto, Qt::MatchExactly);
        QVERIFY2(i >= 0, qPrintable(texto));
        cb->showPopup();
        QAbstractItemView* vista = cb->view();
        QTRY_VERIFY(vista->isVisible());
        const QModelIndex indice = cb->model()->index(i, 0);
        // Scroll first, then ask for the rectangle: an option outside the visible part of a long
        // list would otherwise give a point that the click cannot reach. visualRect is in viewport
        // coordinates, which is why the click goes to the viewport and not to the view.
        vista->scrollTo(indice);
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                          vista->visualRect(indice).center());
        // Waits for the list to close, so the caller looks at the combo boxes after the choice has
        // been handled.
        QTRY_VERIFY(!vista->isVisible());
    }

  private slots:
    // Runs before each test and each data row. Without it, a row saved by one test would turn up
    // among the options of the next, and the checks that RAG.csv does not exist would depend on
    // the order of execution.
    void init() {
        QVERIFY(_dir.isValid());
        QFile::remove(q(ruta_rag()));
        _rag_db = conocimiento::RagDb{};
        _anotador.mensajes.clear();
        _instalada.emplace(_anotador);
    }

    // Runs even when a test failed halfway and left its dialog open. The dialog goes first, while
    // the recorder is still installed; a modal window left alive would block the windows of the
    // next test.
    void cleanup() {
        if (_d) delete _d.data();
        _instalada.reset();
    }

    void ventana_modal_redimensionable() {
        auto* d = abrir(prediccion(87.5));
        QCOMPARE(d->windowTitle(),
                 QStringLiteral("🧠 Inferencia Semántica • Verificación de Criterio"));
        QCOMPARE(d->size(), QSize(640, 480));
        // A minimum below 640 x 480 together with the unlimited maximum shows that the window can
        // both shrink and grow from its starting size.
        QVERIFY(d->minimumSize().width() < 640 && d->minimumSize().height() < 480);
        QCOMPARE(d->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), d);
        // Until someone answers, the result is empty, even though the boxes already show a
        // proposal.
        QVERIFY(!d->resultado().has_value());
    }

    // The percentage is written in short form: 100.0 keeps one decimal and 33.33 keeps two. The
    // inference row carries a confidence of 24.99 that must not appear in its title, and its
    // colour is white instead of light blue.
    void titulo_por_origen_data() {
        QTest::addColumn<QString>("origen");
        QTest::addColumn<double>("confianza");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QColor>("color");
        const QColor celeste(0x38, 0xBD, 0xF8);
        QTest::newRow("87.5") << QStringLiteral("PREDICCION_VECTORIAL") << 87.5
                              << QStringLiteral("Predicción Vectorial (Confianza: 87.5%)")
                              << celeste;
        QTest::newRow("100.0") << QStringLiteral("PREDICCION_VECTORIAL") << 100.0
                               << QStringLiteral("Predicción Vectorial (Confianza: 100.0%)")
                               << celeste;
        QTest::newRow("33.33") << QStringLiteral("PREDICCION_VECTORIAL") << 33.33
                               << QStringLiteral("Predicción Vectorial (Confianza: 33.33%)")
                               << celeste;
        QTest::newRow("25 exacto")
            << QStringLiteral("PREDICCION_VECTORIAL") << 25.0
            << QStringLiteral("Predicción Vectorial (Confianza: 25.0%)") << celeste;
        QTest::newRow("inferencia")
            << QStringLiteral("INFERENCIA_LOGICA") << 24.99
            << QStringLiteral("Nuevo Concepto Detectado (Regla Heurística)") << QColor(Qt::white);
    }

    void titulo_por_origen() {
        QFETCH(QString, origen);
        QFETCH(double, confianza);
        QFETCH(QString, titulo);
        QFETCH(QColor, color);
        clasificacion::Clasificacion c = prediccion(confianza);
        // The column stores the origin as text; converting it here and overwriting the one set by
        // prediccion lets both origins share the same document, group and subgroup.
        c.origen = clasificacion::origen_de_texto(s(origen)).value();
        auto* d = abrir(c);
        QCOMPARE(hijo<QLabel>(d, "lbl_titulo")->text(), titulo);
        QCOMPARE(hijo<QLabel>(d, "lbl_titulo")->palette().color(QPalette::WindowText), color);
    }

    // Bajo el encabezado, una línea apagada dice en qué se basó la propuesta; lo que no cabe
    // se recorta con "…" y el texto entero queda en la ayuda emergente.
    void motivo_bajo_el_encabezado_data() {
        // The expected percentage comes from the confidence of 36.82 set in the test. This line
        // writes it with a decimal comma and a space, "36,82 %", unlike the title, which uses a
        // point.
        QTest::addColumn<QString>("tercero_base");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<bool>("recortado");
        QTest::newRow("predicción")
            << QStringLiteral("BANCOLOMBIA S.A.")
            << QStringLiteral(
                   "Basado en: BANCOLOMBIA S.A. — Saldo de cuentas de ahorro a 31 de "
                   "diciembre (36,82 %)")
            << false;
        // 120 letters X do not fit on one line at the starting width, which forces the shortened
        // branch of the test.
        QTest::newRow("largo") << QString(120, u'X')
                               << QStringLiteral("Basado en: ") + QString(120, u'X') +
                                      QStringLiteral(
                                          " — Saldo de cuentas de ahorro a 31 de "
                                          "diciembre (36,82 %)")
                               << true;
    }

    void motivo_bajo_el_encabezado() {
        QFETCH(QString, tercero_base);
        QFETCH(QString, esperado);
        QFETCH(bool, recortado);
        clasificacion::Clasificacion c = prediccion(36.82);
        // The record's first field, "12", is not part of the expected line; the other two are
        // joined with a dash.
        c.motivo.registro = {"12", s(tercero_base), "Saldo de cuentas de ahorro a 31 de diciembre"};
        auto* d = abrir(c);
        const QLabel* motivo = hijo<QLabel>(d, "lbl_motivo");
        const QLabel* titulo = hijo<QLabel>(d, "lbl_titulo");
        const QLabel* tercero = hijo<QLabel>(d, "lbl_tercero");
        QVERIFY(motivo->isVisible());
        QCOMPARE(motivo->toolTip(), esperado);
        if (recortado) {
            QVERIFY(motivo->text().endsWith(u'…'));
            // Dropping the final "…" must leave an exact beginning of the full text, so the cut
            // removes the tail and alters nothing before it.
            QVERIFY(esperado.startsWith(motivo->text().chopped(1)));
        } else {
            QCOMPARE(motivo->text(), esperado);
        }
        // Cabe en el ancho del diálogo, entre el encabezado y la primera fila del cuerpo.
        const QRect r(motivo->mapTo(d, QPoint(0, 0)), motivo->size());
        // The rectangle is in dialog coordinates. QRect::right() is the last pixel inside, left +
        // width - 1, hence the strict comparison: a label at x = 20 and 620 wide ends at 639,
        // which still fits in 640. bottom() works the same way below.
        QVERIFY(r.right() < d->width());
        QVERIFY(r.top() >= titulo->mapTo(d, QPoint(0, titulo->height())).y());
        QVERIFY(r.bottom() < tercero->mapTo(d, QPoint(0, 0)).y());
        // El estilo apagado de la pista: Segoe UI 8 cursiva, #64748B.
        QCOMPARE(motivo->font().pointSize(), 8);
        QVERIFY(motivo->font().italic());
        QCOMPARE(motivo->palette().color(QPalette::WindowText), QColor(0x64, 0x74, 0x8B));
    }

    void motivo_de_una_inferencia() {
        clasificacion::Clasificacion c = inferencia();
        // Just the group trigger is filled in. The expected line shows its third text, CESANTIAS,
        // and its row, B3, but not the shorter CESANT, and says that the document was chosen by
        // default.
        c.motivo.por_grupo = clasificacion::Disparo{"B3", "CESANT", "CESANTIAS", false};
        auto* d = abrir(c);
        QCOMPARE(hijo<QLabel>(d, "lbl_motivo")->text(),
                 QStringLiteral("Regla por palabra clave: CESANTIAS (fila B3), documento por "
                                "omisión"));
        // El resto del diálogo sigue igual: título de regla heurística.
        QCOMPARE(hijo<QLabel>(d, "lbl_titulo")->text(),
                 QStringLiteral("Nuevo Concepto Detectado (Regla Heurística)"));
    }

    // Los textos del concepto no se cortan a un largo fijo: se recortan con "…" al ancho que
    // tienen, siguen al tamaño de la ventana, y la ayuda emergente los lleva enteros.
    void textos_largos_recortados_al_ancho_con_ayuda() {
        // Six accented letters plus 114 x make 120 characters, but 126 bytes in UTF-8. A cut made
        // on bytes instead of characters could split a letter and would no longer match the
        // beginning of the text.
        const std::string tercero = "ÑÁÉÍÓÚ" + std::string(114, 'x');
        const std::string detalle =
            "Saldo de cuenta de ahorro para el fomento de la construcción (AFC)";
        auto* d = abrir(inferencia(), tercero, detalle);
        auto* lbl_t = hijo<QLabel>(d, "lbl_tercero");
        auto* lbl_d = hijo<QLabel>(d, "lbl_detalle");
        QCOMPARE(lbl_t->toolTip(), q(tercero));
        QCOMPARE(lbl_d->toolTip(), q(detalle));
        QVERIFY(lbl_t->text().endsWith(u'…'));
        QVERIFY(q(tercero).startsWith(lbl_t->text().chopped(1)));
        QVERIFY(lbl_t->mapTo(d, QPoint(lbl_t->width(), 0)).x() <= d->width());
        // Más ancha, el detalle entero con la palabra que decide; más angosta, recortado.
        d->resize(1200, d->height());
        // The label is adjusted when the resize is processed, which may happen after resize
        // returns, so the check is retried instead of made once.
        QTRY_COMPARE(lbl_d->text(), q(detalle));
        d->resize(d->minimumSize().width(), d->height());
        QTRY_VERIFY(lbl_d->text().endsWith(u'…'));
        QCOMPARE(lbl_d->toolTip(), q(detalle));
        // Lo guardado es el texto entero.
        hijo<QPushButton>(d, "btn_confirmar")->click();
        QVERIFY(destruido());
        const std::string rag = leer_rag();
        // The surrounding semicolons make this a match of two whole, neighbouring fields; a
        // shortened "…" text in the file would not pass.
        QVERIFY2(rag.find(";" + tercero + ";" + detalle + ";") != std::string::npos, rag.c_str());
    }

    // El diálogo dice qué se decide y cuánto va: el valor reportado y "Concepto N de M".
    void valor_reportado_y_avance_de_la_corrida_data() {
        // A total of 0 stands for an unknown total: the text then drops "de M" and shows "Concepto
        // 2" instead of "Concepto 2 de 0".
        QTest::addColumn<int>("numero");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("avance");
        QTest::newRow("con total") << 3 << 8 << QStringLiteral("Concepto 3 de 8");
        QTest::newRow("sin total") << 2 << 0 << QStringLiteral("Concepto 2");
    }

    void valor_reportado_y_avance_de_la_corrida() {
        QFETCH(int, numero);
        QFETCH(int, total);
        QFETCH(QString, avance);
        proceso::ServiciosRevision sv = servicios("COLPENSIONES", "Aportes", 2025);
        sv.numero = static_cast<std::size_t>(numero);
        sv.total = static_cast<std::size_t>(total);
        // Built directly because abrir accepts neither altered services nor a reported value. The
        // answer signal is not connected, so _terminado says nothing in this test. The amount
        // 7200000.0 must appear as "$7.200.000", with points between thousands and no decimals.
        _d = new ventanas::ModalConceptoNuevo(nullptr, "COLPENSIONES", "Aportes", prediccion(70.0),
                                              2025, sv, 7200000.0);
        QCOMPARE(hijo<QLabel>(_d, "lbl_valor")->text(), QStringLiteral("$7.200.000"));
        auto* lbl_avance = hijo<QLabel>(_d, "lbl_avance");
        QCOMPARE(lbl_avance->text(), avance);
        QVERIFY(lbl_avance->isVisible());
        // En la banda del encabezado, a la derecha de la marca y dentro del diálogo.
        const QPoint esquina = lbl_avance->mapTo(_d, QPoint(lbl_avance->width(), 0));
        // The point taken is x = width of the label, one pixel past its last one, so being equal
        // to the dialog's width still means that it fits.
        QVERIFY(esquina.x() <= _d->width());
        QVERIFY(esquina.x() > _d->width() / 2);
    }

    // El botón con el foco del teclado se ve distinto: un borde dorado que no tiene sin él.
    void botones_muestran_el_foco() {
        auto* d = abrir(prediccion(60.0));
        d->activateWindow();
        // A widget receives keyboard focus once its window is active; without this wait
        // focusWidget() could be null and the key presses would have no target.
        QVERIFY(QTest::qWaitForWindowActive(d));
        auto* confirmar = hijo<QPushButton>(d, "btn_confirmar");
        // Taken before moving the focus, as the reference for the comparison. It needs the button
        // to start without focus.
        const QImage sin_foco = confirmar->grab().toImage();
        // Each Tab goes to the widget that has the focus at that moment, so the walk follows the
        // dialog's own tab order instead of calling setFocus.
        while (QApplication::focusWidget() != confirmar)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QImage con_foco = confirmar->grab().toImage();
        QCOMPARE(con_foco.size(), sin_foco.size());
        const QColor oro(0xD4, 0xAF, 0x37);
        // Pixel x = 1 at half height falls on the left border, away from the corners and from the
        // button's text. The same pixel is checked in both images, so the border is what makes the
        // difference.
        QCOMPARE(con_foco.pixelColor(1, con_foco.height() / 2), oro);
        QVERIFY(sin_foco.pixelColor(1, sin_foco.height() / 2) != oro);
    }

    void documentos_resueltos_sin_repetir_y_ordenados() {
        // With year 2025, row 1 repeats a built-in document and must merge with it, row 2 resolves
        // [A.G] to 2025, and row 3 resolves [A.G. - 1] to 2024. The last two also test the
        // ordering, with a lowercase and an accented initial.
        escribir_rag(prueba::kEncabezadoRag +
                     "1;BANCO X;Saldo;Certificado Tributario 2025;Activos;Bancos\r\n"
                     "2;BANCO Y;Otro;certificado en minúscula [A.G];Activos;Bancos\r\n"
                     "3;BANCO Z;Más;Écija [A.G. - 1];Activos;Bancos\r\n");
        auto* d = abrir(prediccion(90.0));
        const QStringList docs = opciones(hijo<QComboBox>(d, "cb_doc"));
        QCOMPARE(docs.count(QStringLiteral("Certificado Tributario 2025")), 1);
        QVERIFY(docs.contains(QStringLiteral("Recibo Impuesto Predial 2026")));
        QVERIFY(docs.contains(QStringLiteral("Declaración de Renta 2024")));
        QVERIFY(docs.contains(QStringLiteral("N/A")));
        QVERIFY(!docs.join(u'\n').contains(QStringLiteral("[A.G")));
        // Orden por punto de código: mayúsculas, luego minúsculas, luego acentuadas.
        QCOMPARE(docs.back(), QStringLiteral("Écija 2024"));
        QCOMPARE(docs.at(docs.size() - 2), QStringLiteral("certificado en minúscula 2025"));
        for (qsizetype i = 1; i < docs.size(); ++i) {
            // Comparing the UTF-8 strings byte by byte gives the same order as comparing code
            // points. The strict "<" also proves that no two neighbours are equal, so in a sorted
            // list there are no duplicates.
            QVERIFY2(s(docs[i - 1]) < s(docs[i]), qPrintable(docs[i]));
        }
        QCOMPARE(docs.size(), 12 + 2);  // las doce incorporadas (una fusionada) y dos aprendidas
    }

    // The three boxes must show the proposal as it came, even when none of its texts is in their
    // lists; falling back to a listed option would silently change what gets saved.
    void textos_iniciales_aunque_no_esten_entre_las_opciones() {
        const clasificacion::Clasificacion c{"Documento inventado 2025", "Grupo Nuevo", "Sub Nuevo",
                                             clasificacion::Origen::inferencia_logica, 0.0};
        auto* d = abrir(c);
        QCOMPARE(hijo<QComboBox>(d, "cb_doc")->currentText(),
                 QStringLiteral("Documento inventado 2025"));
        QCOMPARE(hijo<QComboBox>(d, "cb_grupo")->currentText(), QStringLiteral("Grupo Nuevo"));
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(), QStringLiteral("Sub Nuevo"));
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->count(), 0);  // grupo desconocido: sin opciones
        QCOMPARE(opciones(hijo<QComboBox>(d, "cb_grupo")).first(), QStringLiteral("Activos"));
        QCOMPARE(opciones(hijo<QComboBox>(d, "cb_grupo")).last(), QStringLiteral("N/A"));
    }

    void elegir_grupo_de_la_lista_cambia_subgrupos() {
        auto* d = abrir(inferencia());  // grupo Ingresos
        QVERIFY(opciones(hijo<QComboBox>(d, "cb_subgrupo"))
                    .contains(QStringLiteral("Rentas Laborales")));
        // Picking from the list replaces both the options and the text of the subgroup: "Rentas no
        // Laborales", which belonged to Ingresos, gives way to the first option of Activos.
        elegir_de_lista(hijo<QComboBox>(d, "cb_grupo"), QStringLiteral("Activos"));
        QCOMPARE(opciones(hijo<QComboBox>(d, "cb_subgrupo")),
                 (QStringList{QStringLiteral("Bancos"), QStringLiteral("Inversiones"),
                              QStringLiteral("Activos Fijos"),
                              QStringLiteral("CXC (Cuentas por Cobrar)"),
                              QStringLiteral("Inventarios"), QStringLiteral("Retenciones")}));
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(), QStringLiteral("Bancos"));
    }

    // The counterpart of picking from the list. "Activos" is an existing group, yet typing it
    // letter by letter must leave the subgroup's options and text alone, because while writing the
    // text is not yet a choice.
    void escribir_grupo_no_cambia_subgrupos() {
        auto* d = abrir(inferencia());
        const QStringList antes = opciones(hijo<QComboBox>(d, "cb_subgrupo"));
        hijo<QComboBox>(d, "cb_grupo")->lineEdit()->clear();
        QTest::keyClicks(hijo<QComboBox>(d, "cb_grupo")->lineEdit(), QStringLiteral("Activos"));
        QTest::keyClick(hijo<QComboBox>(d, "cb_grupo")->lineEdit(),
                        Qt::Key_Return);  // Enter no hace nada propio
        QCOMPARE(hijo<QComboBox>(d, "cb_grupo")->currentText(), QStringLiteral("Activos"));
        QCOMPARE(opciones(hijo<QComboBox>(d, "cb_subgrupo")), antes);
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(),
                 QStringLiteral("Rentas no Laborales"));
        QVERIFY(d->isVisible());
    }

    // Recorrer el diálogo con el teclado sin tocar el grupo conserva el subgrupo propuesto:
    // al salir de la caja de grupo, Qt "elige" la opción que coincide con el texto, y eso no
    // es un cambio de grupo.
    void tab_por_todo_el_dialogo_conserva_el_subgrupo_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("guardado");
        QTest::newRow("confirmar") << QStringLiteral("btn_confirmar") << true;
        QTest::newRow("usar una vez") << QStringLiteral("btn_una_vez") << false;
    }

    void tab_por_todo_el_dialogo_conserva_el_subgrupo() {
        QFETCH(QString, boton);
        QFETCH(bool, guardado);
        const clasificacion::Clasificacion c{"Certificado de Aportes a Pensión 2025", "INCRNGO",
                                             "Aportes Pensión",
                                             clasificacion::Origen::prediccion_vectorial, 71.0};
        auto* d = abrir(c, "COLPENSIONES", "Aportes obligatorios a pensión");
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(QApplication::focusWidget(), hijo<QComboBox>(d, "cb_doc"));
        QPushButton* destino = hijo<QPushButton>(d, s(boton).c_str());
        // Six presses at most, so a broken tab order ends in the failed comparison below and not
        // in an endless loop.
        for (int i = 0; i < 6 && QApplication::focusWidget() != destino; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), destino);
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(),
                 QStringLiteral("Aportes Pensión"));
        // Space presses the focused button, and the answer arrives within this same call, which is
        // why _terminado is read without waiting. The deletion does come later, hence destruido
        // further down.
        QTest::keyClick(destino, Qt::Key_Space);
        QVERIFY(_terminado.has_value() && _terminado->has_value());
        QCOMPARE(**_terminado,
                 (proceso::ResultadoRevision{"Certificado de Aportes a Pensión 2025", "INCRNGO",
                                             "Aportes Pensión", guardado}));
        QVERIFY(destruido());
        if (guardado) {
            // The subgroup is the last column, so the match includes the end of the line: a
            // subgroup with something added after it would fail.
            QVERIFY2(leer_rag().find(";INCRNGO;Aportes Pensión\r\n") != std::string::npos,
                     leer_rag().c_str());
        } else {
            QVERIFY(!QFile::exists(q(ruta_rag())));
        }
    }

    // Un cambio real de grupo desde el teclado (flecha abajo en la caja) sí cambia las
    // opciones y propone el primer subgrupo del grupo nuevo; volver a elegir el mismo grupo
    // no toca lo que el usuario puso.
    void grupo_cambiado_con_el_teclado_cambia_el_subgrupo() {
        const clasificacion::Clasificacion c{"Certificado de Aportes a Pensión 2025", "INCRNGO",
                                             "Aportes Pensión",
                                             clasificacion::Origen::prediccion_vectorial, 71.0};
        auto* d = abrir(c, "COLPENSIONES", "Aportes obligatorios a pensión");
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QComboBox* grupo = hijo<QComboBox>(d, "cb_grupo");
        QComboBox* subgrupo = hijo<QComboBox>(d, "cb_subgrupo");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grupo);
        // On a closed combo box, the down arrow moves to the next option and counts as choosing
        // it. The check below confirms that the group really moved before anything is concluded
        // about the subgroups.
        QTest::keyClick(grupo, Qt::Key_Down);
        const QString otro = grupo->currentText();
        QVERIFY(otro != QStringLiteral("INCRNGO"));
        const QStringList esperadas = opciones(subgrupo);
        QVERIFY(!esperadas.isEmpty());
        QVERIFY(!esperadas.contains(QStringLiteral("Aportes Pensión")));
        QCOMPARE(subgrupo->currentText(), esperadas.first());
        // El usuario corrige el subgrupo y vuelve a pasar por el grupo: nada cambia.
        subgrupo->setEditText(QStringLiteral("Escrito a mano"));
        QTest::keyClick(grupo, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), grupo);
        QTest::keyClick(grupo, Qt::Key_Tab);
        QCOMPARE(subgrupo->currentText(), QStringLiteral("Escrito a mano"));
        // Picks from the list the group that is already in force. Qt reports a choice here
        // although nothing changed, so the dialog has to compare with the group it last applied
        // before touching the subgroup.
        elegir_de_lista(grupo, otro);
        QCOMPARE(subgrupo->currentText(), QStringLiteral("Escrito a mano"));
    }

    void grupo_sin_subgrupos_vacia_opciones_y_deja_el_texto() {
        // The learned row brings in a new group, Varios, with an empty subgroup: the group becomes
        // available in the list but has no subgroups to offer.
        escribir_rag(prueba::kEncabezadoRag + "1;BANCO X;Saldo;Doc [A.G];Varios;\r\n");
        auto* d = abrir(inferencia());
        elegir_de_lista(hijo<QComboBox>(d, "cb_grupo"), QStringLiteral("Varios"));
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->count(), 0);
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(),
                 QStringLiteral("Rentas no Laborales"));
    }

    // What is stored and what is returned differ. For 2025, the year 2026 is stored as [A.G. + 1]
    // and 2024 as [A.G. - 1], while 2019 stays as written; the caller gets the plain year back in
    // all three cases. The first row also carries spaces at both ends that must disappear from
    // both.
    void confirmar_codifica_anos_y_recorta_data() {
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("devuelto");
        QTest::newRow("año siguiente") << QStringLiteral("  Recibo Impuesto Predial 2026 ")
                                       << QStringLiteral("Recibo Impuesto Predial [A.G. + 1]")
                                       << QStringLiteral("Recibo Impuesto Predial 2026");
        QTest::newRow("año anterior") << QStringLiteral("Declaración de Renta 2024")
                                      << QStringLiteral("Declaración de Renta [A.G. - 1]")
                                      << QStringLiteral("Declaración de Renta 2024");
        QTest::newRow("otro año") << QStringLiteral("Certificado 2019")
                                  << QStringLiteral("Certificado 2019")
                                  << QStringLiteral("Certificado 2019");
    }

    void confirmar_codifica_anos_y_recorta() {
        QFETCH(QString, escrito);
        QFETCH(QString, guardado);
        QFETCH(QString, devuelto);
        auto* d = abrir(inferencia(), "Banco Popular", "Intereses");
        hijo<QComboBox>(d, "cb_doc")->setEditText(escrito);
        hijo<QComboBox>(d, "cb_grupo")->setEditText(QStringLiteral(" Activos  "));
        hijo<QComboBox>(d, "cb_subgrupo")
            ->setEditText(QString());  // vacío: se acepta y se guarda vacío
        hijo<QPushButton>(d, "btn_confirmar")->click();
        QVERIFY(_terminado.has_value());
        QVERIFY(_terminado->has_value());
        // The first asterisk opens the received signal and the second the answer inside it; the
        // two checks above make both valid.
        const proceso::ResultadoRevision r = **_terminado;
        QCOMPARE(q(r.doc), devuelto);
        QCOMPARE(r.grupo, std::string("Activos"));
        QCOMPARE(r.subgrupo, std::string());
        QVERIFY(r.guardado);
        QVERIFY(destruido());
        // For the first row this is ";Banco Popular;Intereses;Recibo Impuesto Predial [A.G. +
        // 1];Activos;\r\n". The empty subgroup leaves nothing between the last semicolon and the
        // line end, and the row number before the first semicolon is left out of the comparison.
        const std::string esperado = ";Banco Popular;Intereses;" + s(guardado) + ";Activos;\r\n";
        const std::string rag = leer_rag();
        // The size is compared first because the subtraction is unsigned: with a shorter file it
        // would wrap around to a huge position and compare would throw.
        QVERIFY2(rag.size() >= esperado.size() &&
                     rag.compare(rag.size() - esperado.size(), esperado.size(), esperado) == 0,
                 rag.c_str());
        QVERIFY(_anotador.mensajes.isEmpty());
    }

    // Compares the whole file before and after, so a rewrite that changed any existing byte would
    // also be noticed, not just an added row. The answer still comes back trimmed, with guardado
    // set to false.
    void usar_una_vez_no_escribe() {
        escribir_rag(prueba::kEncabezadoRag + "1;BANCO X;Saldo;Doc [A.G];Activos;Bancos\r\n");
        const std::string antes = leer_rag();
        auto* d = abrir(prediccion(60.0));
        hijo<QComboBox>(d, "cb_doc")->setEditText(QStringLiteral(" Certificado Tributario 2025 "));
        hijo<QPushButton>(d, "btn_una_vez")->click();
        QVERIFY(_terminado.has_value() && _terminado->has_value());
        QCOMPARE(**_terminado, (proceso::ResultadoRevision{"Certificado Tributario 2025", "Activos",
                                                           "Bancos", false}));
        QVERIFY(destruido());
        QCOMPARE(leer_rag(), antes);
    }

    void cerrar_desde_el_marco_sin_respuesta() {
        auto* d = abrir(prediccion(60.0));
        d->close();  // lo que hace el gestor de ventanas al pulsar la X
        // The signal must arrive even without an answer, carrying an empty value; whoever waits
        // for the dialog would otherwise not learn that it was closed.
        QVERIFY(_terminado.has_value());
        QVERIFY(!_terminado->has_value());
        QVERIFY(destruido());
        QVERIFY(!QFile::exists(q(ruta_rag())));
    }

    // By default a QDialog closes on Escape and presses its default button on Enter. Neither may
    // happen here, wherever the key lands: on the dialog, in an edit box or on the confirm button
    // itself. Confirming with the keyboard is done with Space.
    void enter_y_escape_no_hacen_nada() {
        auto* d = abrir(prediccion(60.0));
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(hijo<QComboBox>(d, "cb_doc")->lineEdit(), Qt::Key_Escape);
        QTest::keyClick(hijo<QComboBox>(d, "cb_doc")->lineEdit(), Qt::Key_Return);
        QTest::keyClick(hijo<QPushButton>(d, "btn_confirmar"), Qt::Key_Enter);
        // Gives a deferred close the chance to happen before checking that the window is still
        // there.
        QApplication::processEvents();
        QVERIFY(d->isVisible());
        QVERIFY(!_terminado.has_value());
        QVERIFY(!QFile::exists(q(ruta_rag())));
    }

    void fallo_al_guardar_deja_el_dialogo_abierto() {
        const std::string base = s(_dir.path());
        // RAG.csv dentro de una carpeta que no existe: el agregado no puede crear el archivo.
        Ubicador imposible = [base](const std::string& n) { return base + "/no/existe/" + n; };
        auto* d = abrir(prediccion(60.0), "BANCO", "Saldo", 2025, imposible);
        hijo<QPushButton>(d, "btn_confirmar")->click();
        QCOMPARE(_anotador.mensajes.size(), 1);
        QVERIFY2(_anotador.mensajes.front().startsWith(
                     QStringLiteral("error|Error al Guardar|No se pudo guardar en RAG.csv:\n")),
                 qPrintable(_anotador.mensajes.front()));
        // Longer than the fixed part means that some reason for the failure follows the line
        // break. Its wording is not checked.
        QVERIFY(_anotador.mensajes.front().size() >
                QStringLiteral("error|Error al Guardar|No se pudo guardar en RAG.csv:\n").size());
        QApplication::processEvents();
        QVERIFY(!_d.isNull());
        QVERIFY(d->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), d);
        QVERIFY(!_terminado.has_value());
        // A failed save must leave no trace of an answer, neither as a signal nor in resultado(),
        // so that the user can still decide.
        QVERIFY(!d->resultado().has_value());
        // Aún se puede usar la respuesta una vez.
        hijo<QPushButton>(d, "btn_una_vez")->click();
        QVERIFY(_terminado.has_value() && _terminado->has_value());
        QVERIFY(!(*_terminado)->guardado);
    }

    void confirmar_aprende_antes_de_contestar() {
        // El diálogo no escribe nada por su cuenta: entrega la respuesta al servicio de la
        // corrida y solo si este la aprendió la devuelve.
        std::vector<proceso::ResultadoRevision> aprendidas;
        // Starts as true so that the check at the end fails if the service is not called at all;
        // the service sets it to whether the answer had already been announced.
        bool terminado_al_aprender = true;
        proceso::ServiciosRevision sv = servicios("BANCO", "Saldo", 2025);
        // Stands in for the write: an error text means failure and an empty optional means
        // success. The first call fails with "disco lleno" and the second succeeds, so one dialog
        // goes through both paths.
        sv.aprender = [&](const proceso::ResultadoRevision& r) -> std::optional<std::string> {
            aprendidas.push_back(r);
            terminado_al_aprender = _terminado.has_value();
            if (aprendidas.size() == 1) return std::string("disco lleno");
            return std::nullopt;
        };
        _terminado.reset();
        _d =
            new ventanas::ModalConceptoNuevo(nullptr, "BANCO", "Saldo", prediccion(60.0), 2025, sv);
        // Connected by hand because abrir builds its own services and could not receive the
        // replaced one.
        connect(_d, &ventanas::ModalConceptoNuevo::terminado, this,
                [this](const std::optional<proceso::ResultadoRevision>& r) { _terminado = r; });
        hijo<QComboBox>(_d, "cb_doc")->setEditText(QStringLiteral(" Extracto 2025 "));
        hijo<QPushButton>(_d, "btn_confirmar")->click();
        QCOMPARE(_anotador.mensajes,
                 QStringList{QStringLiteral(
                     "error|Error al Guardar|No se pudo guardar en RAG.csv:\ndisco lleno")});
        QVERIFY(!_terminado.has_value());
        hijo<QPushButton>(_d, "btn_confirmar")->click();
        // Two calls for two clicks: the first failure neither closed the dialog nor disabled the
        // button, and the retry delivered the answer again.
        QCOMPARE(aprendidas.size(), std::size_t{2});
        QVERIFY(!terminado_al_aprender);
        const proceso::ResultadoRevision esperada{"Extracto 2025", "Activos", "Bancos", true};
        QCOMPARE(aprendidas.back(), esperada);
        QVERIFY(_terminado.has_value() && _terminado->has_value());
        QCOMPARE(**_terminado, esperada);
        QVERIFY(destruido());
        // With the service replaced, nobody writes RAG.csv. If the file existed, the dialog would
        // have written it by itself.
        QVERIFY(!QFile::exists(q(ruta_rag())));
    }

    // The timer has to be set before the call, because revisar_con_modal does not return until
    // there is an answer. Its zero delay fires inside the loop that the function runs, when the
    // dialog is already visible, and it finds the window among the top-level ones since the
    // function does not hand it out.
    void revisar_con_modal_espera_la_respuesta() {
        // El bucle local devuelve lo que el usuario eligió en el diálogo real.
        QTimer::singleShot(0, this, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<ventanas::ModalConceptoNuevo*>(w); d && d->isVisible()) {
                    hijo<QPushButton>(d, "btn_una_vez")->click();
                }
            }
        });
        const auto r = ventanas::revisar_con_modal(nullptr, "BANCO", "Saldo", prediccion(80.0),
                                                   2025, servicios("BANCO", "Saldo", 2025));
        QVERIFY(r.has_value());
        QCOMPARE(r->doc, std::string("Certificado Tributario 2025"));
        QVERIFY(!r->guardado);

        // Second round, with a fresh timer because singleShot fires once: closing the window must
        // end the wait too and come back as an empty optional.
        QTimer::singleShot(0, this, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<ventanas::ModalConceptoNuevo*>(w); d && d->isVisible())
                    d->close();
            }
        });
        QVERIFY(!ventanas::revisar_con_modal(nullptr, "BANCO", "Saldo", prediccion(80.0), 2025,
                                             servicios("BANCO", "Saldo", 2025)));
    }

    // Shortest decimal text that identifies the number, with at least one decimal: 100 gives
    // "100.0" and 33.33 gives "33.33", without the extra digits of its binary value.
    void confianza_en_forma_corta_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("entero") << 100.0 << QStringLiteral("100.0");
        QTest::newRow("cero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("un decimal") << 87.5 << QStringLiteral("87.5");
        QTest::newRow("dos decimales") << 33.33 << QStringLiteral("33.33");
        QTest::newRow("0.1") << 0.1 << QStringLiteral("0.1");
    }

    void confianza_en_forma_corta() {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        QCOMPARE(q(ventanas::formatear_confianza(valor)), texto);
    }
};

QTEST_MAIN(PruebaModalConceptoNuevo)
#include "prueba_modal_concepto_nuevo.moc"

// Ventana de administración sobre widgets reales (plataforma offscreen): columnas,
// listado de los dos archivos, validación, alta de reglas, ventanas independientes,
// clasificación intacta y fallos de escritura.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "apoyo_widgets.h"
#include "clasificacion/cascada.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"
#include "reporte/reporte.h"
#include "ventanas/captura_puerta_trasera.h"
#include "ventanas/interaccion.h"
#include "ventanas/puerta_trasera.h"

using velkor::prueba::hijo;
using velkor::prueba::kEncabezadoRag;
using velkor::ventanas::PuertaTraseraManager;

namespace {

// Each value marks which Interaccion call produced a record: informar gives informacion, advertir
// gives aviso, error gives error and preguntar gives pregunta. The tests compare it to tell a
// refusal from a failure or a success.
enum class Tipo { informacion, aviso, error, pregunta };

// Filled by position as {tipo, title, text}. The last two are both QString, so swapping their
// order here would still compile and would mix up titles and texts in the recorded messages.
struct Mensaje {
    Tipo tipo;
    QString titulo;
    QString texto;
};

// Contesta cada caja registrándola en lugar de mostrarla; la ventana no pide otra cosa.
class InteraccionRegistrada : public velkor::ventanas::Interaccion {
  public:
    std::vector<Mensaje> mensajes;
    // Counts file choosers, requests to open an application and questions with no queued answer.
    // Banco compares it with zero on destruction, so such a call fails the test even if the test
    // body does not look at it.
    int inesperadas = 0;

    void informar(QWidget*, const QString& t, const QString& x) override {
        mensajes.push_back({Tipo::informacion, t, x});
    }
    void advertir(QWidget*, const QString& t, const QString& x) override {
        mensajes.push_back({Tipo::aviso, t, x});
    }
    void error(QWidget*, const QString& t, const QString& x) override {
        mensajes.push_back({Tipo::error, t, x});
    }
    // Las preguntas se contestan con `respuestas_preguntar`, en orden; sin respuesta es
    // una pregunta inesperada.
    std::deque<bool> respuestas_preguntar;
    // The question is recorded before the queue is looked at, so its text can be checked whether
    // or not an answer was prepared. With an empty queue it returns false, the same as "No", and
    // adds to inesperadas.
    bool preguntar(QWidget*, const QString& t, const QString& x) override {
        mensajes.push_back({Tipo::pregunta, t, x});
        if (respuestas_preguntar.empty()) {
            ++inesperadas;
            return false;
        }
        // Copied out first because pop_front returns nothing and ends the life of the front
        // element. Each answer serves one question, so a queue left empty afterwards proves that
        // the question was asked.
        const bool r = respuestas_preguntar.front();
        respuestas_preguntar.pop_front();
        return r;
    }
    // An empty optional stands for no file chosen, so the caller gets an ordinary result while the
    // count still makes the test fail.
    std::optional<QString> elegir_archivo_abrir(QWidget*, const QString&, const QString&) override {
        ++inesperadas;
        return std::nullopt;
    }
    std::optional<QString> elegir_archivo_guardar(QWidget*, const QString&, const QString&,
                                                  const QString&, const QString&) override {
        ++inesperadas;
        return std::nullopt;
    }
    void abrir_con_aplicacion(const QString&) override { ++inesperadas; }
};

// El tamaño de diseño de la ventana de administración acotado a la pantalla, con el marco.
QSize tamano_de_diseno(const QWidget* v) {
    // Frame size minus client size is what the window decoration takes up. It has to be taken off
    // the screen area because the design size refers to the client area alone.
    const QSize marco = v->frameGeometry().size() - v->geometry().size();
    // boundedTo takes the smaller value in each dimension separately. With 800 × 600 available and
    // a frame of 4 × 24, the limit is 796 × 576 and the result is 796 × 530.
    return QSize(820, 530).boundedTo(v->screen()->availableGeometry().size() - marco);
}

QString qs(const char* s) {
    return QString::fromUtf8(s);
}

// Only builds the path and creates nothing on disk, so a test can name a file that does not exist
// yet.
std::string ruta_en(const QTemporaryDir& dir, const char* nombre) {
    return dir.filePath(QString::fromUtf8(nombre)).toStdString();
}

// Opened without the Text flag, so "\r\n" reaches the disk byte for byte on every platform. By
// default a failing QVERIFY returns from this helper only: the test is marked as failed, but its
// caller goes on.
void escribir(const std::string& ruta, const std::string& bytes) {
    QFile f(QString::fromStdString(ruta));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// QVERIFY expands to a plain return and cannot be used in a function that returns a value, so a
// file that cannot be opened reads as empty text. Where the difference between missing and empty
// matters, the tests ask QFile::exists instead.
std::string leer(const std::string& ruta) {
    QFile f(QString::fromStdString(ruta));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Row i must exist: topLevelItem gives a null pointer outside the range and it is used at once.
// The callers compare topLevelItemCount first, which ends the test before reaching here if rows
// are missing.
QStringList fila(const QTreeWidget* t, int i) {
    QStringList celdas;
    const QTreeWidgetItem* it = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c) celdas << it->text(c);
    return celdas;
}

QStringList titulos(const QTreeWidget* t) {
    QStringList r;
    for (int c = 0; c < t->columnCount(); ++c) r << t->headerItem()->text(c);
    return r;
}

// Las columnas llenan justo el ancho visible, y cada una se aparta de su ancho propio en
// la misma cantidad (con un píxel de diferencia por el resto de la división).
void comprobar_columnas(const QTreeWidget* t, const std::vector<int>& propios) {
    // Has to come first: the loop below indexes propios by column number, and a failed comparison
    // returns before it can read past the end.
    QCOMPARE(t->columnCount(), static_cast<int>(propios.size()));
    int total = 0;
    // Start values far outside any real difference in pixels, so the first column replaces both.
    int menor = 1 << 20;
    int mayor = -(1 << 20);
    for (int c = 0; c < t->columnCount(); ++c) {
        total += t->columnWidth(c);
        // How far this column is from its own width, positive if it grew. For own widths adding up
        // to 785 in a view of 780, five columns give -1 and one gives 0, so mayor - menor is 1 and
        // the check passes.
        const int d = t->columnWidth(c) - propios[static_cast<std::size_t>(c)];
        menor = std::min(menor, d);
        mayor = std::max(mayor, d);
    }
    // The viewport is the area inside the frame where rows are drawn, so an exact match means
    // neither a gap at the right nor a column cut off.
    QCOMPARE(total, t->viewport()->width());
    QVERIFY2(mayor - menor <= 1, qPrintable(QString::number(mayor - menor)));
}

// Ventana sobre una carpeta temporal, con las cajas de mensaje registradas en lugar de
// mostrarse.
struct Banco {
    // Declared first, so it is destroyed last and the folder is still there while the other
    // members are taken down.
    QTemporaryDir dir;
    InteraccionRegistrada registro;
    // Takes registro in its constructor, so it must stay declared after it. Members are destroyed
    // in reverse order, which also ends the installation before the object that it refers to is
    // gone.
    velkor::ventanas::InteraccionInstalada instalada{registro};
    std::vector<Mensaje>& mensajes = registro.mensajes;
    std::deque<bool>& respuestas_preguntar = registro.respuestas_preguntar;

    // Runs at the end of each test that has a Banco. The windows are declared after it and so are
    // destroyed before it, which means that calls made while a window is going away are counted
    // too.
    ~Banco() { QCOMPARE(registro.inesperadas, 0); }

    std::string rag() const { return ruta_en(dir, "RAG.csv"); }
    std::string logica() const { return ruta_en(dir, "Logica.csv"); }

    std::unique_ptr<PuertaTraseraManager> abrir() {
        // Keeps a pointer to this Banco, so the Banco must outlive the window. Tests get that by
        // declaring b before v.
        auto ubicar = [this](const std::string& nombre) { return ruta_en(dir, nombre.c_str()); };
        auto v = std::make_unique<PuertaTraseraManager>(ubicar);
        // The unique_ptr owns the window. If closing also deleted it, the pointer would delete it
        // a second time.
        v->setAttribute(Qt::WA_DeleteOnClose, false);
        return v;
    }
};

// The column titles of the file, which are not those of the view: the third is "Lógica Humana /
// Fiscal" here and "Lógica / Criterio" on screen. The window is expected to write these same bytes
// when it creates Logica.csv.
const char* kEncabezadoLogica =
    "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar\r\n";

}  // namespace

// QTest runs the private slots in the order declared, except that the one ending in _data only
// supplies rows to the test of the same name. The class has no fields and each test makes its own
// temporary folder, so tests can be reordered or run alone.
class PruebaPuertaTrasera : public QObject {
    Q_OBJECT

  private slots:
    void construccion_y_columnas();
    void columnas_caben_en_ventana_angosta();
    void tamano_estable_al_redimensionar();
    void ventana_no_modal_transitoria_y_destruida_al_cerrar();
    void listado_de_los_archivos_tal_como_estan();
    void archivos_que_faltan_dejan_vistas_vacias();
    void validacion_avisa_y_no_escribe_data();
    void validacion_avisa_y_no_escribe();
    void regla_sin_criterio_en_cuatro_celdas_y_al_final();
    void regla_con_campo_escrito_y_campos_recortados();
    void campo_que_empieza_como_una_opcion_queda_como_se_escribe();
    void ventanas_independientes();
    void clasificacion_identica_tras_agregar_regla();
    void fallo_de_escritura_informado_y_ventana_usable();
    void capturas_de_las_dos_pestanas();
};

void PruebaPuertaTrasera::construccion_y_columnas() {
    Banco b;
    auto v = b.abrir();
    QVERIFY(v->isVisible());
    QCOMPARE(v->windowTitle(), qs("⚙ Administración del Conocimiento"));
    // Las celdas de ancho fijo no deben forzar una ventana mayor que la pedida: 820 × 530, o
    // lo que quepa de eso en la pantalla (la de pruebas mide 800 de ancho), y dentro de ella.
    QCOMPARE(v->size(), tamano_de_diseno(v.get()));
    // Checks position as well as size: a window of the right size that starts partly off the
    // screen would fail here.
    QVERIFY(v->screen()->availableGeometry().contains(v->frameGeometry()));
    QCOMPARE(v->palette().color(QPalette::Window), QColor(qs("#F1F5F9")));

    QCOMPARE(hijo<QTabWidget>(v, "notebook")->count(), 2);
    QCOMPARE(hijo<QTabWidget>(v, "notebook")->tabText(0), qs(" Reglas de Lógica (Logica.csv) "));
    QCOMPARE(hijo<QTabWidget>(v, "notebook")->tabText(1), qs(" Memoria RAG Entrenada (RAG.csv) "));

    QCOMPARE(titulos(hijo<QTreeWidget>(v, "tree_l")),
             (QStringList{qs("Palabra Clave"), qs("Ubicación / Campo"), qs("Lógica / Criterio"),
                          qs("Documento a Solicitar")}));
    QCOMPARE(titulos(hijo<QTreeWidget>(v, "tree_r")),
             (QStringList{qs("#"), qs("Nombre / Informante"), qs("Detalle"), qs("Documento"),
                          qs("Grupo"), qs("Subgrupo")}));
    // Cada columna tiene su ancho más una parte igual del ancho visible que sobra o falta:
    // sin barras de desplazamiento, ninguna columna queda fuera de la vista.
    hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
    // Switching tabs leaves layout work in the event queue. It must be delivered before measuring,
    // or tree_r could still have the width it had before being shown.
    QApplication::processEvents();
    // The own widths add up to 720. A view of 794 would leave 74 pixels for four columns: two get
    // 19 more and two get 18 more.
    comprobar_columnas(hijo<QTreeWidget>(v, "tree_l"), {180, 180, 180, 180});
    comprobar_columnas(hijo<QTreeWidget>(v, "tree_r"), {35, 190, 230, 140, 80, 110});
    for (QTreeWidget* t : {hijo<QTreeWidget>(v, "tree_l"), hijo<QTreeWidget>(v, "tree_r")}) {
        QVERIFY(!t->isHeaderHidden());
        QVERIFY(!t->rootIsDecorated());
        QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    QVERIFY(hijo<QLineEdit>(v, "ent_palabra")->text().isEmpty());
    QVERIFY(hijo<QLineEdit>(v, "ent_criterio")->text().isEmpty());
    QCOMPARE(hijo<QLineEdit>(v, "ent_doc_l")->text(), qs("Certificado [A.G]"));
    QVERIFY(hijo<QComboBox>(v, "cb_campo")->isEditable());
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->count(), 3);
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->itemText(0), qs("Detalle"));
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->itemText(1), qs("Persona que reporta"));
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->itemText(2), qs("Información Adicional"));
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->currentText(), qs("Detalle"));
    QCOMPARE(hijo<QPushButton>(v, "btn_agregar")->text(), qs("➕ Agregar"));
    QCOMPARE(hijo<QPushButton>(v, "btn_agregar")->cursor().shape(), Qt::PointingHandCursor);
    // Caras y tamaños: Segoe UI (con sustituto) en todo, entrada interna de la caja incluida.
    const struct {
        const QWidget* w;
        int puntos;
        bool negrita;
    } fuentes[] = {{hijo<QLabel>(v, "lbl_titulo"), 11, true},
                   {hijo<QLineEdit>(v, "ent_palabra"), 8, false},
                   {hijo<QComboBox>(v, "cb_campo")->lineEdit(), 8, false},
                   {hijo<QLineEdit>(v, "ent_criterio"), 8, false},
                   {hijo<QLineEdit>(v, "ent_doc_l"), 8, false},
                   {hijo<QPushButton>(v, "btn_agregar"), 8, true}};
    for (const auto& f : fuentes) {
        // families() holds the families asked for, not the one the system finally uses, so this
        // passes on a machine without Segoe UI. value(0) gives an empty string for an empty list
        // instead of reading out of range.
        QCOMPARE(f.w->font().families().value(0), qs("Segoe UI"));
        QCOMPARE(f.w->font().pointSize(), f.puntos);
        QCOMPARE(f.w->font().bold(), f.negrita);
    }
    // A su tamaño inicial la fila de alta entra entera: el botón queda a la vista.
    const QRect boton(hijo<QPushButton>(v, "btn_agregar")->mapTo(v.get(), QPoint(0, 0)),
                      hijo<QPushButton>(v, "btn_agregar")->size());
    // The button's corner was mapped to window coordinates, so this compares two rectangles in the
    // same system, however deeply the button is nested. The next check adds that it was not
    // squeezed below the width its text needs.
    QVERIFY(v->rect().contains(boton));
    QVERIFY(hijo<QPushButton>(v, "btn_agregar")->width() >=
            hijo<QPushButton>(v, "btn_agregar")->sizeHint().width());

    // El cuaderno y las vistas toman el espacio sobrante al agrandar la ventana.
    const int alto_l = hijo<QTreeWidget>(v, "tree_l")->height();
    // Both measures are taken before the resize below, since they are the reference for checking
    // that the space gained went to the notebook and its view.
    const int ancho_nb = hijo<QTabWidget>(v, "notebook")->width();
    hijo<QTreeWidget>(v, "tree_r")
        ->header()
        ->resizeSection(1, 250);  // el usuario ensancha una columna
    // Brings tree_l to the front before the resize, so that it is the visible view when its new
    // height is compared.
    hijo<QTabWidget>(v, "notebook")->setCurrentIndex(0);
    v->resize(1000, 700);
    QApplication::processEvents();
    QVERIFY(hijo<QTreeWidget>(v, "tree_l")->height() > alto_l);
    QVERIFY(hijo<QTabWidget>(v, "notebook")->width() > ancho_nb);
    comprobar_columnas(hijo<QTreeWidget>(v, "tree_l"), {180, 180, 180, 180});
    hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
    QApplication::processEvents();
    // The second own width is now 250 instead of 190, for a total of 845. The width set by hand
    // must survive a resize and a change of tab, with the surplus still shared equally on top of
    // it.
    comprobar_columnas(hijo<QTreeWidget>(v, "tree_r"), {35, 250, 230, 140, 80, 110});
}

// Más angosta que la suma de los anchos propios, la columna "#" queda por debajo del mínimo
// que el encabezado calcula de la fuente: aun así las columnas llenan justo la vista.
void PruebaPuertaTrasera::columnas_caben_en_ventana_angosta() {
    Banco b;
    auto v = b.abrir();
    hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
    // The own widths add up to 785, so both sizes force columns to shrink. At 760 at least 25
    // pixels are missing, at least 4 for each of the six columns, which leaves "#" with 31 or
    // less.
    for (int ancho : {780, 760}) {
        v->resize(ancho, 530);
        QApplication::processEvents();
        // If some minimum size had stopped the window from shrinking, the column check would no
        // longer test the narrow case, so the width really obtained is confirmed first.
        QCOMPARE(v->width(), ancho);
        comprobar_columnas(hijo<QTreeWidget>(v, "tree_r"), {35, 190, 230, 140, 80, 110});
    }
}

// Redimensionar no cambia lo que la ventana pide: nada de lo repartido vuelve a sus tamaños.
void PruebaPuertaTrasera::tamano_estable_al_redimensionar() {
    Banco b;
    auto v = b.abrir();
    QApplication::processEvents();
    // Read after the pending events, when the first layout has settled. Otherwise the changes of
    // opening the window would be taken for an effect of resizing.
    const QSize minimo = v->minimumSizeHint();
    const QSize pedido = v->sizeHint();
    for (int pestana : {0, 1}) {
        hijo<QTabWidget>(v, "notebook")->setCurrentIndex(pestana);
        for (int i = 0; i < 10; ++i) {
            // Even passes ask for 700 and odd ones for 1300, so each tab goes through repeated
            // shrinking and growing and ends wide. A size hint fed back from the current widths
            // would drift over these ten passes.
            v->resize(i % 2 ? 1300 : 700, 600);
            QApplication::processEvents();
        }
        QCOMPARE(v->minimumSizeHint(), minimo);
        QCOMPARE(v->sizeHint(), pedido);
    }
    for (const char* nombre :
         {"btn_editar_l", "btn_eliminar_l", "btn_editar_r", "btn_eliminar_r", "btn_agregar"}) {
        const QPushButton* boton = hijo<QPushButton>(v, nombre);
        // The limits are tied to the font height so that they hold for whatever font is in use.
        // With a height of 14, a button must stay under 42 pixels high and 280 wide, which one
        // stretched by the layout would exceed.
        QVERIFY2(boton->height() < 3 * boton->fontMetrics().height(), nombre);
        QVERIFY2(boton->width() < 20 * boton->fontMetrics().height(), nombre);
    }
}

// Does not use Banco, because Banco::abrir turns off deletion on close and that is one of the
// things checked here. The folder is declared before the parent, so it outlives the windows whose
// lambda refers to it.
void PruebaPuertaTrasera::ventana_no_modal_transitoria_y_destruida_al_cerrar() {
    QTemporaryDir dir;
    QWidget principal;
    principal.show();
    auto ubicar = [&dir](const std::string& n) { return ruta_en(dir, n.c_str()); };
    // QPointer becomes null by itself when the window is deleted, which makes the check after
    // close possible. There is no delete in the test: a window not closed goes with its parent,
    // principal.
    QPointer<PuertaTraseraManager> v = new PuertaTraseraManager(ubicar, &principal);
    QVERIFY(v->isWindow());
    QVERIFY(v->isVisible());
    QVERIFY(!v->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The native window must exist before its transient parent can be read on the next line.
    QVERIFY(v->windowHandle() != nullptr);
    QCOMPARE(v->windowHandle()->transientParent(), principal.windowHandle());
    // Una segunda ventana se abre a la vez que la primera.
    QPointer<PuertaTraseraManager> otra = new PuertaTraseraManager(ubicar, &principal);
    QVERIFY(otra->isVisible() && v->isVisible());

    v->close();
    // Closing only schedules the deletion, and processEvents does not normally carry out deferred
    // deletions when no event loop is running. Sending them explicitly makes the window disappear
    // before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(v.isNull());
    QVERIFY(!otra.isNull());
}

void PruebaPuertaTrasera::listado_de_los_archivos_tal_como_estan() {
    Banco b;
    escribir(b.rag(), kEncabezadoRag +
                          "1;Bancolombia S.A.;Saldo a 31 de diciembre;Certificado Bancario "
                          "[A.G];Activos;Bancos\r\n"
                          "2;BANCO CORTO;Sin subgrupo;Doc;Activos\r\n"
                          "3;global;Intereses;Certificado [A.G. - 1];Ingresos;Rentas de "
                          "Capital;sobra\r\n"
                          "4;Bancolombia S.A.;Saldo a 31 de diciembre;Otro;Activos;Bancos\r\n");
    escribir(b.logica(), std::string(kEncabezadoLogica) +
                             "CESANTIAS;Detalle;Fondo de cesantías;Certificado [A.G]\r\n"
                             "CORTA;Detalle;sin documento\r\n"
                             "PREDIAL;Persona que reporta;;Recibo [A.G. + 1];quinta\r\n");
    auto v = b.abrir();

    // Record 2 has five cells, one fewer than the view needs, and is left out. The header is not
    // listed either, so records 1, 3 and 4 remain.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 3);
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_r"), 0),
             (QStringList{qs("1"), qs("Bancolombia S.A."), qs("Saldo a 31 de diciembre"),
                          qs("Certificado Bancario [A.G]"), qs("Activos"), qs("Bancos")}));
    // Siete celdas: se muestran las seis primeras; el comodín en su propia letra.
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_r"), 1),
             (QStringList{qs("3"), qs("global"), qs("Intereses"), qs("Certificado [A.G. - 1]"),
                          qs("Ingresos"), qs("Rentas de Capital")}));
    // Un registro repetido es una fila más: la vista muestra el archivo, no el índice.
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_r"), 2).at(0), qs("4"));
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_r"), 2).at(3), qs("Otro"));

    // CORTA has three cells and is left out. An empty cell still counts as a cell, so PREDIAL
    // stays with a blank criterion, and its fifth cell is not shown.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 2);
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_l"), 0),
             (QStringList{qs("CESANTIAS"), qs("Detalle"), qs("Fondo de cesantías"),
                          qs("Certificado [A.G]")}));
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_l"), 1),
             (QStringList{qs("PREDIAL"), qs("Persona que reporta"), QString(),
                          qs("Recibo [A.G. + 1]")}));

    // recargar_datos vacía antes de llenar: no duplica filas.
    v->recargar_datos();
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 3);
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 2);
}

void PruebaPuertaTrasera::archivos_que_faltan_dejan_vistas_vacias() {
    Banco b;
    // Un RAG.csv de un solo registro de seis celdas es solo el encabezado.
    escribir(b.rag(), "1;BANCO;Saldo;Doc;Activos;Bancos\r\n");
    auto v = b.abrir();
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 0);
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 0);
    // A missing Logica.csv counts as an empty list, not as an error: no message box appears, and
    // the next check confirms that opening the window does not create the file.
    QVERIFY(b.mensajes.empty());
    QVERIFY(!QFile::exists(QString::fromStdString(b.logica())));
}

// QTest calls this before the test of the same name and runs that test once for each row. The rows
// cover a blank keyword and a blank document, each with and without an earlier Logica.csv.
void PruebaPuertaTrasera::validacion_avisa_y_no_escribe_data() {
    QTest::addColumn<QString>("palabra");
    QTest::addColumn<QString>("documento");
    QTest::addColumn<bool>("archivo_previo");
    QTest::newRow("palabra de espacios") << qs("   ") << qs("Certificado [A.G]") << false;
    // A no-break space, a tab and an em space: the check for blanks must recognise Unicode spaces,
    // not just the ASCII ones.
    QTest::newRow("palabra de espacios Unicode")
        << qs("\u00A0\t\u2003") << qs("Certificado [A.G]") << true;
    QTest::newRow("documento vaciado") << qs("CESANTIAS") << QString() << true;
    QTest::newRow("documento de espacios") << qs("CESANTIAS") << qs("  \u00A0 ") << false;
}

void PruebaPuertaTrasera::validacion_avisa_y_no_escribe() {
    // The name and type must match a column declared in the _data function, since QTest looks the
    // value up by name.
    QFETCH(QString, palabra);
    QFETCH(QString, documento);
    QFETCH(bool, archivo_previo);
    Banco b;
    const std::string previo = std::string(kEncabezadoLogica) + "A;Detalle;x;Doc\r\n";
    if (archivo_previo) escribir(b.logica(), previo);
    auto v = b.abrir();

    hijo<QLineEdit>(v, "ent_palabra")->setText(palabra);
    hijo<QLineEdit>(v, "ent_criterio")->setText(qs("criterio"));
    hijo<QLineEdit>(v, "ent_doc_l")->setText(documento);
    // A real click also tests that the button is connected to the action, which a direct call to
    // the method would skip.
    QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);

    // Exactly one message, checked before indexing: on failure the test returns here and does not
    // read mensajes[0] from an empty vector.
    QCOMPARE(b.mensajes.size(), std::size_t{1});
    QCOMPARE(b.mensajes[0].tipo, Tipo::aviso);
    QCOMPARE(b.mensajes[0].titulo, qs("Atención"));
    QCOMPARE(b.mensajes[0].texto, qs("Por favor completa la palabra clave y el documento."));
    // The two cases need different checks because leer gives empty text for a missing file, so
    // comparing contents would not show whether an empty file had been created.
    if (archivo_previo) {
        QCOMPARE(leer(b.logica()), previo);
    } else {
        QVERIFY(!QFile::exists(QString::fromStdString(b.logica())));
    }
    // Las entradas conservan lo escrito.
    QCOMPARE(hijo<QLineEdit>(v, "ent_palabra")->text(), palabra);
    QCOMPARE(hijo<QLineEdit>(v, "ent_criterio")->text(), qs("criterio"));
    QCOMPARE(hijo<QLineEdit>(v, "ent_doc_l")->text(), documento);
}

void PruebaPuertaTrasera::regla_sin_criterio_en_cuatro_celdas_y_al_final() {
    Banco b;
    escribir(b.logica(), std::string(kEncabezadoLogica) + "PREVIA;Detalle;algo;Doc\r\n");
    auto v = b.abrir();
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 1);

    // Only the keyword is filled in. The field and the document keep their initial values,
    // "Detalle" and "Certificado [A.G]", and the criterion stays empty.
    hijo<QLineEdit>(v, "ent_palabra")->setText(qs("CESANTIAS"));
    QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);

    // The empty criterion is written as nothing between two semicolons. Without that cell the rule
    // would have three, and the view leaves out rows that short.
    const std::string esperado = std::string(kEncabezadoLogica) +
                                 "PREVIA;Detalle;algo;Doc\r\n"
                                 "CESANTIAS;Detalle;;Certificado [A.G]\r\n";
    QCOMPARE(leer(b.logica()), esperado);
    // Reads the file back with the CSV reader to count cells as parsed, not just as text. The last
    // record is the new rule, because rules are added at the end.
    const velkor::conocimiento::TablaCsv tabla =
        velkor::conocimiento::leer_csv_universal(b.logica());
    QCOMPARE(tabla.back().size(), std::size_t{4});

    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 2);
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_l"), 1),
             (QStringList{qs("CESANTIAS"), qs("Detalle"), QString(), qs("Certificado [A.G]")}));
    QCOMPARE(b.mensajes.size(), std::size_t{1});
    QCOMPARE(b.mensajes[0].tipo, Tipo::informacion);
    QCOMPARE(b.mensajes[0].titulo, qs("Éxito"));
    QCOMPARE(b.mensajes[0].texto, qs("Regla de lógica agregada correctamente."));

    // Los campos vuelven a como estaban al abrir.
    QCOMPARE(hijo<QLineEdit>(v, "ent_palabra")->text(), QString());
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->currentText(), qs("Detalle"));
    QCOMPARE(hijo<QLineEdit>(v, "ent_criterio")->text(), QString());
    QCOMPARE(hijo<QLineEdit>(v, "ent_doc_l")->text(), qs("Certificado [A.G]"));

    // La misma regla otra vez pregunta antes: "No" no escribe nada, "Sí" la agrega.
    for (const bool si : {false, true}) {
        // The leading space shows that rules are compared after trimming. keyClicks adds to
        // whatever the field holds, so the field must be empty at this point.
        QTest::keyClicks(hijo<QLineEdit>(v, "ent_palabra"), qs(" CESANTIAS"));
        b.respuestas_preguntar.push_back(si);
        QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);
        // An empty queue proves that the window asked. A second question would find no answer and
        // be caught by the count in inesperadas.
        QVERIFY(b.respuestas_preguntar.empty());
        // After "No" the question is the last message. After "Sí" the success message follows it.
        // "No" goes first so that the file is still equal to esperado when the second pass starts.
        QCOMPARE(b.mensajes.back().tipo, si ? Tipo::informacion : Tipo::pregunta);
        QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), si ? 3 : 2);
        QCOMPARE(leer(b.logica()),
                 si ? esperado + "CESANTIAS;Detalle;;Certificado [A.G]\r\n" : esperado);
        // Leaves the field empty for the next pass. Otherwise the second keyword would be typed
        // after any text left by the first.
        hijo<QLineEdit>(v, "ent_palabra")->clear();
    }
    const auto pregunta = std::find_if(b.mensajes.begin(), b.mensajes.end(),
                                       [](const auto& m) { return m.tipo == Tipo::pregunta; });
    // Must come before the iterator is used, since the end position cannot be dereferenced.
    QVERIFY(pregunta != b.mensajes.end());
    QCOMPARE(pregunta->titulo, qs("Regla Repetida"));
    QCOMPARE(pregunta->texto,
             qs("Ya existe una regla igual para «CESANTIAS». ¿Agregarla de todos modos?"));
}

void PruebaPuertaTrasera::regla_con_campo_escrito_y_campos_recortados() {
    Banco b;
    escribir(b.rag(), kEncabezadoRag + "1;BANCO;Saldo;Doc;Activos;Bancos\r\n");
    auto v = b.abrir();
    // The semicolon is the separator of the file, so this keyword must be quoted to remain one
    // cell. The spaces around it, including the no-break one at the end, must be removed.
    hijo<QLineEdit>(v, "ent_palabra")->setText(qs("  PREDIAL;IPU \u00A0"));
    // Un campo escrito en la caja: Intro no lo vuelve una opción más.
    hijo<QComboBox>(v, "cb_campo")->lineEdit()->clear();
    QTest::keyClicks(hijo<QComboBox>(v, "cb_campo")->lineEdit(), qs("  Valor del pago  "));
    // An editable combo box can insert the typed text into its list on Return. The count of 3
    // checks that it does not, and the text check that the spaces are still there until the rule
    // is saved.
    QTest::keyClick(hijo<QComboBox>(v, "cb_campo")->lineEdit(), Qt::Key_Return);
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->count(), 3);
    QCOMPARE(hijo<QComboBox>(v, "cb_campo")->currentText(), qs("  Valor del pago  "));
    // The inner quotes force quoting: "predial" is written with each quote doubled and the whole
    // cell enclosed in another pair. The tab in front and the space at the end are trimmed.
    hijo<QLineEdit>(v, "ent_criterio")->setText(qs("\tImpuesto \"predial\" del año siguiente "));
    hijo<QLineEdit>(v, "ent_doc_l")->setText(qs(" Recibo Impuesto Predial [A.G. + 1] "));
    v->agregar_regla_logica();

    // Archivo nuevo: encabezado y la regla recortada, con comillas solo donde hacen falta.
    QCOMPARE(leer(b.logica()),
             std::string(kEncabezadoLogica) +
                 "\"PREDIAL;IPU\";Valor del pago;\"Impuesto \"\"predial\"\" del año "
                 "siguiente\";Recibo Impuesto Predial [A.G. + 1]\r\n");
    // The new row was read back from the file, so the comparison that follows also covers the way
    // back: outer quotes removed, doubled quotes made single and the semicolon kept inside its
    // cell.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 1);
    QCOMPARE(fila(hijo<QTreeWidget>(v, "tree_l"), 0),
             (QStringList{qs("PREDIAL;IPU"), qs("Valor del pago"),
                          qs("Impuesto \"predial\" del año siguiente"),
                          qs("Recibo Impuesto Predial [A.G. + 1]")}));
    // El alta solo escribe Logica.csv.
    QCOMPARE(leer(b.rag()), kEncabezadoRag + "1;BANCO;Saldo;Doc;Activos;Bancos\r\n");
}

void PruebaPuertaTrasera::campo_que_empieza_como_una_opcion_queda_como_se_escribe() {
    Banco b;
    auto v = b.abrir();
    // Con el foco en la caja, como cuando el usuario escribe en ella.
    v->activateWindow();
    // Keyboard focus needs an active window. Without waiting for it, the typing below might not go
    // through the completion that this test is about.
    QVERIFY(QTest::qWaitForWindowActive(v.get()));
    // There is no Logica.csv at the start, so the first rule is expected to bring the header with
    // it.
    std::string esperado = kEncabezadoLogica;
    // Each text begins one of the three options: "Persona que reporta", "Detalle" (in another
    // case) and "Información Adicional". Completion would lengthen the text or change its case.
    for (const QString& campo : {qs("Persona"), qs("det"), qs("Info")}) {
        hijo<QLineEdit>(v, "ent_palabra")->setText(qs("PRUEBA"));
        hijo<QComboBox>(v, "cb_campo")->setFocus();
        hijo<QComboBox>(v, "cb_campo")->lineEdit()->clear();
        QTest::keyClicks(hijo<QComboBox>(v, "cb_campo")->lineEdit(), campo);
        QCOMPARE(hijo<QComboBox>(v, "cb_campo")->currentText(), campo);
        // The three rules share keyword and document and differ only in the field. No answer is
        // queued, so being asked about a repeated rule would fail the test: the field counts when
        // deciding whether two rules are equal.
        v->agregar_regla_logica();
        esperado += "PRUEBA;" + campo.toStdString() + ";;Certificado [A.G]\r\n";
    }
    QCOMPARE(leer(b.logica()), esperado);
}

void PruebaPuertaTrasera::ventanas_independientes() {
    Banco b;
    auto a = b.abrir();
    auto otra = b.abrir();
    hijo<QLineEdit>(a, "ent_palabra")->setText(qs("PRIMERA"));
    QTest::mouseClick(hijo<QPushButton>(a, "btn_agregar"), Qt::LeftButton);
    QCOMPARE(hijo<QTreeWidget>(a, "tree_l")->topLevelItemCount(), 1);
    // Adding a rule refreshes only the window that did it. The other keeps its old list until it
    // reloads the file itself.
    QCOMPARE(hijo<QTreeWidget>(otra, "tree_l")->topLevelItemCount(), 0);

    hijo<QLineEdit>(otra, "ent_palabra")->setText(qs("SEGUNDA"));
    QTest::mouseClick(hijo<QPushButton>(otra, "btn_agregar"), Qt::LeftButton);
    // This window had not seen PRIMERA. Getting both rules, in that order, shows that it adds to
    // the file as it is on disk instead of rewriting it from its own list.
    QCOMPARE(hijo<QTreeWidget>(otra, "tree_l")->topLevelItemCount(), 2);
    QCOMPARE(hijo<QTreeWidget>(otra, "tree_l")->topLevelItem(0)->text(0), qs("PRIMERA"));
    QCOMPARE(hijo<QTreeWidget>(otra, "tree_l")->topLevelItem(1)->text(0), qs("SEGUNDA"));
    QCOMPARE(hijo<QTreeWidget>(a, "tree_l")->topLevelItemCount(), 1);
}

void PruebaPuertaTrasera::clasificacion_identica_tras_agregar_regla() {
    namespace fs = std::filesystem;
    Banco b;
    const fs::path fuente(VELKOR_DIR_FUENTE);

    // La base que se distribuye, si ya está; si no, una pequeña.
    if (fs::exists(fuente / "recursos" / "RAG.csv")) {
        // The window and the classifier work on this copy in the temporary folder. The overload
        // without an error code throws if the copy fails.
        fs::copy_file(fuente / "recursos" / "RAG.csv", b.rag());
    } else {
        escribir(b.rag(), kEncabezadoRag +
                              "1;BANCOLOMBIA S.A.;Saldo a 31 de diciembre;Certificado Bancario "
                              "[A.G];Activos;Bancos\r\n"
                              "2;GLOBAL;Cesantías;Certificado de Cesantías [A.G];INCRNGO;Aportes "
                              "Cesantías\r\n");
    }

    // Filas de los reportes de ejemplo, si los hay, y unas propias que tocan la palabra
    // clave de la regla.
    std::vector<velkor::reporte::FilaExogena> filas = {
        {"PORVENIR S.A.", "CESANTIAS consignadas", 1500000.0, "", "CESANTIAS"},
        {"BANCOLOMBIA S.A.", "Saldo a 31 de diciembre", 2000000.0, "", ""},
        {"CESANTIAS", "Pagos", 1.0, "CESANTIAS", ""},
    };
    // Used when there are no sample reports. With several, the year of the last one read applies
    // to all rows, and directory order is not fixed, but both classifications use the same value.
    int ag = 2024;
    if (fs::exists(fuente / "ejemplos")) {
        for (const auto& e : fs::directory_iterator(fuente / "ejemplos")) {
            if (e.path().extension() != ".xlsx") continue;
            auto [info, reporte] = velkor::reporte::parsear_reporte(e.path().string());
            ag = info.ano_gravable;
            filas.insert(filas.end(), reporte.begin(), reporte.end());
        }
    }

    // Loads the knowledge base from disk on each call instead of reusing it, so the second run
    // would notice a change left in RAG.csv by the window.
    auto clasificar = [&] {
        auto [rag_db, motor] = velkor::clasificacion::cargar_rag_y_motor(b.rag());
        std::vector<velkor::clasificacion::Clasificacion> r;
        for (const auto& f : filas) {
            r.push_back(velkor::clasificacion::clasificar_con_capa_dinamica(
                f.tercero, f.detalle, f.uso, f.info_adic, ag, rag_db, motor));
        }
        return r;
    };

    // Must run before the window is opened, so that the reference does not depend on anything the
    // window does.
    const auto antes = clasificar();
    const std::string rag_antes = leer(b.rag());
    auto v = b.abrir();
    hijo<QLineEdit>(v, "ent_palabra")->setText(qs("CESANTIAS"));
    hijo<QLineEdit>(v, "ent_criterio")->setText(qs("Todo lo que diga cesantías va a INCRNGO"));
    QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);
    // Confirms that the rule was really added. Without it, equal classifications would prove
    // nothing.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 1);

    QCOMPARE(leer(b.rag()), rag_antes);
    const auto despues = clasificar();
    // The loop indexes both results with the size of the first, so the sizes are compared
    // beforehand.
    QCOMPARE(despues.size(), antes.size());
    for (std::size_t i = 0; i < antes.size(); ++i) {
        // Results are in the order of filas, so index i also gives the detail text that identifies
        // the row in a failure message.
        QVERIFY2(despues[i] == antes[i], filas[i].detalle.c_str());
    }
}

void PruebaPuertaTrasera::fallo_de_escritura_informado_y_ventana_usable() {
    Banco b;
    escribir(b.rag(), kEncabezadoRag + "1;BANCO;Saldo;Doc;Activos;Bancos\r\n");
    // Logica.csv ocupado por una carpeta: no se puede abrir para agregar.
    QVERIFY(QDir(b.dir.path()).mkdir(qs("Logica.csv")));
    auto v = b.abrir();
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 1);

    // Cambio externo en RAG.csv: si el fallo recargara las vistas, se vería.
    escribir(b.rag(), kEncabezadoRag + "1;BANCO;Saldo;Doc;Activos;Bancos\r\n" +
                          "2;OTRO;Saldo;Doc;Activos;Bancos\r\n");
    hijo<QLineEdit>(v, "ent_palabra")->setText(qs("CESANTIAS"));
    QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);

    QCOMPARE(b.mensajes.size(), std::size_t{1});
    QCOMPARE(b.mensajes[0].tipo, Tipo::error);
    QCOMPARE(b.mensajes[0].titulo, qs("Error al Guardar"));
    const QString prefijo = qs("No se pudo guardar la regla de lógica:\n");
    QVERIFY(b.mensajes[0].texto.startsWith(prefijo));
    // The reason after the prefix depends on the system, so the test only requires that there is
    // one.
    QVERIFY(b.mensajes[0].texto.size() > prefijo.size());
    // The file already has two records. Still seeing one shows that a failed save does not reload
    // the views.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 1);
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 0);
    QVERIFY(v->isVisible());
    QCOMPARE(hijo<QLineEdit>(v, "ent_palabra")->text(), qs("CESANTIAS"));

    // La ventana sigue en uso: liberada la ruta, el mismo botón agrega la regla.
    QVERIFY(QDir(b.dir.path()).rmdir(qs("Logica.csv")));
    // The keyword is still in its field from the failed attempt, so the second click needs no
    // typing.
    QTest::mouseClick(hijo<QPushButton>(v, "btn_agregar"), Qt::LeftButton);
    QCOMPARE(b.mensajes.size(), std::size_t{2});
    QCOMPARE(b.mensajes[1].titulo, qs("Éxito"));
    QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 1);
    // A successful save reloads both views, so the record added to RAG.csv from outside appears
    // only now.
    QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItemCount(), 2);
}

void PruebaPuertaTrasera::capturas_de_las_dos_pestanas() {
    Banco b;
    escribir(b.rag(), kEncabezadoRag + "1;BANCO;Saldo;Doc;Activos;Bancos\r\n");
    QTemporaryDir salida;
    // The folder is named but not created here, so the images can only be found if the capture
    // creates it.
    const std::string carpeta = ruta_en(salida, "capturas");
    velkor::ventanas::capturar_puerta_trasera(
        carpeta, [&b](const std::string& n) { return ruta_en(b.dir, n.c_str()); });
    for (const char* nombre : {"puerta_trasera_logica.png", "puerta_trasera_rag.png"}) {
        QImage img(QString::fromStdString(carpeta + "/" + nombre));
        QVERIFY2(!img.isNull(), nombre);
        // La ventana entera: 820 × 530, o lo que de eso cabe en la pantalla de pruebas.
        const QSize tamano = img.size() / img.devicePixelRatio();
        // The size was divided by the pixel ratio to get logical units: an image of 1640 × 1060 at
        // ratio 2 counts as 820 × 530. The height must be exact, while the width may drop to 760
        // on a narrow screen.
        QVERIFY2(tamano.width() <= 820 && tamano.width() >= 760 && tamano.height() == 530, nombre);
    }
    // Las dos pestañas dan imágenes distintas.
    QVERIFY(QImage(QString::fromStdString(carpeta + "/puerta_trasera_logica.png")) !=
            QImage(QString::fromStdString(carpeta + "/puerta_trasera_rag.png")));
}

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor loads the platform plugin. A value already
    // set in the environment is kept, so the tests can also be run on a visible desktop.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PruebaPuertaTrasera prueba;
    // qExec returns 0 when all tests pass and another value if some fail, which becomes the exit
    // code of the program.
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_puerta_trasera.moc"

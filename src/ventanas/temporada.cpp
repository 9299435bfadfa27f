/*
 * Collects Excel reports from chosen, recent or dropped folders into a client list, writes a Libro
 * Maestro for them on a worker thread and gathers the concepts left pending into a second tab for
 * review. Control runs from agregar_rutas through _procesar_en_cola to _procesar, whose thread
 * touches no widget: it posts _al_empezar, _al_terminar_uno and _al_terminar_todo to the window's
 * thread. Both threads share the Base object and the _cancelar_pedido flag. Confirming concepts
 * stores them in RAG.csv and sends the affected clients through _procesar again. Finished results
 * also feed the summary export and the comparison of two years of one taxpayer.
 */
#include "ventanas/temporada.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "clasificacion/base_conocimiento.h"
#include "clasificacion/motor_vectorial.h"
#include "clasificacion/rag_y_motor.h"
#include "comparacion/comparacion.h"
#include "conocimiento/anos.h"
#include "conocimiento/rag.h"
#include "libro/libro.h"
#include "proceso/destino_libros.h"
#include "proceso/proceso.h"
#include "resumen/indicadores.h"
#include "resumen/plazos.h"
#include "resumen/resumen.h"
#include "sistema/archivos.h"
#include "sistema/plataforma.h"
#include "sistema/procesadores.h"
#include "sistema/rutas.h"
#include "texto/texto.h"
#include "ventanas/aviso_datos.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/manejador.h"
#include "ventanas/paleta.h"

namespace fs = std::filesystem;

namespace velkor::ventanas {

using estilo::q;
using estilo::s;

namespace {

// Opens the per-user settings in INI format. QSettings can be neither copied nor moved, so the
// object must be built directly in the return statement, where C++17 constructs it in the caller;
// putting it in a named local first would not compile.
QSettings ajustes() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velkor"),
                     QStringLiteral("velkor-tax"));
}

// These keys tie one session to the next, so renaming one loses what users have saved under it.
// The key for the books folder is present only if the user picked that folder; when it is absent,
// the folder is derived from the reports folder.
const QString kClaveReportes = QStringLiteral("temporada/carpeta_reportes");
const QString kClaveLibros = QStringLiteral("temporada/carpeta_libros");
const QString kClaveRecientes = QStringLiteral("temporada/recientes");

// Los .xlsx que están directamente en la carpeta, en orden de nombre.
QStringList reportes_de_carpeta(const QString& carpeta) {
    QDir dir(carpeta);
    QStringList r;
    // Subfolders and unreadable files are left out here. The order, by name without regard to
    // case, is also the order in which agregar_rutas hands the reports to the model.
    const QFileInfoList lista =
        dir.entryInfoList({QStringLiteral("*.xlsx"), QStringLiteral("*.XLSX")},
                          QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : lista) {
        // El sistema de archivos puede no distinguir mayúsculas: un nombre una sola vez; y
        // los temporales de Excel ("~$…") no son reportes.
        if (f.fileName().startsWith(QStringLiteral("~$"))) continue;
        if (f.suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0) continue;
        if (!r.contains(f.absoluteFilePath())) r << f.absoluteFilePath();
    }
    return r;
}

// Reduces an identity number to its ASCII digits so that two reports match however it was
// punctuated: "900.123.456-7" and "900123456-7" both give "9001234567". A digit after the hyphen
// stays part of the result, and a text without digits gives an empty string.
std::string cifras(const std::string& nit) {
    std::string r;
    for (char c : nit)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// The button is created without a parent; the layout it is added to gives it one, and with it an
// owner. `nombre` becomes the object name, through which the widget can be found from outside.
QPushButton* boton(const QString& texto, const char* nombre, const QColor& fondo,
                   const QColor& activo) {
    auto* b = new QPushButton(texto);
    b->setObjectName(QString::fromLatin1(nombre));
    estilo::boton_plano(b, estilo::segoe(9, true), paleta::blanco, fondo, activo, 12, 6);
    return b;
}

// Las cajas del diálogo de revisión para documento, grupo y subgrupo: editables, con los
// catálogos conocidos de la base.
class DelegadoCatalogo : public QStyledItemDelegate {
  public:
    // `modelo` is borrowed, not owned: createEditor reads the year of a row from it, so the model
    // has to live as long as the delegate.
    DelegadoCatalogo(std::string ruta_rag, const ModeloConceptos* modelo, QObject* padre)
        : QStyledItemDelegate(padre), _ruta_rag(std::move(ruta_rag)), _modelo(modelo) {}

    // Builds the list of options for one cell each time an editor is opened, and what it offers
    // depends on the column: documents resolved for the row's year, known groups, or the subgroups
    // of the group in that same row. The box is editable, so a value outside the catalogue can
    // still be typed.
    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem&,
                          const QModelIndex& indice) const override {
        auto* cb = new QComboBox(padre);
        cb->setEditable(true);
        cb->setFont(estilo::segoe(9));
        const conocimiento::CatalogosConocidos cat =
            conocimiento::obtener_catalogos_conocidos(_ruta_rag);
        QStringList opciones;
        if (indice.column() == cc_doc) {
            // The row of the index is used directly as a position in filas(). That holds because
            // the table shows ModeloConceptos with no proxy in between; a sorting or filtering
            // proxy would require mapping the index first.
            const int ag = _modelo->filas()[static_cast<std::size_t>(indice.row())].ano_gravable;
            // Document names may carry a relative year, which is resolved with the row's own year.
            // The set sorts the results and merges the entries that become the same text for that
            // year.
            std::set<std::string> docs;
            for (const std::string& d : cat.docs_lista)
                docs.insert(conocimiento::resolver_ano_relativo(d, ag));
            for (const std::string& d : docs) opciones << q(d);
        } else if (indice.column() == cc_grupo) {
            for (const std::string& g : cat.grupos_lista) opciones << q(g);
        } else {
            // The group is read from the neighbouring cell at this moment, so changing the group
            // first changes the subgroups offered. A group the catalogue does not know leaves the
            // list empty, and the user types the subgroup.
            const std::string grupo = texto::recortar(
                s(indice.sibling(indice.row(), cc_grupo).data(Qt::DisplayRole).toString()));
            if (const auto* subs = cat.subgrupos_de(grupo))
                for (const std::string& sg : *subs) opciones << q(sg);
        }
        cb->addItems(opciones);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
        // In an editable box setCurrentText writes into the text field even when the value is not
        // among the options, so opening the editor does not lose a proposal that is missing from
        // the catalogue.
        static_cast<QComboBox*>(editor)->setCurrentText(indice.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* modelo,
                      const QModelIndex& indice) const override {
        // The text goes to the model as it was typed. Outer spaces are removed later, in
        // _aprender_seleccionados, before the concept is saved.
        modelo->setData(indice, static_cast<QComboBox*>(editor)->currentText());
    }

  private:
    std::string _ruta_rag;
    const ModeloConceptos* _modelo;
};

}  // namespace

// Lo que el hilo de trabajo usa mientras procesa: la base cargada y los destinos de los
// libros. La ventana solo lo toca cuando no hay hilo.
struct VentanaTemporada::Base {
    explicit Base(std::string ruta_rag) : conocimiento(std::move(ruta_rag)) {}
    clasificacion::BaseConocimiento conocimiento;
    // Empty until the first batch, and emptied again when the data paths change.
    // `carpeta_destinos` records the folder it was built for, which is how _procesar notices that
    // it has to be built anew.
    std::optional<proceso::DestinoLibros> destinos;
    std::string carpeta_destinos;
};

// The initialisers depend on each other: the paths are looked up with `_ubicar`, and the base is
// built from those paths. Members are initialised in the order of their declaration in the class,
// so that order must stay _ubicar, _rutas, _base.
VentanaTemporada::VentanaTemporada(Ubicador ubicar, QWidget* padre)
    : QWidget(padre, Qt::Window),
      _ubicar(std::move(ubicar)),
      _rutas(conocimiento::ubicar_datos(_ubicar)),
      _base(std::make_shared<Base>(_rutas.rag)) {
    setObjectName(QStringLiteral("ventana_temporada"));
    setWindowTitle(QStringLiteral("Temporada de Declaración • Velkor Tax"));
    setAcceptDrops(true);
    estilo::fondo(this, paleta::fondo_ventana);
    setMinimumSize(760, 460);
    resize(1180, 660);

    const QSettings a = ajustes();
    // The stored list may be longer than the current limit. It is trimmed from the end, where the
    // oldest folders are, because _recordar_carpeta puts new ones at the front.
    _recientes = a.value(kClaveRecientes).toStringList();
    while (_recientes.size() > kMaxRecientes) _recientes.removeLast();
    _carpeta_reportes = a.value(kClaveReportes).toString();
    const QString libros = a.value(kClaveLibros).toString();

    _crear_gui();
    // This has to come after the recent folders are loaded and the widgets exist:
    // poner_carpeta_libros writes to its label and saves all the settings, so an earlier call
    // would store an empty list of recent folders. With no chosen folder, reports in "/datos/2024"
    // give "/datos/2024/Libros Maestros".
    if (!libros.isEmpty()) {
        poner_carpeta_libros(libros, true);
    } else if (!_carpeta_reportes.isEmpty()) {
        poner_carpeta_libros(QDir(_carpeta_reportes).filePath(QStringLiteral("Libros Maestros")),
                             false);
    }
    if (!_carpeta_reportes.isEmpty())
        lbl_carpeta->setText(QStringLiteral("Reportes: ") +
                             QDir::toNativeSeparators(_carpeta_reportes));
    _llenar_recientes();
    _actualizar_botones();
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses `this`, so
// the destructor has to wait for it. Setting the flag first limits the wait to the report in
// progress instead of the whole batch.
VentanaTemporada::~VentanaTemporada() {
    _cancelar_pedido = true;
    if (_hilo.joinable()) _hilo.join();
}

// Runs once, from the constructor. Each table gets its model before its selection signal is
// connected, because setModel installs a new selection model and a connection to the former one
// would be lost. The buttons come last, so nothing here may trigger _actualizar_botones, which
// uses them, before the end.
void VentanaTemporada::_crear_gui() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* header = new QWidget(this);
    estilo::fondo(header, paleta::azul_marino);
    auto* capa_header = new QVBoxLayout(header);
    capa_header->setContentsMargins(20, 8, 20, 8);
    capa_header->setSpacing(2);
    capa_header->addWidget(estilo::etiqueta(QStringLiteral("TEMPORADA DE DECLARACIÓN"),
                                            estilo::georgia(14, true), paleta::oro,
                                            paleta::azul_marino));
    capa_header->addWidget(estilo::etiqueta(
        QStringLiteral("Varios clientes a la vez: un Libro Maestro por reporte, sin diálogos; "
                       "los conceptos nuevos se revisan juntos"),
        estilo::segoe(8), paleta::pizarra_clara, paleta::azul_marino));
    capa->addWidget(header);
    auto* regla = new QFrame(this);
    regla->setFixedHeight(2);
    estilo::fondo(regla, paleta::oro);
    capa->addWidget(regla);

    auto* cuerpo = new QWidget(this);
    estilo::fondo(cuerpo, paleta::fondo_ventana);
    auto* capa_cuerpo = new QVBoxLayout(cuerpo);
    capa_cuerpo->setContentsMargins(16, 10, 16, 10);
    capa_cuerpo->setSpacing(8);

    // Carpetas.
    auto* fila_carpetas = new QHBoxLayout;
    btn_elegir = boton(QStringLiteral("📂 Elegir carpeta…"), "btn_elegir", paleta::azul_marino,
                       paleta::azul_marino_secundario);
    connect(btn_elegir, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _elegir_carpeta(); }); });
    fila_carpetas->addWidget(btn_elegir);
    btn_recientes = new QToolButton;
    btn_recientes->setObjectName(QStringLiteral("btn_recientes"));
    btn_recientes->setText(QStringLiteral("Carpetas recientes"));
    btn_recientes->setFont(estilo::segoe(9));
    btn_recientes->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty and _llenar_recientes fills it, relying on menu() not being null.
    // setMenu does not take ownership, so the button is passed as the parent.
    btn_recientes->setMenu(new QMenu(btn_recientes));
    btn_recientes->setCursor(Qt::PointingHandCursor);
    fila_carpetas->addWidget(btn_recientes);
    lbl_carpeta =
        estilo::etiqueta(QStringLiteral("Reportes: elija una carpeta o suelte aquí los archivos"),
                         estilo::segoe(9), paleta::pizarra, paleta::fondo_ventana);
    lbl_carpeta->setObjectName(QStringLiteral("lbl_carpeta"));
    lbl_carpeta->setMinimumWidth(80);
    // With an ignored width hint, a long path is cut instead of forcing the window to grow. The
    // label takes whatever the buttons in the row leave, down to the minimum set above.
    lbl_carpeta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fila_carpetas->addWidget(lbl_carpeta, 1);
    btn_salida = boton(QStringLiteral("Carpeta de libros…"), "btn_salida", paleta::pizarra_media,
                       paleta::pizarra);
    connect(btn_salida, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _elegir_carpeta_libros(); }); });
    fila_carpetas->addWidget(btn_salida);
    capa_cuerpo->addLayout(fila_carpetas);
    lbl_salida = estilo::etiqueta(QStringLiteral("Libros: —"), estilo::segoe(9), paleta::pizarra,
                                  paleta::fondo_ventana);
    lbl_salida->setObjectName(QStringLiteral("lbl_salida"));
    lbl_salida->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    capa_cuerpo->addWidget(lbl_salida);

    // Filtro.
    ent_filtro = new QLineEdit;
    ent_filtro->setObjectName(QStringLiteral("ent_filtro"));
    ent_filtro->setFont(estilo::segoe(9));
    ent_filtro->setPlaceholderText(QStringLiteral("Filtrar por nombre, NIT/CC, estado…"));
    ent_filtro->setClearButtonEnabled(true);
    capa_cuerpo->addWidget(ent_filtro);

    // Pestañas.
    _pestanas = new QTabWidget;
    _pestanas->setObjectName(QStringLiteral("pestanas"));
    _pestanas->setFont(estilo::segoe(9));
    _modelo = new ModeloClientes(this);
    _filtro = new FiltroClientes(this);
    _filtro->setSourceModel(_modelo);
    // The filter changes only what the table shows. Queueing, exporting and the search for a pair
    // to compare walk the source model, so clients hidden by the filter still take part.
    connect(ent_filtro, &QLineEdit::textChanged, this,
            [this](const QString& t) { _filtro->poner_texto(t); });
    tree_clientes = new QTableView;
    tree_clientes->setObjectName(QStringLiteral("tree_clientes"));
    tree_clientes->setModel(_filtro);
    tree_clientes->setSortingEnabled(true);
    // Column -1 means no sorting: enabling sorting above would otherwise order the rows by a
    // column at once. Clients stay in the order of the model until the user clicks a header.
    tree_clientes->sortByColumn(-1, Qt::AscendingOrder);
    tree_clientes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_clientes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_clientes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_clientes->setAlternatingRowColors(true);
    tree_clientes->setWordWrap(false);
    tree_clientes->setTextElideMode(Qt::ElideRight);
    tree_clientes->verticalHeader()->setVisible(false);
    tree_clientes->horizontalHeader()->setStretchLastSection(true);
    tree_clientes->horizontalHeader()->setSectionsMovable(true);
    tree_clientes->setFont(estilo::segoe(9));
    // One width per column, in column order. An added column needs its number here too, because
    // elements missing from the list are zero. These widths last until the first batch with
    // results, when _al_terminar_todo fits the columns to their content.
    const int anchos[num_columnas_cliente] = {230, 100, 80,  60,  80,  130, 130,
                                              130, 150, 150, 220, 100, 90,  160};
    for (int c = 0; c < num_columnas_cliente; ++c) tree_clientes->setColumnWidth(c, anchos[c]);
    connect(tree_clientes, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { atender(this, "temporada", [&] { _abrir_libro(i); }); });
    connect(tree_clientes->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _actualizar_botones(); });
    // Menú contextual con las acciones de la tabla.
    tree_clientes->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adds one entry to the context menu, which the table builds from its own actions. `f` is
    // captured by value because the connection lives on after this function returns; the action
    // belongs to the table.
    auto accion = [this](const QString& texto, const char* nombre, auto f) {
        auto* a = new QAction(texto, tree_clientes);
        a->setObjectName(QString::fromLatin1(nombre));
        connect(a, &QAction::triggered, this, [this, f] { atender(this, "temporada", f); });
        tree_clientes->addAction(a);
        return a;
    };
    accion(QStringLiteral("Abrir carpeta"), "acc_abrir_carpeta", [this] {
        const auto ids = _ids_seleccionados();
        if (ids.empty()) return;
        const ClienteTemporada* c = _modelo->cliente(ids.front());
        const std::string libro = c->libro();
        // Of several selected clients only the first counts. If it has a book, the book's folder
        // is opened; if it has none yet, or none could be written, the folder of its report.
        const QString carpeta = libro.empty() ? QFileInfo(q(c->reporte)).absolutePath()
                                              : QFileInfo(q(libro)).absolutePath();
        try {
            interaccion().abrir_con_aplicacion(carpeta);
        } catch (const std::exception& e) {
            interaccion().advertir(
                this, QStringLiteral("Aviso"),
                QStringLiteral("No se pudo abrir automáticamente el archivo:\n") + q(e.what()));
        }
    });
    // Takes the selected clients whatever their state, unlike the queue button: _procesar puts
    // them back in the queue before starting. It does nothing while a batch is running.
    accion(QStringLiteral("Procesar de nuevo"), "acc_procesar_de_nuevo", [this] {
        if (procesando()) return;
        const auto ids = _ids_seleccionados();
        if (!ids.empty()) _procesar(ids);
    });
    accion(QStringLiteral("Quitar de la lista"), "acc_quitar", [this] {
        // The ids are collected before the first removal. Removing a client shifts the rows below
        // it, so working with row numbers would hit the wrong ones after the first step.
        for (std::uint64_t id : _ids_seleccionados()) {
            const ClienteTemporada* c = _modelo->cliente(id);
            if (c && c->estado == EstadoCliente::procesando) continue;  // lo termina el hilo
            _modelo->quitar(id);
        }
        // The pending concepts are computed from the clients in the list, so they must be rebuilt
        // once a client has gone; otherwise its concepts and amounts would stay in the second tab.
        _llenar_conceptos();
        _actualizar_botones();
    });
    _pestanas->addTab(tree_clientes, QStringLiteral("Clientes"));

    auto* pagina_conceptos = new QWidget;
    auto* capa_conceptos = new QVBoxLayout(pagina_conceptos);
    capa_conceptos->setContentsMargins(6, 6, 6, 6);
    _modelo_conceptos = new ModeloConceptos(this);
    tree_conceptos = new QTableView;
    tree_conceptos->setObjectName(QStringLiteral("tree_conceptos"));
    tree_conceptos->setModel(_modelo_conceptos);
    tree_conceptos->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_conceptos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_conceptos->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    tree_conceptos->verticalHeader()->setVisible(false);
    tree_conceptos->horizontalHeader()->setStretchLastSection(true);
    tree_conceptos->setFont(estilo::segoe(9));
    tree_conceptos->setWordWrap(false);
    tree_conceptos->setTextElideMode(Qt::ElideRight);
    const int anchos_c[num_columnas_concepto] = {200, 200, 60, 120, 220, 110, 150, 150, 260};
    for (int c = 0; c < num_columnas_concepto; ++c) tree_conceptos->setColumnWidth(c, anchos_c[c]);
    // One delegate serves the three columns, since createEditor tells them apart itself. A view
    // does not take ownership of its delegates, so the table is given as the parent to destroy it.
    auto* delegado = new DelegadoCatalogo(_rutas.rag, _modelo_conceptos, tree_conceptos);
    for (int c : {cc_doc, cc_grupo, cc_subgrupo})
        tree_conceptos->setItemDelegateForColumn(c, delegado);
    connect(tree_conceptos->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _actualizar_botones(); });
    capa_conceptos->addWidget(tree_conceptos, 1);
    auto* fila_aprender = new QHBoxLayout;
    fila_aprender->addWidget(estilo::etiqueta(
        QStringLiteral("💡 Corrija documento, grupo o subgrupo si hace falta, seleccione los "
                       "conceptos y confírmelos: los libros de sus clientes se rehacen."),
        estilo::segoe(8, false, true), paleta::pizarra_media, paleta::fondo_ventana));
    fila_aprender->addStretch(1);
    btn_aprender = boton(QStringLiteral("✔ Confirmar y Aprender"), "btn_aprender", paleta::verde,
                         paleta::verde_activo);
    connect(btn_aprender, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _aprender_seleccionados(); }); });
    fila_aprender->addWidget(btn_aprender);
    capa_conceptos->addLayout(fila_aprender);
    _pestanas->addTab(pagina_conceptos, QStringLiteral("Conceptos por revisar"));
    capa_cuerpo->addWidget(_pestanas, 1);

    // Avance y acciones.
    auto* fila_avance = new QHBoxLayout;
    _barra = new QProgressBar;
    _barra->setObjectName(QStringLiteral("barra_progreso"));
    // The range 0 to 1 shows an empty bar at rest. A range of 0 to 0 would be drawn as a moving
    // busy indicator.
    _barra->setRange(0, 1);
    _barra->setValue(0);
    _barra->setTextVisible(false);
    _barra->setFixedWidth(220);
    fila_avance->addWidget(_barra);
    lbl_progreso = estilo::etiqueta(QStringLiteral("Sin reportes en la lista."), estilo::segoe(9),
                                    paleta::tinta, paleta::fondo_ventana);
    lbl_progreso->setObjectName(QStringLiteral("lbl_progreso"));
    lbl_progreso->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fila_avance->addWidget(lbl_progreso, 1);
    btn_procesar = boton(QStringLiteral("▶ Procesar en cola"), "btn_procesar", paleta::verde,
                         paleta::verde_activo);
    connect(btn_procesar, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _procesar_en_cola(); }); });
    fila_avance->addWidget(btn_procesar);
    btn_cancelar =
        boton(QStringLiteral("Cancelar"), "btn_cancelar", paleta::pizarra_media, paleta::pizarra);
    connect(btn_cancelar, &QPushButton::clicked, this, [this] { _cancelar(); });
    fila_avance->addWidget(btn_cancelar);
    btn_exportar = boton(QStringLiteral("Exportar resumen…"), "btn_exportar", paleta::azul_marino,
                         paleta::azul_marino_secundario);
    connect(btn_exportar, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _exportar_resumen(); }); });
    fila_avance->addWidget(btn_exportar);
    btn_comparar = boton(QStringLiteral("Comparar"), "btn_comparar", paleta::azul_marino,
                         paleta::azul_marino_secundario);
    connect(btn_comparar, &QPushButton::clicked, this,
            [this] { atender(this, "temporada", [this] { _comparar(); }); });
    fila_avance->addWidget(btn_comparar);
    capa_cuerpo->addLayout(fila_avance);
    capa->addWidget(cuerpo, 1);
}

// `elegida` tells a folder picked by the user, which is saved and kept, from a derived one, which
// follows the reports folder. A call during a batch is ignored, so the label keeps naming the
// folder the worker is writing to. The next batch compares this path with the previous one and
// rebuilds the destinations if it differs.
void VentanaTemporada::poner_carpeta_libros(const QString& carpeta, bool elegida) {
    if (procesando()) return;
    _carpeta_libros = QDir::cleanPath(carpeta);
    _libros_elegida = elegida;
    lbl_salida->setText(QStringLiteral("Libros: ") + QDir::toNativeSeparators(_carpeta_libros));
    lbl_salida->setToolTip(QDir::toNativeSeparators(_carpeta_libros));
    _guardar_ajustes();
}

void VentanaTemporada::_guardar_ajustes() const {
    QSettings a = ajustes();
    a.setValue(kClaveRecientes, _recientes);
    // Loose files can be added without any reports folder being set. In that case the folder saved
    // by an earlier session is left alone instead of being overwritten with an empty value.
    if (!_carpeta_reportes.isEmpty()) a.setValue(kClaveReportes, _carpeta_reportes);
    if (_libros_elegida) {
        a.setValue(kClaveLibros, _carpeta_libros);
    } else {
        // Removing the key, rather than storing the derived path, is what lets the next session
        // derive the folder again from the reports folder.
        a.remove(kClaveLibros);
    }
    a.sync();
}

// Makes a folder the current one and moves it to the front of the recent ones. The path is first
// made absolute and cleaned so that one folder written in two ways is a single entry: with A, B, C
// in the list, opening C leaves C, A, B.
void VentanaTemporada::_recordar_carpeta(const QString& carpeta) {
    const QString limpia = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
    _carpeta_reportes = limpia;
    lbl_carpeta->setText(QStringLiteral("Reportes: ") + QDir::toNativeSeparators(limpia));
    lbl_carpeta->setToolTip(QDir::toNativeSeparators(limpia));
    _recientes.removeAll(limpia);
    _recientes.prepend(limpia);
    while (_recientes.size() > kMaxRecientes) _recientes.removeLast();
    if (!_libros_elegida)
        poner_carpeta_libros(QDir(limpia).filePath(QStringLiteral("Libros Maestros")), false);
    // The call above does not cover every case: it is skipped when the books folder was picked by
    // the user, and it returns without saving during a batch. This one makes sure the new list is
    // stored.
    _guardar_ajustes();
    _llenar_recientes();
}

void VentanaTemporada::_llenar_recientes() {
    QMenu* menu = btn_recientes->menu();
    // Clearing the menu deletes the actions it owns together with their connections, so refilling
    // it does not pile up entries.
    menu->clear();
    for (const QString& c : _recientes) {
        QAction* a = menu->addAction(QDir::toNativeSeparators(c));
        // The path is captured by value because `_recientes` is reordered as soon as one of its
        // folders is opened.
        connect(a, &QAction::triggered, this,
                [this, c] { atender(this, "temporada", [&] { agregar_carpeta(c); }); });
    }
    btn_recientes->setEnabled(!_recientes.isEmpty());
}

// Not blocked during a batch: reports added meanwhile wait in the queue. If the dialog is
// cancelled it returns nothing and the list stays as it is.
void VentanaTemporada::_elegir_carpeta() {
    const auto c = interaccion().elegir_carpeta(this, QStringLiteral("Carpeta con los reportes"),
                                                _carpeta_reportes);
    if (c) agregar_carpeta(*c);
}

void VentanaTemporada::_elegir_carpeta_libros() {
    if (procesando()) return;
    const auto c = interaccion().elegir_carpeta(
        this, QStringLiteral("Carpeta donde se escriben los Libros Maestros"), _carpeta_libros);
    if (c) poner_carpeta_libros(*c, true);
}

// A folder that does not exist is rejected before being remembered. One that exists without
// reports is still remembered, and moves the derived books folder, before the warning appears.
void VentanaTemporada::agregar_carpeta(const QString& carpeta) {
    if (!QFileInfo(carpeta).isDir()) {
        interaccion().advertir(
            this, QStringLiteral("Atención"),
            QStringLiteral("No se encontró la carpeta:\n") + QDir::toNativeSeparators(carpeta));
        return;
    }
    _recordar_carpeta(carpeta);
    const QStringList reportes = reportes_de_carpeta(carpeta);
    if (reportes.isEmpty()) {
        interaccion().advertir(this, QStringLiteral("Atención"),
                               QStringLiteral("La carpeta no tiene reportes de Excel (.xlsx):\n") +
                                   QDir::toNativeSeparators(carpeta));
        return;
    }
    agregar_rutas(reportes);
}

// Accepts a mix of files and folders, expands the folders one level and skips files with another
// extension. Unlike agregar_carpeta, it does not remember where the files came from.
void VentanaTemporada::agregar_rutas(const QStringList& rutas) {
    bool alguno = false;
    for (const QString& r : rutas) {
        const QFileInfo info(r);
        QStringList archivos;
        if (info.isDir()) {
            archivos = reportes_de_carpeta(r);
        } else if (info.suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0) {
            archivos << info.absoluteFilePath();
        }
        // The operator |= calls agregar for each file. Writing it as `alguno = alguno || ...`
        // would stop adding files after the first one accepted.
        for (const QString& a : archivos) alguno |= _modelo->agregar(s(QDir::cleanPath(a)));
    }
    // The warning appears only if the list is still empty. With clients already loaded, paths that
    // add nothing pass without a message.
    if (!alguno && !rutas.isEmpty() && _modelo->rowCount() == 0) {
        interaccion().advertir(
            this, QStringLiteral("Archivo No Válido"),
            QStringLiteral("Por favor arrastra reportes de Excel (.xlsx) o una carpeta que los "
                           "contenga."));
        return;
    }
    // The first books folder comes from the first path: both the file "/x/a.xlsx" and the folder
    // "/x" give "/x/Libros Maestros". It counts as derived, so opening a reports folder later
    // replaces it.
    if (_carpeta_libros.isEmpty() && !rutas.isEmpty()) {
        const QFileInfo primero(rutas.front());
        const QString base = primero.isDir() ? primero.absoluteFilePath() : primero.absolutePath();
        poner_carpeta_libros(QDir(base).filePath(QStringLiteral("Libros Maestros")), false);
    }
    // During a batch the new clients simply stay in the queue: _al_terminar_todo starts another
    // batch for them, unless the current one was cancelled.
    if (!procesando()) _procesar_en_cola();
    _actualizar_botones();
}

void VentanaTemporada::dragEnterEvent(QDragEnterEvent* e) {
    const QMimeData* d = e->mimeData();
    if (!d || !d->hasUrls()) return;
    // One address that is not a local file rejects the whole drag. File types are not looked at
    // here; agregar_rutas sorts them out after the drop.
    for (const QUrl& u : d->urls())
        if (!u.isLocalFile()) return;
    e->acceptProposedAction();
}

void VentanaTemporada::dropEvent(QDropEvent* e) {
    const QMimeData* d = e->mimeData();
    if (!d || !d->hasUrls()) return;
    QStringList rutas;
    for (const QUrl& u : d->urls())
        if (u.isLocalFile()) rutas << u.toLocalFile();
    e->acceptProposedAction();
    atender(this, "temporada", [&] {
        // A single folder goes through agregar_carpeta so that it is remembered and gets its own
        // warnings. Several paths at once are only added to the list.
        if (rutas.size() == 1 && QFileInfo(rutas.front()).isDir()) {
            agregar_carpeta(rutas.front());
        } else {
            agregar_rutas(rutas);
        }
    });
}

void VentanaTemporada::closeEvent(QCloseEvent* e) {
    // Cerrar con reportes en curso termina el que se está escribiendo y no empieza otro.
    _cancelar_pedido = true;
    if (_hilo.joinable()) _hilo.join();
    QWidget::closeEvent(e);
}

void VentanaTemporada::_procesar_en_cola() {
    std::vector<std::uint64_t> ids;
    for (const ClienteTemporada& c : _modelo->clientes())
        if (c.estado == EstadoCliente::en_cola) ids.push_back(c.id);
    if (!ids.empty()) _procesar(std::move(ids));
}

// Prepares a batch on the window's thread and starts the worker. The order matters: the books
// folder, the data paths and the destinations must be settled before the thread exists, because
// from then on the worker uses the base and the destinations. Ids of clients no longer in the list
// are skipped.
void VentanaTemporada::_procesar(std::vector<std::uint64_t> ids) {
    if (procesando() || ids.empty()) return;
    if (_carpeta_libros.isEmpty()) {
        const QString primero = QFileInfo(q(_modelo->cliente(ids.front())->reporte)).absolutePath();
        poner_carpeta_libros(QDir(primero).filePath(QStringLiteral("Libros Maestros")), false);
    }
    // La carpeta compartida pudo cambiar desde la última tanda (la ventana de administración):
    // la base sigue al RAG.csv en uso.
    if (conocimiento::refrescar_rutas(_rutas, _ubicar)) {
        _base->conocimiento.poner_ruta(_rutas.rag);
        _base->destinos.reset();  // sus rutas protegidas incluyen la base
    }
    // The worker receives copies of these paths, so it never reads `_rutas` or `_carpeta_libros`,
    // which belong to the window and may change while it runs.
    const std::string ruta_rag = _rutas.rag;
    const std::string ruta_uvt = _rutas.uvt;
    const std::string ruta_plazos = _rutas.plazos;
    const std::string salida = s(_carpeta_libros);
    if (!_base->destinos || _base->carpeta_destinos != salida) {
        _base->destinos.emplace(proceso::ModoSalida::carpeta, sistema::ruta_desde_utf8(salida),
                                std::vector<std::string>{ruta_rag}, proceso::Existentes::conservar);
        _base->carpeta_destinos = salida;
    }
    std::vector<Tarea> tareas;
    // Reserves the reports of all clients in the list, not just those in this batch, and does so
    // before the worker asks for its first destination.
    for (const ClienteTemporada& c : _modelo->clientes()) _base->destinos->reservar(c.reporte);
    for (std::uint64_t id : ids) {
        const ClienteTemporada* c = _modelo->cliente(id);
        if (!c) continue;
        tareas.push_back({id, c->reporte});
        _modelo->poner_estado(id, EstadoCliente::en_cola);
    }
    // The flag may still be set from an earlier cancellation. It has to be cleared before the
    // thread starts, or the loop would stop before its first report.
    _cancelar_pedido = false;
    _total_tanda = tareas.size();
    _barra->setRange(0, static_cast<int>(tareas.size()));
    _barra->setValue(0);
    lbl_progreso->setText(QStringLiteral("Cargando la base de conocimiento…"));

    // Assigning to `_hilo` requires that it hold no joinable thread, which would end the program.
    // The worker keeps the base alive through its own shared pointer and may use `this` because
    // the destructor joins it. Whatever concerns models or widgets is sent as a queued call, which
    // runs later on the window's thread in the order posted.
    _hilo = std::thread([this, base = _base, tareas = std::move(tareas), ruta_rag, ruta_uvt,
                         ruta_plazos, salida] {
        bool cancelado = false;
        sistema::bajar_prioridad_del_hilo();  // la ventana primero
        try {
            // Reloading at the start of each batch lets the concepts saved by
            // _aprender_seleccionados count when its clients are processed again.
            base->conocimiento.recargar();
            // Una base que existe y no se lee deja todo en inferencia: se dice una vez.
            if (!_base_avisada.exchange(true)) {
                // A message box may only be opened on the window's thread, so the text is sent
                // there. The worker goes on with the reports without waiting for the user to close
                // it.
                if (auto aviso = base->conocimiento.aviso_ilegible(clasificacion::SiFalta::callar))
                    QMetaObject::invokeMethod(
                        this,
                        [this, frase = std::move(*aviso)] {
                            interaccion().advertir(this, QStringLiteral("Atención"),
                                                   texto_datos_ilegibles({frase}));
                        },
                        Qt::QueuedConnection);
            }
            const resumen::TablaUvt uvt = resumen::leer_tabla_uvt(ruta_uvt);
            const resumen::TablaPlazos plazos = resumen::leer_tabla_plazos(ruta_plazos);
            const fs::path carpeta = sistema::ruta_desde_utf8(salida);
            std::error_code ec;
            // create_directories reports no error when the folder is already there, so the verdict
            // comes from is_directory below and `ec` only supplies the reason. If `ec` is clear
            // and the path is still not a folder, ENOTDIR is the reason given.
            fs::create_directories(carpeta, ec);
            std::optional<std::string> error_carpeta;
            std::error_code ec_dir;
            if (!fs::is_directory(carpeta, ec_dir))
                error_carpeta = "no se pudo crear la carpeta de libros «" + salida +
                                "»: " + sistema::describir_error(ec ? ec.value() : ENOTDIR) + ".";
            const unsigned hilos = sistema::hilos_disponibles();
            for (std::size_t i = 0; i < tareas.size(); ++i) {
                // The flag is looked at only between reports, so a cancellation lets the current
                // one finish and the remaining ones keep their place in the queue.
                if (_cancelar_pedido) {
                    cancelado = true;
                    break;
                }
                const Tarea& t = tareas[i];
                const QString archivo = QFileInfo(q(t.reporte)).fileName();
                // The file name is shown first because the taxpayer is not known until the report
                // has been read. `al_leer` then repeats the same call with the real name, so the
                // text changes from "Procesando 2 de 5 — a.xlsx" to the taxpayer's name.
                QMetaObject::invokeMethod(
                    this,
                    [this, i, n = tareas.size(), id = t.id, archivo] {
                        _al_empezar(i + 1, n, id, archivo);
                    },
                    Qt::QueuedConnection);
                // Turns the suggested file name into the path to write. A books folder that could
                // not be created is reported here, when a report asks for its destination, and not
                // before the loop.
                auto destino = [&](const std::string& sugerencia) -> std::string {
                    if (error_carpeta) throw std::runtime_error(*error_carpeta);
                    return sistema::utf8_de_ruta(base->destinos->para(t.reporte, sugerencia));
                };
                auto al_leer = [&](const reporte::InfoContribuyente& info) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, i, n = tareas.size(), id = t.id, nombre = q(info.nombre)] {
                            _al_empezar(i + 1, n, id, nombre);
                        },
                        Qt::QueuedConnection);
                };
                auto r = std::make_shared<proceso::ResultadoCliente>(proceso::procesar_cliente(
                    t.reporte, base->conocimiento.db(), base->conocimiento.motor(), ruta_rag, uvt,
                    destino, hilos, al_leer));
                // El vencimiento es el de su fila del resumen: el mismo que exporta.
                auto vence = proceso::fila_de_resumen(t.reporte, *r, plazos).vencimiento;
                // The window moves the result out of the shared object, so the worker must not
                // read `r` once this is posted; that is why the due date is computed beforehand.
                // The shared pointer keeps the result alive until the call runs and spares copying
                // it.
                QMetaObject::invokeMethod(
                    this,
                    [this, id = t.id, hechos = i + 1, r, vence = std::move(vence)]() mutable {
                        _al_terminar_uno(id, hechos, std::move(*r), std::move(vence));
                    },
                    Qt::QueuedConnection);
            }
        } catch (const std::exception&) {
            // Sin memoria, por ejemplo: lo que falta queda en cola.
            cancelado = true;
        }
        // Posted on each way out of the work above, whether finished, cancelled or cut short by an
        // exception. Being the last call queued, it runs after the results of all the reports, and
        // the window relies on it to leave the busy state.
        QMetaObject::invokeMethod(
            this, [this, cancelado] { _al_terminar_todo(cancelado); }, Qt::QueuedConnection);
    });
    _actualizar_botones();
}

// Called again for the same report once its taxpayer is known; the second call only changes the
// name shown. `indice` counts from 1.
void VentanaTemporada::_al_empezar(std::size_t indice, std::size_t total, std::uint64_t id,
                                   const QString& nombre) {
    _modelo->poner_estado(id, EstadoCliente::procesando);
    lbl_progreso->setText(QStringLiteral("Procesando %1 de %2 — %3")
                              .arg(QString::number(indice), QString::number(total), nombre));
}

void VentanaTemporada::_al_terminar_uno(std::uint64_t id, std::size_t hechos,
                                        proceso::ResultadoCliente r,
                                        std::optional<resumen::Vencimiento> vencimiento) {
    _modelo->poner_resultado(id, std::move(r), std::move(vencimiento));
    // The bar also serves as the counter: _al_terminar_todo reads its value back to say how many
    // reports were done.
    _barra->setValue(static_cast<int>(hechos));
}

// Closes the batch on the window's thread. The join comes first because the buttons and the next
// batch below depend on no thread being left; the worker has nothing to do after posting this
// call, so the wait is short. closeEvent may have joined it already, hence the check.
void VentanaTemporada::_al_terminar_todo(bool cancelado) {
    if (_hilo.joinable()) _hilo.join();
    std::size_t en_cola = 0;
    for (const ClienteTemporada& c : _modelo->clientes()) {
        // A client is still marked as processing here if an exception cut its report short. It
        // goes back to the queue, and the next line reads the state again, so it is counted there
        // too.
        if (c.estado == EstadoCliente::procesando)
            _modelo->poner_estado(c.id, EstadoCliente::en_cola);
        if (c.estado == EstadoCliente::en_cola) ++en_cola;
    }
    // If five reports were started and the user cancelled during the third, the bar stands at 3
    // and the message reads "Cancelado: 3 de 5 procesados; 2 en cola."
    const int hechos = _barra->value();
    if (cancelado) {
        lbl_progreso->setText(QStringLiteral("Cancelado: %1 de %2 procesados; %3 en cola.")
                                  .arg(QString::number(hechos), QString::number(_total_tanda),
                                       QString::number(en_cola)));
    } else {
        lbl_progreso->setText(QStringLiteral("Listo: %1 de %2 procesados.")
                                  .arg(QString::number(hechos), QString::number(_total_tanda)));
    }
    _llenar_conceptos();
    // A batch that finished no report does not use up this one adjustment. Widths are capped at
    // 320: a column that needs 500 gets 320, one that needs 90 keeps 90.
    if (!_columnas_ajustadas && hechos > 0) {
        // La primera tanda da los anchos; después se respetan los que el usuario elija.
        _columnas_ajustadas = true;
        tree_clientes->resizeColumnsToContents();
        for (int c = 0; c < num_columnas_cliente; ++c)
            tree_clientes->setColumnWidth(c, std::min(tree_clientes->columnWidth(c), 320));
    }
    _actualizar_botones();
    // Lo que llegó mientras se procesaba sigue; tras cancelar, queda en cola.
    if (!cancelado && en_cola > 0) _procesar_en_cola();
}

// Only asks for the stop. The batch stays active until the worker ends the current report and
// _al_terminar_todo runs; the button is disabled meanwhile because asking again would add nothing.
void VentanaTemporada::_cancelar() {
    if (!procesando()) return;
    _cancelar_pedido = true;
    lbl_progreso->setText(QStringLiteral("Cancelando: se termina el reporte en curso…"));
    btn_cancelar->setEnabled(false);
}

// Selected rows are positions in the filtered and sorted view, so each is mapped to the model
// before its client is read: the first visible row may be row 7 of the model. Callers keep ids,
// which still identify the client when rows move.
std::vector<std::uint64_t> VentanaTemporada::_ids_seleccionados() const {
    std::vector<std::uint64_t> ids;
    for (const QModelIndex& i : tree_clientes->selectionModel()->selectedRows()) {
        const int fila = _filtro->mapToSource(i).row();
        if (fila >= 0 && fila < _modelo->rowCount())
            ids.push_back(_modelo->clientes()[static_cast<std::size_t>(fila)].id);
    }
    return ids;
}

// Recomputes the state of the buttons from the model, the selection and whether a batch is
// running, so it has to be called after a change in any of them.
void VentanaTemporada::_actualizar_botones() {
    const bool ocupado = procesando();
    bool en_cola = false, procesados = false;
    for (const ClienteTemporada& c : _modelo->clientes()) {
        en_cola |= c.estado == EstadoCliente::en_cola;
        procesados |= c.estado == EstadoCliente::listo;
    }
    btn_cancelar->setEnabled(ocupado && !_cancelar_pedido);
    btn_procesar->setEnabled(!ocupado && en_cola);
    btn_salida->setEnabled(!ocupado);
    btn_exportar->setEnabled(!ocupado && procesados);
    const auto par = ocupado ? std::nullopt : _par_para_comparar();
    btn_comparar->setEnabled(par.has_value());
    if (par) {
        // _par_para_comparar returns only clients with a result that was read, the earlier year
        // first, so both can be used here without further checks.
        const ClienteTemporada* a = _modelo->cliente(par->first);
        const ClienteTemporada* b = _modelo->cliente(par->second);
        btn_comparar->setToolTip(QStringLiteral("Compara %1 (NIT/CC %2): año %3 frente a %4")
                                     .arg(q(b->resultado->info.nombre), q(b->resultado->info.nit),
                                          QString::number(a->resultado->info.ano_gravable),
                                          QString::number(b->resultado->info.ano_gravable)));
    } else {
        btn_comparar->setToolTip(QStringLiteral(
            "Seleccione dos reportes del mismo NIT/CC (o tenga en la lista dos años de uno)."));
    }
    btn_aprender->setEnabled(!ocupado &&
                             !tree_conceptos->selectionModel()->selectedRows().isEmpty());
    if (_modelo->rowCount() == 0 && !ocupado)
        lbl_progreso->setText(QStringLiteral("Sin reportes en la lista."));
}

// The index comes from the filtered view and is mapped to the model first. A client without a book
// has nothing to open, and the double click is ignored.
void VentanaTemporada::_abrir_libro(const QModelIndex& indice) {
    const int fila = _filtro->mapToSource(indice).row();
    if (fila < 0) return;
    const std::string libro = _modelo->clientes()[static_cast<std::size_t>(fila)].libro();
    if (libro.empty()) return;
    try {
        interaccion().abrir_con_aplicacion(q(libro));
    } catch (const std::exception& e) {
        interaccion().advertir(
            this, QStringLiteral("Aviso"),
            QStringLiteral("No se pudo abrir automáticamente el archivo:\n") + q(e.what()));
    }
}

// Exports the clients that have finished, including those hidden by the filter and those whose
// report could not be read, since they count as finished too. The deadlines are read from their
// file again, so a table edited since the batch is taken into account.
void VentanaTemporada::_exportar_resumen() {
    if (procesando()) return;
    std::vector<resumen::FilaResumen> filas;
    const resumen::TablaPlazos plazos = resumen::leer_tabla_plazos(_rutas.plazos);
    for (const ClienteTemporada& c : _modelo->clientes())
        if (c.estado == EstadoCliente::listo)
            filas.push_back(proceso::fila_de_resumen(c.reporte, *c.resultado, plazos));
    if (filas.empty()) return;
    const auto elegida = interaccion().elegir_archivo_guardar(
        this, QStringLiteral("Exportar resumen de clientes"),
        QDir(_carpeta_libros).filePath(QStringLiteral("Resumen de clientes.xlsx")),
        QStringLiteral("Libro de Excel (*.xlsx);;Texto separado por punto y coma (*.csv)"),
        QStringLiteral(".xlsx"));
    if (!elegida) return;
    std::string ruta = s(*elegida);
    // The name typed may lack an extension the summary writer accepts. In that case .xlsx is added
    // to the whole name instead of replacing its ending.
    if (!resumen::es_ruta_de_resumen(ruta)) ruta += ".xlsx";
    try {
        resumen::escribir_resumen(ruta, filas);
    } catch (const std::exception& e) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar el resumen:\n") + q(e.what()));
        return;
    }
    lbl_progreso->setText(QStringLiteral("Resumen de %1 clientes guardado: %2")
                              .arg(QString::number(filas.size()), QFileInfo(q(ruta)).fileName()));
}

// Chooses the two reports to compare and returns their ids with the earlier year first. Exactly
// two selected rows decide the matter: if they cannot be compared there is no pair, and no other
// is looked for. With any other selection the list itself is searched.
std::optional<std::pair<std::uint64_t, std::uint64_t>> VentanaTemporada::_par_para_comparar()
    const {
    auto leido = [](const ClienteTemporada* c) {
        return c && c->estado == EstadoCliente::listo && !c->resultado->error_lectura;
    };
    // Swaps only when the first year is greater, so two reports of the same year keep the order of
    // the selection.
    auto ordenar = [this](std::uint64_t a, std::uint64_t b) {
        if (_modelo->cliente(a)->resultado->info.ano_gravable >
            _modelo->cliente(b)->resultado->info.ano_gravable)
            std::swap(a, b);
        return std::make_pair(a, b);
    };
    const auto sel = _ids_seleccionados();
    if (sel.size() == 2) {
        const ClienteTemporada* a = _modelo->cliente(sel[0]);
        const ClienteTemporada* b = _modelo->cliente(sel[1]);
        if (!leido(a) || !leido(b)) return std::nullopt;
        if (cifras(a->resultado->info.nit) != cifras(b->resultado->info.nit)) return std::nullopt;
        return ordenar(sel[0], sel[1]);
    }
    // Sin dos filas elegidas se ofrece el primer NIT/CC con dos años en la lista (los dos
    // últimos).
    std::map<std::string, std::map<int, std::uint64_t>> por_nit;
    // The map sorts by the digits of the number, so this list keeps the order in which taxpayers
    // appear and the first of them with two years is the one offered.
    std::vector<std::string> orden;
    for (const ClienteTemporada& c : _modelo->clientes()) {
        if (!leido(&c)) continue;
        const std::string nit = cifras(c.resultado->info.nit);
        if (nit.empty()) continue;
        if (!por_nit.count(nit)) orden.push_back(nit);
        // emplace does not replace an existing entry: if a taxpayer has two reports for one year,
        // the first in the list represents that year.
        por_nit[nit].emplace(c.resultado->info.ano_gravable, c.id);
    }
    for (const std::string& nit : orden) {
        const auto& anos = por_nit[nit];
        if (anos.size() < 2) continue;
        // The years are sorted as keys of the map, so the last two entries are the most recent:
        // with 2021, 2023 and 2024 the pair is 2023 and 2024. The size check above guarantees that
        // both exist.
        auto ultimo = std::prev(anos.end());
        return std::make_pair(std::prev(ultimo)->second, ultimo->second);
    }
    return std::nullopt;
}

// Reads both reports from disk again, so a file moved or deleted since its batch ends in an error
// message. It classifies with the base as the last batch left it, which is why it must not run
// alongside the worker.
void VentanaTemporada::_comparar() {
    if (procesando()) return;
    const auto par = _par_para_comparar();
    if (!par) return;
    const ClienteTemporada* a = _modelo->cliente(par->first);
    const ClienteTemporada* b = _modelo->cliente(par->second);
    comparacion::ReporteLeido anterior, actual;
    try {
        std::tie(anterior.info, anterior.filas) = reporte::parsear_reporte(a->reporte);
        std::tie(actual.info, actual.filas) = reporte::parsear_reporte(b->reporte);
    } catch (const std::exception& e) {
        interaccion().error(
            this, QStringLiteral("Error de Lectura"),
            QStringLiteral("No se pudo procesar el archivo MUISCA:\n") + q(e.what()));
        return;
    }
    const comparacion::Comparacion c = comparacion::comparar_reportes(
        anterior, actual, _base->conocimiento.db(), _base->conocimiento.motor());
    // "Comparacion_{nombre}_AG{anterior}_AG{actual}.xlsx", con el nombre del libro.
    std::string nombre = libro::sugerir_nombre_archivo(actual.info);
    nombre = "Comparacion_" + nombre.substr(std::string("Exogena_Renta_").size());
    nombre.insert(nombre.rfind("_AG") + 1, "AG" + std::to_string(anterior.info.ano_gravable) + "_");
    // The comparison goes beside the book of the later year. Without a book, "/x" stands for a
    // file name that absolutePath() drops: "/libros/x" gives "/libros", the books folder itself.
    const QString carpeta =
        QFileInfo(q(b->libro().empty() ? s(_carpeta_libros) + "/x" : b->libro())).absolutePath();
    QDir().mkpath(carpeta);
    const QString ruta = QDir(carpeta).filePath(q(nombre));
    try {
        comparacion::escribir_libro_comparacion(c, s(ruta));
    } catch (const std::exception& e) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar la comparación:\n") + q(e.what()));
        return;
    }
    lbl_progreso->setText(QStringLiteral("Comparación escrita: ") + q(nombre));
    // The comparison is already written at this point, so failing to open it is only a warning and
    // the message with its name stays in place.
    try {
        interaccion().abrir_con_aplicacion(ruta);
    } catch (const std::exception& e) {
        interaccion().advertir(
            this, QStringLiteral("Aviso"),
            QStringLiteral("No se pudo abrir automáticamente el archivo:\n") + q(e.what()));
    }
}

// Merges the pending concepts of all readable, finished clients into one row per pair of third
// party and detail. The first appearance sets the position, the year and the proposed
// classification; later ones only add. The same pair in two clients with totals of 100 and 250
// gives one row with 2 clients and 350.
void VentanaTemporada::_llenar_conceptos() {
    struct Fila {
        std::pair<std::string, std::string> llave;
        // Points into the results held by the client model, so that model must not change until
        // the rows have been copied into `lista` below.
        const proceso::ConceptoPendiente* primero = nullptr;
        int ano = 0;
        // A set, so a concept that appears twice in one client counts that client once, while both
        // amounts are added to the total.
        std::set<std::uint64_t> clientes;
        double total = 0.0;
    };
    std::vector<Fila> filas;
    // Stores positions rather than pointers, because `filas` moves its elements as it grows.
    std::map<std::pair<std::string, std::string>, std::size_t> indice;
    for (const ClienteTemporada& c : _modelo->clientes()) {
        if (c.estado != EstadoCliente::listo || c.resultado->error_lectura) continue;
        for (const proceso::ConceptoPendiente& p : c.resultado->pendientes) {
            auto llave = conocimiento::llave_par(p.tercero, p.detalle);
            auto [it, nuevo] = indice.emplace(llave, filas.size());
            if (nuevo) filas.push_back({llave, &p, c.resultado->info.ano_gravable, {}, 0.0});
            Fila& f = filas[it->second];
            f.clientes.insert(c.id);
            f.total += p.total;
        }
    }
    std::vector<FilaConcepto> lista;
    lista.reserve(filas.size());
    for (Fila& f : filas) {
        const proceso::ConceptoPendiente& p = *f.primero;
        FilaConcepto c;
        c.llave = f.llave;
        c.tercero = p.tercero;
        c.detalle = p.detalle;
        c.ano_gravable = f.ano;
        c.clientes = f.clientes.size();
        c.total = f.total;
        c.doc = q(p.clasificacion.doc);
        c.grupo = q(p.clasificacion.grupo);
        c.subgrupo = q(p.clasificacion.subgrupo);
        c.origen = q(std::string(clasificacion::texto_origen(p.clasificacion.origen)));
        c.motivo = q(p.motivo);
        lista.push_back(std::move(c));
    }
    _modelo_conceptos->poner(std::move(lista));
    // The index 1 is the position of this tab in the order _crear_gui adds them; a tab inserted
    // before it would receive this text instead.
    _pestanas->setTabText(
        1, filas.empty()
               ? QStringLiteral("Conceptos por revisar")
               : QStringLiteral("Conceptos por revisar (%1)").arg(QString::number(filas.size())));
}

// Saves the selected concepts with the document, group and subgroup now in the table, then
// processes again the clients that had them pending. It is refused during a batch because it
// changes the base the worker reads.
void VentanaTemporada::_aprender_seleccionados() {
    if (procesando()) return;
    const std::string ruta_rag = _rutas.rag;
    std::set<std::pair<std::string, std::string>> aprendidas;
    std::vector<int> filas;
    for (const QModelIndex& i : tree_conceptos->selectionModel()->selectedRows())
        filas.push_back(i.row());
    // The selection model does not promise table order, so the rows are sorted to save the
    // concepts from top to bottom. If one fails, those above it are the ones already learned.
    std::sort(filas.begin(), filas.end());
    for (int fila : filas) {
        const FilaConcepto& c = _modelo_conceptos->filas()[static_cast<std::size_t>(fila)];
        const std::string tercero = c.tercero;
        const std::string detalle = c.detalle;
        proceso::ResultadoRevision respuesta;
        respuesta.doc = texto::recortar(s(c.doc));
        respuesta.grupo = texto::recortar(s(c.grupo));
        respuesta.subgrupo = texto::recortar(s(c.subgrupo));
        respuesta.guardado = true;
        try {
            proceso::aprender_concepto(ruta_rag, _base->conocimiento.db(), tercero, detalle,
                                       respuesta, c.ano_gravable);
        } catch (const std::exception& e) {
            interaccion().error(this, QStringLiteral("Error al Guardar"),
                                QStringLiteral("No se pudo guardar en RAG.csv:\n") + q(e.what()));
            break;  // lo anterior quedó aprendido y se rehace abajo
        }
        // Recorded only once the save has succeeded, so a concept that failed keeps the user's
        // edits and does not cause its clients to be processed again.
        aprendidas.insert(conocimiento::llave_par(tercero, detalle));
    }
    if (aprendidas.empty()) return;
    for (const auto& llave : aprendidas) _modelo_conceptos->olvidar_edicion(llave);
    std::vector<std::uint64_t> ids;
    for (const ClienteTemporada& c : _modelo->clientes()) {
        if (c.estado != EstadoCliente::listo || c.resultado->error_lectura) continue;
        for (const proceso::ConceptoPendiente& p : c.resultado->pendientes)
            if (aprendidas.count(conocimiento::llave_par(p.tercero, p.detalle))) {
                ids.push_back(c.id);
                // One learned concept is enough to redo a client. Leaving the loop here keeps its
                // id from entering the list once per concept, which would process the same report
                // several times.
                break;
            }
    }
    _procesar(ids);
}

}  // namespace velkor::ventanas

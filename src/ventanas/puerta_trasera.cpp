#include "ventanas/puerta_trasera.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "conocimiento/rag.h"
#include "texto/texto.h"
#include "ventanas/cajas.h"
#include "ventanas/carpeta_compartida.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/manejador.h"
#include "ventanas/paleta.h"
#include "ventanas/pantalla.h"

namespace velkor::ventanas {
namespace {

// Tamaño de diseño, el de la escala 100 %.
constexpr QSize kTamano(820, 530);

// Solo el color de fondo de la ventana: la paleta Base se hereda y teñiría las entradas.
void pintar_fondo_ventana(QWidget* w, const QColor& fondo) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fondo);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

std::string recortado(const QString& s) {
    return texto::recortar(estilo::s(s));
}

// Entrada o caja de elección que pide su ancho en caracteres, como cualquier celda de la
// fila, pero que cede ancho cuando la fila no cabe: con una cara más ancha que Segoe UI la
// fila no debe agrandar la ventana ni empujar el botón fuera de ella.
template <class W>
class Encogible : public W {
  public:
    explicit Encogible(QWidget* padre) : W(padre) {
        W::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    /// Ancho pedido y ancho al que puede ceder, en píxeles.
    void anchos(int pedido, int minimo) {
        _pedido = pedido;
        _minimo = minimo;
        W::updateGeometry();
    }
    /// Solo cajas de elección: ancho total para un área de texto de `texto` píxeles, con
    /// la flecha y el marco que el estilo le agrega.
    int ancho_para_texto(int texto) const {
        QStyleOptionComboBox opt;
        this->initStyleOption(&opt);
        return this->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &opt,
                               QSize(texto, this->fontMetrics().height()), this)
            .width();
    }
    QSize sizeHint() const override {
        QSize s = W::sizeHint();
        if (_pedido > 0) s.setWidth(_pedido);
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s = W::minimumSizeHint();
        if (_minimo > 0) s.setWidth(_minimo);
        return s;
    }

  private:
    int _pedido = -1;
    int _minimo = -1;
};

// Vista de tabla con encabezados y sin columna de árbol. Pide la altura de `filas` filas y
// deja que el diseño le dé el espacio que sobre. Sin barras de desplazamiento, una columna
// que no cupiera quedaría oculta: al cambiar el ancho de la vista, la diferencia se reparte
// por igual entre las columnas (ninguna baja de 20 px), y el ancho que el usuario dio a una
// columna se conserva.
class VistaTabla : public QTreeWidget {
  public:
    VistaTabla(const QStringList& titulos, std::vector<int> anchos, int filas)
        : _anchos(std::move(anchos)), _filas(filas) {
        setColumnCount(static_cast<int>(titulos.size()));
        setHeaderLabels(titulos);
        _anchos.resize(titulos.size(), 100);
        setRootIsDecorated(false);
        // Varias filas a la vez, para eliminar varias de una sola vez.
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setItemsExpandable(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        header()->setStretchLastSection(false);
        // El piso del reparto es también el del encabezado: su mínimo por omisión sale del
        // carácter más ancho de la fuente (en Windows, más que la columna "#"), y una columna
        // que no baja a lo repartido empuja la última fuera de la vista.
        header()->setMinimumSectionSize(kMinimoColumna);
        _repartir();
        // El ancho que el usuario da a una columna pasa a ser el suyo.
        connect(header(), &QHeaderView::sectionResized, this, [this](int c, int, int nuevo) {
            if (!_repartiendo && c >= 0 && static_cast<std::size_t>(c) < _anchos.size()) {
                _anchos[static_cast<std::size_t>(c)] = nuevo;
            }
        });
    }

    QSize sizeHint() const override {
        const int alto_fila = QFontMetrics(font()).height() + 4;
        const int alto = header()->sizeHint().height() + _filas * alto_fila + 2 * frameWidth();
        // El ancho sale de los anchos propios y no de las columnas ya repartidas: estas crecen
        // con la ventana, y una ventana que crece con su contenido no para (en Windows llegó a
        // millones de píxeles y Qt no pudo crear la imagen de la ventana).
        int ancho = 2 * frameWidth();
        for (int a : _anchos) ancho += a;
        return {ancho, alto};
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QTreeWidget::resizeEvent(e);
        _repartir();
    }

  private:
    // Anchos propios más una parte igual de la diferencia con el ancho visible.
    void _repartir() {
        const int n = static_cast<int>(_anchos.size());
        if (n == 0) return;
        int total = 0;
        for (int a : _anchos) total += a;
        const int delta = viewport()->width() - total;
        const int parte = delta / n;
        const int resto = delta - parte * n;  // mismo signo que delta
        const int paso = resto < 0 ? -1 : 1;
        _repartiendo = true;
        for (int c = 0; c < n; ++c) {
            const int extra = parte + (c < resto * paso ? paso : 0);
            setColumnWidth(c,
                           std::max(kMinimoColumna, _anchos[static_cast<std::size_t>(c)] + extra));
        }
        _repartiendo = false;
    }

    static constexpr int kMinimoColumna = 20;
    std::vector<int> _anchos;
    int _filas;
    bool _repartiendo = false;
};

// Botón cuyo tamaño no depende de métricas absurdas de la fuente. Bajo Wine, la cara de
// emojis de mapa de bits a color (la única que el sistema ofrece) da a cada emoji un avance
// sin iniciar, distinto en cada corrida, y 128 px de alto: el botón pedía millones de píxeles
// de ancho (o un ancho negativo) y el diseño agrandaba la ventana hasta que Qt no podía crear
// su imagen, o lo dibujaba como una barra alta y angosta. Si la medida de Qt se sale de lo
// posible, el texto se mide carácter a carácter, cada uno acotado a un cuadrado de la altura
// de la línea, y el estilo le suma su marco y relleno. Con métricas sanas se usa la de Qt.
class BotonPlano : public QPushButton {
  public:
    BotonPlano(const QString& texto, QWidget* padre) : QPushButton(texto, padre) {}

    QSize sizeHint() const override {
        const QSize propio = QPushButton::sizeHint();
        return _sana(propio) ? propio : _acotada();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Con métricas rotas, Qt pondría lo que sigue al emoji a millones de píxeles: el marco lo
    // dibuja el estilo y el texto se pone carácter a carácter con los avances acotados.
    void paintEvent(QPaintEvent* e) override {
        if (_sana(QPushButton::sizeHint())) {
            QPushButton::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        p.drawControl(QStyle::CE_PushButton, opt);
        p.setPen(opt.palette.color(QPalette::ButtonText));
        int x = (width() - _ancho_acotado()) / 2;
        for (const QString& c : _caracteres()) {
            const int a = _avance(c);
            p.drawText(QRect(x, 0, a, height()), Qt::AlignCenter, c);
            x += a;
        }
    }

  private:
    QStringList _caracteres() const {
        QStringList r;
        const QString t = text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            const bool par = t[i].isHighSurrogate() && i + 1 < t.size();
            r << t.mid(i, par ? 2 : 1);
            if (par) ++i;
        }
        return r;
    }
    int _avance(const QString& c) const {
        const int alto = fontMetrics().height();
        const int a = fontMetrics().horizontalAdvance(c);
        return (a < 0 || a > 2 * alto) ? alto : a;
    }
    int _ancho_acotado() const {
        int ancho = 0;
        for (const QString& c : _caracteres()) ancho += _avance(c);
        return ancho;
    }
    QSize _acotada() const {
        QStyleOptionButton opt;
        initStyleOption(&opt);
        return style()->sizeFromContents(QStyle::CT_PushButton, &opt,
                                         QSize(_ancho_acotado(), fontMetrics().height()), this);
    }
    bool _sana(const QSize& propio) const {
        const QSize acotada = _acotada();
        return propio.width() >= 0 && propio.width() <= 2 * acotada.width() &&
               propio.height() <= 2 * acotada.height();
    }
};

// Rótulo de cada pestaña: Segoe UI 9 negrita, azul marino sobre blanco, 5 px debajo.
QLabel* crear_leyenda(const QString& texto, QWidget* padre) {
    QLabel* lbl =
        estilo::etiqueta(texto, estilo::segoe(9, true), paleta::azul_marino, paleta::blanco, padre);
    lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl->setWordWrap(true);  // en una ventana angosta baja a otra línea en vez de ensancharla
    return lbl;
}

// Cuerpo común de las dos pestañas: fondo blanco, la leyenda y debajo la tabla, que ocupa
// el resto. Lo que la pestaña agregue después va en la caja que se devuelve.
QVBoxLayout* armar_pestana(QWidget* pestana, const QString& leyenda, QWidget* buscador,
                           QWidget* tabla) {
    estilo::fondo(pestana, paleta::blanco);
    auto* caja = new QVBoxLayout(pestana);
    caja->setContentsMargins(10, 10, 10, 10);
    caja->setSpacing(0);

    caja->addWidget(crear_leyenda(leyenda, pestana));
    caja->addSpacing(5);
    buscador->setParent(pestana);
    caja->addWidget(buscador);

    caja->addSpacing(5);
    tabla->setParent(pestana);
    caja->addWidget(tabla, 1);
    caja->addSpacing(5);
    return caja;
}

// Botón plano de la ventana: Segoe UI 8 negrita, texto blanco sobre `fondo`.
QPushButton* boton(const QString& texto, const QString& nombre, const QColor& fondo,
                   QWidget* padre) {
    auto* b = new BotonPlano(texto, padre);
    b->setObjectName(nombre);
    b->setFont(estilo::segoe(8, true));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2;"
                                    " border: none; padding: 3px 8px; }")
                         .arg(paleta::css(paleta::blanco), paleta::css(fondo)));
    return b;
}

constexpr int kIndice = Qt::UserRole;       // índice del registro en la tabla leída
constexpr int kPlegado = Qt::UserRole + 1;  // sus celdas plegadas, para la búsqueda

// Fila de una vista: las celdas dadas, el índice del registro y el texto para buscar.
QTreeWidgetItem* fila_de(const conocimiento::FilaCsv& reg, std::size_t columnas,
                         std::size_t indice) {
    QStringList celdas;
    std::string buscable;
    for (std::size_t c = 0; c < columnas; ++c) {
        celdas << estilo::q(reg[c]);
        buscable += reg[c];
        buscable += '\n';
    }
    auto* item = new QTreeWidgetItem(celdas);
    item->setData(0, kIndice, QVariant::fromValue<qulonglong>(indice));
    item->setData(0, kPlegado, estilo::q(texto::plegar_para_buscar(buscable)));
    return item;
}

// Diálogo de corrección de un registro: un formulario con los campos dados y los botones
// Guardar y Cancelar. Guardar llama a `guardar`, que dice si se puede cerrar.
class DialogoEditar : public QDialog {
  public:
    DialogoEditar(QWidget* padre, const QString& titulo) : QDialog(padre) {
        setObjectName(QStringLiteral("dlg_editar"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(titulo);
        setWindowModality(Qt::WindowModal);
        pintar_fondo_ventana(this, paleta::fondo_dialogo);
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(20, 16, 20, 12);
        formulario = new QFormLayout();
        formulario->setLabelAlignment(Qt::AlignLeft);
        capa->addLayout(formulario);
        auto* botones = new QHBoxLayout();
        botones->setContentsMargins(0, 12, 0, 0);
        auto* guardar_btn =
            boton(QStringLiteral("✔ Guardar"), QStringLiteral("btn_guardar"), paleta::verde, this);
        auto* cancelar_btn = boton(QStringLiteral("Cancelar"), QStringLiteral("btn_cancelar"),
                                   paleta::pizarra_media, this);
        botones->addWidget(guardar_btn);
        botones->addStretch(1);
        botones->addWidget(cancelar_btn);
        capa->addLayout(botones);
        connect(guardar_btn, &QPushButton::clicked, this, [this] {
            if (guardar && guardar()) close();
        });
        connect(cancelar_btn, &QPushButton::clicked, this, &QWidget::close);
    }

    void campo(const QString& rotulo, QWidget* w) {
        auto* lbl = estilo::etiqueta(rotulo, estilo::segoe(9, true), paleta::tinta,
                                     paleta::fondo_dialogo, this);
        formulario->addRow(lbl, w);
    }

    QFormLayout* formulario = nullptr;
    std::function<bool()> guardar;
};

// Qué significan los marcadores de año de un documento: el asesor los ve tal como se guardan.
QLabel* leyenda_anos(QWidget* padre) {
    auto* l = estilo::etiqueta(QStringLiteral("[A.G] = año gravable  •  [A.G. - 1] = año anterior"
                                              "  •  [A.G. + 1] = año siguiente"),
                               estilo::segoe(8, false, true), paleta::pizarra_media,
                               paleta::fondo_dialogo, padre);
    l->setObjectName(QStringLiteral("lbl_leyenda_anos"));
    l->setWordWrap(true);
    return l;
}

// Muestra el editor dentro de la pantalla, sobre la ventana de administración.
void abrir_editor(DialogoEditar* d) {
    d->formulario->addRow(leyenda_anos(d));
    const QSize tamano = d->sizeHint();
    d->open();
    pantalla::ajustar(d, tamano, d->parentWidget() ? d->parentWidget()->window() : nullptr);
}

QLineEdit* entrada_de(const QString& nombre, const std::string& texto, QWidget* padre) {
    auto* e = new QLineEdit(estilo::q(texto), padre);
    e->setObjectName(nombre);
    e->setFont(estilo::segoe(9));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * 44);
    return e;
}

}  // namespace

PuertaTraseraManager::PuertaTraseraManager(std::function<std::string(const std::string&)> ubicar,
                                           QWidget* parent, std::function<void()> al_guardar)
    : QWidget(parent, Qt::Window), _ubicar(std::move(ubicar)), _al_guardar(std::move(al_guardar)) {
    // Ventana independiente: no modal, sin captura de entrada, transitoria para el padre
    // (Qt la declara así al tener padre y bandera de ventana) y destruida al cerrarla.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("⚙ Administración del Conocimiento"));
    resize(kTamano);
    pintar_fondo_ventana(this, paleta::fondo_ventana);
    _crear_gui();
    show();
    // Sobre la ventana principal y dentro de la pantalla, nunca más grande que ella.
    pantalla::ajustar(this, kTamano, parent ? parent->window() : nullptr);
    recargar_datos();
}

void PuertaTraseraManager::_mostrar_carpeta() {
    const QString compartida = carpeta_conocimiento_compartida();
    lbl_carpeta->setText(compartida.isEmpty()
                             ? QStringLiteral("Conocimiento en la carpeta personal.")
                             : QStringLiteral("Conocimiento compartido en «") + compartida +
                                   QStringLiteral("»."));
    btn_carpeta_personal->setVisible(!compartida.isEmpty());
}

void PuertaTraseraManager::_cambiar_carpeta(const QString& carpeta, const QString& aviso) {
    guardar_carpeta_conocimiento_compartida(carpeta);
    _mostrar_carpeta();
    recargar_datos();
    if (_al_guardar) _al_guardar();
    interaccion().informar(this, QStringLiteral("Carpeta de Conocimiento"), aviso);
}

void PuertaTraseraManager::elegir_carpeta_compartida() {
    const auto carpeta = interaccion().elegir_carpeta(
        this, QStringLiteral("Carpeta de conocimiento compartida de la firma"));
    if (!carpeta) return;
    try {
        conocimiento::preparar_carpeta_compartida(estilo::s(*carpeta));
    } catch (const std::exception& e) {
        interaccion().error(
            this, QStringLiteral("Carpeta de Conocimiento"),
            QStringLiteral("No se cambió de carpeta:\n") + QString::fromUtf8(e.what()));
        return;
    }
    _cambiar_carpeta(*carpeta,
                     QStringLiteral("Desde ahora se aprende y se consulta RAG.csv y Logica.csv "
                                    "de «") +
                         *carpeta +
                         QStringLiteral("», la carpeta compartida. Lo aprendido en la carpeta "
                                        "personal sigue allí."));
}

void PuertaTraseraManager::usar_carpeta_personal() {
    _cambiar_carpeta(QString(),
                     QStringLiteral("Desde ahora se usa de nuevo la carpeta personal. Lo "
                                    "aprendido en la carpeta compartida sigue allí."));
}

std::string PuertaTraseraManager::_ruta(const char* nombre) const {
    return _ubicar ? _ubicar(nombre) : conocimiento::obtener_ruta_recurso(nombre);
}

void PuertaTraseraManager::_crear_gui() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Banda de encabezado, tan alta como su contenido.
    auto* banda = new QFrame(this);
    estilo::fondo(banda, paleta::azul_marino);
    auto* caja_banda = new QVBoxLayout(banda);
    caja_banda->setContentsMargins(0, 12, 0, 12);
    lbl_titulo =
        new QLabel(QStringLiteral("ADMINISTRADOR DE CONOCIMIENTO & REGLAS FISCALES"), banda);
    lbl_titulo->setObjectName(QStringLiteral("lbl_titulo"));
    lbl_titulo->setFont(estilo::segoe(11, true));
    estilo::texto(lbl_titulo, paleta::blanco);
    lbl_titulo->setAlignment(Qt::AlignCenter);
    caja_banda->addWidget(lbl_titulo);
    raiz->addWidget(banda);

    // Dónde está el conocimiento: la carpeta personal o la compartida de la firma.
    auto* fila_carpeta = new QHBoxLayout();
    fila_carpeta->setContentsMargins(15, 8, 15, 0);
    lbl_carpeta = new QLabel(this);
    lbl_carpeta->setObjectName(QStringLiteral("lbl_carpeta"));
    lbl_carpeta->setFont(estilo::segoe(8));
    lbl_carpeta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    estilo::texto(lbl_carpeta, paleta::azul_marino);
    btn_carpeta_compartida =
        boton(QStringLiteral("Carpeta de conocimiento compartida…"),
              QStringLiteral("btn_carpeta_compartida"), paleta::azul_marino, this);
    btn_carpeta_personal = boton(QStringLiteral("Usar la carpeta personal"),
                                 QStringLiteral("btn_carpeta_personal"), paleta::azul_marino, this);
    fila_carpeta->addWidget(lbl_carpeta, 1);
    fila_carpeta->addWidget(btn_carpeta_compartida);
    fila_carpeta->addWidget(btn_carpeta_personal);
    connect(btn_carpeta_compartida, &QPushButton::clicked, this,
            &PuertaTraseraManager::elegir_carpeta_compartida);
    connect(btn_carpeta_personal, &QPushButton::clicked, this,
            &PuertaTraseraManager::usar_carpeta_personal);
    raiz->addLayout(fila_carpeta);
    _mostrar_carpeta();

    // Cuaderno con las dos pestañas; ocupa el resto.
    auto* marco_cuaderno = new QVBoxLayout();
    marco_cuaderno->setContentsMargins(15, 10, 15, 10);
    notebook = new QTabWidget(this);
    notebook->setObjectName(QStringLiteral("notebook"));
    notebook->addTab(_crear_pestana_logica(), QStringLiteral(" Reglas de Lógica (Logica.csv) "));
    notebook->addTab(_crear_pestana_rag(), QStringLiteral(" Memoria RAG Entrenada (RAG.csv) "));
    marco_cuaderno->addWidget(notebook);
    raiz->addLayout(marco_cuaderno, 1);
}

QWidget* PuertaTraseraManager::_crear_pestana_logica() {
    auto* pestana = new QWidget();
    tree_l = new VistaTabla(
        {QStringLiteral("Palabra Clave"), QStringLiteral("Ubicación / Campo"),
         QStringLiteral("Lógica / Criterio"), QStringLiteral("Documento a Solicitar")},
        {180, 180, 180, 180}, 10);
    tree_l->setObjectName(QStringLiteral("tree_l"));
    _pestana_l.tabla = tree_l;
    _editar_con_doble_clic(tree_l, &PuertaTraseraManager::editar_regla);
    QVBoxLayout* caja = armar_pestana(
        pestana,
        QStringLiteral("Criterios del asesor, registrados como referencia junto a la base de "
                       "conocimiento (no cambian la clasificación):"),
        _crear_buscador(_pestana_l, "l"), tree_l);
    caja->addWidget(_crear_acciones("l", &PuertaTraseraManager::editar_regla,
                                    &PuertaTraseraManager::eliminar_reglas));

    // Marco de alta de reglas: una fila de nueve celdas.
    caja->addSpacing(5);
    auto* marco = new QGroupBox(QStringLiteral(" Agregar Nueva Regla de Lógica "), pestana);
    marco->setFont(estilo::segoe(8, true));
    estilo::fondo(marco, paleta::blanco);
    // Marco rotulado con el rótulo sobre la línea del borde y el interior blanco (el estilo
    // de Qt lo rellenaría de gris).
    marco->setStyleSheet(
        QStringLiteral(
            "QGroupBox { background-color: %1; border: 1px solid %2; border-radius: 2px;"
            " margin-top: 0.7em; padding-top: 0.3em; }"
            " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 8px; padding: 0px 1px; background-color: %1; color: %3; }")
            .arg(paleta::css(paleta::blanco), paleta::css(paleta::borde),
                 paleta::css(paleta::negro)));
    auto* fila = new QHBoxLayout(marco);
    fila->setContentsMargins(8, 5, 8, 5);
    fila->setSpacing(0);

    const QFont normal = estilo::segoe(8, false);
    const int ancho_car = QFontMetrics(normal).averageCharWidth();
    auto celda = [fila](QWidget* w, int margen) {
        fila->addSpacing(margen);
        fila->addWidget(w);
        fila->addSpacing(margen);
    };
    auto etiqueta = [&](const QString& texto) {
        auto* lbl = new QLabel(texto, marco);
        lbl->setFont(normal);
        celda(lbl, 2);
    };
    // Ancho en caracteres promedio más el marco y el relleno interno de la entrada.
    auto entrada = [&](int caracteres, const QString& inicial) {
        auto* ent = new Encogible<QLineEdit>(marco);
        ent->setFont(normal);
        ent->setText(inicial);
        const int pedido = caracteres * ancho_car + 8;
        // El documento conserva su ancho (su texto inicial lo llena); las demás ceden.
        ent->anchos(pedido, inicial.isEmpty() ? 6 * ancho_car + 8 : pedido);
        celda(ent, 2);
        return ent;
    };

    etiqueta(QStringLiteral("Palabra:"));
    ent_palabra = entrada(14, QString());
    ent_palabra->setObjectName(QStringLiteral("ent_palabra"));
    etiqueta(QStringLiteral("Campo:"));
    auto* campo = new Encogible<QComboBox>(marco);
    cb_campo = campo;
    cb_campo->setObjectName(QStringLiteral("cb_campo"));
    cb_campo->setFont(normal);
    cb_campo->setEditable(true);
    // Lo escrito es solo el valor de la regla: Intro no lo agrega a las opciones.
    cb_campo->setInsertPolicy(QComboBox::NoInsert);
    // Sin autocompletado: un campo que empieza como una opción ("Persona") queda como se escribe.
    cb_campo->setCompleter(nullptr);
    // Con hoja de estilo en el marco, la entrada interna no hereda la fuente de la caja.
    cb_campo->lineEdit()->setFont(normal);
    cb_campo->addItems({QStringLiteral("Detalle"), QStringLiteral("Persona que reporta"),
                        QStringLiteral("Información Adicional")});
    cb_campo->setCurrentIndex(0);
    // 16 caracteres promedio de texto, más la flecha y el marco del estilo.
    campo->anchos(campo->ancho_para_texto(16 * ancho_car), campo->ancho_para_texto(6 * ancho_car));
    celda(cb_campo, 2);
    etiqueta(QStringLiteral("Criterio:"));
    ent_criterio = entrada(22, QString());
    ent_criterio->setObjectName(QStringLiteral("ent_criterio"));
    etiqueta(QStringLiteral("Documento:"));
    ent_doc_l = entrada(18, QStringLiteral("Certificado [A.G]"));
    ent_doc_l->setObjectName(QStringLiteral("ent_doc_l"));

    btn_agregar = new BotonPlano(QStringLiteral("➕ Agregar"), marco);

    btn_agregar->setObjectName(QStringLiteral("btn_agregar"));
    btn_agregar->setFont(estilo::segoe(8, true));
    btn_agregar->setFlat(true);
    btn_agregar->setCursor(Qt::PointingHandCursor);
    btn_agregar->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background-color: %2; border: none;"
                       " padding: 3px 6px; }")
            .arg(paleta::css(paleta::blanco), paleta::css(paleta::verde)));
    celda(btn_agregar, 6);
    fila->addStretch(1);
    connect(btn_agregar, &QPushButton::clicked, this, [this] {
        // Un fallo que llega hasta aquí termina solo este manejador y se le muestra al usuario.y se
        // le muestra al usuario.
        atender(this, "agregar_regla_logica", [this] { agregar_regla_logica(); });
    });

    caja->addWidget(marco);
    caja->addSpacing(5);
    return pestana;
}

QWidget* PuertaTraseraManager::_crear_pestana_rag() {
    auto* pestana = new QWidget();
    tree_r = new VistaTabla(
        {QStringLiteral("#"), QStringLiteral("Nombre / Informante"), QStringLiteral("Detalle"),
         QStringLiteral("Documento"), QStringLiteral("Grupo"), QStringLiteral("Subgrupo")},
        {35, 190, 230, 140, 80, 110}, 13);
    tree_r->setObjectName(QStringLiteral("tree_r"));
    _pestana_r.tabla = tree_r;
    _editar_con_doble_clic(tree_r, &PuertaTraseraManager::editar_registro_rag);
    QVBoxLayout* caja = armar_pestana(
        pestana, QStringLiteral("Base de conocimiento vectorial y determinista indexada:"),
        _crear_buscador(_pestana_r, "r"), tree_r);
    caja->addWidget(_crear_acciones("r", &PuertaTraseraManager::editar_registro_rag,
                                    &PuertaTraseraManager::eliminar_registros_rag));
    return pestana;
}

void PuertaTraseraManager::_editar_con_doble_clic(QTreeWidget* tabla,
                                                  void (PuertaTraseraManager::*editar)()) {
    // Doble clic en una fila: esa sola fila queda elegida y se abre su editor.
    connect(tabla, &QTreeWidget::itemDoubleClicked, this,
            [this, tabla, editar](QTreeWidgetItem* item, int) {
                if (!item) return;
                tabla->clearSelection();
                item->setSelected(true);
                proteger("editar", [&] { (this->*editar)(); });
            });
}

void PuertaTraseraManager::recargar_datos() {
    tree_l->clear();
    tree_r->clear();

    // Los archivos tal como están: el primer registro es el encabezado; las reglas de menos
    // de cuatro celdas y los conceptos de menos de seis no se listan, y de los demás se
    // muestran las cuatro o seis primeras. Cada fila recuerda su registro para corregirlo.
    _logica = conocimiento::leer_csv_para_corregir(_ruta("Logica.csv"));
    for (std::size_t i = 1; i < _logica.tabla.size(); ++i) {
        if (_logica.tabla[i].size() >= 4) tree_l->addTopLevelItem(fila_de(_logica.tabla[i], 4, i));
    }
    _rag = conocimiento::leer_csv_para_corregir(_ruta("RAG.csv"));
    for (std::size_t i = 1; i < _rag.tabla.size(); ++i) {
        if (_rag.tabla[i].size() >= 6) tree_r->addTopLevelItem(fila_de(_rag.tabla[i], 6, i));
    }
    _filtrar(_pestana_l);
    _filtrar(_pestana_r);
}

QWidget* PuertaTraseraManager::_crear_buscador(Pestana& p, const char* sufijo) {
    auto* fila = new QWidget();
    estilo::fondo(fila, paleta::blanco);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    p.buscar = new QLineEdit(fila);
    p.buscar->setObjectName(QStringLiteral("ent_buscar_") + QLatin1String(sufijo));
    p.buscar->setFont(estilo::segoe(9));
    p.buscar->setPlaceholderText(QStringLiteral("🔍 Buscar en todas las columnas…"));
    p.buscar->setClearButtonEnabled(true);
    p.cuenta =
        estilo::etiqueta(QString(), estilo::segoe(8), paleta::pizarra_media, paleta::blanco, fila);
    p.cuenta->setObjectName(QStringLiteral("lbl_cuenta_") + QLatin1String(sufijo));
    capa->addWidget(p.buscar, 1);
    capa->addWidget(p.cuenta);
    const Pestana* pp = &p;
    connect(p.buscar, &QLineEdit::textChanged, this, [this, pp] { _filtrar(*pp); });
    return fila;
}

QWidget* PuertaTraseraManager::_crear_acciones(const char* sufijo,
                                               void (PuertaTraseraManager::*editar)(),
                                               void (PuertaTraseraManager::*eliminar)()) {
    auto* fila = new QWidget();
    estilo::fondo(fila, paleta::blanco);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    auto* b_editar =
        boton(QStringLiteral("✎ Editar"), QStringLiteral("btn_editar_") + QLatin1String(sufijo),
              paleta::azul_marino_secundario, fila);
    auto* b_eliminar =
        boton(QStringLiteral("🗑 Eliminar"),
              QStringLiteral("btn_eliminar_") + QLatin1String(sufijo), paleta::rojo, fila);
    capa->addWidget(b_editar);
    capa->addWidget(b_eliminar);
    capa->addStretch(1);
    // Un fallo que llega hasta aquí termina solo este manejador y se le muestra al usuario.
    connect(b_editar, &QPushButton::clicked, this,
            [this, editar] { atender(this, "editar", [&] { (this->*editar)(); }); });
    connect(b_eliminar, &QPushButton::clicked, this,
            [this, eliminar] { atender(this, "eliminar", [&] { (this->*eliminar)(); }); });
    return fila;
}

// Oculta las filas que no contienen lo buscado (sin mayúsculas ni tildes, en cualquier
// columna) y muestra "{n} de {total}".
void PuertaTraseraManager::_filtrar(const Pestana& p) {
    if (!p.tabla || !p.buscar || !p.cuenta) return;
    const QString aguja =
        estilo::q(texto::plegar_para_buscar(texto::recortar(estilo::s(p.buscar->text()))));
    const int total = p.tabla->topLevelItemCount();
    int visibles = 0;
    for (int i = 0; i < total; ++i) {
        QTreeWidgetItem* item = p.tabla->topLevelItem(i);
        const bool ver = aguja.isEmpty() || item->data(0, kPlegado).toString().contains(aguja);
        item->setHidden(!ver);
        if (!ver) item->setSelected(false);
        visibles += ver ? 1 : 0;
    }
    p.cuenta->setText(QStringLiteral("%1 de %2").arg(visibles).arg(total));
}

std::vector<std::size_t> PuertaTraseraManager::_elegidos(const QTreeWidget* tabla) const {
    std::vector<std::size_t> r;
    for (int i = 0; i < tabla->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tabla->topLevelItem(i);
        if (item->isSelected() && !item->isHidden())
            r.push_back(static_cast<std::size_t>(item->data(0, kIndice).toULongLong()));
    }
    return r;
}

std::optional<std::size_t> PuertaTraseraManager::_unico_elegido(const QTreeWidget* tabla,
                                                                const QString& aviso) {
    const std::vector<std::size_t> elegidos = _elegidos(tabla);
    if (elegidos.size() == 1) return elegidos.front();
    interaccion().advertir(this, QStringLiteral("Atención"), aviso);
    return std::nullopt;
}

bool PuertaTraseraManager::_guardar(const char* nombre, const conocimiento::LecturaCsv& leida,
                                    const std::vector<conocimiento::CambioRegistro>& cambios,
                                    const QString& exito) {
    const QString archivo = QString::fromUtf8(nombre);
    try {
        conocimiento::reescribir_registros_csv(_ruta(nombre), leida, cambios);
    } catch (const conocimiento::ArchivoCambiado&) {
        // Guardar sobre lo que otro escribió lo borraría: nada se escribe y se muestra el
        // archivo como está ahora.
        interaccion().advertir(
            this, QStringLiteral("Archivo Modificado"),
            archivo + QStringLiteral(" cambió desde que se abrió esta ventana, así que no se "
                                     "guardó nada. La lista se volvió a cargar: revisa y "
                                     "repite el cambio."));
        recargar_datos();
        return true;
    } catch (const std::exception& e) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar ") + archivo +
                                QStringLiteral(":\n") + QString::fromUtf8(e.what()));
        return false;
    }
    recargar_datos();
    if (_al_guardar) _al_guardar();
    interaccion().informar(this, QStringLiteral("Éxito"), exito);
    return true;
}

namespace {

QString cuantos(std::size_t n, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? singular : plural));
}

}  // namespace

void PuertaTraseraManager::editar_registro_rag() {
    const auto elegido =
        _unico_elegido(tree_r, QStringLiteral("Selecciona un solo registro para editar."));
    if (!elegido) return;
    const std::size_t indice = *elegido;
    const conocimiento::FilaCsv registro = _rag.tabla[indice];
    const conocimiento::LecturaCsv leida = _rag;

    auto* d = new DialogoEditar(this, QStringLiteral("Editar Registro de RAG.csv"));
    auto* filtro = new cajas::SinTeclasPropias(d);
    // Las mismas cajas y opciones del diálogo de revisión; los documentos con sus marcadores
    // de año, como se guardan.
    const conocimiento::CatalogosConocidos catalogos =
        conocimiento::obtener_catalogos_conocidos(_ruta("RAG.csv"));
    QComboBox* cb_doc = cajas::crear_combo(d, filtro);
    QComboBox* cb_grupo = cajas::crear_combo(d, filtro);
    QComboBox* cb_subgrupo = cajas::crear_combo(d, filtro);
    cb_doc->setObjectName(QStringLiteral("cb_doc"));
    cb_grupo->setObjectName(QStringLiteral("cb_grupo"));
    cb_subgrupo->setObjectName(QStringLiteral("cb_subgrupo"));
    cajas::poner_opciones(cb_doc, cajas::a_lista(catalogos.docs_lista));
    cb_doc->setEditText(estilo::q(registro[3]));
    cajas::poner_opciones(cb_grupo, cajas::a_lista(catalogos.grupos_lista));
    cb_grupo->setEditText(estilo::q(registro[4]));
    auto subgrupos_de = [catalogos](const std::string& grupo) {
        const auto* subs = catalogos.subgrupos_de(grupo);
        return subs ? cajas::a_lista(*subs) : QStringList{};
    };
    cajas::poner_opciones(cb_subgrupo, subgrupos_de(registro[4]));
    cb_subgrupo->setEditText(estilo::q(registro[5]));
    // Como en el diálogo de revisión: solo un cambio real de grupo toca el subgrupo (Qt
    // también "elige" la opción igual al texto al salir de la caja con Tab).
    auto grupo_mostrado = std::make_shared<std::string>(texto::recortar(registro[4]));
    connect(cb_grupo, &QComboBox::activated, d, [=](int) {
        const std::string grupo = recortado(cb_grupo->currentText());
        if (grupo == *grupo_mostrado) return;
        *grupo_mostrado = grupo;
        cajas::poner_opciones(cb_subgrupo, subgrupos_de(grupo));
        if (cb_subgrupo->count() > 0) cb_subgrupo->setEditText(cb_subgrupo->itemText(0));
    });
    d->campo(QStringLiteral("Nombre / Informante:"),
             estilo::etiqueta(estilo::q(registro[1]), estilo::segoe(9), paleta::tinta,
                              paleta::fondo_dialogo, d));
    d->campo(QStringLiteral("Detalle:"), estilo::etiqueta(estilo::q(registro[2]), estilo::segoe(9),
                                                          paleta::tinta, paleta::fondo_dialogo, d));
    d->campo(QStringLiteral("Documento a Solicitar:"), cb_doc);
    d->campo(QStringLiteral("Grupo Contable:"), cb_grupo);
    d->campo(QStringLiteral("Subgrupo Contable:"), cb_subgrupo);
    d->guardar = [=, this] {
        conocimiento::FilaCsv nuevo = registro;
        nuevo[3] = recortado(cb_doc->currentText());
        nuevo[4] = recortado(cb_grupo->currentText());
        nuevo[5] = recortado(cb_subgrupo->currentText());
        if (nuevo == registro) return true;
        return _guardar("RAG.csv", leida, {{indice, nuevo}},
                        QStringLiteral("Registro actualizado correctamente."));
    };
    abrir_editor(d);
}

void PuertaTraseraManager::eliminar_registros_rag() {
    _eliminar(tree_r, "RAG.csv", _rag, "registro", "registros",
              QStringLiteral("Selecciona los registros que quieres eliminar."));
}

void PuertaTraseraManager::editar_regla() {
    const auto elegido =
        _unico_elegido(tree_l, QStringLiteral("Selecciona una sola regla para editar."));
    if (!elegido) return;
    const std::size_t indice = *elegido;
    const conocimiento::FilaCsv regla = _logica.tabla[indice];
    const conocimiento::LecturaCsv leida = _logica;

    auto* d = new DialogoEditar(this, QStringLiteral("Editar Regla de Logica.csv"));
    QLineEdit* palabra = entrada_de(QStringLiteral("ent_palabra"), regla[0], d);
    // El campo con las mismas opciones que el alta, sin autocompletado.
    auto* campo = new QComboBox(d);
    campo->setObjectName(QStringLiteral("cb_campo"));
    campo->setFont(estilo::segoe(9));
    campo->setEditable(true);
    campo->setInsertPolicy(QComboBox::NoInsert);
    campo->setCompleter(nullptr);
    campo->addItems({QStringLiteral("Detalle"), QStringLiteral("Persona que reporta"),
                     QStringLiteral("Información Adicional")});
    campo->setEditText(estilo::q(regla[1]));
    QLineEdit* criterio = entrada_de(QStringLiteral("ent_criterio"), regla[2], d);
    QLineEdit* documento = entrada_de(QStringLiteral("ent_doc"), regla[3], d);
    d->campo(QStringLiteral("Palabra:"), palabra);
    d->campo(QStringLiteral("Campo:"), campo);
    d->campo(QStringLiteral("Criterio:"), criterio);
    d->campo(QStringLiteral("Documento:"), documento);
    d->guardar = [=, this] {
        conocimiento::FilaCsv nueva = regla;
        nueva[0] = recortado(palabra->text());
        nueva[1] = recortado(campo->currentText());
        nueva[2] = recortado(criterio->text());
        nueva[3] = recortado(documento->text());
        // La misma validación que el alta: sin palabra o sin documento la regla no sirve.
        if (nueva[0].empty() || nueva[3].empty()) {
            interaccion().advertir(
                this, QStringLiteral("Atención"),
                QStringLiteral("Por favor completa la palabra clave y el documento."));
            return false;
        }
        if (nueva == regla) return true;
        return _guardar("Logica.csv", leida, {{indice, nueva}},
                        QStringLiteral("Regla de lógica actualizada correctamente."));
    };
    abrir_editor(d);
}

void PuertaTraseraManager::eliminar_reglas() {
    _eliminar(tree_l, "Logica.csv", _logica, "regla", "reglas",
              QStringLiteral("Selecciona las reglas que quieres eliminar."));
}

// Pide confirmación nombrando cuántos registros se van y los quita del archivo.
void PuertaTraseraManager::_eliminar(const QTreeWidget* tabla, const char* nombre,
                                     const conocimiento::LecturaCsv& leida, const char* singular,
                                     const char* plural, const QString& sin_eleccion) {
    const std::vector<std::size_t> elegidos = _elegidos(tabla);
    if (elegidos.empty()) {
        interaccion().advertir(this, QStringLiteral("Atención"), sin_eleccion);
        return;
    }
    const QString n = cuantos(elegidos.size(), singular, plural);
    if (!interaccion().preguntar_sin_vuelta_atras(
            this, QStringLiteral("Confirmar Eliminación"),
            QStringLiteral("¿Eliminar ") + n + QStringLiteral(" de ") + QString::fromUtf8(nombre) +
                QStringLiteral("? No se puede deshacer."))) {
        return;
    }
    std::vector<conocimiento::CambioRegistro> cambios;
    for (std::size_t i : elegidos) cambios.push_back({i, std::nullopt});
    const QString hecho =
        elegidos.size() == 1 ? QStringLiteral("Se eliminó ") : QStringLiteral("Se eliminaron ");
    _guardar(nombre, leida, cambios, hecho + n + QStringLiteral("."));
}

void PuertaTraseraManager::agregar_regla_logica() {
    const std::string palabra = recortado(ent_palabra->text());
    const std::string campo = recortado(cb_campo->currentText());
    const std::string criterio = recortado(ent_criterio->text());
    const std::string documento = recortado(ent_doc_l->text());

    if (palabra.empty() || documento.empty()) {
        interaccion().advertir(
            this, QStringLiteral("Atención"),
            QStringLiteral("Por favor completa la palabra clave y el documento."));
        return;
    }

    // Una regla idéntica a una que ya está (los cuatro campos, recortados) se pregunta antes:
    // repetirla no agrega nada y ensucia la lista.
    const conocimiento::FilaCsv nueva{palabra, campo, criterio, documento};
    const bool repetida = std::any_of(_logica.tabla.begin() + (_logica.tabla.empty() ? 0 : 1),
                                      _logica.tabla.end(), [&](const conocimiento::FilaCsv& r) {
                                          if (r.size() < 4) return false;
                                          for (std::size_t i = 0; i < 4; ++i)
                                              if (texto::recortar(r[i]) != nueva[i]) return false;
                                          return true;
                                      });
    if (repetida && !interaccion().preguntar(this, QStringLiteral("Regla Repetida"),
                                             QStringLiteral("Ya existe una regla igual para «") +
                                                 estilo::q(palabra) +
                                                 QStringLiteral("». ¿Agregarla de todos modos?"))) {
        return;
    }

    // Una regla que no se pudo escribir se informa: callarlo haría creer al asesor que su
    // criterio quedó registrado. Las vistas no se recargan y la ventana sigue en uso.
    try {
        conocimiento::guardar_regla_logica(_ruta("Logica.csv"), palabra, campo, criterio,
                                           documento);
    } catch (const std::exception& e) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar la regla de lógica:\n") +
                                QString::fromUtf8(e.what()));
        return;
    }

    recargar_datos();
    // Los campos vuelven a como estaban al abrir: listos para la regla siguiente.
    ent_palabra->clear();
    cb_campo->setCurrentIndex(0);
    ent_criterio->clear();
    ent_doc_l->setText(QStringLiteral("Certificado [A.G]"));
    interaccion().informar(this, QStringLiteral("Éxito"),
                           QStringLiteral("Regla de lógica agregada correctamente."));
}

}  // namespace velkor::ventanas

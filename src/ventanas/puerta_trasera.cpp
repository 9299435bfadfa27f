#include "ventanas/puerta_trasera.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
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
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "texto/texto.h"
#include "ventanas/estilo.h"
#include "ventanas/interaccion.h"
#include "ventanas/paleta.h"

namespace velkor {
namespace {

// Los tonos de la paleta común que usa esta ventana.
const QColor& kNavy = paleta::navy;
const QColor& kFondo = paleta::fondo_ventana;
const QColor& kBlanco = paleta::blanco;
const QColor& kVerde = paleta::verde;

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
        setItemsExpandable(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        header()->setStretchLastSection(false);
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
        return {QTreeWidget::sizeHint().width(), alto};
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
            setColumnWidth(c, std::max(20, _anchos[static_cast<std::size_t>(c)] + extra));
        }
        _repartiendo = false;
    }

    std::vector<int> _anchos;
    int _filas;
    bool _repartiendo = false;
};

// Caption de cada pestaña: Segoe UI 9 negrita, navy sobre blanco, 5 px debajo.
QLabel* crear_leyenda(const QString& texto, QWidget* padre) {
    QLabel* lbl = estilo::etiqueta(texto, estilo::segoe(9, true), kNavy, kBlanco, padre);
    lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return lbl;
}

// Cuerpo común de las dos pestañas: fondo blanco, la leyenda y debajo la tabla, que ocupa
// el resto. Lo que la pestaña agregue después va en la caja que se devuelve.
QVBoxLayout* armar_pestana(QWidget* pestana, const QString& leyenda, QWidget* tabla) {
    estilo::fondo(pestana, kBlanco);
    auto* caja = new QVBoxLayout(pestana);
    caja->setContentsMargins(10, 10, 10, 10);
    caja->setSpacing(0);

    caja->addWidget(crear_leyenda(leyenda, pestana));
    caja->addSpacing(5);

    caja->addSpacing(5);
    tabla->setParent(pestana);
    caja->addWidget(tabla, 1);
    caja->addSpacing(5);
    return caja;
}

}  // namespace

PuertaTraseraManager::PuertaTraseraManager(std::function<std::string(const std::string&)> ubicar,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), _ubicar(std::move(ubicar)) {
    // Ventana independiente: no modal, sin captura de entrada, transitoria para el padre
    // (Qt la declara así al tener padre y bandera de ventana) y destruida al cerrarla.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("⚙ Puerta Trasera: Administrador de Lógica y RAG • Velkor Tax"));
    resize(820, 530);
    pintar_fondo_ventana(this, kFondo);
    _crear_gui();
    show();
    recargar_datos();
}

std::string PuertaTraseraManager::_ruta(const char* nombre) const {
    return _ubicar ? _ubicar(nombre) : obtener_ruta_recurso(nombre);
}

void PuertaTraseraManager::_crear_gui() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Banda de encabezado, tan alta como su contenido.
    auto* banda = new QFrame(this);
    estilo::fondo(banda, kNavy);
    auto* caja_banda = new QVBoxLayout(banda);
    caja_banda->setContentsMargins(0, 12, 0, 12);
    lbl_titulo =
        new QLabel(QStringLiteral("ADMINISTRADOR DE CONOCIMIENTO & REGLAS FISCALES"), banda);
    lbl_titulo->setFont(estilo::segoe(11, true));
    estilo::texto(lbl_titulo, kBlanco);
    lbl_titulo->setAlignment(Qt::AlignCenter);
    caja_banda->addWidget(lbl_titulo);
    raiz->addWidget(banda);

    // Cuaderno con las dos pestañas; ocupa el resto.
    auto* marco_cuaderno = new QVBoxLayout();
    marco_cuaderno->setContentsMargins(15, 10, 15, 10);
    notebook = new QTabWidget(this);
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
    QVBoxLayout* caja = armar_pestana(
        pestana, QStringLiteral("Reglas de inferencia activas para fallback heurístico:"), tree_l);

    // Marco de alta de reglas: una fila de nueve celdas.
    caja->addSpacing(5);
    auto* marco = new QGroupBox(QStringLiteral(" Agregar Nueva Regla de Lógica "), pestana);
    marco->setFont(estilo::segoe(8, true));
    estilo::fondo(marco, kBlanco);
    // Marco rotulado con el rótulo sobre la línea del borde y el interior blanco (el estilo
    // de Qt lo rellenaría de gris).
    marco->setStyleSheet(QStringLiteral(
        "QGroupBox { background-color: #FFFFFF; border: 1px solid #CBD5E1; border-radius: 2px;"
        " margin-top: 0.7em; padding-top: 0.3em; }"
        " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0px 1px; background-color: #FFFFFF; color: #000000; }"));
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
    etiqueta(QStringLiteral("Campo:"));
    auto* campo = new Encogible<QComboBox>(marco);
    cb_campo = campo;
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
    etiqueta(QStringLiteral("Documento:"));
    ent_doc_l = entrada(18, QStringLiteral("Certificado [A.G]"));

    btn_agregar = new QPushButton(QStringLiteral("➕ Agregar"), marco);
    btn_agregar->setFont(estilo::segoe(8, true));
    btn_agregar->setFlat(true);
    btn_agregar->setCursor(Qt::PointingHandCursor);
    btn_agregar->setStyleSheet(
        QStringLiteral("QPushButton { color: #FFFFFF; background-color: #1E4D2B; border: none;"
                       " padding: 3px 6px; }"));
    celda(btn_agregar, 6);
    fila->addStretch(1);
    connect(btn_agregar, &QPushButton::clicked, this, [this] {
        // Un fallo que llega hasta aquí termina solo este manejador.
        try {
            agregar_regla_logica();
        } catch (...) {
        }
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
    armar_pestana(
        pestana, QStringLiteral("Base de conocimiento vectorial y determinista indexada:"), tree_r);
    return pestana;
}

void PuertaTraseraManager::recargar_datos() {
    tree_l->clear();
    tree_r->clear();

    for (const ReglaLogica& r : cargar_logica_reglas(_ruta("Logica.csv"))) {
        tree_l->addTopLevelItem(
            new QTreeWidgetItem(QStringList{estilo::q(r.palabra), estilo::q(r.ubicacion),
                                            estilo::q(r.logica), estilo::q(r.documento)}));
    }

    // El archivo tal como está: el primer registro es el encabezado; los de menos de seis
    // celdas no se listan y de los demás se muestran las seis primeras.
    const TablaCsv tabla = leer_csv_universal(_ruta("RAG.csv"));
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        const FilaCsv& reg = tabla[i];
        if (reg.size() < 6) continue;
        QStringList celdas;
        for (std::size_t c = 0; c < 6; ++c) celdas << estilo::q(reg[c]);
        tree_r->addTopLevelItem(new QTreeWidgetItem(celdas));
    }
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

    // Una regla que no se pudo escribir se informa: callarlo haría creer al asesor que su
    // criterio quedó registrado. Las vistas no se recargan y la ventana sigue en uso.
    try {
        guardar_regla_logica(_ruta("Logica.csv"), palabra, campo, criterio, documento);
    } catch (const std::exception& e) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar la regla de lógica:\n") +
                                QString::fromUtf8(e.what()));
        return;
    }

    recargar_datos();
    interaccion().informar(this, QStringLiteral("Éxito"),
                           QStringLiteral("Regla de lógica agregada correctamente."));
}

}  // namespace velkor

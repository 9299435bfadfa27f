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
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <exception>
#include <utility>

#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "texto/texto.h"

namespace velkor {
namespace {

const QColor kNavy(0x0E, 0x2A, 0x47);
const QColor kFondo(0xF1, 0xF5, 0xF9);
const QColor kBlanco(0xFF, 0xFF, 0xFF);

// Segoe UI no existe fuera de Windows: se cae a una sans-serif de métricas parecidas.
QFont fuente(int puntos, bool negrita) {
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

void pintar_fondo(QWidget* w, const QColor& fondo) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fondo);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void pintar_texto(QWidget* w, const QColor& texto) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, texto);
    w->setPalette(p);
}

QString a_qstring(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string recortado(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return texto::recortar(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Vista de tabla con encabezados y sin columna de árbol. Pide la altura de `filas` filas y
// deja que el diseño le dé el espacio que sobre.
class VistaTabla : public QTreeWidget {
  public:
    VistaTabla(const QStringList& titulos, const std::vector<int>& anchos, int filas)
        : _filas(filas) {
        setColumnCount(static_cast<int>(titulos.size()));
        setHeaderLabels(titulos);
        for (std::size_t i = 0; i < anchos.size(); ++i) {
            setColumnWidth(static_cast<int>(i), anchos[i]);
        }
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override {
        const int alto_fila = QFontMetrics(font()).height() + 4;
        const int alto = header()->sizeHint().height() + _filas * alto_fila + 2 * frameWidth();
        return {QTreeWidget::sizeHint().width(), alto};
    }

  private:
    int _filas;
};

void mensaje_de_fabrica(QWidget* padre, PuertaTraseraManager::TipoMensaje tipo,
                        const QString& titulo, const QString& texto) {
    QMessageBox::Icon icono = QMessageBox::Information;
    if (tipo == PuertaTraseraManager::TipoMensaje::aviso) icono = QMessageBox::Warning;
    if (tipo == PuertaTraseraManager::TipoMensaje::error) icono = QMessageBox::Critical;
    QMessageBox caja(icono, titulo, texto, QMessageBox::Ok, padre);
    caja.exec();
}

// Caption de cada pestaña: Segoe UI 9 negrita, navy sobre blanco, 5 px debajo.
QLabel* crear_leyenda(const QString& texto, QWidget* padre) {
    auto* lbl = new QLabel(texto, padre);
    lbl->setFont(fuente(9, true));
    pintar_texto(lbl, kNavy);
    lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return lbl;
}

}  // namespace

PuertaTraseraManager::PuertaTraseraManager(std::function<std::string(const std::string&)> ubicar,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      mostrar_mensaje(&mensaje_de_fabrica),
      _ubicar(std::move(ubicar)) {
    // Ventana independiente: no modal, sin captura de entrada, transitoria para el padre
    // (Qt la declara así al tener padre y bandera de ventana) y destruida al cerrarla.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("⚙ Puerta Trasera: Administrador de Lógica y RAG • Velkor Tax"));
    resize(820, 530);
    pintar_fondo(this, kFondo);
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
    pintar_fondo(banda, kNavy);
    auto* caja_banda = new QVBoxLayout(banda);
    caja_banda->setContentsMargins(0, 12, 0, 12);
    lbl_titulo =
        new QLabel(QStringLiteral("ADMINISTRADOR DE CONOCIMIENTO & REGLAS FISCALES"), banda);
    lbl_titulo->setFont(fuente(11, true));
    pintar_texto(lbl_titulo, kBlanco);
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
    pintar_fondo(pestana, kBlanco);
    auto* caja = new QVBoxLayout(pestana);
    caja->setContentsMargins(10, 10, 10, 10);
    caja->setSpacing(0);

    caja->addWidget(crear_leyenda(
        QStringLiteral("Reglas de inferencia activas para fallback heurístico:"), pestana));
    caja->addSpacing(5);

    caja->addSpacing(5);
    tree_l = new VistaTabla(
        {QStringLiteral("Palabra Clave"), QStringLiteral("Ubicación / Campo"),
         QStringLiteral("Lógica / Criterio"), QStringLiteral("Documento a Solicitar")},
        {180, 180, 180, 180}, 10);
    tree_l->setParent(pestana);
    caja->addWidget(tree_l, 1);
    caja->addSpacing(5);

    // Marco de alta de reglas: una fila de nueve celdas.
    caja->addSpacing(5);
    auto* marco = new QGroupBox(QStringLiteral(" Agregar Nueva Regla de Lógica "), pestana);
    marco->setFont(fuente(8, true));
    pintar_fondo(marco, kBlanco);
    auto* fila = new QHBoxLayout(marco);
    fila->setContentsMargins(8, 5, 8, 5);
    fila->setSpacing(0);

    const QFont normal = fuente(8, false);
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
        auto* ent = new QLineEdit(inicial, marco);
        ent->setFont(normal);
        ent->setFixedWidth(caracteres * ancho_car + 8);
        celda(ent, 2);
        return ent;
    };

    etiqueta(QStringLiteral("Palabra:"));
    ent_palabra = entrada(14, QString());
    etiqueta(QStringLiteral("Campo:"));
    cb_campo = new QComboBox(marco);
    cb_campo->setFont(normal);
    cb_campo->setEditable(true);
    cb_campo->addItems({QStringLiteral("Detalle"), QStringLiteral("Persona que reporta"),
                        QStringLiteral("Información Adicional")});
    cb_campo->setCurrentIndex(0);
    cb_campo->setMinimumContentsLength(16);
    cb_campo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb_campo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    celda(cb_campo, 2);
    etiqueta(QStringLiteral("Criterio:"));
    ent_criterio = entrada(22, QString());
    etiqueta(QStringLiteral("Documento:"));
    ent_doc_l = entrada(18, QStringLiteral("Certificado [A.G]"));

    btn_agregar = new QPushButton(QStringLiteral("➕ Agregar"), marco);
    btn_agregar->setFont(fuente(8, true));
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
    pintar_fondo(pestana, kBlanco);
    auto* caja = new QVBoxLayout(pestana);
    caja->setContentsMargins(10, 10, 10, 10);
    caja->setSpacing(0);

    caja->addWidget(crear_leyenda(
        QStringLiteral("Base de conocimiento vectorial y determinista indexada:"), pestana));
    caja->addSpacing(5);

    caja->addSpacing(5);
    tree_r = new VistaTabla(
        {QStringLiteral("#"), QStringLiteral("Nombre / Informante"), QStringLiteral("Detalle"),
         QStringLiteral("Documento"), QStringLiteral("Grupo"), QStringLiteral("Subgrupo")},
        {35, 190, 230, 140, 80, 110}, 13);
    tree_r->setParent(pestana);
    caja->addWidget(tree_r, 1);
    caja->addSpacing(5);
    return pestana;
}

void PuertaTraseraManager::recargar_datos() {
    tree_l->clear();
    tree_r->clear();

    for (const ReglaLogica& r : cargar_logica_reglas(_ruta("Logica.csv"))) {
        tree_l->addTopLevelItem(
            new QTreeWidgetItem(QStringList{a_qstring(r.palabra), a_qstring(r.ubicacion),
                                            a_qstring(r.logica), a_qstring(r.documento)}));
    }

    // El archivo tal como está: el primer registro es el encabezado; los de menos de seis
    // celdas no se listan y de los demás se muestran las seis primeras.
    const TablaCsv tabla = leer_csv_universal(_ruta("RAG.csv"));
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        const FilaCsv& reg = tabla[i];
        if (reg.size() < 6) continue;
        QStringList celdas;
        for (std::size_t c = 0; c < 6; ++c) celdas << a_qstring(reg[c]);
        tree_r->addTopLevelItem(new QTreeWidgetItem(celdas));
    }
}

void PuertaTraseraManager::agregar_regla_logica() {
    const std::string palabra = recortado(ent_palabra->text());
    const std::string campo = recortado(cb_campo->currentText());
    const std::string criterio = recortado(ent_criterio->text());
    const std::string documento = recortado(ent_doc_l->text());

    if (palabra.empty() || documento.empty()) {
        mostrar_mensaje(this, TipoMensaje::aviso, QStringLiteral("Atención"),
                        QStringLiteral("Por favor completa la palabra clave y el documento."));
        return;
    }

    // Una regla que no se pudo escribir se informa: callarlo haría creer al asesor que su
    // criterio quedó registrado. Las vistas no se recargan y la ventana sigue en uso.
    try {
        guardar_regla_logica(_ruta("Logica.csv"), palabra, campo, criterio, documento);
    } catch (const std::exception& e) {
        mostrar_mensaje(this, TipoMensaje::error, QStringLiteral("Error al Guardar"),
                        QStringLiteral("No se pudo guardar la regla de lógica:\n") +
                            QString::fromUtf8(e.what()));
        return;
    }

    recargar_datos();
    mostrar_mensaje(this, TipoMensaje::informacion, QStringLiteral("Éxito"),
                    QStringLiteral("Regla de lógica agregada correctamente."));
}

}  // namespace velkor

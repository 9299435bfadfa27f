#include "app/app_gemelo.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include "app/configuracion.h"
#include "app/lanczos.h"
#include "clasificacion/base_conocimiento.h"
#include "conocimiento/csv.h"
#include "conocimiento/ruta_recurso.h"
#include "libro/libro.h"
#include "proceso/proceso.h"
#include "sistema/rutas.h"
#include "sistema/version.h"
#include "texto/texto.h"
#include "ventanas/acerca_de.h"
#include "ventanas/aviso_datos.h"
#include "ventanas/estilo.h"
#include "ventanas/etiqueta_recortada.h"
#include "ventanas/interaccion.h"
#include "ventanas/manejador.h"
#include "ventanas/modal_concepto_nuevo.h"
#include "ventanas/paleta.h"
#include "ventanas/pantalla.h"
#include "ventanas/puerta_trasera.h"
#include "ventanas/temporada.h"

namespace velkor::app {

namespace {

using estilo::q;
using estilo::s;

// Tamaño de diseño, el de la escala 100 %; la ventana crece y se achica desde ahí.
constexpr QSize kTamano(670, 510);

// Borde de la zona de carga: gris en reposo, dorado con el foco del teclado.
void marcar_foco_zona(QFrame* zona, bool con_foco) {
    estilo::texto(zona, con_foco ? paleta::oro : paleta::borde);
}

// La zona recibe archivos y nada más: un texto o un enlace de la web arrastrados no son un
// reporte que se pueda abrir.
bool son_archivos(const QMimeData* datos) {
    // The emptiness test matters: with no URLs the loop below would not run and the function would
    // answer true.
    if (!datos || !datos->hasUrls() || datos->urls().isEmpty()) return false;
    // One URL that is not a local file rejects the whole drop; a mix of files and web links is not
    // accepted in part.
    for (const QUrl& url : datos->urls())
        if (!url.isLocalFile()) return false;
    return true;
}

QLabel* linea_tarjeta(const QString& t, bool negrita, const QColor& color) {
    return estilo::etiqueta(t, estilo::segoe(9, negrita), color, paleta::blanco);
}

}  // namespace

// Joins the paths with spaces and puts braces around those that contain one: "C:/a b.xlsx" and
// "C:/c.xlsx" become "{C:/a b.xlsx} C:/c.xlsx". An empty list gives an empty text.
std::string texto_de_soltado(const std::vector<std::string>& rutas) {
    std::string t;
    for (const auto& r : rutas) {
        if (!t.empty()) t += ' ';
        if (r.find(' ') != std::string::npos) {
            t += '{' + r + '}';
        } else {
            t += r;
        }
    }
    return t;
}

// Accepts a text whose ending is an Excel extension in upper or lower case. The lowercase copy
// serves the comparison alone, so "{C:/Mis datos/R.XLSX}" comes back as "C:/Mis datos/R.XLSX" with
// its case intact. Any other ending gives nullopt.
std::optional<std::string> ruta_de_texto_soltado(const std::string& texto) {
    std::string t = texto::recortar(texto);
    // The size test comes first because front and back are undefined on an empty string.
    if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
    const std::string minus = texto::a_minusculas(t);
    auto termina = [&minus](std::string_view fin) {
        // Sizes are unsigned: for a text shorter than the ending, such as 3 characters against the
        // 5 of ".xlsx", the subtraction would wrap and compare would throw. The size test
        // short-circuits that.
        return minus.size() >= fin.size() &&
               minus.compare(minus.size() - fin.size(), fin.size(), fin.data(), fin.size()) == 0;
    };
    if (termina(".xlsx") || termina(".xls")) return t;
    return std::nullopt;
}

// Goes through the text form so that a dropped path obeys the same rules as a dropped text: a
// single "/tmp/mi r.xlsx" gains braces in the first call and loses them in the second.
std::optional<std::string> ruta_de_soltado(const std::vector<std::string>& rutas) {
    return ruta_de_texto_soltado(texto_de_soltado(rutas));
}

namespace {

// Cada cuánto se mira si otro cambió RAG.csv donde el sistema de archivos no avisa: es barato
// (tamaño y hora del archivo) y llega a tiempo para el asesor.
constexpr int kIntervaloRevisarBase = 2000;

}  // namespace

AppGemeloDravinExecutive::AppGemeloDravinExecutive(Capacidades capacidades, Ubicador ubicar,
                                                   CargadorBase cargar, QWidget* padre)
    : QWidget(padre), _estado(std::move(ubicar), std::move(cargar)), _capacidades(capacidades) {
    // Título, tamaño de diseño y fondo antes de mostrarla, para que no parpadee otro fondo.
    setWindowTitle(QStringLiteral("Velkor Tax • Gemelo Digital de Consultoría Estratégica"));
    resize(kTamano);
    estilo::fondo(this, paleta::fondo_ventana);

    // Se muestra ya; se centra más abajo, cuando tiene su contenido y su tamaño real.
    show();

    // Icono, si existe; un fallo deja el icono del kit.
    ventanas::proteger("icono", [&] {
        const std::string& ruta_icono = _estado.rutas().icono;
        std::error_code ec;
        if (std::filesystem::is_regular_file(sistema::ruta_desde_utf8(ruta_icono), ec)) {
            const QIcon icono(q(ruta_icono));
            if (!icono.isNull() && !icono.availableSizes().isEmpty()) setWindowIcon(icono);
        }
    });

    // Base de conocimiento cargada antes de construir el contenido; ningún reporte cargado.
    recargar_base();

    // Logo de 70 × 70, solo con imágenes disponibles.
    if (_capacidades.imagenes) {
        ventanas::proteger("logo", [&] {
            const std::string& ruta_logo = _estado.rutas().logo;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(sistema::ruta_desde_utf8(ruta_logo), ec)) return;
            QImageReader lector(q(ruta_logo));
            const QImage img = lector.read();
            if (img.isNull()) return;
            const QImage chico =
                redimensionar_lanczos(img.convertToFormat(QImage::Format_RGBA8888), 70, 70);
            if (!chico.isNull()) _logo_img = chico;
        });
    }

    _crear_gui();
    // Centrada en el área disponible, sin salirse de ella ni ser más grande.
    pantalla::ajustar(this, kTamano);
    _vigilar_base();

    // Una base o unas reglas que existen pero no se leen como tabla (un UTF-16, un NUL) dan
    // una base vacía en silencio: se dice una vez, ya con la ventana en pantalla (el aviso
    // sale desde el bucle de eventos). El contador sigue contando lo que se cargó.
    _avisar_archivos_ilegibles();
}

void AppGemeloDravinExecutive::closeEvent(QCloseEvent* evento) {
    evento->accept();
    // Las ventanas que abrió (administración, temporada, diálogos) se cierran con ella.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible()) w->close();
    QWidget::closeEvent(evento);
    if (_salir_al_cerrar) QCoreApplication::quit();
}

bool AppGemeloDravinExecutive::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
        case QEvent::DragEnter:
            if (objeto == drop_frame) {
                auto* e = static_cast<QDragEnterEvent*>(evento);
                if (son_archivos(e->mimeData())) e->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (objeto == drop_frame) {
                auto* e = static_cast<QDropEvent*>(evento);
                e->acceptProposedAction();
                on_drop_file(e);
                return true;
            }
            break;
        case QEvent::KeyPress:
            // La zona se alcanza con Tab y se abre con Intro o la barra espaciadora.
            if (objeto == drop_frame) {
                const int tecla = static_cast<QKeyEvent*>(evento)->key();
                if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space) {
                    cargar_archivo();
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (objeto == drop_frame)
                marcar_foco_zona(drop_frame, evento->type() == QEvent::FocusIn);
            break;
        case QEvent::MouseButtonPress:
            if ((objeto == drop_frame || objeto == lbl_drop_icono || objeto == lbl_drop_text) &&
                static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
                cargar_archivo();
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(objeto, evento);
}

void AppGemeloDravinExecutive::_avisar_archivos_ilegibles() {
    // La base se dice con la lectura de su propia carga; Logica.csv se lee en otro hilo.
    // Que falten no se avisa: un archivo que no existe se crea al primer agregado.
    _razones_datos = std::async(std::launch::async, [ruta_base = _estado.base().ruta(),
                                                     lectura = _estado.base().lectura(),
                                                     ruta_logica = _estado.rutas().logica] {
        std::vector<std::string> frases;
        if (auto aviso = clasificacion::aviso_base_ilegible(ruta_base, lectura.get(),
                                                            clasificacion::SiFalta::callar))
            frases.push_back(std::move(*aviso));
        const conocimiento::TablaConMotivo logica = conocimiento::leer_csv_con_motivo(ruta_logica);
        if (logica.motivo != conocimiento::MotivoCsv::leido &&
            logica.motivo != conocimiento::MotivoCsv::falta)
            frases.push_back("No se pudo leer «" + ruta_logica +
                             "»: " + conocimiento::describir_motivo_csv(logica) + ".");
        return frases;
    });
    auto* revisar = new QTimer(this);
    revisar->setInterval(30);
    QObject::connect(revisar, &QTimer::timeout, this, [this, revisar] {
        if (_razones_datos.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        revisar->deleteLater();
        revisar->stop();
        const std::vector<std::string> frases = _razones_datos.get();
        if (frases.empty()) return;
        ventanas::interaccion().advertir(this, QStringLiteral("Atención"),
                                         ventanas::texto_datos_ilegibles(frases));
    });
    revisar->start();
}

// A future obtained from std::async blocks in its destructor until the task ends, so destroying
// the controller during a large load waits for that load.
AppGemeloDravinExecutive::~AppGemeloDravinExecutive() = default;

void AppGemeloDravinExecutive::_crear_gui() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    // Encabezado de alto fijo: el contenido no lo agranda.
    header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(72);
    estilo::fondo(header, paleta::azul_marino);
    auto* capa_header = new QHBoxLayout(header);
    capa_header->setContentsMargins(0, 0, 0, 0);
    capa_header->setSpacing(0);

    if (_logo_img) {
        lbl_logo = new QLabel;
        lbl_logo->setObjectName(QStringLiteral("lbl_logo"));
        lbl_logo->setPixmap(QPixmap::fromImage(*_logo_img));
        lbl_logo->setAlignment(Qt::AlignCenter);
        lbl_logo->setFixedWidth(70);
        // Como en un empaquetado de alto fijo, el logo recibe lo que queda (72 − 6 − 6)
        // y se recorta centrado.
        lbl_logo->setMinimumHeight(0);
        lbl_logo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        estilo::fondo(lbl_logo, paleta::azul_marino);
        capa_header->addWidget(
            estilo::con_margenes(lbl_logo, QMargins(14, 6, 10, 6), paleta::azul_marino));
    }

    auto* marca = new QWidget;
    estilo::fondo(marca, paleta::azul_marino);
    auto* capa_marca = new QVBoxLayout(marca);
    capa_marca->setContentsMargins(0, 0, 0, 0);
    capa_marca->setSpacing(0);
    capa_marca->addWidget(estilo::etiqueta(QStringLiteral("VELKOR INSIGHTS"),
                                           estilo::georgia(14, true), paleta::oro,
                                           paleta::azul_marino));
    capa_marca->addWidget(
        estilo::etiqueta(QStringLiteral("TAX STRATEGY & ADVISORY  •  Procesador de Exógena DIAN"),
                         estilo::segoe(8), paleta::pizarra_clara, paleta::azul_marino));
    capa_header->addWidget(marca, 0, Qt::AlignVCenter);
    capa_header->addStretch(1);

    // La temporada, junto al botón de administración: muchos clientes en otra ventana.
    btn_temporada = new QPushButton(QStringLiteral("📂 Temporada (varios clientes)"));
    btn_temporada->setObjectName(QStringLiteral("btn_temporada"));
    estilo::boton_plano(btn_temporada, estilo::segoe(8, true), paleta::blanco,
                        paleta::azul_marino_secundario, paleta::azul_marino_activo, 8, 4);
    QObject::connect(btn_temporada, &QPushButton::clicked, this, [this] {
        ventanas::atender(this, "abrir_temporada", [this] { abrir_temporada(); });
    });
    auto* atajo_temporada = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    atajo_temporada->setContext(Qt::WindowShortcut);
    QObject::connect(atajo_temporada, &QShortcut::activated, this, [this] {
        ventanas::atender(this, "abrir_temporada", [this] { abrir_temporada(); });
    });

    // Botón de administración en el borde derecho del encabezado.
    // "&&": un "&" solo marcaría un atajo de teclado y no se vería.
    btn_admin = new QPushButton(QStringLiteral("⚙ Administrar RAG && Lógica"));
    btn_admin->setObjectName(QStringLiteral("btn_admin"));
    estilo::boton_plano(btn_admin, estilo::segoe(8, true), paleta::blanco,
                        paleta::azul_marino_secundario, paleta::azul_marino_activo, 8, 4);
    // La temporada, debajo del botón de administración: en una columna los dos caben en el
    // ancho de siempre de la ventana, y el de administración sigue en el borde derecho.
    auto* columna = new QWidget;
    estilo::fondo(columna, paleta::azul_marino);
    auto* capa_columna = new QVBoxLayout(columna);
    capa_columna->setContentsMargins(14, 8, 14, 8);
    capa_columna->setSpacing(4);
    capa_columna->addWidget(btn_admin, 0, Qt::AlignRight);
    capa_columna->addWidget(btn_temporada, 0, Qt::AlignRight);
    capa_header->addWidget(columna, 0, Qt::AlignVCenter);
    QObject::connect(btn_admin, &QPushButton::clicked, this, [this] {
        ventanas::atender(this, "abrir_puerta_trasera", [this] { abrir_puerta_trasera(); });
    });
    capa->addWidget(header);

    auto* regla = new QFrame(this);
    regla->setFixedHeight(2);
    estilo::fondo(regla, paleta::oro);
    capa->addWidget(regla);

    // Cuerpo, dentro de un área desplazable: en una pantalla pequeña a 200 % la ventana
    // puede quedar más baja que su contenido, y nada debe quedar fuera de alcance.
    auto* desplazable = new QScrollArea(this);
    desplazable->setObjectName(QStringLiteral("desplazable"));
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    estilo::fondo(desplazable->viewport(), paleta::fondo_ventana);
    auto* cuerpo = new QWidget;
    estilo::fondo(cuerpo, paleta::fondo_ventana);
    auto* capa_cuerpo = new QVBoxLayout(cuerpo);
    capa_cuerpo->setContentsMargins(25, 15, 25, 15);
    capa_cuerpo->setSpacing(0);

    // Zona de carga.
    drop_frame = new QFrame;
    drop_frame->setObjectName(QStringLiteral("drop_frame"));
    drop_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    drop_frame->setLineWidth(2);
    estilo::fondo(drop_frame, paleta::blanco);
    estilo::texto(drop_frame, paleta::borde);  // color del borde plano
    drop_frame->setCursor(Qt::PointingHandCursor);
    drop_frame->setFocusPolicy(Qt::StrongFocus);
    drop_frame->setToolTip(QStringLiteral("Ctrl+O"));
    auto* capa_drop = new QVBoxLayout(drop_frame);
    capa_drop->setContentsMargins(2, 2, 2, 2);
    capa_drop->setSpacing(0);
    lbl_drop_icono = estilo::etiqueta(QStringLiteral("📄"), estilo::segoe(20), paleta::azul_marino,
                                      paleta::blanco);
    lbl_drop_icono->setObjectName(QStringLiteral("lbl_drop_icono"));
    lbl_drop_icono->setAlignment(Qt::AlignCenter);
    lbl_drop_icono->setCursor(Qt::PointingHandCursor);
    capa_drop->addSpacing(8);
    capa_drop->addWidget(lbl_drop_icono);
    capa_drop->addSpacing(2);
    lbl_drop_text = estilo::etiqueta(
        _capacidades.arrastrar_archivos
            ? QStringLiteral("Arrastra y suelta aquí el reporte MUISCA (.xlsx) o haz clic para "
                             "seleccionar")
            : QStringLiteral("📁 Haz clic aquí para seleccionar el reporte MUISCA (.xlsx / .xls)"),
        estilo::segoe(10, true), paleta::tinta_zona, paleta::blanco);
    lbl_drop_text->setObjectName(QStringLiteral("lbl_drop_text"));
    lbl_drop_text->setAlignment(Qt::AlignCenter);
    lbl_drop_text->setCursor(Qt::PointingHandCursor);
    capa_drop->addWidget(lbl_drop_text);
    capa_drop->addSpacing(8);
    drop_frame->installEventFilter(this);
    lbl_drop_icono->installEventFilter(this);
    lbl_drop_text->installEventFilter(this);
    drop_frame->setAcceptDrops(_capacidades.arrastrar_archivos);
    capa_cuerpo->addWidget(drop_frame);
    capa_cuerpo->addSpacing(12);

    // Tarjeta del contribuyente.
    card = new QGroupBox(QStringLiteral(" Resumen del Contribuyente Identificado "));
    card->setObjectName(QStringLiteral("card"));
    card->setFont(estilo::segoe(9, true));
    estilo::fondo(card, paleta::blanco);
    card->setStyleSheet(
        QStringLiteral(
            "QGroupBox#card { background-color: %1; border: 2px groove %3;"
            " margin-top: 9px; }"
            " QGroupBox#card::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 8px; padding: 0px; color: %2; background-color: %1; }")
            .arg(paleta::css(paleta::blanco), paleta::css(paleta::azul_marino),
                 paleta::css(paleta::surco)));
    auto* capa_card = new QVBoxLayout(card);
    capa_card->setContentsMargins(15, 8 + 6, 15, 8);
    capa_card->setSpacing(0);
    // Un nombre largo se recorta con "…" al ancho de la tarjeta; la ayuda lo lleva entero.
    auto* nom = new ventanas::EtiquetaRecortada;
    nom->setFont(estilo::segoe(9));
    estilo::texto(nom, paleta::negro);
    estilo::fondo(nom, paleta::blanco);
    nom->poner_texto(QStringLiteral("Nombre: Esperando archivo..."));
    lbl_nom = nom;
    lbl_nom->setObjectName(QStringLiteral("lbl_nom"));
    lbl_nit = linea_tarjeta(QStringLiteral("NIT / CC: --"), false, paleta::negro);
    lbl_nit->setObjectName(QStringLiteral("lbl_nit"));
    lbl_ano =
        linea_tarjeta(QStringLiteral("Año Gravable Detectado: --"), true, paleta::azul_marino);
    lbl_ano->setObjectName(QStringLiteral("lbl_ano"));
    lbl_rag = linea_tarjeta(QString(), true, paleta::rojo);
    lbl_rag->setObjectName(QStringLiteral("lbl_rag"));
    for (QLabel* l : {lbl_nom, lbl_nit, lbl_ano}) {
        capa_card->addWidget(estilo::con_margenes(l, QMargins(0, 2, 0, 2), paleta::blanco), 0,
                             Qt::AlignLeft);
    }
    lbl_rag->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    capa_card->addWidget(estilo::con_margenes(lbl_rag, QMargins(0, 2, 0, 2), paleta::blanco));
    // Cifras de la última corrida, ocultas hasta que una escribe el libro.
    lbl_patrimonio = linea_tarjeta(QString(), false, paleta::azul_marino);
    lbl_patrimonio->setObjectName(QStringLiteral("lbl_patrimonio"));
    lbl_ingresos = linea_tarjeta(QString(), false, paleta::azul_marino);
    lbl_ingresos->setObjectName(QStringLiteral("lbl_ingresos"));
    lbl_declarar = linea_tarjeta(QString(), true, paleta::verde);
    lbl_declarar->setObjectName(QStringLiteral("lbl_declarar"));
    lbl_declarar->setWordWrap(true);  // el motivo puede nombrar varios topes
    lbl_vence = linea_tarjeta(QString(), true, paleta::azul_marino);
    lbl_vence->setObjectName(QStringLiteral("lbl_vence"));
    for (QLabel* l : {lbl_patrimonio, lbl_ingresos, lbl_declarar, lbl_vence}) {
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        capa_card->addWidget(estilo::con_margenes(l, QMargins(0, 2, 0, 2), paleta::blanco));
    }
    mostrar_indicadores(std::nullopt);
    capa_card->addStretch(1);
    _refrescar_contador();
    // El recuadro blanco cubre también la franja del título, por encima del borde.
    capa_cuerpo->addWidget(estilo::con_margenes(card, QMargins(), paleta::blanco), 1);
    capa_cuerpo->addSpacing(12);

    // Botón de la corrida, deshabilitado hasta la primera carga.
    btn_run = new QPushButton(QStringLiteral("⚡ Generar Libro Maestro Ejecutivo (3 Pestañas)"));
    btn_run->setObjectName(QStringLiteral("btn_run"));
    estilo::boton_plano(btn_run, estilo::segoe(10, true), paleta::blanco, paleta::azul_marino,
                        paleta::azul_marino_secundario, 15, 10);
    btn_run->setEnabled(false);
    QObject::connect(btn_run, &QPushButton::clicked, this, [this] {
        ventanas::atender(this, "ejecutar_proceso", [this] { ejecutar_proceso(); });
    });
    capa_cuerpo->addWidget(btn_run);
    desplazable->setWidget(cuerpo);
    capa->addWidget(desplazable, 1);

    auto* separador = new QFrame(this);
    separador->setFixedHeight(1);
    estilo::fondo(separador, paleta::borde);
    capa->addWidget(separador);

    footer_frame = new QWidget(this);

    footer_frame->setObjectName(QStringLiteral("footer_frame"));
    estilo::fondo(footer_frame, paleta::fondo_pie);
    auto* capa_pie = new QHBoxLayout(footer_frame);
    capa_pie->setContentsMargins(14, 4, 14, 4);
    capa_pie->setSpacing(0);
    auto* pie = new ventanas::EtiquetaRecortada;
    pie->setFont(estilo::segoe(8));
    estilo::texto(pie, paleta::pizarra_clara);
    estilo::fondo(pie, paleta::fondo_pie);
    pie->poner_texto(QString::fromUtf8(texto_pie_contacto));
    capa_pie->addWidget(pie, 1);
    btn_acerca = new QPushButton(QStringLiteral("Acerca de"));
    btn_acerca->setObjectName(QStringLiteral("btn_acerca"));
    btn_acerca->setToolTip(QStringLiteral("F1"));
    estilo::boton_plano(btn_acerca, estilo::segoe(8), paleta::pizarra, paleta::fondo_pie,
                        paleta::borde, 6, 0);
    QObject::connect(btn_acerca, &QPushButton::clicked, this, [this] {
        ventanas::atender(this, "abrir_acerca_de", [this] { abrir_acerca_de(); });
    });
    capa_pie->addWidget(btn_acerca);
    capa->addWidget(footer_frame);

    // Atajos de la ventana: Ctrl+O abre el reporte, Ctrl+G genera (si se puede), F1 "Acerca de".
    auto atajo = [this](const QKeySequence& teclas, std::function<void()> accion) {
        auto* a = new QShortcut(teclas, this);
        a->setContext(Qt::WindowShortcut);
        QObject::connect(a, &QShortcut::activated, this, std::move(accion));
    };
    atajo(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { cargar_archivo(); });
    atajo(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        if (btn_run->isEnabled()) btn_run->click();
    });
    atajo(QKeySequence(Qt::Key_F1), [this] { btn_acerca->click(); });
}

void AppGemeloDravinExecutive::on_drop_file(QDropEvent* evento) {
    if (_estado.ocupado() || !evento || !evento->mimeData()) return;
    const QMimeData* datos = evento->mimeData();
    if (!son_archivos(datos)) return;
    std::vector<std::string> rutas;
    for (const QUrl& url : datos->urls()) rutas.push_back(s(url.toLocalFile()));
    ventanas::atender(this, "on_drop_file", [&] { atender_soltado(rutas); });
}

void AppGemeloDravinExecutive::atender_soltado(const std::vector<std::string>& rutas) {
    if (const auto ruta = ruta_de_soltado(rutas)) {
        procesar_ruta_cargada(*ruta);
    } else {
        ventanas::interaccion().advertir(
            this, QStringLiteral("Archivo No Válido"),
            QStringLiteral("Por favor arrastra un archivo de Excel (.xlsx / .xls)."));
    }
}

void AppGemeloDravinExecutive::cargar_archivo() {
    if (_estado.ocupado()) return;
    ventanas::atender(this, "cargar_archivo", [&] {
        // Solo lo que el programa lee: el formato .xls antiguo se rechazaría al cargar.
        const auto ruta = ventanas::interaccion().elegir_archivo_abrir(
            this, QStringLiteral("Seleccionar Reporte MUISCA"),
            QStringLiteral("Archivos de Excel (*.xlsx)"));
        if (ruta) procesar_ruta_cargada(s(*ruta));
    });
}

void AppGemeloDravinExecutive::procesar_ruta_cargada(const std::string& ruta) {
    bool no_exogena = false;
    try {
        no_exogena = _estado.cargar_reporte(ruta);
    } catch (const std::exception& e) {
        ventanas::interaccion().error(
            this, QStringLiteral("Error de Lectura"),
            QStringLiteral("No se pudo procesar el archivo MUISCA:\n") + q(e.what()));
        return;
    }
    const reporte::InfoContribuyente* info = &_estado.reporte()->info;

    static_cast<ventanas::EtiquetaRecortada*>(lbl_nom)->poner_texto(QStringLiteral("Nombre: ") +
                                                                    q(info->nombre));
    lbl_nit->setText(QStringLiteral("NIT / CC: ") + q(info->nit));
    const int ag = info->ano_gravable;
    lbl_ano->setText(
        QStringLiteral("Año Gravable Detectado: %1 (Renta Anterior: %2 | Siguiente: %3)")
            .arg(QString::number(ag), QString::number(ag - 1), QString::number(ag + 1)));
    lbl_drop_text->setText(QStringLiteral("✔ Archivo cargado: ") + QFileInfo(q(ruta)).fileName());
    btn_run->setEnabled(true);
    estilo::boton_plano(btn_run, estilo::segoe(10, true), paleta::blanco, paleta::verde,
                        paleta::azul_marino_secundario, 15, 10);
    mostrar_indicadores(std::nullopt);  // las cifras eran del reporte anterior
    if (no_exogena)
        ventanas::interaccion().advertir(
            this, QStringLiteral("Atención"),
            q(reporte::aviso_no_exogena(s(QFileInfo(q(ruta)).fileName()))) +
                QStringLiteral(".\nSe cargó igual: revise que sea el archivo correcto antes de "
                               "generar el Libro Maestro."));
}

void AppGemeloDravinExecutive::ejecutar_proceso() {
    if (_estado.ocupado() || !_estado.reporte()) return;
    if (_estado.reporte()->filas.empty()) {
        // Un botón que no hace nada deja al asesor sin saber por qué.
        ventanas::interaccion().informar(
            this, QStringLiteral("Atención"),
            QStringLiteral("El reporte no tiene partidas para clasificar: "
                           "revise que sea el reporte de exógena descargado "
                           "de la DIAN."));
        return;
    }
    // Donde el sistema de archivos no avisa (una carpeta de red), lo que otro aprendió desde
    // la última recarga llega aquí, antes de empezar.
    _al_cambiar_base();
    _estado.poner_ocupado(true);
    struct Liberar {
        AppGemeloDravinExecutive& app;
        ~Liberar() {
            app._estado.poner_ocupado(false);
            // Un cambio de RAG.csv llegado durante la corrida se atiende ahora.
            if (app._estado.recarga_pendiente()) app._al_cambiar_base();
        }
    } liberar{*this};

    // La base se recarga al empezar (sin refrescar el contador) y tras escribir el libro.
    ventanas::RevisorModal revisor(this);
    const std::string ruta_reporte = _estado.reporte()->ruta;
    auto elegir_destino =
        [this, ruta_reporte](const std::string& sugerencia) -> std::optional<std::string> {
        // En la carpeta del reporte, con el nombre sugerido.
        const QString inicial =
            QDir(QFileInfo(q(ruta_reporte)).absolutePath()).filePath(q(sugerencia));
        const auto ruta = ventanas::interaccion().elegir_archivo_guardar(
            this, QStringLiteral("Guardar Libro Maestro Velkor"), inicial,
            QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral(".xlsx"));
        if (!ruta) return std::nullopt;
        return s(*ruta);
    };
    // Una base grande se recarga fuera del hilo de la ventana: la corrida la espera con la
    // ventana atendiendo, y la recarga tras escribir el libro sigue mientras se pregunta.
    const bool base_grande = _estado.base_grande();
    if (base_grande) {
        recargar_base();
        esperar_base();
    }
    const proceso::ResultadoCorrida corrida = _estado.correr(revisor, elegir_destino, !base_grande);
    if (corrida.fin == proceso::FinCorrida::libro_fallido) {
        ventanas::interaccion().error(
            this, QStringLiteral("Error al Guardar"),
            QStringLiteral("No se pudo guardar el Libro Maestro:\n") + q(corrida.error));
        return;
    }
    if (corrida.fin != proceso::FinCorrida::libro_escrito) return;
    // Los avisos del escritor (la copia del reporte que no se pudo hacer) van a la salida
    // estándar, su único lugar en el escritorio.
    for (const std::string& aviso : corrida.avisos) std::cout << aviso << std::endl;
    const QString destino = q(corrida.destino);
    if (base_grande) recargar_base();
    _refrescar_contador();
    mostrar_indicadores(corrida.indicadores, _estado.vencimiento());

    const QString texto =
        QStringLiteral("Libro Maestro generado exitosamente:\n\n") + QFileInfo(destino).fileName() +
        QStringLiteral(
            "\n\n• Pestaña 1: Documentos a solicitar (Guía PILA y Cartera discriminada)\n"
            "• Pestaña 2: Grupos y Subgrupos (Documentos Soporte desacoplados y Totales)\n"
            "• Pestaña 3: Reporte Original DIAN\n\n"
            "¿Deseas abrir el archivo en Excel ahora mismo?");
    if (!ventanas::interaccion().preguntar(
            this, QStringLiteral("Éxito Operativo • Velkor Insights"), texto)) {
        return;
    }
    try {
        ventanas::interaccion().abrir_con_aplicacion(destino);
    } catch (const std::exception& e) {
        ventanas::interaccion().advertir(
            this, QStringLiteral("Aviso"),
            QStringLiteral("No se pudo abrir automáticamente el archivo:\n") +
                QDir::toNativeSeparators(destino) + QStringLiteral("\n\n") + q(e.what()) +
                QStringLiteral("\n\nÁbralo desde Excel o instale un programa para archivos "
                               ".xlsx."));
    }
}

void AppGemeloDravinExecutive::abrir_temporada() {
    rutas_datos();
    // Una sola ventana de temporada: si ya está abierta, pasa al frente.
    if (!_temporada) {
        _temporada = new ventanas::VentanaTemporada(_estado.ubicador(), this);
        _temporada->setAttribute(Qt::WA_DeleteOnClose);
        if (!windowIcon().isNull()) _temporada->setWindowIcon(windowIcon());
    }
    _temporada->show();
    _temporada->raise();
    _temporada->activateWindow();
}

void AppGemeloDravinExecutive::abrir_puerta_trasera() {
    // Ventana nueva e independiente en cada pulsación; Qt la destruye al cerrarla.
    // Tras una corrección guardada, la base y el contador se refrescan como tras una corrida.
    new ventanas::PuertaTraseraManager(_estado.ubicador(), this, [this] {
        recargar_base();
        _refrescar_contador();
    });
    recargar_base();
    _refrescar_contador();
}

void AppGemeloDravinExecutive::abrir_acerca_de() {
    const conocimiento::RutasDatos& rutas = rutas_datos();
    ventanas::DatosAcercaDe datos;
    datos.version = kVersionPrograma;
    datos.archivos.emplace_back("RAG.csv", rutas.rag);
    datos.archivos.emplace_back("Logica.csv", rutas.logica);
    datos.archivos.emplace_back("UVT.csv", rutas.uvt);
    if (const std::string carpeta = conocimiento::carpeta_compartida(); !carpeta.empty())
        datos.archivos.emplace_back("Carpeta compartida", carpeta);
    for (const auto& [ano, valor] : resumen::leer_tabla_uvt(rutas.uvt))
        datos.anos_uvt.push_back(ano);
    new ventanas::DialogoAcercaDe(this, datos);  // se destruye al cerrarse
}

void AppGemeloDravinExecutive::_vigilar_base() {
    _vigia = new QFileSystemWatcher(this);
    _recarga_vigia = new QTimer(this);
    // Una escritura llega en varios avisos seguidos: se recarga una vez, al calmarse.
    _recarga_vigia->setSingleShot(true);
    _recarga_vigia->setInterval(150);
    QObject::connect(_recarga_vigia, &QTimer::timeout, this, [this] { _al_cambiar_base(); });
    auto avisar = [this](const QString&) {
        _estado.poner_recarga_pendiente(true);
        _recarga_vigia->start();
    };
    QObject::connect(_vigia, &QFileSystemWatcher::fileChanged, this, avisar);
    QObject::connect(_vigia, &QFileSystemWatcher::directoryChanged, this, avisar);
    _rearmar_vigia();
    // Una carpeta de red a menudo no avisa de lo que otra máquina escribe: cada pocos segundos
    // se mira el tamaño y la hora de RAG.csv.
    _revisar_base = new QTimer(this);
    _revisar_base->setInterval(kIntervaloRevisarBase);
    QObject::connect(_revisar_base, &QTimer::timeout, this, [this] {
        if (!cargando_base()) _al_cambiar_base();
    });
    _revisar_base->start();
}

void AppGemeloDravinExecutive::_rearmar_vigia() {
    if (!_vigia) return;
    // El archivo y su carpeta: un archivo reemplazado (guardado con otro nombre y renombrado
    // encima) o creado después deja de ser el vigilado, y la carpeta lo dice.
    const QString ruta = q(_estado.base().ruta());
    const QString carpeta = QFileInfo(ruta).absolutePath();
    if (!_vigia->files().contains(ruta) && QFileInfo::exists(ruta)) _vigia->addPath(ruta);
    if (!_vigia->directories().contains(carpeta) && QFileInfo::exists(carpeta))
        _vigia->addPath(carpeta);
}

const conocimiento::RutasDatos& AppGemeloDravinExecutive::rutas_datos() {
    if (_estado.refrescar_rutas()) {
        // El vigía deja la carpeta anterior: lo que pase allí ya no es de esta base.
        if (_vigia) {
            if (!_vigia->files().isEmpty()) _vigia->removePaths(_vigia->files());
            if (!_vigia->directories().isEmpty()) _vigia->removePaths(_vigia->directories());
        }
        _rearmar_vigia();
    }
    return _estado.rutas();
}

void AppGemeloDravinExecutive::_al_cambiar_base() {
    rutas_datos();
    _rearmar_vigia();
    // Durante una corrida la base es de ella (la recarga al escribir el libro): se atiende
    // al terminar.
    if (_estado.ocupado()) return;
    _estado.poner_recarga_pendiente(false);
    // Un aviso de lo que la última recarga ya leyó (la de la corrida tras escribir el libro,
    // la de la ventana de administración) no se repite.
    if (!_estado.base_cambio()) return;
    recargar_base();
    _refrescar_contador();
}

void AppGemeloDravinExecutive::recargar_base() {
    // La última recarga pedida gana: una en curso se termina antes de empezar otra.
    esperar_base();
    rutas_datos();
    _estado.anotar_recarga();
    if (!_estado.base_grande()) {
        _estado.base().recargar();
        return;
    }
    // La base pasa a la carga, que la pone al día sin copiarla; nadie la lee mientras tanto
    // (el contador dice que se carga y la corrida la espera).
    _estado.base().recargar_en_otro_hilo();
    if (!_revisar_carga) {
        _revisar_carga = new QTimer(this);
        _revisar_carga->setInterval(30);
        QObject::connect(_revisar_carga, &QTimer::timeout, this, [this] {
            if (_estado.base().carga_terminada()) _adoptar_carga();
        });
    }
    _revisar_carga->start();
    _refrescar_contador();
}

void AppGemeloDravinExecutive::_adoptar_carga() {
    if (!_estado.base().cargando()) return;
    _revisar_carga->stop();
    try {
        _estado.base().adoptar();
    } catch (const std::exception&) {
        // Los lectores de la base no fallan; sin memoria queda vacía (la carga se llevó la
        // anterior para ponerla al día).
    }
    _refrescar_contador();
}

void AppGemeloDravinExecutive::esperar_base() {
    if (!_estado.base().cargando()) return;
    if (!_estado.base().carga_terminada()) {
        QEventLoop bucle;
        QTimer reloj;
        QObject::connect(&reloj, &QTimer::timeout, &bucle, [&] {
            // Otro manejador (el reloj de la ventana) puede adoptarla mientras se espera.
            if (!_estado.base().cargando() || _estado.base().carga_terminada()) bucle.quit();
        });
        reloj.start(20);
        bucle.exec();
    }
    _adoptar_carga();
}

void AppGemeloDravinExecutive::_refrescar_contador() {
    if (!lbl_rag) return;  // aún sin widgets: crear_gui lo pondrá
    if (cargando_base()) {
        lbl_rag->setText(QStringLiteral("Cargando base de conocimiento…"));
        estilo::texto(lbl_rag, paleta::pizarra_media);
        return;
    }
    const std::size_t n = _estado.base().db().size();
    lbl_rag->setText(QStringLiteral("Tuplas Vectorizadas en Memoria: %1").arg(n));
    estilo::texto(lbl_rag, n > 0 ? paleta::verde : paleta::rojo);
}

void AppGemeloDravinExecutive::mostrar_indicadores(
    const std::optional<resumen::Indicadores>& ind,
    const std::optional<resumen::Vencimiento>& vence) {
    for (QLabel* l : {lbl_patrimonio, lbl_ingresos, lbl_declarar}) l->setVisible(ind.has_value());
    lbl_vence->setVisible(ind && vence && ind->debe_declarar == resumen::kDebeDeclararSi);
    if (!ind) return;
    if (vence && vence->fecha) {
        const long long dias = resumen::dias_entre(resumen::fecha_de_hoy(), *vence->fecha);
        std::string t = "Vence: " + resumen::fecha_larga(*vence->fecha) + " (" +
                        resumen::texto_dias_restantes(dias);
        // La del calendario no se aclara; una fecha que el asesor fijó, sí.
        if (vence->fuente != resumen::kSegunCalendario) t += ", " + vence->fuente;
        lbl_vence->setText(q(t + ")"));
        lbl_vence->setToolTip(q("Dígitos " + vence->digitos + " del NIT/CC, " + vence->fuente));
        estilo::texto(lbl_vence, dias < 0 ? paleta::rojo : paleta::azul_marino);
    } else if (vence) {
        lbl_vence->setText(q("Vence: sin fecha — " + vence->razon));
        lbl_vence->setToolTip(QString());
        estilo::texto(lbl_vence, paleta::pizarra);
    }
    auto cifra = [&](const char* nombre, double pesos, std::optional<long long> uvt) {
        QString t = q(nombre) + QStringLiteral(": ") + q(resumen::formatear_pesos(pesos));
        if (uvt)
            t += QStringLiteral(" (") + q(resumen::formatear_miles(*uvt)) + QStringLiteral(" UVT)");
        return t;
    };
    const auto uvt_de = [&](long long resumen::CifrasEnUvt::*campo) -> std::optional<long long> {
        if (!ind->en_uvt) return std::nullopt;
        return (*ind->en_uvt).*campo;
    };
    lbl_patrimonio->setText(cifra("Patrimonio bruto", ind->patrimonio_bruto,
                                  uvt_de(&resumen::CifrasEnUvt::patrimonio_bruto)));
    lbl_ingresos->setText(cifra("Ingresos brutos", ind->ingresos_brutos,
                                uvt_de(&resumen::CifrasEnUvt::ingresos_brutos)));
    // Sin la UVT del año no hay indicación: el motivo dice qué falta.
    const std::string decision = ind->debe_declarar.empty() ? "sin indicación" : ind->debe_declarar;
    lbl_declarar->setText(q("Debe declarar: " + decision + " — " + ind->motivo));
    estilo::texto(lbl_declarar, ind->debe_declarar == resumen::kDebeDeclararSi   ? paleta::ambar
                                : ind->debe_declarar == resumen::kDebeDeclararNo ? paleta::verde
                                                                                 : paleta::pizarra);
}

int AppGemeloDravinExecutive::mainloop() {
    if (!isVisible()) return 0;
    _salir_al_cerrar = true;
    const int estado = QApplication::exec();
    _salir_al_cerrar = false;
    return estado;
}

}  // namespace velkor::app

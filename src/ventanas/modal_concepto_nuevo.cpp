/*
 * Asks the user to confirm or correct the document, group and subgroup inferred for one reported
 * item, and hands the answer back to a waiting caller. The constructor loads the catalogues,
 * builds the window and shows it. Each button stores an answer in _resultado and closes the
 * window, and closeEvent then emits it through terminado, empty if neither button supplied one.
 * revisar_con_modal wraps this in a local event loop, so its caller sees an ordinary blocking
 * call. Saving comes before answering: if aprender reports an error, the window stays open and no
 * answer is stored.
 */
#include "ventanas/modal_concepto_nuevo.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>

#include "conocimiento/anos.h"
#include "conocimiento/rag.h"
#include "resumen/indicadores.h"
#include "texto/texto.h"
#include "ventanas/cajas.h"
#include "ventanas/estilo.h"
#include "ventanas/etiqueta_recortada.h"
#include "ventanas/interaccion.h"
#include "ventanas/paleta.h"
#include "ventanas/pantalla.h"

namespace velkor::ventanas {

namespace {

using estilo::q;
using estilo::s;

// Tamaño de diseño, el de la escala 100 %.
constexpr QSize kTamano(640, 480);

// The label is returned without a parent, so the caller has to place it in a container that takes
// it over.
EtiquetaRecortada* etiqueta_recortada(const QString& texto, const QFont& fuente,
                                      const QColor& color) {
    auto* l = new EtiquetaRecortada;
    l->setFont(fuente);
    estilo::texto(l, color);
    estilo::fondo(l, paleta::fondo_dialogo);
    l->poner_texto(texto);
    return l;
}

using cajas::a_lista;
using cajas::crear_combo;
using cajas::poner_opciones;
using cajas::SinTeclasPropias;

}  // namespace

// Writes the shortest digits that read back as the same number, with a point whatever the system
// locale is. Whole values gain a decimal: 95 gives "95.0", while 87.5 stays "87.5".
std::string formatear_confianza(double confianza) {
    char buf[64];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, confianza);
    if (ec != std::errc()) return "0.0";
    std::string t(buf, fin);
    if (t.find_first_of(".eEn") == std::string::npos) t += ".0";  // "n": inf y nan
    return t;
}

QString titulo_revision(const clasificacion::Clasificacion& inferencia) {
    if (inferencia.origen == clasificacion::Origen::prediccion_vectorial) {
        return QStringLiteral("Predicción Vectorial (Confianza: %1%)")
            .arg(q(formatear_confianza(inferencia.confianza)));
    }
    return QStringLiteral("Nuevo Concepto Detectado (Regla Heurística)");
}

// Entries are resolved for the year `ag` before sorting, so that the order follows the text the
// user will read.
std::vector<std::string> opciones_documento(const std::vector<std::string>& docs_lista, int ag) {
    std::vector<std::string> r;
    r.reserve(docs_lista.size());
    for (const auto& d : docs_lista) r.push_back(conocimiento::resolver_ano_relativo(d, ag));
    std::sort(r.begin(), r.end(),
              [](const std::string& a, const std::string& b) { return texto::menor(a, b); });
    // Two different catalogue entries can become the same text once their year is resolved. unique
    // only drops equal neighbours, so it relies on the sort above.
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

// Number 0 means there is no progress to show and gives an empty text. A total below the number is
// taken as unknown: 3 and 12 give "Concepto 3 de 12", but 3 and 0 give just "Concepto 3".
QString texto_avance(std::size_t numero, std::size_t total) {
    if (numero == 0) return {};
    if (total < numero) return QStringLiteral("Concepto %1").arg(numero);
    return QStringLiteral("Concepto %1 de %2").arg(numero).arg(total);
}

ModalConceptoNuevo::ModalConceptoNuevo(QWidget* parent, std::string tercero_, std::string detalle_,
                                       const clasificacion::Clasificacion& inferencia, int ag_,
                                       proceso::ServiciosRevision servicios,
                                       std::optional<double> valor)
    : QWidget(parent, Qt::Dialog),
      tercero(std::move(tercero_)),
      detalle(std::move(detalle_)),
      ag(ag_),
      _servicios(std::move(servicios)),
      _valor(valor) {
    // Closing the window also deletes it, so it has to be created with new and not used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🧠 Inferencia Semántica • Verificación de Criterio"));
    // Cabe en cualquier pantalla: su tamaño de diseño, acotado al área disponible.
    resize(kTamano);
    estilo::fondo(this, paleta::fondo_dialogo);
    // La entrada de toda la aplicación es del diálogo desde que se muestra.
    setWindowModality(Qt::ApplicationModal);

    // The catalogue service is optional; without it the built-in catalogues are used. The three
    // lists must be in place before _construir, which fills the boxes from them.
    const conocimiento::CatalogosConocidos catalogos =
        _servicios.catalogos ? _servicios.catalogos() : conocimiento::catalogos_incorporados();
    docs_lista = catalogos.docs_lista;
    grupos_lista = catalogos.grupos_lista;
    subgrupos_mapa = catalogos.subgrupos_mapa;

    _construir(inferencia);
    show();
    pantalla::ajustar(this, kTamano, parent ? parent->window() : nullptr);
}

// Builds the window from top to bottom, then connects the signals, and fills the boxes last. The
// kind of inference changes only the title and its colour; the fields and buttons are the same for
// a prediction and for a rule.
void ModalConceptoNuevo::_construir(const clasificacion::Clasificacion& inferencia) {
    const bool es_prediccion = inferencia.origen == clasificacion::Origen::prediccion_vectorial;
    auto* filtro = new SinTeclasPropias(this);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    // Banda de encabezado.
    auto* banda = new QWidget(this);
    estilo::fondo(banda, paleta::azul_marino);
    auto* capa_banda = new QVBoxLayout(banda);
    capa_banda->setContentsMargins(20, 6, 0, 6);
    capa_banda->setSpacing(0);
    // Primera línea: la marca y, a la derecha, cuánto va de la corrida.
    auto* linea_marca = new QHBoxLayout;
    linea_marca->setContentsMargins(0, 0, 20, 0);
    linea_marca->setSpacing(12);
    linea_marca->addWidget(
        estilo::etiqueta(QStringLiteral("VELKOR TAX • CALIBRACIÓN DEL CONOCIMIENTO"),
                         estilo::segoe(9, true), paleta::pizarra_clara, paleta::azul_marino));
    linea_marca->addStretch(1);
    lbl_avance =
        estilo::etiqueta(texto_avance(_servicios.numero, _servicios.total), estilo::segoe(9, true),
                         paleta::pizarra_clara, paleta::azul_marino);
    lbl_avance->setObjectName(QStringLiteral("lbl_avance"));
    // The text is empty when the review has no number, and the label is then hidden.
    lbl_avance->setVisible(!lbl_avance->text().isEmpty());
    linea_marca->addWidget(lbl_avance);
    capa_banda->addLayout(linea_marca);
    lbl_titulo =
        estilo::etiqueta(titulo_revision(inferencia), estilo::segoe(11, true),
                         es_prediccion ? paleta::celeste : paleta::blanco, paleta::azul_marino);
    lbl_titulo->setObjectName(QStringLiteral("lbl_titulo"));
    capa_banda->addWidget(lbl_titulo);
    capa->addWidget(banda);

    // Motivo: una sola línea con el estilo apagado de la pista, recortada al ancho del cuerpo.
    const QString motivo = q(clasificacion::describir_motivo(inferencia));
    constexpr int kMargenCuerpo = 25;
    lbl_motivo = etiqueta_recortada(motivo, estilo::segoe(8, false, true), paleta::pizarra_media);
    lbl_motivo->setObjectName(QStringLiteral("lbl_motivo"));
    QWidget* linea_motivo = estilo::con_margenes(
        lbl_motivo, QMargins(kMargenCuerpo, 8, kMargenCuerpo, 0), paleta::fondo_dialogo);
    // The container is hidden, not just the label, so that its 8 pixel top margin goes away too.
    linea_motivo->setVisible(!motivo.isEmpty());
    capa->addWidget(linea_motivo);

    // Cuerpo: rejilla de dos columnas alineada a la izquierda.
    auto* cuerpo = new QWidget(this);
    estilo::fondo(cuerpo, paleta::fondo_dialogo);
    auto* rejilla = new QGridLayout(cuerpo);
    rejilla->setContentsMargins(25, 12, 25, 12);
    // Las etiquetas del kit llevan unos píxeles de relleno propio a cada lado.
    rejilla->setHorizontalSpacing(6);
    rejilla->setVerticalSpacing(0);
    // The grid has no vertical spacing of its own, so the gaps between rows come from these
    // margins. Two neighbouring rows with 2 above and 2 below are 4 pixels apart; the rows of
    // boxes, with 5 and 5, are 10 apart.
    auto celda = [&](QWidget* w, int fila, int col, int arriba, int abajo, int columnas = 1) {
        rejilla->addWidget(
            estilo::con_margenes(w, QMargins(0, arriba, 0, abajo), paleta::fondo_dialogo), fila,
            col, 1, columnas, Qt::AlignLeft | Qt::AlignVCenter);
    };
    auto rotulo = [&](const QString& t, const QColor& color) {
        return estilo::etiqueta(t, estilo::segoe(9, true), color, paleta::fondo_dialogo);
    };

    celda(rotulo(QStringLiteral("Entidad Informante:"), paleta::pizarra), 0, 0, 2, 2);
    // Textos enteros, recortados con "…" solo si no caben (la ayuda emergente los lleva
    // enteros): la palabra que decide suele estar al final del detalle.
    lbl_tercero = etiqueta_recortada(q(tercero), estilo::segoe(9), paleta::tinta);
    lbl_tercero->setObjectName(QStringLiteral("lbl_tercero"));
    celda(lbl_tercero, 0, 1, 2, 2);
    celda(rotulo(QStringLiteral("Detalle Exógena:"), paleta::pizarra), 1, 0, 2, 2);
    lbl_detalle = etiqueta_recortada(q(detalle), estilo::segoe(9, true), paleta::azul_marino);
    lbl_detalle->setObjectName(QStringLiteral("lbl_detalle"));
    celda(lbl_detalle, 1, 1, 2, 2);
    // El valor reportado: lo que está en juego en la decisión.
    if (_valor) {
        // Row 2 is kept for the value. Without one it stays empty and takes no height, so the rows
        // below keep their fixed numbers, and lbl_valor is not assigned here.
        celda(rotulo(QStringLiteral("Valor reportado:"), paleta::pizarra), 2, 0, 2, 2);
        lbl_valor = estilo::etiqueta(q(resumen::formatear_pesos(*_valor, true)),
                                     estilo::segoe(9, true), paleta::tinta, paleta::fondo_dialogo);
        lbl_valor->setObjectName(QStringLiteral("lbl_valor"));
        celda(lbl_valor, 2, 1, 2, 2);
    }

    auto* separador = new QFrame;
    separador->setFrameShape(QFrame::HLine);
    separador->setFrameShadow(QFrame::Sunken);
    rejilla->addWidget(estilo::con_margenes(separador, QMargins(0, 8, 0, 8), paleta::fondo_dialogo),
                       3, 0, 1, 2);

    cb_doc = crear_combo(cuerpo, filtro);

    cb_doc->setObjectName(QStringLiteral("cb_doc"));
    cb_grupo = crear_combo(cuerpo, filtro);
    cb_grupo->setObjectName(QStringLiteral("cb_grupo"));
    cb_subgrupo = crear_combo(cuerpo, filtro);
    cb_subgrupo->setObjectName(QStringLiteral("cb_subgrupo"));
    celda(rotulo(QStringLiteral("Documento a Solicitar:"), paleta::tinta), 4, 0, 5, 5);
    celda(cb_doc, 4, 1, 5, 5);
    celda(rotulo(QStringLiteral("Grupo Contable:"), paleta::tinta), 5, 0, 5, 5);
    celda(cb_grupo, 5, 1, 5, 5);
    celda(rotulo(QStringLiteral("Subgrupo Contable:"), paleta::tinta), 6, 0, 5, 5);
    celda(cb_subgrupo, 6, 1, 5, 5);

    celda(estilo::etiqueta(QStringLiteral("💡 Selecciona de la lista o escribe una opción nueva. "
                                          "Se normalizará al guardar."),
                           estilo::segoe(8, false, true), paleta::pizarra_media,
                           paleta::fondo_dialogo),
          7, 0, 12, 0, 2);
    // Row 8 holds nothing and takes the spare height, which keeps the rows above together at the
    // top when the window grows.
    rejilla->setRowStretch(8, 1);
    // La columna de los valores toma el ancho que sobre: los textos largos se recortan a él.
    rejilla->setColumnStretch(1, 1);
    capa->addWidget(cuerpo, 1);

    // Fila de botones.
    auto* fila = new QWidget(this);
    estilo::fondo(fila, paleta::fondo_dialogo);
    auto* capa_fila = new QHBoxLayout(fila);
    capa_fila->setContentsMargins(30, 12, 30, 12);
    capa_fila->setSpacing(0);
    btn_confirmar =
        new QPushButton(QStringLiteral("✔ Confirmar y Aprender (Guardar en RAG)"), fila);
    btn_confirmar->setObjectName(QStringLiteral("btn_confirmar"));
    estilo::boton_plano(btn_confirmar, estilo::segoe(9, true), paleta::blanco, paleta::verde,
                        paleta::verde_activo, 14, 7, estilo::Activo::al_apuntar_o_presionar);
    btn_una_vez = new QPushButton(QStringLiteral("✖ Usar Solo Esta Vez (Sin Guardar)"), fila);
    btn_una_vez->setObjectName(QStringLiteral("btn_una_vez"));
    estilo::boton_plano(btn_una_vez, estilo::segoe(9), paleta::blanco, paleta::pizarra_media,
                        paleta::pizarra, 14, 7, estilo::Activo::al_apuntar_o_presionar);
    capa_fila->addWidget(btn_confirmar);
    // The stretch pushes the buttons to opposite ends, and the two fixed spaces keep at least 20
    // pixels between them in a narrow window.
    capa_fila->addSpacing(10);
    capa_fila->addStretch(1);
    capa_fila->addSpacing(10);
    capa_fila->addWidget(btn_una_vez);
    capa->addWidget(fila);

    connect(btn_confirmar, &QPushButton::clicked, this, [this] { guardar_rag(); });
    connect(btn_una_vez, &QPushButton::clicked, this, [this] { rechazar(); });
    // activated comes from a choice in the box and not from setEditText, so writing the initial
    // texts below does not replace the proposed subgroup.
    connect(cb_grupo, &QComboBox::activated, this, [this](int) { _al_cambiar_grupo(); });

    // Opciones y textos iniciales; un texto inicial se muestra aunque no esté entre ellas.
    poner_opciones(cb_doc, a_lista(opciones_documento(docs_lista, ag)));
    cb_doc->setEditText(q(inferencia.doc));
    poner_opciones(cb_grupo, a_lista(grupos_lista));
    cb_grupo->setEditText(q(inferencia.grupo));
    // Besides filling the list, this records the proposed group as the one the subgroups belong
    // to. Picking that same group again then leaves the proposed subgroup alone.
    _actualizar_opciones_subgrupo(inferencia.grupo);
    cb_subgrupo->setEditText(q(inferencia.subgrupo));
}

// Runs after a choice in the group box, loads the subgroups of the new group and proposes the
// first of them.
void ModalConceptoNuevo::_al_cambiar_grupo() {
    const std::string grupo = texto::recortar(s(cb_grupo->currentText()));
    // Qt también "elige" la opción que coincide con el texto al salir de la caja (Tab): sin
    // cambio real de grupo, el subgrupo propuesto o corregido se queda como está.
    if (grupo == _grupo_de_subgrupos) return;
    _actualizar_opciones_subgrupo(grupo);
    // The old subgroup belonged to another group, so the first one of the new list replaces it. A
    // group with no listed subgroups leaves the text as it was, for the user to edit.
    if (cb_subgrupo->count() > 0) cb_subgrupo->setEditText(cb_subgrupo->itemText(0));
}

// Replaces the subgroup list with that of `grupo`, which must match a catalogue name exactly. A
// group not in the catalogue, such as a newly typed one, gives an empty list.
void ModalConceptoNuevo::_actualizar_opciones_subgrupo(const std::string& grupo) {
    // Recorded even when the group has no list, because _al_cambiar_grupo compares against it to
    // tell a real change from a repeated choice.
    _grupo_de_subgrupos = texto::recortar(grupo);
    QStringList opciones;
    for (const auto& [g, subgrupos] : subgrupos_mapa) {
        if (g == grupo) {
            opciones = a_lista(subgrupos);
            break;
        }
    }
    poner_opciones(cb_subgrupo, opciones);
}

// Takes the texts as they stand in the boxes, trimmed, whether picked or typed. The final true
// marks the answer as learned; rechazar sends false there.
void ModalConceptoNuevo::guardar_rag() {
    proceso::ResultadoRevision respuesta{texto::recortar(s(cb_doc->currentText())),
                                         texto::recortar(s(cb_grupo->currentText())),
                                         texto::recortar(s(cb_subgrupo->currentText())), true};
    // Primero se aprende y luego se usa: sin aprender no hay respuesta, el diálogo sigue
    // abierto y el usuario aún puede usarla una vez o cerrar.
    const std::optional<std::string> error =
        _servicios.aprender ? _servicios.aprender(respuesta)
                            : std::optional<std::string>("no hay dónde guardar lo aprendido.");
    // An empty optional from aprender means success. On an error _resultado is not touched, so
    // closing the window afterwards does not pass off the failed save as an answer.
    if (error) {
        interaccion().error(this, QStringLiteral("Error al Guardar"),
                            QStringLiteral("No se pudo guardar en RAG.csv:\n") + q(*error));
        return;
    }
    // The answer has to be stored before close(), because closeEvent emits whatever _resultado
    // holds at that moment.
    _resultado = std::move(respuesta);
    close();
}

// Despite its name this also gives an answer, with any corrections made in the boxes, but it never
// calls aprender. Closing the window without using a button is what returns nothing.
void ModalConceptoNuevo::rechazar() {
    _resultado = proceso::ResultadoRevision{texto::recortar(s(cb_doc->currentText())),
                                            texto::recortar(s(cb_grupo->currentText())),
                                            texto::recortar(s(cb_subgrupo->currentText())), false};
    close();
}

// Both buttons and the window's own close control end up here, which makes it the single place
// where the result is sent.
void ModalConceptoNuevo::closeEvent(QCloseEvent* evento) {
    if (!_terminado) {
        // Set before emitting, so that a second close, even one caused by a receiver of the
        // signal, does not send the result again.
        _terminado = true;
        emit terminado(_resultado);
    }
    evento->accept();
}

// Blocks the caller until the dialog is gone, while events keep being handled. An empty result
// means the user closed it without deciding.
std::optional<proceso::ResultadoRevision> revisar_con_modal(
    QWidget* parent, const std::string& tercero, const std::string& detalle,
    const clasificacion::Clasificacion& inferencia, int ag,
    const proceso::ServiciosRevision& servicios, std::optional<double> valor) {
    std::optional<proceso::ResultadoRevision> respuesta;
    QEventLoop bucle;
    // Dueño: `parent` (o Qt al cerrarse, por WA_DeleteOnClose).
    QPointer<ModalConceptoNuevo> dialogo =
        new ModalConceptoNuevo(parent, tercero, detalle, inferencia, ag, servicios, valor);
    // The result is copied out here, since the dialog deletes itself after closing and cannot be
    // asked later.
    QObject::connect(
        dialogo, &ModalConceptoNuevo::terminado, &bucle,
        [&respuesta](const std::optional<proceso::ResultadoRevision>& r) { respuesta = r; });
    // The loop waits for destroyed and not for terminado, so it also ends if `parent` is deleted
    // and takes the dialog with it. No answer has arrived in that case and the result stays empty.
    QObject::connect(dialogo, &QObject::destroyed, &bucle, &QEventLoop::quit);
    // If the dialog were already gone, destroyed could no longer arrive and the loop would have
    // nothing to end it.
    if (dialogo) bucle.exec();
    return respuesta;
}

// Adapts one report row to the dialog: its third party, detail and value are shown, and the
// classification supplies the texts first proposed in the boxes.
std::optional<proceso::ResultadoRevision> RevisorModal::revisar(
    const reporte::FilaExogena& fila, const clasificacion::Clasificacion& clasificacion,
    int ano_gravable, const proceso::ServiciosRevision& servicios) {
    return revisar_con_modal(_parent, fila.tercero, fila.detalle, clasificacion, ano_gravable,
                             servicios, fila.valor);
}

}  // namespace velkor::ventanas

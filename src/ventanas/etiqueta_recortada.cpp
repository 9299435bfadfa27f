/*
 * Keeps the full text apart from the visible one and cuts it afresh on new text, a resize or a
 * font change, starting from _completo each time, so a label that widens shows more again.
 */
#include "ventanas/etiqueta_recortada.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace velkor::ventanas {

EtiquetaRecortada::EtiquetaRecortada(QWidget* padre) : QLabel(padre) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void EtiquetaRecortada::poner_texto(const QString& texto) {
    _completo = texto;
    updateGeometry();
    _recortar();
}

// The width comes from _completo and not from the visible cut; otherwise a shortened label would
// ask only for its short width and never grow back.
QSize EtiquetaRecortada::sizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(_completo) + 2 * margin() + m.left() + m.right() + 2,
            QLabel::sizeHint().height()};
}

QSize EtiquetaRecortada::minimumSizeHint() const {
    // Unos caracteres y el "…": lo demás puede ceder a una ventana angosta.
    const QFontMetrics fm(font());
    return {std::min(sizeHint().width(), fm.averageCharWidth() * 8),
            QLabel::minimumSizeHint().height()};
}

void EtiquetaRecortada::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    _recortar();
}

void EtiquetaRecortada::changeEvent(QEvent* evento) {
    QLabel::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) {
        updateGeometry();
        _recortar();
    }
}

void EtiquetaRecortada::_recortar() {
    const int ancho = contentsRect().width() - 2 * margin();
    const QString visible = QFontMetrics(font()).elidedText(_completo, Qt::ElideRight, ancho);
    // Setting a label's text can bring on a new layout and another resize, so an unchanged cut is
    // not written again.
    if (visible != text()) setText(visible);
    // La ayuda emergente lleva siempre el texto entero.
    setToolTip(_completo);
}

}  // namespace velkor::ventanas

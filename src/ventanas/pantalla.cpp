/*
 * Sizes and places windows within the usable area of a screen, counting the window manager's
 * frame; ajustar() resizes and centres, while meter_en_pantalla() only moves.
 */
#include "ventanas/pantalla.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velkor::pantalla {

namespace {

QRect area_disponible(const QWidget* w, const QWidget* sobre) {
    const QScreen* s = sobre ? sobre->screen() : nullptr;
    if (!s && w) s = w->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// Marco del gestor de ventanas (barra de título y bordes): se conoce tras mostrarla.
QSize marco(const QWidget* w) {
    return w->frameGeometry().size() - w->geometry().size();
}

QRect acotar(QRect r, const QRect& area) {
    // QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide starting at 0, a
    // 400-wide window goes no further than 1520. If it does not fit, the outer max keeps its left
    // edge visible.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width() + 1)));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height() + 1)));
    return r;
}

}  // namespace

void ajustar(QWidget* w, QSize tamano, const QWidget* sobre) {
    if (!w) return;
    const QRect area = area_disponible(w, sobre);
    if (area.isEmpty()) {
        w->resize(tamano);
        return;
    }
    const QSize borde = marco(w);
    const QSize cabe = area.size() - borde;
    const QSize minimo = w->minimumSizeHint().expandedTo(w->minimumSize());
    // The minimum is applied last, so it wins even if the window then exceeds the screen.
    w->resize(tamano.boundedTo(cabe).expandedTo(minimo));
    const QSize exterior = w->size() + borde;
    const QPoint centro = sobre ? sobre->frameGeometry().center() : area.center();
    QRect r(QPoint(), exterior);
    r.moveCenter(centro);
    w->move(acotar(r, area).topLeft());
}

void meter_en_pantalla(QWidget* w) {
    if (!w) return;
    const QRect area = area_disponible(w, nullptr);
    if (area.isEmpty()) return;
    w->move(acotar(w->frameGeometry(), area).topLeft());
}

}  // namespace velkor::pantalla

/*
 * Shared look of the windows: fonts with fallbacks, colours set through palettes, and small
 * builders for labels, margin boxes and flat buttons. Labels and boxes are coloured through their
 * palette, while buttons get a style sheet built from the colours and padding they are given. The
 * last two functions convert between UTF-8 std::string and QString.
 */
#include "ventanas/estilo.h"

#include <QBoxLayout>
#include <QByteArray>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "ventanas/paleta.h"

namespace velkor::estilo {

namespace {

// Emoji families go after the text ones because font families are tried in order, and emoji fonts
// may also carry digits; placed first, they could supply ordinary characters.
QStringList con_emoji(QStringList familias) {
#ifdef Q_OS_WIN
    // En Windows primero la fuente de emojis del sistema: GDI no da métricas de contorno de
    // una fuente de mapa de bits a color como Noto Color Emoji.
    familias << QStringLiteral("Segoe UI Emoji") << QStringLiteral("Segoe UI Symbol")
             << QStringLiteral("Noto Color Emoji") << QStringLiteral("Noto Emoji");
#else
    familias << QStringLiteral("Noto Color Emoji") << QStringLiteral("Noto Emoji")
             << QStringLiteral("Segoe UI Emoji") << QStringLiteral("Segoe UI Symbol");
#endif
    return familias;
}

}  // namespace

QFont segoe(int puntos, bool negrita, bool cursiva) {
    QFont f;
    f.setFamilies(con_emoji({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"),
                             QStringLiteral("Liberation Sans")}));
    f.setPointSize(puntos);
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

QFont georgia(int puntos, bool negrita) {
    QFont f;
    f.setFamilies(con_emoji({QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"),
                             QStringLiteral("Liberation Serif")}));
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// Starts from the widget's current palette, so a text colour set earlier survives. Both roles are
// set because plain widgets paint Window and input fields paint Base. A child widget does not fill
// its background by itself, hence the auto fill.
void fondo(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void texto(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

QLabel* etiqueta(const QString& t, const QFont& fuente, const QColor& color,
                 const QColor& fondo_color, QWidget* padre) {
    auto* l = new QLabel(t, padre);
    l->setFont(fuente);
    // Keeps a text containing something like "<b>" literal; the default mode would detect it as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    texto(l, color);
    fondo(l, fondo_color);
    return l;
}

// The layout makes w a child of the new box, so destroying the box destroys w. The box itself has
// no parent until the caller places it somewhere.
QWidget* con_margenes(QWidget* w, const QMargins& margenes, const QColor& fondo_color) {
    auto* caja = new QWidget;
    fondo(caja, fondo_color);
    auto* capa = new QHBoxLayout(caja);
    capa->setContentsMargins(margenes);
    capa->setSpacing(0);
    capa->addWidget(w);
    return caja;
}

void boton_plano(QPushButton* b, const QFont& fuente, const QColor& texto_color,
                 const QColor& fondo_normal, const QColor& fondo_activo, int relleno_h,
                 int relleno_v, Activo cuando) {
    b->setFont(fuente);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // A mouse click does not take the focus from the current field, though Tab and an explicit
    // setFocus still reach the button.
    b->setFocusPolicy(Qt::TabFocus);
    const QString normal = paleta::css(fondo_normal);
    const QString activo = paleta::css(fondo_activo);
    const QString color = paleta::css(texto_color);
    const QString estados = cuando == Activo::al_apuntar_o_presionar
                                ? QStringLiteral("QPushButton:hover, QPushButton:pressed")
                                : QStringLiteral("QPushButton:pressed");
    // Con el foco del teclado, un borde dorado dentro del mismo tamaño (el relleno cede lo
    // que ocupa el borde): quien usa Tab ve dónde está.
    constexpr int kBordeFoco = 2;
    // Each arg call fills the lowest markers still left, so the calls must follow the numbering.
    // With relleno_h 14 and relleno_v 6, the padding is 6px 14px; focused, it is 4px 12px plus a
    // 2px border, the same total. A padding under 2 stops at 0, so that button grows when focused.
    // The hover and pressed rule comes after the focus one and sets no border, so the golden edge
    // remains.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                    " padding: %4px %5px; }"
                                    " QPushButton:focus { border: %8px solid %9;"
                                    " padding: %10px %11px; }"
                                    " %6 { background-color: %3; color: %2; }"
                                    " QPushButton:disabled { color: %7; }")
                         .arg(normal, color, activo)
                         .arg(relleno_v)
                         .arg(relleno_h)
                         .arg(estados, paleta::css(paleta::inactivo))
                         .arg(kBordeFoco)
                         .arg(paleta::css(paleta::oro))
                         .arg(std::max(0, relleno_v - kBordeFoco))
                         .arg(std::max(0, relleno_h - kBordeFoco)));
}

// The explicit length keeps embedded NUL characters, here and in the inverse function below.
// Malformed UTF-8 does not survive the round trip, as it is replaced on decoding.
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string s(const QString& q) {
    const QByteArray b = q.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

}  // namespace velkor::estilo

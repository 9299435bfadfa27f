/*
 * Builds the editable combos and refills their lists while leaving the typed text alone.
 * crear_combo attaches the filter it is given, which can be a SinTeclasPropias, and a_lista turns
 * UTF-8 strings into the list poner_opciones takes.
 */
#include "ventanas/cajas.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "ventanas/estilo.h"

namespace velkor::cajas {

bool SinTeclasPropias::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress || evento->type() == QEvent::ShortcutOverride) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Escape) {
            // Accepting ShortcutOverride makes Qt deliver the key as a normal KeyPress instead of
            // firing a shortcut; that KeyPress is then swallowed by returning true.
            evento->accept();
            return evento->type() == QEvent::KeyPress;
        }
    }
    return QObject::eventFilter(objeto, evento);
}

QComboBox* crear_combo(QWidget* padre, QObject* filtro) {
    auto* cb = new QComboBox(padre);
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setCompleter(nullptr);  // sin autocompletado: el texto es el que se escribe
    cb->setFont(estilo::segoe(9));
    cb->setMinimumContentsLength(44);
    cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb->setMaxVisibleItems(12);
    cb->installEventFilter(filtro);
    // The inner line edit exists only after setEditable(true), so this cannot move above it.
    cb->lineEdit()->installEventFilter(filtro);
    return cb;
}

QStringList a_lista(const std::vector<std::string>& v) {
    QStringList l;
    l.reserve(static_cast<qsizetype>(v.size()));
    for (const auto& t : v) l << estilo::q(t);
    return l;
}

void poner_opciones(QComboBox* cb, const QStringList& opciones) {
    // Saved first because clear() also empties the edit text. addItems then selects the first
    // entry of an empty combo, hence the -1 before the text is restored.
    const QString texto = cb->currentText();
    cb->blockSignals(true);
    cb->clear();
    cb->addItems(opciones);
    cb->setCurrentIndex(-1);
    cb->setEditText(texto);
    cb->blockSignals(false);
}

}  // namespace velkor::cajas

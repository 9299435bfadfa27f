// Las pruebas de ventanas llegan a los widgets por su nombre de objeto, como lo haría una
// herramienta de accesibilidad: las clases no exponen sus campos.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace velkor::prueba {

/// El descendiente de `ventana` del tipo T con ese nombre de objeto, o nullptr.
template <typename T = QWidget>
T* hijo(const QObject* ventana, const char* nombre) {
    return ventana ? ventana->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
}

}  // namespace velkor::prueba

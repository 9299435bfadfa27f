// Las pruebas de ventanas llegan a los widgets por su nombre de objeto, como lo haría una
// herramienta de accesibilidad: las clases no exponen sus campos.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <type_traits>

namespace velkor::prueba {

/// El descendiente de `ventana` del tipo T con ese nombre de objeto, o nullptr.
template <typename T = QWidget>
T* hijo(const QObject* ventana, const char* nombre) {
    return ventana ? ventana->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
}

/// Lo mismo a través de un puntero inteligente (std::unique_ptr, QPointer).
template <typename T = QWidget, typename Puntero>
requires(!std::is_convertible_v<const Puntero&, const QObject*>) T* hijo(const Puntero& ventana,
                                                                         const char* nombre) {
    return hijo<T>(static_cast<const QObject*>(ventana.get()), nombre);
}

}  // namespace velkor::prueba

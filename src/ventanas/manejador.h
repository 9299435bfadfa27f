// Protección de los manejadores de eventos de las ventanas.
#pragma once

#include <QString>
#include <exception>
#include <iostream>
#include <string>

#include "ventanas/interaccion.h"

class QWidget;

namespace velkor::ventanas {

/// Corre `f` sin dejar escapar un fallo, que termina solo ese paso y queda como una línea en
/// la salida de errores. Para lo que debe degradar en silencio (el icono, el logo).
template <typename F>
void proteger(const char* manejador, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << manejador << ": " << e.what() << '\n';
    } catch (...) {
        std::cerr << manejador << ": fallo desconocido\n";
    }
}

/// Muestra un fallo que llegó a un manejador: diálogo "Error" con su descripción. El programa
/// de Windows no tiene consola, así que sin él el botón parecería no hacer nada.
inline void mostrar_fallo(QWidget* ventana, const std::string& descripcion) {
    try {
        interaccion().error(ventana, QStringLiteral("Error"), QString::fromStdString(descripcion));
    } catch (...) {
        // Si ni el diálogo se puede mostrar, queda la línea en la salida de errores.
    }
}

/// Corre el manejador `f` de un evento de `ventana`. Un fallo termina solo ese manejador, la
/// ventana sigue usable y el usuario lo ve (mostrar_fallo); también queda en la salida de
/// errores.
template <typename F>
void atender(QWidget* ventana, const char* manejador, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << manejador << ": " << e.what() << '\n';
        mostrar_fallo(ventana, e.what());
    } catch (...) {
        std::cerr << manejador << ": fallo desconocido\n";
        mostrar_fallo(ventana, "Fallo desconocido.");
    }
}

}  // namespace velkor::ventanas

// Protección de los manejadores de eventos de las ventanas.
#pragma once

#include <exception>
#include <iostream>

namespace velkor {

/// Corre `f`. Un fallo que llega a un manejador termina solo ese manejador: no hay diálogo y
/// la ventana sigue usable. Queda una línea en la salida de errores para quien la mire.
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

}  // namespace velkor

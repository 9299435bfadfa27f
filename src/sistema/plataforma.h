// Lo que el programa pide al sistema fuera de los archivos: argumentos y consola en UTF-8 y la
// carpeta del ejecutable. Las diferencias entre Linux y Windows quedan aquí dentro.
#pragma once

#include <string>
#include <vector>

namespace velkor::sistema {

/// Argumentos del programa (sin el nombre del ejecutable) en UTF-8. En Windows se toman de la
/// línea de órdenes ancha: los de main llegan en la página de códigos ANSI y pierden las letras
/// que no caben en ella.
std::vector<std::string> argumentos_utf8(int argc, char** argv);

/// Mientras vive, la consola muestra como UTF-8 lo que el programa escribe (→, ñ, tildes); al
/// destruirse le devuelve la página de códigos que tenía, también si el programa se interrumpe
/// con Ctrl+C: la consola del usuario queda como estaba. Sin consola, o en Linux, no hace nada.
class ConsolaUtf8 {
  public:
    ConsolaUtf8();
    ~ConsolaUtf8();
    ConsolaUtf8(const ConsolaUtf8&) = delete;
    ConsolaUtf8& operator=(const ConsolaUtf8&) = delete;
};

/// Baja la prioridad del hilo que llama, para el trabajo largo de fondo: la ventana sigue
/// respondiendo aunque todos los procesadores estén ocupados. En Linux la prioridad la heredan
/// los hilos que este cree después (los de la clasificación). Si el sistema no lo permite, no
/// hace nada.
void bajar_prioridad_del_hilo();

/// Carpeta del ejecutable en curso, en UTF-8; vacío si el sistema no la da.
std::string carpeta_ejecutable();

}  // namespace velkor::sistema

// La herramienta por lotes: opciones ya leídas y la ejecución del lote.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velkor::lote {

struct Opciones {
    std::optional<std::string> base;
    std::optional<std::string> salida;
    std::optional<std::string> revision;
    std::optional<std::string> aprender;  // archivo de revisión corregido
    std::optional<std::string> resumen;   // .csv o .xlsx
    /// --comparar ANTERIOR ACTUAL
    std::optional<std::pair<std::string, std::string>> comparar;
    std::vector<std::string> reportes;
    std::optional<unsigned> hilos;  ///< --hilos N; sin valor, los procesadores disponibles
    bool reemplazar = false;        ///< --reemplazar: un libro puede pisar uno que ya existe
    bool ayuda = false;
    bool version = false;  // --version: solo la versión
};

/// Línea de órdenes incorrecta; what() es la frase que se muestra antes de la pista de ayuda.
class ErrorUso : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Lee los argumentos (sin el nombre del programa). Lanza ErrorUso.
Opciones leer_opciones(const std::vector<std::string>& argumentos);

/// Texto de --help.
const char* texto_ayuda();

/// Procesa todos los reportes y devuelve el estado de salida: 0 si todos se procesaron,
/// 1 si alguno falló. Lanza ErrorUso cuando las rutas se contradicen (estado 2).
int ejecutar_lote(const Opciones& opciones);

}  // namespace velkor::lote

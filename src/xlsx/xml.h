// Análisis XML en flujo sobre expat, con las defensas que un libro .xlsx permite:
// ningún DOCTYPE ni declaración de entidad (OOXML no los usa nunca), profundidad de
// anidamiento acotada y errores en español. Los nombres llegan sin prefijo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx/xlsx.h"

namespace velkor::xlsx::interno {

class Paquete;

/// Receptor de eventos. Puede lanzar: la excepción se guarda, el análisis se detiene y
/// se vuelve a lanzar fuera de expat.
class ManejadorXml {
  public:
    virtual ~ManejadorXml() = default;
    /// `nombre` sin prefijo; `atributos` es la lista nombre, valor, …, nullptr de expat.
    virtual void inicio(std::string_view nombre, const char** atributos) = 0;
    virtual void fin(std::string_view nombre) = 0;
    /// Solo se llama mientras `quiere_texto()` es verdadero.
    virtual void texto(const char* s, std::size_t n) = 0;
    bool quiere_texto() const { return _quiere_texto; }

  protected:
    bool _quiere_texto = false;
};

/// Valor de un dígito hexadecimal (mayúscula o minúscula), o -1 si no lo es.
inline int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Nombre sin prefijo de espacio de nombres ("x:c" → "c").
inline std::string_view sin_prefijo(const char* nombre) {
    // Una sola pasada: se llama por cada elemento de la hoja.
    const char* inicio = nombre;
    const char* p = nombre;
    for (; *p; ++p)
        if (*p == ':') inicio = p + 1;
    return std::string_view(inicio, static_cast<std::size_t>(p - inicio));
}

/// Valor del atributo llamado `nombre`, sin prefijo; con `con_prefijo`, el que lleve
/// prefijo y ese nombre local (r:id, sea cual sea el prefijo). nullptr si no está.
const char* atributo(const char** atributos, std::string_view nombre, bool con_prefijo = false);

/// Analiza una parte del paquete en trozos. `parte` da nombre a los errores.
void analizar_parte(const Paquete& paquete, std::string_view parte, std::uint64_t limite,
                    ManejadorXml& manejador);

/// Analiza un texto completo (pruebas de fragmentos y partes pequeñas).
void analizar_texto(std::string_view xml, std::string_view parte, ManejadorXml& manejador,
                    unsigned max_profundidad = Limites{}.max_profundidad);

}  // namespace velkor::xlsx::interno

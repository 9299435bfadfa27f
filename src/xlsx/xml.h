// Análisis XML en flujo sobre expat, con las defensas que un libro .xlsx permite:
// ningún DOCTYPE ni declaración de entidad (OOXML no los usa nunca), profundidad de
// anidamiento acotada y errores en español. Se lee con espacios de nombres: solo llegan al
// manejador los elementos del vocabulario de la parte (SpreadsheetML o las relaciones del
// paquete), por su nombre local. Un elemento de otro espacio de nombres y todo <extLst> se
// saltan con su contenido: son extensiones que este lector no conoce, y una segunda
// <sheetData> escondida en ellas no debe leerse como datos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx/xlsx.h"

namespace velkor::xlsx::interno {

class Paquete;

/// Espacios de nombres cuyos elementos cuentan en una parte.
enum class Vocabulario : std::uint8_t {
    /// SpreadsheetML, de transición o estricto: libro, hojas, textos compartidos, estilos.
    hoja_de_calculo,
    /// Relaciones del paquete (_rels/*.rels).
    relaciones,
};

/// Receptor de eventos. Puede lanzar: la excepción se guarda, el análisis se detiene y
/// se vuelve a lanzar fuera de expat.
class ManejadorXml {
  public:
    virtual ~ManejadorXml() = default;
    /// `nombre` local de un elemento del vocabulario. El elemento raíz llega siempre; si es
    /// de otro espacio de nombres, con nombre vacío, para que el manejador lo rechace (salvo
    /// una raíz de las extensiones de Excel 2006, como xm:macrosheet, que llega por su nombre).
    /// `atributos` es la lista nombre, valor, …, nullptr de expat: los atributos sin
    /// prefijo llevan su nombre local; los calificados, el espacio de nombres delante.
    virtual void inicio(std::string_view nombre, const char** atributos) = 0;
    virtual void fin(std::string_view nombre) = 0;
    /// Solo se llama mientras `quiere_texto()` es verdadero, y nunca con el texto de un
    /// elemento que se salta.
    virtual void texto(const char* s, std::size_t n) = 0;
    bool quiere_texto() const { return _quiere_texto; }
    Vocabulario vocabulario() const { return _vocabulario; }

  protected:
    bool _quiere_texto = false;
    Vocabulario _vocabulario = Vocabulario::hoja_de_calculo;
};

/// Separador entre el espacio de nombres y el nombre local en los nombres que da expat.
/// Un carácter que XML no admite: ningún espacio de nombres ni nombre local lo contiene.
inline constexpr char kSeparadorNs = '\x01';

/// Valor de un dígito hexadecimal (mayúscula o minúscula), o -1 si no lo es.
inline int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Valor del atributo sin prefijo llamado `nombre`, o nullptr si no está.
const char* atributo(const char** atributos, std::string_view nombre);

/// Valor del atributo `nombre` del espacio de nombres de las relaciones de OOXML (r:id),
/// de transición o estricto, sea cual sea su prefijo. nullptr si no está.
const char* atributo_de_relacion(const char** atributos, std::string_view nombre);

/// Analiza una parte del paquete en trozos. `parte` da nombre a los errores.
void analizar_parte(const Paquete& paquete, std::string_view parte, std::uint64_t limite,
                    ManejadorXml& manejador);

/// Analiza un texto completo (pruebas de fragmentos y partes pequeñas).
void analizar_texto(std::string_view xml, std::string_view parte, ManejadorXml& manejador,
                    unsigned max_profundidad = Limites{}.max_profundidad);

}  // namespace velkor::xlsx::interno

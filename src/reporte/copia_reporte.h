// Lo que la copia del reporte (la tercera hoja del Libro Maestro) necesita de la hoja activa:
// sus valores, el largo de texto de las filas 1 a 40 y los rangos combinados. Se junta
// durante una lectura de la hoja, la misma que da las partidas, para no volver a leer el
// reporte al escribir el libro.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xlsx/combinados.h"
#include "xlsx/xlsx.h"

namespace velkor::reporte {

/// Bytes de valores que se guardan a lo sumo. Un reporte que no cabe suelta lo guardado y
/// quien copia relee el archivo: la memoria queda acotada aunque un archivo hostil repita
/// mil veces un texto compartido enorme.
inline constexpr std::size_t kTopeCopiaEnMemoria = std::size_t{256} << 20;

/// Filas cuyo texto decide el ancho de cada columna de la copia.
inline constexpr std::uint32_t kFilasParaAnchoCopia = 40;

class CopiaReporte {
  public:
    /// Sin lectura: quien copia debe leer el reporte por su cuenta.
    CopiaReporte() = default;
    /// Lista para recibir una lectura, guardando a lo sumo `tope_bytes` de valores.
    explicit CopiaReporte(std::size_t tope_bytes) : _tope(tope_bytes) {}

    /// Cada celda de la hoja, en el orden de lectura (fila, y dentro de ella columna).
    void agregar(const xlsx::Celda& celda);
    /// Al terminar la lectura: con los rangos combinados ya se sabe qué celdas no cuentan
    /// para el ancho.
    void terminar(xlsx::ResumenHoja resumen);

    /// Se leyó la hoja entera: valen los largos, la última columna y los rangos.
    bool leida() const { return _leida; }
    /// Además los valores cupieron en el tope y se pueden copiar sin releer.
    bool con_valores() const { return _leida && !_desbordado; }

    /// Entre los valores guardados hay fechas u horas (las únicas celdas que la copia escribe
    /// con formato).
    bool con_fechas() const { return _con_fechas; }

    std::uint32_t ultima_columna() const { return _resumen.ultima_columna; }
    const std::vector<xlsx::RangoCombinado>& combinados() const { return _resumen.combinados; }
    /// Mayor número de caracteres del texto de una celda visible de las filas 1 a 40 en la
    /// columna `indice` (0 = A); 0 si no hay ninguna.
    std::size_t largo(std::size_t indice) const {
        return indice < _largos.size() ? _largos[indice] : 0;
    }

    /// Entrega las celdas guardadas en el orden de lectura; la celda se reutiliza de una a
    /// otra. Solo con con_valores().
    template <class PorCelda>
    void recorrer(PorCelda&& por_celda) const;

  private:
    // Cada celda va en un flujo de bytes: fila, columna, tipo, solo hora y luego el número
    // (8 bytes) o el largo y los bytes del texto. Las vacías y los textos vacíos no
    // escriben nada en la copia y no se guardan. El flujo va en bloques que crecen con lo
    // guardado hasta kBloque (uno mayor si una celda sola no cabe); ninguna celda queda
    // partida entre dos. Así crecer no copia lo ya guardado ni toca memoria que luego se
    // suelta, como lo haría un solo bloque que se duplica.
    static constexpr std::size_t kCabecera = 2 * sizeof(std::uint32_t) + 2;
    static constexpr std::size_t kBloqueMinimo = std::size_t{64} << 10;
    static constexpr std::size_t kBloque = std::size_t{1} << 20;
    struct Medida {
        std::uint32_t fila, columna;
        std::size_t largo;
    };

    void _guardar(const xlsx::Celda& celda);
    template <class T>
    static void _poner(std::string& bloque, T x) {
        char b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T));
        bloque.append(b, sizeof(T));
    }
    template <class T>
    static void _sacar(const std::string& bloque, std::size_t& i, T& x) {
        std::memcpy(&x, bloque.data() + i, sizeof(T));
        i += sizeof(T);
    }

    std::vector<std::string> _bloques;
    std::size_t _guardados = 0;  // bytes en los bloques
    std::size_t _tope = 0;
    bool _desbordado = false;
    bool _leida = false;
    bool _con_fechas = false;
    std::vector<Medida> _medidas;  // solo mientras se lee
    std::vector<std::size_t> _largos;
    xlsx::ResumenHoja _resumen;
};

/// Lee la hoja activa de `libro` solo para la copia. Lanza xlsx::ErrorXlsx.
CopiaReporte leer_copia_reporte(const xlsx::LibroXlsx& libro,
                                std::size_t tope_bytes = kTopeCopiaEnMemoria);

template <class PorCelda>
void CopiaReporte::recorrer(PorCelda&& por_celda) const {
    xlsx::Celda celda;
    for (const std::string& b : _bloques) {
        std::size_t i = 0;
        while (i < b.size()) {
            _sacar(b, i, celda.fila);
            _sacar(b, i, celda.columna);
            xlsx::Valor& v = celda.valor;
            v.tipo = static_cast<xlsx::TipoValor>(b[i++]);
            v.solo_hora = b[i++] != 0;
            if (v.tipo == xlsx::TipoValor::texto || v.tipo == xlsx::TipoValor::error) {
                std::uint32_t n = 0;
                _sacar(b, i, n);
                v.texto.assign(b, i, n);
                v.numero = 0.0;
                i += n;
            } else {
                _sacar(b, i, v.numero);
                v.texto.clear();
            }
            por_celda(static_cast<const xlsx::Celda&>(celda));
        }
    }
}

}  // namespace velkor::reporte

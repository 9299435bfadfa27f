// Temporales de trabajo de libxlsxwriter durante un guardado: en memoria mientras caben y, si
// no, en un archivo sin nombre en la carpeta que la biblioteca indica (la del libro), nunca en
// otra. La biblioteca no mira si esas escrituras fallan; aquí cada fallo queda anotado, y cada
// parte del libro deja dicho cuántos bytes entregó y su CRC-32, para comparar el archivo
// terminado con lo que se armó sin volver a descomprimirlo.
//
// Solo donde libxlsxwriter es una biblioteca compartida de glibc que pide sus temporales por
// lxw_tmpfile (Linux): el programa define esa función y la biblioteca usa la nuestra. En otro
// sistema creados() queda en 0 y quien guarda verifica el libro entero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkor::escritura {

/// Memoria que los temporales de un guardado usan entre todos antes de pasar a archivo. Un
/// libro de unos miles de filas cabe entero; en uno grande lo que cuesta es comprimir, no el
/// archivo de trabajo, y un tope mayor solo subiría el pico de memoria.
inline constexpr std::size_t kTopeTemporalesEnMemoria = std::size_t{4} << 20;

/// Lo que una parte del libro entregó al leerse de principio a fin.
struct ParteEntregada {
    std::uint64_t bytes = 0;
    std::uint32_t crc = 0;
    bool entera = false;  ///< leída una vez de principio a fin, en orden, sin fallos
    bool operator==(const ParteEntregada&) const = default;
};

/// Los temporales de un guardado, en este hilo. Desde que se construye hasta terminar(), los
/// temporales que libxlsxwriter crea en este hilo son suyos (otros hilos que guardan a la vez
/// tienen los propios). Ya creados, dos hilos pueden escribir a la vez en temporales distintos
/// del guardado (dos hojas que se llenan en paralelo): comparten el tope y el registro del
/// primer fallo sin pisarse. Debe vivir más que el libro: al destruirse cierra los que la
/// biblioteca dejó abiertos (la hoja de memoria constante sin filas, o un libro liberado sin
/// cerrar, no cierran el suyo).
class TemporalesDeGuardado {
  public:
    explicit TemporalesDeGuardado(std::size_t tope_memoria = kTopeTemporalesEnMemoria);
    ~TemporalesDeGuardado();
    TemporalesDeGuardado(const TemporalesDeGuardado&) = delete;
    TemporalesDeGuardado& operator=(const TemporalesDeGuardado&) = delete;

    /// Desde aquí cada temporal nuevo es una parte del archivo final: workbook_close crea,
    /// escribe, entrega y cierra las partes de a una, en el orden del paquete.
    void empezar_cierre();
    /// Deja de tomar los temporales nuevos de la biblioteca; los ya creados siguen siendo
    /// suyos. Después se puede armar otro libro en el hilo sin tocar estas cuentas.
    void terminar();

    /// Temporales que pasaron por aquí: 0 si libxlsxwriter no usa los nuestros.
    std::size_t creados() const;
    /// De ellos, los que no cupieron en memoria y pasaron a archivo.
    std::size_t en_archivo() const;
    /// El primer fallo al crear, escribir o leer un temporal, en español; vacío si no hubo.
    const std::string& fallo() const;
    /// Las partes creadas tras empezar_cierre(), en el orden en que se cerraron.
    const std::vector<ParteEntregada>& partes() const;

    struct Estado;

  private:
    std::unique_ptr<Estado> _e;
};

}  // namespace velkor::escritura

// Compresión en paralelo de las partes del libro al cerrarlo. libxlsxwriter arma el paquete
// con minizip, parte por parte y en un solo hilo: casi todo el cierre de un libro grande es
// comprimir. Mientras vive un CompresionEnParalelo, el zip que la biblioteca abra en este
// hilo recibe cada parte y la comprime aparte con los mismos parámetros de zlib que usaría
// minizip; una parte grande, en tramos de hasta 1 MiB repartidos entre hilos mientras sigue
// llegando (cada tramo cebado con los 32 KiB anteriores y terminado en un vaciado de sincronía,
// como gzip en paralelo). Las escribe ya comprimidas, en el orden del paquete: cada parte se
// descomprime en lo mismo que con minizip, aunque los bytes comprimidos de una parte en
// tramos cambian (una parte chica, o una que se comprime entera, sale byte por byte igual).
//
// Solo donde libxlsxwriter es una biblioteca compartida de glibc que llama a minizip por la
// tabla de enlaces (Linux): el programa define esas funciones y la biblioteca usa las nuestras,
// que fuera de un cierre pasan de largo a las de minizip. En otro sistema no hace nada.
#pragma once

#include <cstddef>
#include <memory>

namespace velkor::escritura {

struct OpcionesCompresion {
    bool en_paralelo = true;
    /// Bytes sin comprimir que esperan a ser comprimidos, entre todos: al llegar a él, quien
    /// entrega la parte espera a que se compriman otros.
    std::size_t tope_pendiente = std::size_t{64} << 20;
    static constexpr unsigned kLosDisponibles = ~0u;
    /// Hilos que comprimen a la vez (0: todo en el hilo del cierre). Por omisión, tantos como
    /// procesadores puede usar el proceso.
    unsigned hilos = kLosDisponibles;
    /// Una parte de hasta este tamaño no paga un hilo ni se parte en tramos: se comprime aquí.
    std::size_t en_este_hilo_hasta = std::size_t{1} << 20;
    /// Si no es nulo, suma las partes que se comprimieron aparte de minizip.
    std::size_t* comprimidas_aparte = nullptr;
};

/// Las opciones que toman los cierres de este hilo mientras vive (pruebas y mediciones).
class OpcionesCompresionEnEsteHilo {
  public:
    explicit OpcionesCompresionEnEsteHilo(const OpcionesCompresion& opciones);
    ~OpcionesCompresionEnEsteHilo();
    OpcionesCompresionEnEsteHilo(const OpcionesCompresionEnEsteHilo&) = delete;
    OpcionesCompresionEnEsteHilo& operator=(const OpcionesCompresionEnEsteHilo&) = delete;

  private:
    const OpcionesCompresion* _anteriores;
    OpcionesCompresion _opciones;
};

/// Desde que se construye hasta que se destruye, el primer zip que se abra en este hilo se
/// arma así. Un fallo (memoria, zlib, una escritura) lo devuelve la llamada de minizip en que
/// se nota, a más tardar zipClose. Al destruirse espera a todos sus hilos, también si el zip
/// no llegó a cerrarse.
class CompresionEnParalelo {
  public:
    CompresionEnParalelo();
    ~CompresionEnParalelo();
    CompresionEnParalelo(const CompresionEnParalelo&) = delete;
    CompresionEnParalelo& operator=(const CompresionEnParalelo&) = delete;

    struct Estado;

  private:
    std::unique_ptr<Estado> _e;
};

}  // namespace velkor::escritura

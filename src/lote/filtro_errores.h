// La salida de errores de velkor-lote sin las líneas en inglés que libxlsxwriter imprime por su
// cuenta, para toda la corrida.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

namespace velkor::lote {

/// Mientras vive, el descriptor 2 (donde escriben libxlsxwriter, la biblioteca de C y los
/// sanitizers) pasa por un filtro que quita las líneas que empiezan por «[ERROR]» o «[WARNING]»
/// y pasa cualquier otro byte, en su orden, a la salida de errores real. Lo que el programa
/// dice por std::cerr va directo a la salida real, sin pasar por el filtro: no se demora ni se
/// pierde, y sus líneas quedan en el orden en que se dijeron.
///
/// En POSIX filtra un proceso hijo: lo que llegó al descriptor 2 antes de que el programa muera
/// (el informe de un sanitizer, el mensaje de un abort) sale entero. En Windows filtra un hilo,
/// que muere con el proceso: por eso, mientras vive el filtro, una falla que nadie atrapó o un
/// abort se dicen en español derecho a la salida real, y la falla termina el proceso enseguida
/// con el código de la excepción.
/// No depende de qué libro se escribe: varios a la vez comparten el mismo filtro.
///
/// Se crea antes de que el programa tenga otros hilos. Si el sistema no da el tubo o el
/// proceso, no filtra nada y todo llega como siempre.
class FiltroErrores {
  public:
    FiltroErrores();
    FiltroErrores(const FiltroErrores&) = delete;
    FiltroErrores& operator=(const FiltroErrores&) = delete;
    ~FiltroErrores();

    /// Deja de filtrar: devuelve el descriptor 2 y std::cerr a la salida real, espera a que lo
    /// que ya estaba en el filtro llegue a ella y dice cuántas líneas de la biblioteca se
    /// quitaron. Las siguientes llamadas devuelven 0.
    std::size_t terminar();

  private:
    // std::cerr sin búfer, derecho al descriptor de la salida real.
    class Directo : public std::streambuf {
      public:
        int descriptor = -1;

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
    };

    int _real = -1;  // copia de la salida de errores real
    Directo _directo;
    std::streambuf* _anterior = nullptr;
#ifdef _WIN32
    struct Hilo;
    std::unique_ptr<Hilo> _hilo;
#else
    int _hijo = -1;
    std::size_t* _quitadas = nullptr;  // compartido con el hijo
#endif
};

/// ¿La salida de errores real (la de antes del filtro, si hay uno) es una terminal?
bool errores_en_terminal();

}  // namespace velkor::lote

// Lector de libros Office Open XML (.xlsx) sobre libzip + expat, hecho a la medida de
// este programa: valores almacenados, hoja activa, última fila y columna, rangos
// combinados. Lee en flujo y rechaza con un error en español lo dañado u hostil.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor::xlsx {

/// Error de lectura; what() es la frase en español que ve el usuario.
class ErrorXlsx : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TipoValor { vacio, texto, numero, booleano, fecha_hora, error };

/// Un valor almacenado, de un único tipo.
struct Valor {
    TipoValor tipo = TipoValor::vacio;
    /// texto: el texto; error: su literal ("#N/A", "#DIV/0!"); numero entero: sus dígitos
    /// tal como los escribió el archivo (sin "+" ni ceros a la izquierda), que un double no
    /// siempre conserva (12345678901234567890).
    std::string texto;
    /// numero: el número; booleano: 1 o 0; fecha_hora: número de serie en el sistema 1900
    /// (ya convertido si el libro usa el sistema 1904; días enteros = fecha, fracción = hora).
    double numero = 0.0;
    /// numero: el archivo lo escribió como entero, sin punto decimal ni exponente.
    bool entero = false;
    /// fecha_hora: sin parte de fecha (solo hora).
    bool solo_hora = false;
};

struct Celda {
    std::uint32_t fila = 0;     // desde 1
    std::uint32_t columna = 0;  // desde 1 (A = 1)
    Valor valor;
};

struct RangoCombinado {
    std::uint32_t fila_inicio, columna_inicio, fila_fin, columna_fin;
};

/// Lo que se sabe de una hoja al terminar de recorrerla.
struct ResumenHoja {
    /// Mayor fila y mayor columna que tienen alguna celda, aunque parezca vacía (0 si ninguna).
    std::uint32_t ultima_fila = 0;
    std::uint32_t ultima_columna = 0;
    std::vector<RangoCombinado> combinados;
};

/// Límites de lectura. Los valores por omisión admiten cualquier reporte real y cortan a
/// tiempo un archivo hostil; las pruebas los bajan para no fabricar archivos enormes.
struct Limites {
    /// Partes (entradas) del paquete ZIP.
    std::size_t max_entradas = 10'000;
    /// Bytes descomprimidos de una hoja (se recorre en flujo) y de cualquier otra parte.
    std::uint64_t max_bytes_hoja = std::uint64_t{512} << 20;
    std::uint64_t max_bytes_parte = std::uint64_t{128} << 20;
    /// Pasados estos bytes descomprimidos, la tasa descomprimido/comprimido no puede
    /// superar max_tasa (una bomba ZIP la dispara; un XML real queda muy por debajo).
    std::uint64_t umbral_tasa = std::uint64_t{8} << 20;
    std::uint64_t max_tasa = 500;
    /// Anidamiento de elementos XML (una hoja real no pasa de 8).
    unsigned max_profundidad = 128;
    /// Rangos combinados de una hoja.
    std::size_t max_combinados = 1'000'000;
    /// Bytes del texto de una celda (Excel admite 32.767 caracteres, unos 128 KiB).
    std::size_t max_bytes_celda = std::size_t{4} << 20;
    /// No es un límite: desde cuántos bytes descomprimidos declarados una parte se
    /// descomprime en otro hilo mientras se analiza. El resultado es el mismo de cualquier
    /// forma; las pruebas lo llevan a 0 o al máximo para comparar las dos lecturas.
    std::uint64_t inflado_aparte_desde = std::uint64_t{1} << 20;
};

class LibroXlsx {
  public:
    /// Abre un libro desde un archivo. Lanza ErrorXlsx (un .xls binario tiene su propio mensaje).
    static LibroXlsx abrir(const std::string& ruta);
    /// Abre un libro desde bytes en memoria (para fuzzing y pruebas).
    static LibroXlsx desde_memoria(std::string bytes);
    static LibroXlsx abrir(const std::string& ruta, const Limites& limites);
    static LibroXlsx desde_memoria(std::string bytes, const Limites& limites);

    LibroXlsx(LibroXlsx&&) noexcept;
    LibroXlsx& operator=(LibroXlsx&&) noexcept;
    ~LibroXlsx();

    /// Descomprime entera cada parte del paquete (la suma de comprobación de cada una se
    /// revisa al terminarla). Lanza ErrorXlsx si alguna no se lee: así se verifica un libro
    /// recién escrito antes de usarlo.
    void comprobar_partes() const;

    std::size_t numero_hojas() const;
    const std::string& nombre_hoja(std::size_t indice) const;
    /// activeTab de la primera vista; la primera hoja si no hay marca o apunta fuera.
    std::size_t hoja_activa() const;

    /// Recorre en flujo las celdas de la hoja en orden de fila y, dentro de ella, de columna.
    /// Entrega también las celdas vacías que el archivo declara. Los rangos combinados se
    /// conocen al final (van después de los datos en el archivo). Lanza ErrorXlsx.
    ResumenHoja recorrer_hoja(std::size_t indice,
                              const std::function<void(const Celda&)>& por_celda) const;

    /// Igual, pero solo arma y entrega las celdas de las columnas marcadas en `columnas`
    /// (bit 0 = A … bit 63 = BL). Las demás cuentan para la última fila y columna y para
    /// el orden, pero su valor no se lee: quien mira pocas columnas no paga las otras.
    ResumenHoja recorrer_columnas(std::size_t indice, std::uint64_t columnas,
                                  const std::function<void(const Celda&)>& por_celda) const;

    struct Impl;

  private:
    explicit LibroXlsx(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

/// Texto de una celda sin recortar: vacío para celda vacía, texto vacío, cero numérico o
/// falso; un número entero del archivo en dígitos; otro número en la forma decimal más
/// corta que se relee igual, siempre con parte fraccionaria (2024.0); una fecha
/// "AAAA-MM-DD HH:MM:SS"; una hora sola "HH:MM:SS"; verdadero "True"; un error su literal.
std::string texto_de_valor(const Valor& v);

/// Convierte "B", "AA"… en número de columna (A = 1); 0 si no es válido.
std::uint32_t columna_desde_letras(const std::string& letras);
/// Lo inverso: 1 → "A", 28 → "AB" (para nombrar celdas en los mensajes).
std::string letras_de_columna(std::uint32_t columna);

/// Forma decimal más corta que se relee igual, siempre con parte fraccionaria ("2024.0",
/// "0.1"); con exponente fuera de [1e-4, 1e16) ("1e+16", "1.5e-05").
std::string texto_de_numero(double v);

}  // namespace velkor::xlsx

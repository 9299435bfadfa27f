// Escritor mínimo de archivos zip para fuzzing y pruebas de entradas hostiles.
//
// Escribe a mano cabeceras que una biblioteca correcta nunca escribiría: tamaños que
// mienten, banderas de cifrado, nombres con "../", cientos de miles de entradas (con el
// final Zip64) y partes que se inflan a gigabytes sin tenerlas nunca en memoria.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkor::pruebas {

struct EntradaZip {
    EntradaZip(std::string n, std::string d, bool c = true, std::uint16_t b = 0,
               std::optional<std::uint32_t> t = std::nullopt)
        : nombre(std::move(n)), datos(std::move(d)), comprimir(c), banderas(b), tam_declarado(t) {}
    std::string nombre;
    std::string datos;
    /// Deflate si es verdadero; si no, guardada tal cual.
    bool comprimir = true;
    /// Bandera de propósito general (bit 0: cifrada).
    std::uint16_t banderas = 0;
    /// Tamaño sin comprimir que declaran las cabeceras, si debe mentir.
    std::optional<std::uint32_t> tam_declarado;
};

class EscritorZip {
  public:
    using Sumidero = std::function<void(std::string_view)>;
    explicit EscritorZip(Sumidero sumidero);

    void agregar(const EntradaZip& entrada);

    /// Entrada comprimida cuyo contenido es prefijo + bloque × repeticiones + sufijo. El
    /// bloque se comprime una vez y se repite: el contenido nunca está entero en memoria.
    /// El tamaño real debe caber en 32 bits; `tam_declarado` permite mentir sobre él.
    void agregar_repetido(const std::string& nombre, std::string_view prefijo,
                          std::string_view bloque, std::uint64_t repeticiones,
                          std::string_view sufijo,
                          std::optional<std::uint32_t> tam_declarado = std::nullopt);

    /// Escribe el directorio central y el final (Zip64 si hay más de 65.535 entradas).
    void cerrar();

  private:
    struct Central {
        std::string nombre;
        std::uint16_t banderas, metodo;
        std::uint32_t crc, comprimido, declarado;
        std::uint64_t desplazamiento;
    };
    void escribir(std::string_view bytes);
    /// Escribe el encabezado local de la entrada y la anota para el directorio central.
    void abrir_entrada(Central c);
    void entrada_cruda(const std::string& nombre, std::uint16_t banderas, std::uint16_t metodo,
                       std::uint32_t crc, std::string_view datos_comprimidos,
                       std::uint32_t declarado);

    Sumidero _sumidero;
    std::uint64_t _escritos = 0;
    std::vector<Central> _centrales;
};

/// Zip completo en memoria.
std::string zip_en_memoria(const std::vector<EntradaZip>& entradas);

/// Deflate crudo (sin cabecera zlib), como lo guarda un zip.
std::string comprimir_deflate(std::string_view datos);

}  // namespace velkor::pruebas

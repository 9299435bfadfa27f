// Paquete ZIP de un libro: abre el archivo o los bytes, localiza partes y las lee en
// trozos acotados. Los tamaños del encabezado ZIP no se creen: se cuentan los bytes
// realmente descomprimidos y se corta en el límite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/indice_zip.h"
#include "xlsx/xlsx.h"

struct zip;

namespace velkor::xlsx::interno {

/// Bytes que se piden a la descompresión de una vez.
inline constexpr std::size_t kTrozoLectura = 64 * 1024;

class Paquete {
  public:
    /// Abre un archivo del disco. Distingue archivo inexistente, carpeta, vacío, .xls
    /// binario y lo que no es ZIP, cada uno con su mensaje.
    static Paquete abrir(const std::string& ruta, const Limites& limites);
    /// Abre un ZIP en memoria; el paquete se queda con los bytes.
    static Paquete desde_memoria(std::string bytes, const Limites& limites);

    Paquete(Paquete&&) noexcept;
    Paquete& operator=(Paquete&&) noexcept;
    ~Paquete();

    /// ¿Existe la parte? Los nombres de parte no distinguen mayúsculas, y "\\" vale como "/"
    /// (así los escriben algunos generadores).
    bool existe(std::string_view nombre) const;

    /// Entrega la parte en trozos sucesivos. Falla si no existe, está cifrada, está
    /// dañada o descomprime más de `limite` bytes o con una tasa sospechosa.
    void leer(std::string_view nombre, std::uint64_t limite,
              const std::function<void(const char*, std::size_t)>& por_trozo) const;

    /// Escribe directamente en el búfer que da `pedir(n)` (hasta n bytes) y lo confirma
    /// con `confirmar(leidos, ultimo)`: evita una copia al alimentar al analizador XML.
    void leer_en(std::string_view nombre, std::uint64_t limite,
                 const std::function<char*(std::size_t)>& pedir,
                 const std::function<void(std::size_t, bool)>& confirmar) const;

    /// Bytes descomprimidos que el índice declara para la parte (0 si no existe o no lo
    /// dice). Nadie debe creerlo como límite: solo sirve para elegir cómo leerla.
    std::uint64_t tamano_declarado(std::string_view nombre) const;

    /// Nombres de todas las partes, en el orden del índice del paquete.
    std::vector<std::string> partes() const;

    const Limites& limites() const { return _limites; }

  private:
    struct CerrarZip {
        void operator()(zip* z) const;
    };
    Paquete(std::unique_ptr<zip, CerrarZip> z, std::unique_ptr<std::string> bytes,
            const Limites& limites, const LectorBytes& leer, std::uint64_t tamano);
    /// Cuenta las entradas, revisa el índice (revisar_indice_zip) contra el que lee libzip y
    /// arma la búsqueda por nombre normalizado; dos nombres iguales así se rechazan.
    void _validar_entradas(const LectorBytes& leer, std::uint64_t tamano);
    std::optional<std::uint64_t> _indice(std::string_view nombre) const;

    std::unique_ptr<std::string> _bytes;  // dueño de los bytes cuando se abre en memoria
    std::unique_ptr<zip, CerrarZip> _zip;
    Limites _limites;
    std::unordered_map<std::string, std::uint64_t> _indices;  // nombre normalizado → entrada
};

}  // namespace velkor::xlsx::interno

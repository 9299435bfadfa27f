// Dónde va cada Libro Maestro de una serie de reportes (un lote, la temporada): el nombre
// sugerido en la carpeta que toca, numerado cuando otro libro de la serie ya lo tomó, y
// nunca sobre un archivo que la serie lee (la base, un reporte, el resumen).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velkor::proceso {

/// Llave de comparación de rutas: dos formas de nombrar el mismo archivo dan la misma (ruta
/// absoluta y normalizada; en Windows sin distinguir mayúsculas, como NTFS).
std::string llave_ruta(const std::filesystem::path& ruta);
/// La misma llave de una ruta escrita en UTF-8.
std::string llave_ruta(const std::string& ruta);

/// La ruta termina en .xlsx, sin distinguir mayúsculas.
bool termina_en_xlsx(const std::string& ruta);

enum class ModoSalida {
    junto_al_reporte,  ///< cada libro en la carpeta de su reporte
    archivo,           ///< un solo reporte y una ruta de libro dada
    carpeta,           ///< todos los libros en una carpeta
};

/// Qué hace la serie con un archivo que ya existe con el nombre de un libro.
enum class Existentes {
    reemplazar,  ///< el lote: se reemplaza (solo los libros de la misma serie se numeran)
    /// La temporada: un archivo que esta serie no escribió para ese mismo reporte puede ser el
    /// libro de otro cliente (los nombres se cortan a 30 caracteres), así que se numera el
    /// nuevo. El libro que esta serie ya escribió para el reporte se reemplaza al procesarlo
    /// de nuevo.
    conservar,
};

class DestinoLibros {
  public:
    /// `reservadas`: rutas en UTF-8 que ningún libro puede tomar.
    DestinoLibros(ModoSalida modo, std::filesystem::path salida,
                  const std::vector<std::string>& reservadas,
                  Existentes existentes = Existentes::reemplazar);

    ModoSalida modo() const { return _modo; }
    const std::filesystem::path& salida() const { return _salida; }
    /// ¿La ruta está reservada (un archivo de la serie o un libro ya dado)?
    bool reservada(const std::filesystem::path& ruta) const;
    /// Reserva otra ruta (un reporte que llega después).
    void reservar(const std::string& ruta);

    /// Ruta del libro de `reporte` con `nombre_sugerido`. En modo archivo, la salida. Si
    /// otro libro de la serie tomó ya ese nombre, o es un archivo reservado, recibe " (2)",
    /// " (3)"… antes de la extensión. Con Existentes::conservar, también si el archivo existe
    /// y no es el que esta serie le dio a `reporte` con el mismo nombre.
    std::filesystem::path para(const std::string& reporte, const std::string& nombre_sugerido);

  private:
    bool _tomada(const std::filesystem::path& candidata, const std::string& reporte) const;

    ModoSalida _modo;
    std::filesystem::path _salida;
    Existentes _existentes;
    std::set<std::string> _reservadas;
    std::map<std::string, std::size_t> _siguiente_numero;  // llave del nombre → próximo número
    std::map<std::string, std::string> _libro_de;          // llave del libro → llave del reporte
    /// Con Existentes::conservar: llave del nombre y llave del reporte → el libro numerado que
    /// se le dio, para que al procesarlo de nuevo lo encuentre sin probar los números de antes.
    std::map<std::pair<std::string, std::string>, std::filesystem::path> _numerado_de;
};

}  // namespace velkor::proceso

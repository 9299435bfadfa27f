// Estilos (xl/styles.xml): lo único que importa al leer valores es si el formato de
// número del estilo de una celda es de fecha, de hora o de tiempo transcurrido.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

/// Qué muestra un formato de número. Un tiempo transcurrido ([h]:mm:ss) es una duración y
/// se lee como número: 10,632 son 255:10:10, no el 10 de enero de 1900.
enum class ClaseFormato : std::uint8_t { numero, fecha, hora, transcurrido };

/// Formatos integrados: de fecha 14–17, 22 y los de Asia oriental (27–31, 34–36, 50–58);
/// de hora 18–21, 32, 33, 45 y 47; de tiempo transcurrido 46.
ClaseFormato clase_de_formato_integrado(std::uint32_t id);

/// Clase de un código de formato propio. Busca d, m, y, h y s fuera de comillas, escapes
/// (\x), rellenos (_x, *x) y corchetes; un corchete de tiempo transcurrido ([h], [mm],
/// [ss]) lo hace transcurrido. Con d o y es fecha; si no, con h o s es hora (la m son
/// minutos); una m sola es el mes. "General" y "[Red]0.00" son números.
ClaseFormato clase_de_codigo(std::string_view codigo);

class ManejadorEstilos : public ManejadorXml {
  public:
    explicit ManejadorEstilos(std::string parte) : _parte(std::move(parte)) {}
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view nombre) override;
    void texto(const char*, std::size_t) override {}

    /// Por índice de estilo de celda (atributo s), la clase de su formato de número.
    std::vector<ClaseFormato> clases_de_estilo() const;

  private:
    std::string _parte;
    bool _raiz_vista = false;
    unsigned _profundidad = 0;
    bool _en_formatos = false;  // dentro de styleSheet/numFmts, la única tabla de formatos
    bool _en_xfs = false;
    std::unordered_map<std::uint32_t, std::string> _formatos;
    std::vector<std::uint32_t> _formato_de_estilo;
};

}  // namespace velkor::xlsx::interno

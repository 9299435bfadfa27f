// Estilos (xl/styles.xml): lo único que importa al leer valores es si el formato de
// número del estilo de una celda es de fecha u hora.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

/// Formatos integrados de fecha y hora: 14–22, 45–47 y los de fecha de Asia oriental
/// (27–36, 50–58).
bool es_formato_integrado_de_fecha(std::uint32_t id);

/// ¿Un código de formato propio muestra fecha u hora? Busca d, m, y, h o s fuera de
/// comillas, escapes (\x), rellenos (_x, *x) y corchetes; dentro de corchetes solo
/// cuentan los tiempos transcurridos ([h], [mm], [ss]). "General" y "[Red]0.00" no.
bool es_codigo_de_fecha(std::string_view codigo);

class ManejadorEstilos : public ManejadorXml {
  public:
    explicit ManejadorEstilos(std::string parte) : _parte(std::move(parte)) {}
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view nombre) override;
    void texto(const char*, std::size_t) override {}

    /// Por índice de estilo de celda (atributo s): ¿es fecha u hora?
    std::vector<bool> estilos_de_fecha() const;

  private:
    std::string _parte;
    bool _raiz_vista = false;
    bool _en_xfs = false;
    std::unordered_map<std::uint32_t, std::string> _formatos;
    std::vector<std::uint32_t> _formato_de_estilo;
};

}  // namespace velkor::xlsx::interno

// Relaciones del paquete (_rels/*.rels): qué parte es el libro, cuáles sus hojas, sus
// textos compartidos y sus estilos. Los destinos se resuelven respecto de la parte que
// los declara y nunca fuera del paquete.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

struct Relacion {
    std::string id;
    std::string tipo;
    std::string destino;  // nombre de parte ya resuelto (sin "/" inicial); vacío si externo
    bool externa = false;
    /// Si el destino no se pudo resolver (sale del paquete), el error que da seguirla.
    std::string error;
};

/// "xl/workbook.xml" → "xl/_rels/workbook.xml.rels"; "" (el paquete) → "_rels/.rels".
std::string ruta_relaciones(std::string_view parte);

/// Resuelve `destino` respecto de la carpeta de `origen` ("" = raíz): decodifica %XX,
/// admite "/" inicial (raíz), "." y "..". Lanza ErrorXlsx si sale del paquete.
std::string resolver_destino(std::string_view origen, std::string_view destino);

/// ¿El tipo de relación termina en "/" + sufijo? Vale para OOXML de transición y estricto.
bool es_tipo(std::string_view tipo, std::string_view sufijo);

class ManejadorRelaciones : public ManejadorXml {
  public:
    ManejadorRelaciones(std::string origen, std::string parte,
                        std::size_t max_relaciones = Limites{}.max_entradas)
        : _origen(std::move(origen)), _parte(std::move(parte)), _max(max_relaciones) {
        _vocabulario = Vocabulario::relaciones;
    }
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view) override {}
    void texto(const char*, std::size_t) override {}
    std::vector<Relacion> relaciones;

  private:
    std::string _origen, _parte;
    std::size_t _max;
    bool _raiz_vista = false;
};

/// Relaciones de una parte; vacías si su archivo .rels no existe.
std::vector<Relacion> leer_relaciones(const Paquete& paquete, std::string_view origen);

}  // namespace velkor::xlsx::interno

// Parte del libro (xl/workbook.xml): las hojas en su orden, la hoja activa y el
// sistema de fechas.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

struct HojaDeclarada {
    std::string nombre;
    std::string id_relacion;
};

class ManejadorLibro : public ManejadorXml {
  public:
    /// Cada hoja es una parte del paquete: no puede haber más hojas que partes.
    explicit ManejadorLibro(std::string parte, std::size_t max_hojas = Limites{}.max_entradas)
        : _parte(std::move(parte)), _max_hojas(max_hojas) {}
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view) override {}
    void texto(const char*, std::size_t) override {}

    std::vector<HojaDeclarada> hojas;
    /// activeTab de la primera vista, si la hay y se lee como número.
    long long pestana_activa = -1;
    bool fecha_1904 = false;

    /// La hoja activa ya acotada: la primera cuando no hay marca o apunta fuera.
    std::size_t hoja_activa() const;

  private:
    std::string _parte;
    std::size_t _max_hojas;
    bool _raiz_vista = false;
    bool _vista_vista = false;
};

/// Atributo booleano de XML Schema ("1"/"true").
bool es_verdadero(const char* v);

}  // namespace velkor::xlsx::interno

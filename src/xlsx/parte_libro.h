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
    explicit ManejadorLibro(std::string parte) : _parte(std::move(parte)) {}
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
    bool _raiz_vista = false;
    bool _vista_vista = false;
};

/// Atributo booleano de XML Schema ("1"/"true").
bool es_verdadero(const char* v);

}  // namespace velkor::xlsx::interno

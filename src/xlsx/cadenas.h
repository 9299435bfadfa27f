// Textos compartidos (xl/sharedStrings.xml): cada <si> es un texto, simple o en tramos
// de texto enriquecido; las lecturas fonéticas (<rPh>) no forman parte del texto.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

/// Todos los textos en un solo bloque con sus desplazamientos: pocos bytes por texto
/// aunque la tabla tenga millones.
class TablaCadenas {
  public:
    std::size_t tamano() const { return _inicios.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t fin = i + 1 < _inicios.size() ? _inicios[i + 1] : _bloque.size();
        return std::string_view(_bloque).substr(_inicios[i], fin - _inicios[i]);
    }
    void empezar() { _inicios.push_back(_bloque.size()); }
    void agregar(std::string_view s) { _bloque.append(s); }

  private:
    std::string _bloque;
    std::vector<std::size_t> _inicios;
};

/// Decodifica los escapes "_xHHHH_" con que OOXML guarda caracteres que XML no admite
/// (por ejemplo _x000D_ para un retorno de carro); "_x005F_" es el guion bajo. Un
/// suplente suelto da U+FFFD; los no caracteres U+FFFE y U+FFFF vuelven como tales.
std::string decodificar_escapes(std::string_view s);

class ManejadorCadenas : public ManejadorXml {
  public:
    explicit ManejadorCadenas(std::string parte) : _parte(std::move(parte)) {}
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view nombre) override;
    void texto(const char* s, std::size_t n) override { _actual.append(s, n); }

    TablaCadenas tabla;

  private:
    std::string _parte;
    std::string _actual;
    bool _raiz_vista = false;
    bool _en_si = false;
    unsigned _en_fonetica = 0;
};

}  // namespace velkor::xlsx::interno

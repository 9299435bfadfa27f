// Recorrido en flujo de una hoja (xl/worksheets/sheetN.xml): cada <c> se convierte en
// un Valor almacenado y se entrega al terminar el elemento; los rangos combinados
// (<mergeCell>, después de los datos) se reúnen en el resumen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xlsx/cadenas.h"
#include "xlsx/formatos_numero.h"
#include "xlsx/xml.h"

namespace velkor::xlsx::interno {

struct ContextoHoja {
    const TablaCadenas* cadenas = nullptr;  // nullptr si el libro no tiene textos compartidos
    const std::vector<ClaseFormato>* clases_de_estilo = nullptr;
    bool fecha_1904 = false;
    std::size_t max_combinados = Limites{}.max_combinados;
    std::size_t max_bytes_celda = Limites{}.max_bytes_celda;
    /// Nombre de la hoja y si es la activa, para decir cuál no es una hoja de cálculo.
    std::string nombre_hoja;
    bool es_activa = false;
    /// Columnas (bit 0 = A) cuyas celdas se arman y entregan.
    std::uint64_t columnas = ~std::uint64_t{0};
    bool todas_las_columnas = true;
};

class ManejadorHoja : public ManejadorXml {
  public:
    ManejadorHoja(std::string parte, const ContextoHoja& contexto,
                  const std::function<void(const Celda&)>& por_celda)
        : _parte(std::move(parte)), _ctx(contexto), _por_celda(por_celda) {}
    void inicio(std::string_view nombre, const char** atributos) override;
    void fin(std::string_view nombre) override;
    void texto(const char* s, std::size_t n) override {
        if (_captura->size() + _en_linea_texto.size() + n > _ctx.max_bytes_celda) _texto_excesivo();
        _captura->append(s, n);
    }

    /// Al terminar el análisis: entrega la última celda si quedó guardada.
    void terminar();

    ResumenHoja resumen;

  private:
    enum class Tipo : std::uint8_t { numero, compartido, formula, en_linea, booleano, error, iso };

    void _empezar_celda(const char** atributos);
    void _terminar_celda();
    void _entregar_pendiente();
    [[noreturn]] void _fallar_celda(const std::string& que) const;
    [[noreturn]] void _texto_excesivo() const;
    std::string _nombre_celda() const;

    std::string _parte;
    ContextoHoja _ctx;
    const std::function<void(const Celda&)>& _por_celda;

    bool _raiz_vista = false;
    bool _en_celda = false;
    bool _entregar = true;  // la celda actual se arma y entrega
    bool _en_en_linea = false;
    unsigned _en_fonetica = 0;
    std::uint32_t _fila = 0;            // fila del último <row> o de la última celda
    std::uint32_t _columna_previa = 0;  // columna de la última celda de esa fila
    std::uint32_t _ultima_fila = 0, _ultima_columna = 0;  // última celda entregada
    // La última celda no traía valor: si la misma celda se repite, no es un desorden y vale
    // la repetición. Una celda así se guarda (pendiente) hasta ver la siguiente, para que
    // quien recibe las celdas las vea una sola vez y en orden.
    bool _ultima_sin_valor = false;
    bool _hay_pendiente = false;
    Celda _pendiente;

    Celda _celda;
    Tipo _tipo = Tipo::numero;
    // Tipo de una celda que no se arma, lo justo para saber si trae valor: el <v> de un
    // t="str", aunque sea de espacios, es un texto; un t="inlineStr" vale por su <is>.
    bool _es_str = false;
    bool _es_en_linea = false;
    std::uint32_t _estilo = 0;
    bool _tiene_v = false;
    bool _tiene_is = false;
    std::string _v;
    std::string _t;
    std::string _en_linea_texto;
    std::string* _captura = &_v;
};

}  // namespace velkor::xlsx::interno

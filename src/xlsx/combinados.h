// Celdas que esconde un rango combinado: las que caen dentro del rango fuera de su celda
// superior izquierda, la única que conserva el valor. Un archivo puede guardar valores en
// las demás, pero ninguna aplicación los muestra: quien copia o mide la hoja los salta.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "xlsx/xlsx.h"

namespace velkor::xlsx {

/// Consulta de celdas escondidas en orden de fila, como las entrega recorrer_hoja. Los
/// rangos entran al llegar a su primera fila y salen pasada la última; un árbol de Fenwick
/// sobre las columnas dice si alguno cubre una columna, así cada consulta cuesta
/// O(log columnas) aunque la hoja traiga muchos rangos.
class CeldasOcultas {
  public:
    explicit CeldasOcultas(const std::vector<RangoCombinado>& rangos);

    /// ¿Esconde algún rango la celda? Entre dos consultas la fila no baja (si baja, se
    /// vuelve a empezar desde la fila 1, que da la misma respuesta más despacio).
    bool oculta(std::uint32_t fila, std::uint32_t columna);

  private:
    void _avanzar(std::uint32_t fila);
    void _sumar(std::uint32_t columna, int delta);
    int _cubiertas(std::uint32_t columna) const;

    std::vector<RangoCombinado> _por_inicio;                         // por fila de inicio
    std::vector<RangoCombinado> _por_fin;                            // por fila de fin
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _esquinas;  // (fila, columna), ordenadas
    std::vector<int> _arbol;  // rangos abiertos que cubren cada columna, acumulados
    std::size_t _entrados = 0, _salidos = 0;
    std::uint32_t _fila = 0;
};

}  // namespace velkor::xlsx

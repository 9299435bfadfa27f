/*
 * Answers whether a merged range hides a cell, sweeping the sheet by row. Ranges sorted by first
 * row add their columns to a Fenwick tree, and the same ranges sorted by last row take them out
 * again. A covered cell is hidden unless it is the top left corner of some range.
 */
#include "xlsx/combinados.h"

#include <algorithm>

#include "xlsx/valores.h"

namespace velkor::xlsx {

CeldasOcultas::CeldasOcultas(const std::vector<RangoCombinado>& rangos) {
    // Un rango de una sola celda no esconde nada.
    for (const auto& r : rangos)
        if (r.fila_inicio != r.fila_fin || r.columna_inicio != r.columna_fin)
            _por_inicio.push_back(r);
    if (_por_inicio.empty()) return;
    _por_fin = _por_inicio;
    std::sort(_por_inicio.begin(), _por_inicio.end(),
              [](const RangoCombinado& a, const RangoCombinado& b) {
                  return a.fila_inicio < b.fila_inicio;
              });
    std::sort(
        _por_fin.begin(), _por_fin.end(),
        [](const RangoCombinado& a, const RangoCombinado& b) { return a.fila_fin < b.fila_fin; });
    _esquinas.reserve(_por_inicio.size());
    for (const auto& r : _por_inicio) _esquinas.emplace_back(r.fila_inicio, r.columna_inicio);
    std::sort(_esquinas.begin(), _esquinas.end());
    // Columns count from 1 and a range closes at columna_fin + 1, so the tree needs indexes up to
    // kMaxColumnas + 1; index 0 is unused.
    _arbol.assign(std::size_t{interno::kMaxColumnas} + 2, 0);
}

bool CeldasOcultas::oculta(std::uint32_t fila, std::uint32_t columna) {
    if (_por_inicio.empty() || columna == 0 || columna > interno::kMaxColumnas) return false;
    _avanzar(fila);
    if (_cubiertas(columna) <= 0) return false;
    return !std::binary_search(_esquinas.begin(), _esquinas.end(), std::make_pair(fila, columna));
}

void CeldasOcultas::_avanzar(std::uint32_t fila) {
    if (fila < _fila) {
        std::fill(_arbol.begin(), _arbol.end(), 0);
        _entrados = _salidos = 0;
    }
    _fila = fila;
    // Primero entran los que ya empezaron; así todo rango que sale ya había entrado.
    for (; _entrados < _por_inicio.size() && _por_inicio[_entrados].fila_inicio <= fila;
         ++_entrados) {
        // Marks only the two ends: for columns 2 to 3 it adds 1 at 2 and -1 at 4, so the prefix
        // sum is 1 at column 3 and 0 at column 4.
        const auto& r = _por_inicio[_entrados];
        _sumar(r.columna_inicio, 1);
        _sumar(r.columna_fin + 1, -1);
    }
    for (; _salidos < _por_fin.size() && _por_fin[_salidos].fila_fin < fila; ++_salidos) {
        const auto& r = _por_fin[_salidos];
        _sumar(r.columna_inicio, -1);
        _sumar(r.columna_fin + 1, 1);
    }
}

void CeldasOcultas::_sumar(std::uint32_t columna, int delta) {
    // The mask isolates the lowest set bit, so 6 updates 6, 8, 16 and so on. The column must be at
    // least 1, because 0 would never advance.
    for (std::size_t i = columna; i < _arbol.size(); i += i & (~i + 1)) _arbol[i] += delta;
}

int CeldasOcultas::_cubiertas(std::uint32_t columna) const {
    int suma = 0;
    for (std::size_t i = columna; i > 0; i -= i & (~i + 1)) suma += _arbol[i];
    return suma;
}

}  // namespace velkor::xlsx

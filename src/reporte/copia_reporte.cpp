/*
 * Gathers, during one pass over a sheet, the cell values and text lengths that a later copy needs.
 * Each cell enters through agregar, which packs its value into byte blocks and, for the first
 * rows, notes its text length. terminar has to come last, because the merged ranges that decide
 * which lengths count arrive with the sheet's summary. Passing the byte limit drops the values but
 * keeps the lengths.
 */
#include "reporte/copia_reporte.h"

#include <algorithm>

#include "texto/texto.h"

namespace velkor::reporte {

void CopiaReporte::agregar(const xlsx::Celda& celda) {
    // Rows and columns count from 1: terminar indexes _largos with columna - 1, which a zero would
    // wrap around.
    if (celda.fila == 0 || celda.columna == 0) return;
    _guardar(celda);
    // El largo se mide aquí y no al copiar: un entero del archivo tiene su texto en dígitos
    // ("42"), que el flujo guardado no conserva.
    if (celda.fila > kFilasParaAnchoCopia) return;
    const std::size_t n = texto::longitud(xlsx::texto_de_valor(celda.valor));
    if (n > 0) _medidas.push_back({celda.fila, celda.columna, n});
}

void CopiaReporte::_guardar(const xlsx::Celda& celda) {
    if (_desbordado) return;
    const xlsx::Valor& v = celda.valor;
    if (v.tipo == xlsx::TipoValor::vacio) return;
    const bool con_texto = v.tipo == xlsx::TipoValor::texto || v.tipo == xlsx::TipoValor::error;
    if (v.tipo == xlsx::TipoValor::texto && v.texto.empty()) return;
    const std::size_t cuerpo = con_texto ? sizeof(std::uint32_t) + v.texto.size() : sizeof(double);
    const std::size_t largo = kCabecera + cuerpo;
    // The limit counts packed bytes, header included, so a number costs 10 + 8 = 18. Once set, the
    // flag makes later calls return at once.
    if (_guardados + largo > _tope || v.texto.size() > UINT32_MAX) {
        _desbordado = true;
        std::vector<std::string>().swap(_bloques);
        return;
    }
    _con_fechas = _con_fechas || v.tipo == xlsx::TipoValor::fecha_hora;
    if (_bloques.empty() || _bloques.back().capacity() - _bloques.back().size() < largo) {
        _bloques.emplace_back();
        // The first block reserves 64 KiB; with 300 KiB stored, the next reserves 300 KiB.
        _bloques.back().reserve(std::max(largo, std::clamp(_guardados, kBloqueMinimo, kBloque)));
    }
    std::string& b = _bloques.back();
    _poner(b, celda.fila);
    _poner(b, celda.columna);
    b.push_back(static_cast<char>(v.tipo));
    b.push_back(static_cast<char>(v.solo_hora ? 1 : 0));
    if (con_texto) {
        _poner(b, static_cast<std::uint32_t>(v.texto.size()));
        b.append(v.texto);
    } else {
        _poner(b, v.numero);
    }
    _guardados += largo;
}

void CopiaReporte::terminar(xlsx::ResumenHoja resumen) {
    // Bajo un rango combinado solo la celda superior izquierda se ve: las demás no cuentan.
    xlsx::CeldasOcultas ocultas(resumen.combinados);
    for (const Medida& m : _medidas) {
        if (ocultas.oculta(m.fila, m.columna)) continue;
        if (_largos.size() < m.columna) _largos.resize(m.columna, 0);
        _largos[m.columna - 1] = std::max(_largos[m.columna - 1], m.largo);
    }
    std::vector<Medida>().swap(_medidas);
    _resumen = std::move(resumen);
    _leida = true;
}

CopiaReporte leer_copia_reporte(const xlsx::LibroXlsx& libro, std::size_t tope_bytes) {
    CopiaReporte copia(tope_bytes);
    // The argument is evaluated before terminar runs, so the cells are already in.
    copia.terminar(
        libro.recorrer_hoja(libro.hoja_activa(), [&](const xlsx::Celda& c) { copia.agregar(c); }));
    return copia;
}

}  // namespace velkor::reporte

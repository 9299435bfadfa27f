#include "reporte/copia_reporte.h"

#include <algorithm>

#include "texto/texto.h"

namespace velkor {

void CopiaReporte::agregar(const xlsx::Celda& celda) {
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
    if (_bytes.size() + kCabecera + cuerpo > _tope || v.texto.size() > UINT32_MAX) {
        _desbordado = true;
        std::string().swap(_bytes);
        return;
    }
    _con_fechas = _con_fechas || v.tipo == xlsx::TipoValor::fecha_hora;
    _poner(celda.fila);
    _poner(celda.columna);
    _bytes.push_back(static_cast<char>(v.tipo));
    _bytes.push_back(static_cast<char>(v.solo_hora ? 1 : 0));
    if (con_texto) {
        _poner(static_cast<std::uint32_t>(v.texto.size()));
        _bytes.append(v.texto);
    } else {
        _poner(v.numero);
    }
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
    copia.terminar(
        libro.recorrer_hoja(libro.hoja_activa(), [&](const xlsx::Celda& c) { copia.agregar(c); }));
    return copia;
}

}  // namespace velkor

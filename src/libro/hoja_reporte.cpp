// Hoja 3, "Reporte Original DIAN": los valores guardados de la hoja activa del reporte.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "libro/interno.h"
#include "texto/texto.h"
#include "xlsx/combinados.h"
#include "xlsx/xlsx.h"

namespace velkor::libro {

namespace {

constexpr const char* kNombre = kHojaReporte;
constexpr std::uint32_t kFilasParaAncho = 40;

// Solo los literales de error que toda aplicación acepta en una fórmula. Cualquier otro
// texto marcado como error en un archivo ajeno se copia como texto: escribirlo como
// fórmula dejaría a un archivo hostil meter fórmulas arbitrarias en el libro.
bool es_literal_de_error(std::string_view s) {
    static constexpr std::string_view conocidos[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                     "#NAME?", "#NUM!",   "#N/A"};
    return std::find(std::begin(conocidos), std::end(conocidos), s) != std::end(conocidos);
}

void escribir_error(lxw_worksheet* hoja, lxw_row_t f, lxw_col_t c, const std::string& literal) {
    // La fórmula del literal muestra el error en la aplicación; el resultado guardado es el
    // mismo literal, para los visores que no recalculan.
    comprobar(
        worksheet_write_formula_str(hoja, f, c, ("=" + literal).c_str(), nullptr, literal.c_str()),
        kNombre, f, c);
}

void copiar_celda(lxw_worksheet* hoja, const Estilos& e, const xlsx::Celda& celda) {
    const lxw_row_t f = celda.fila - 1;
    const lxw_col_t c = static_cast<lxw_col_t>(celda.columna - 1);
    const xlsx::Valor& v = celda.valor;
    switch (v.tipo) {
        case xlsx::TipoValor::vacio:
            return;
        case xlsx::TipoValor::texto:
            if (!v.texto.empty()) escribir_texto(hoja, kNombre, f, c, v.texto, nullptr);
            return;
        case xlsx::TipoValor::numero:
            if (std::isfinite(v.numero))
                comprobar(worksheet_write_number(hoja, f, c, v.numero, nullptr), kNombre, f, c);
            else
                escribir_error(hoja, f, c, "#NUM!");
            return;
        case xlsx::TipoValor::booleano:
            comprobar(worksheet_write_boolean(hoja, f, c, v.numero != 0.0, nullptr), kNombre, f, c);
            return;
        case xlsx::TipoValor::fecha_hora:
            if (std::isfinite(v.numero))
                comprobar(worksheet_write_number(hoja, f, c, v.numero,
                                                 v.solo_hora ? e.hora : e.fecha_hora),
                          kNombre, f, c);
            else
                escribir_error(hoja, f, c, "#NUM!");
            return;
        case xlsx::TipoValor::error:
            if (es_literal_de_error(v.texto))
                escribir_error(hoja, f, c, v.texto);
            else
                escribir_texto(hoja, kNombre, f, c, v.texto, nullptr);
            return;
    }
}

// Celdas con valor de la hoja activa, guardadas en la primera lectura para no releer el
// reporte al escribir la copia. Cada una va en un flujo de bytes: fila, columna, tipo, solo
// hora y luego el número (8 bytes) o el largo y los bytes del texto. Las vacías y los textos
// vacíos no escriben nada y no se guardan. Pasado el tope, lo guardado se suelta y la copia
// vuelve a leer el reporte: la memoria queda acotada aunque un archivo hostil repita mil
// veces un texto compartido enorme.
class CeldasGuardadas {
  public:
    explicit CeldasGuardadas(std::size_t tope_bytes) : _tope(tope_bytes) {}

    bool completas() const { return !_desbordado; }

    void agregar(const xlsx::Celda& celda) {
        if (_desbordado) return;
        const xlsx::Valor& v = celda.valor;
        if (v.tipo == xlsx::TipoValor::vacio) return;
        const bool con_texto = v.tipo == xlsx::TipoValor::texto || v.tipo == xlsx::TipoValor::error;
        if (v.tipo == xlsx::TipoValor::texto && v.texto.empty()) return;
        const std::size_t cuerpo =
            con_texto ? sizeof(std::uint32_t) + v.texto.size() : sizeof(double);
        if (_bytes.size() + kCabecera + cuerpo > _tope || v.texto.size() > UINT32_MAX) {
            _desbordado = true;
            std::string().swap(_bytes);
            return;
        }
        poner(celda.fila);
        poner(celda.columna);
        _bytes.push_back(static_cast<char>(v.tipo));
        _bytes.push_back(static_cast<char>(v.solo_hora ? 1 : 0));
        if (con_texto) {
            poner(static_cast<std::uint32_t>(v.texto.size()));
            _bytes.append(v.texto);
        } else {
            poner(v.numero);
        }
    }

    // Entrega las celdas en el orden de lectura; la celda se reutiliza de una a otra.
    template <class PorCelda>
    void recorrer(PorCelda&& por_celda) const {
        xlsx::Celda celda;
        std::size_t i = 0;
        while (i < _bytes.size()) {
            sacar(i, celda.fila);
            sacar(i, celda.columna);
            xlsx::Valor& v = celda.valor;
            v.tipo = static_cast<xlsx::TipoValor>(_bytes[i++]);
            v.solo_hora = _bytes[i++] != 0;
            if (v.tipo == xlsx::TipoValor::texto || v.tipo == xlsx::TipoValor::error) {
                std::uint32_t n = 0;
                sacar(i, n);
                v.texto.assign(_bytes, i, n);
                v.numero = 0.0;
                i += n;
            } else {
                sacar(i, v.numero);
                v.texto.clear();
            }
            por_celda(celda);
        }
    }

  private:
    static constexpr std::size_t kCabecera = 2 * sizeof(std::uint32_t) + 2;

    template <class T>
    void poner(T x) {
        char b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T));
        _bytes.append(b, sizeof(T));
    }
    template <class T>
    void sacar(std::size_t& i, T& x) const {
        std::memcpy(&x, _bytes.data() + i, sizeof(T));
        i += sizeof(T);
    }

    std::string _bytes;
    std::size_t _tope;
    bool _desbordado = false;
};

void copiar(lxw_workbook* libro, const Estilos& e, const std::string& ruta,
            std::string_view nombre_contribuyente, std::size_t tope_bytes) {
    // Paso 1: abrir y leer la hoja activa entera antes de crear la hoja de copia, para que
    // un reporte ilegible deje el libro con dos hojas y no con una copia a medias. La misma
    // lectura guarda los valores, da el largo de texto de las celdas de las filas 1 a 40 y
    // los rangos combinados, que van al final del archivo: el largo de cada columna y las
    // celdas escondidas se deciden después.
    const xlsx::LibroXlsx origen = xlsx::LibroXlsx::abrir(ruta);
    const std::size_t activa = origen.hoja_activa();
    struct Medida {
        std::uint32_t fila, columna;
        std::size_t largo;
    };
    std::vector<Medida> medidas;
    CeldasGuardadas guardadas(tope_bytes);
    const xlsx::ResumenHoja resumen = origen.recorrer_hoja(activa, [&](const xlsx::Celda& celda) {
        if (celda.fila != 0 && celda.columna != 0) guardadas.agregar(celda);
        if (celda.fila > kFilasParaAncho || celda.columna == 0) return;
        const std::size_t n = texto::longitud(xlsx::texto_de_valor(celda.valor));
        if (n > 0) medidas.push_back({celda.fila, celda.columna, n});
    });
    std::vector<std::size_t> largo;
    xlsx::CeldasOcultas ocultas_al_medir(resumen.combinados);
    for (const Medida& m : medidas) {
        if (ocultas_al_medir.oculta(m.fila, m.columna)) continue;
        if (largo.size() < m.columna) largo.resize(m.columna, 0);
        largo[m.columna - 1] = std::max(largo[m.columna - 1], m.largo);
    }

    // Paso 2.
    lxw_worksheet* hoja = workbook_add_worksheet(libro, kNombre);
    if (!hoja) throw std::runtime_error("no se pudo crear la hoja «Reporte Original DIAN»");
    // Los reportes son anchos: apaisada, con la fila 1 repetida en cada página.
    preparar_impresion(hoja, kNombre, {.horizontal = true, .ultima_fila_repetida = 0},
                       nombre_contribuyente);

    // Paso 3: cada valor en su posición, desde lo guardado o, si no cupo, con una segunda
    // lectura en flujo. Las celdas van en orden de fila, como exige el modo de memoria
    // constante. Bajo un rango combinado solo la celda superior izquierda tiene valor: lo
    // que el archivo guarde en las demás no se ve en ninguna aplicación y no se copia.
    xlsx::CeldasOcultas ocultas(resumen.combinados);
    auto copiar_visible = [&](const xlsx::Celda& celda) {
        if (celda.fila == 0 || celda.columna == 0) return;
        if (ocultas.oculta(celda.fila, celda.columna)) return;
        copiar_celda(hoja, e, celda);
    };
    if (guardadas.completas())
        guardadas.recorrer(copiar_visible);
    else
        origen.recorrer_hoja(activa, copiar_visible);

    // Paso 4: ancho L + 3 entre 12 y 60; columnas vecinas de igual ancho van en un tramo.
    const std::uint32_t columnas = std::max<std::uint32_t>(1, resumen.ultima_columna);
    auto ancho_de = [&](std::uint32_t c) {
        const std::size_t l = c < largo.size() ? largo[c] : 0;
        return static_cast<double>(std::clamp<std::size_t>(l + 3, 12, 60));
    };
    std::uint32_t inicio = 0;
    for (std::uint32_t c = 1; c <= columnas; ++c) {
        if (c == columnas || ancho_de(c) != ancho_de(inicio)) {
            fijar_ancho(hoja, kNombre, static_cast<lxw_col_t>(inicio),
                        static_cast<lxw_col_t>(c - 1), ancho_de(inicio));
            inicio = c;
        }
    }
}

}  // namespace

std::optional<std::string> copiar_reporte_original(lxw_workbook* libro, const Estilos& e,
                                                   const std::string& ruta,
                                                   std::string_view nombre_contribuyente,
                                                   std::size_t tope_bytes) {
    try {
        copiar(libro, e, ruta, nombre_contribuyente, tope_bytes);
        return std::nullopt;
    } catch (const std::exception& ex) {
        return "Error al duplicar original: " + std::string(ex.what());
    } catch (...) {
        return std::string("Error al duplicar original: error desconocido");
    }
}

}  // namespace velkor::libro

// Libro de la comparación: una hoja "Comparación" con el aspecto del Libro Maestro (sus
// mismos estilos), encabezado fijo y autofiltro, y los totales por grupo al final.
#include <xlsxwriter.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "comparacion/comparacion.h"
#include "escritura/celdas.h"
#include "escritura/formatos.h"
#include "escritura/guardado.h"
#include "texto/texto.h"

namespace velkor::comparacion {

namespace {

using namespace escritura;

constexpr const char* kNombre = "Comparaci\u00f3n";
// Zero-based, so this is row 4 in the spreadsheet: the title and subtitle take the first two rows,
// the third stays empty and the data starts at index 4.
constexpr lxw_row_t kFilaEncabezado = 3;
// Zero-based index of column I. The loops over titulos and anchos run up to it, so both arrays
// need one entry per column.
constexpr lxw_col_t kUltimaColumna = 8;

// The library counts rows from 0 and formulas count from 1: index 4 gives "5".
std::string fila_texto(lxw_row_t fila0) {
    return texto::entero(static_cast<long long>(fila0) + 1);
}

// Both ends are included: suma('E', 4, 9) gives "=SUM(E5:E10)".
std::string suma(char columna, lxw_row_t primera, lxw_row_t ultima) {
    return std::string("=SUM(") + columna + fila_texto(primera) + ":" + columna +
           fila_texto(ultima) + ")";
}

// The formats belong to the workbook, so these pointers are valid only while it is open.
struct Formatos {
    Estilos e;
    lxw_format* porcentaje;
};

void escribir_encabezado(lxw_worksheet* hoja, const Formatos& f) {
    static constexpr const char* titulos[] = {"Tercero",    "Concepto",         "Grupo",
                                              "Subgrupo",   "Valor anterior",   "Valor actual",
                                              "Diferencia", "Variaci\u00f3n %", "Estado"};
    comprobar(worksheet_set_row(hoja, kFilaEncabezado, 25, nullptr), kNombre, kFilaEncabezado, 0);
    for (lxw_col_t c = 0; c <= kUltimaColumna; ++c) {
        // The four text columns and the state have left-aligned headings; the numeric columns 4 to
        // 7 are centred.
        const bool texto = c < 4 || c == kUltimaColumna;
        escribir_texto(hoja, kNombre, kFilaEncabezado, c, titulos[c],
                       texto ? f.e.encabezado_izq : f.e.encabezado_centro);
    }
}

void escribir_fila(lxw_worksheet* hoja, const Formatos& f, lxw_row_t fila,
                   const FilaComparacion& r) {
    const Estilos& e = f.e;
    comprobar(worksheet_set_row(hoja, fila, 19, nullptr), kNombre, fila, 0);
    escribir_texto(hoja, kNombre, fila, 0, r.tercero, e.detalle_b);
    escribir_texto(hoja, kNombre, fila, 1, r.concepto, e.detalle_b);
    escribir_texto(hoja, kNombre, fila, 2, r.grupo, e.detalle_b);
    escribir_texto(hoja, kNombre, fila, 3, r.subgrupo, e.detalle_b);
    // Columns 4, 5 and 6 are E, F and G, the letters that escribir_total puts in its formulas;
    // moving one means changing both places.
    escribir_monto(hoja, kNombre, fila, 4, r.valor_anterior, e.detalle_c);
    escribir_monto(hoja, kNombre, fila, 5, r.valor_actual, e.detalle_c);
    escribir_monto(hoja, kNombre, fila, 6, r.diferencia(), e.detalle_c);
    // Relativa al valor absoluto anterior, para que un aumento sea positivo aunque el valor
    // anterior fuera negativo. Sin valor anterior no hay base: la celda queda vacía.
    if (r.valor_anterior != 0.0) {
        // Going from -100 to 50 gives 150 / 100 = 1.5, shown as 150.0%.
        escribir_monto(hoja, kNombre, fila, 7, r.diferencia() / std::fabs(r.valor_anterior),
                       f.porcentaje);
    } else {
        // The blank is written with its format because the library ignores a blank cell that has
        // none.
        comprobar(worksheet_write_blank(hoja, fila, 7, f.porcentaje), kNombre, fila, 7);
    }
    escribir_texto(hoja, kNombre, fila, 8, texto_estado(r.estado), e.detalle_b);
}

// A run of consecutive rows of one group, with zero-based inclusive ends. The view points into the
// rows of the comparison, which outlive it.
struct Total {
    std::string_view grupo;
    lxw_row_t primera, ultima;
    double anterior = 0.0, actual = 0.0, diferencia = 0.0;
};

void escribir_total(lxw_worksheet* hoja, const Formatos& f, lxw_row_t fila, const Total& t) {
    const Estilos& e = f.e;
    comprobar(worksheet_set_row(hoja, fila, 22, nullptr), kNombre, fila, 0);
    escribir_texto(hoja, kNombre, fila, 0, "TOTAL " + texto::a_mayusculas(t.grupo), e.total_a);
    // The columns with no total still get a styled blank, so the band runs unbroken from the first
    // column to the last.
    for (const lxw_col_t c : {lxw_col_t{1}, lxw_col_t{2}, lxw_col_t{3}, lxw_col_t{7}, lxw_col_t{8}})
        comprobar(worksheet_write_blank(hoja, fila, c, e.total_b), kNombre, fila, c);
    // The sum gathered while writing the rows goes along as the stored result, so a reader that
    // does not recalculate still has a figure to show.
    escribir_formula(hoja, kNombre, fila, 4, suma('E', t.primera, t.ultima), t.anterior, e.total_c);
    escribir_formula(hoja, kNombre, fila, 5, suma('F', t.primera, t.ultima), t.actual, e.total_c);
    escribir_formula(hoja, kNombre, fila, 6, suma('G', t.primera, t.ultima), t.diferencia,
                     e.total_c);
}

void escribir_hoja(lxw_workbook* libro, const Comparacion& c) {
    lxw_worksheet* hoja = workbook_add_worksheet(libro, kNombre);
    if (!hoja) throw std::runtime_error("No se pudo crear la hoja \u00abComparaci\u00f3n\u00bb.");
    const Formatos f{crear_estilos(libro), crear_variante(libro, &Estilos::detalle_c, "0.0%")};
    // En memoria constante el autofiltro no admite filas ya escritas: se fija antes, sobre el
    // encabezado y las filas que vendrán.
    const auto ultima_dato = static_cast<lxw_row_t>(kFilaEncabezado + c.filas.size());
    // Ten rows give 3 + 10 = 13 as the last row, which keeps the totals out of the filter; with no
    // rows the range is the heading alone.
    comprobar(worksheet_autofilter(hoja, kFilaEncabezado, 0, ultima_dato, kUltimaColumna), kNombre,
              kFilaEncabezado, 0);
    // Nueve columnas: la página va apaisada, con los títulos repetidos como en el Libro.
    preparar_impresion(hoja, kNombre, {.horizontal = true, .ultima_fila_repetida = kFilaEncabezado},
                       c.actual.nombre);

    // From here on rows are written from top to bottom, because in constant memory a row cannot be
    // revisited once a later one has begun.
    escribir_texto(hoja, kNombre, 0, 0,
                   "COMPARACI\u00d3N DE REPORTES DE EX\u00d3GENA - " + c.actual.nombre, f.e.titulo);
    std::string subtitulo = "AG " + texto::entero(c.anterior.ano_gravable) + " \u2192 AG " +
                            texto::entero(c.actual.ano_gravable) + " | NIT/CC: " + c.actual.nit;
    if (auto aviso = aviso_nit_distinto(c)) subtitulo += " | ATENCI\u00d3N: " + *aviso;
    escribir_texto(hoja, kNombre, 1, 0, subtitulo, f.e.subtitulo);
    escribir_encabezado(hoja, f);

    // Las filas llegan agrupadas: cada grupo ocupa un tramo seguido, que su total suma.
    std::vector<Total> totales;
    lxw_row_t fila = kFilaEncabezado + 1;
    // This relies on the order left by comparar_reportes: a group split into two runs would get
    // two totals. "N/A" rows advance the row counter but open no total.
    for (const FilaComparacion& r : c.filas) {
        escribir_fila(hoja, f, fila, r);
        if (r.grupo != "N/A") {
            if (totales.empty() || totales.back().grupo != r.grupo)
                totales.push_back({r.grupo, fila, fila});
            Total& t = totales.back();
            // The range grows with each row of the group: one occupying indices 4 to 6 ends up
            // summed as E5:E7.
            t.ultima = fila;
            t.anterior += r.valor_anterior;
            t.actual += r.valor_actual;
            t.diferencia += r.diferencia();
        }
        ++fila;
    }
    ++fila;  // una fila vacía antes de los totales
    // With ten data rows at indices 4 to 13, index 14 stays empty and the first total goes at 15.
    for (const Total& t : totales) escribir_total(hoja, f, fila++, t);

    // Freezes everything through the heading. Panes and column widths are sheet settings and not
    // row data, so they can be set after the rows.
    worksheet_freeze_panes(hoja, kFilaEncabezado + 1, 0);
    static constexpr double anchos[] = {46, 60, 14, 34, 20, 20, 20, 14, 16};
    for (lxw_col_t col = 0; col <= kUltimaColumna; ++col)
        fijar_ancho(hoja, kNombre, col, col, anchos[col]);
}

}  // namespace

void escribir_libro_comparacion(const Comparacion& c, const std::string& ruta) {
    // escribir_hoja only fills the sheet and reports a failure by throwing; saving is left to
    // guardar_libro.
    guardar_libro(ruta, true, [&](lxw_workbook* libro) { escribir_hoja(libro, c); });
}

}  // namespace velkor::comparacion

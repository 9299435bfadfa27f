// Resumen de clientes: las mismas celdas en CSV (texto) y en .xlsx (números con formato).
#include "resumen/resumen.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "conocimiento/csv.h"
#include "conocimiento/formula_csv.h"
#include "escritura/celdas.h"
#include "escritura/formatos.h"
#include "escritura/guardado.h"
#include "sistema/archivos.h"
#include "texto/texto.h"

namespace velkor::resumen {

namespace {

constexpr const char* kHoja = "Resumen de Clientes";

// Each value is both the index into a row's cells and the zero-based sheet column, so the order
// must match the titles in columnas_resumen. A new column goes in both places at the same
// position, before kNumColumnas, which sizes the rows.
enum Columna {
    kReporte,
    kContribuyente,
    kNit,
    kAno,
    kFilas,
    kPorRevisar,
    kPatrimonio,
    kDeudas,
    kIngresos,
    kConsumos,
    kCompras,
    kUvt,
    kPatrimonioUvt,
    kIngresosUvt,
    kDebeDeclarar,
    kMotivo,
    kVence,
    kDiasRestantes,
    kLibroMaestro,
    kNumColumnas
};

// Only the path's ASCII capitals are lowered, so "A.CSV" matches ".csv" but the extension passed
// in must already be lowercase. The length check keeps the subtraction from going before the start
// of the path.
bool termina_en(const std::string& ruta, std::string_view ext) {
    if (ruta.size() < ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), ruta.end() - ext.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}

// Monto para el CSV: coma decimal, sin miles, centavos solo si los hay ("18452300,55").
std::string monto_csv(double v) {
    // The empty text also makes escribir_xlsx leave the cell blank, so both outputs agree on a
    // non-finite amount.
    if (!std::isfinite(v)) return "";
    const long long c = std::llround(v * 100.0);
    // The sign is set apart and the digits come from the magnitude, since % on a negative would
    // give negative digits: -1234.5 becomes 123450 and then "-1234,50".
    const long long a = c < 0 ? -c : c;
    std::string r = (c < 0 ? "-" : "") + std::to_string(a / 100);
    if (a % 100 != 0) {
        r += ',';
        r += static_cast<char>('0' + a % 100 / 10);
        r += static_cast<char>('0' + a % 10);
    }
    return r;
}

// Qué lleva cada celda de una fila: texto, monto, entero con miles, entero sin miles o fecha
// (número de serie de la hoja de cálculo: días desde el 30 de diciembre de 1899).
enum class Tipo { texto, pesos, miles, entero, fecha };
constexpr long long kSerieDe1970 = 25569;
// The CSV uses texto and the workbook uses numero for every type except texto. Both must be filled
// for a numeric cell, because an empty texto marks it as blank whatever numero holds.
struct Celda {
    Tipo tipo = Tipo::texto;
    std::string texto;  // vacío: celda en blanco
    double numero = 0.0;
};

// Builds the one row that both outputs share. Cells start as empty text, so a column that is not
// assigned stays blank without shifting the others.
std::vector<Celda> celdas_de(const FilaResumen& f, const Fecha& hoy) {
    std::vector<Celda> c(kNumColumnas);
    c[kReporte].texto = f.reporte;
    // A failed report keeps only its name and the error, which takes the place of the workbook
    // path in the last column.
    if (f.error) {
        c[kLibroMaestro].texto = *f.error;
        return c;
    }
    auto numero = [&](Columna col, Tipo tipo, double v, std::string texto) {
        c[col] = {tipo, std::move(texto), v};
    };
    c[kContribuyente].texto = f.info.nombre;
    c[kNit].texto = f.info.nit;
    numero(kAno, Tipo::entero, f.info.ano_gravable, std::to_string(f.info.ano_gravable));
    numero(kFilas, Tipo::entero, static_cast<double>(f.filas), std::to_string(f.filas));
    numero(kPorRevisar, Tipo::entero, static_cast<double>(f.por_revisar),
           std::to_string(f.por_revisar));
    c[kLibroMaestro].texto = f.libro_maestro;
    if (f.vencimiento && f.vencimiento->fecha) {
        const Fecha& vence = *f.vencimiento->fecha;
        // The serial adds the two day counts: 2025-08-12 is day 20312 since 1970, and 20312 +
        // 25569 = 45881.
        numero(kVence, Tipo::fecha, static_cast<double>(dias_desde_1970(vence) + kSerieDe1970),
               fecha_iso(vence));
        // Counting from today to the deadline gives a positive number while time remains, 0 on the
        // day itself and a negative one once it has passed.
        const long long dias = dias_entre(hoy, vence);
        numero(kDiasRestantes, Tipo::entero, static_cast<double>(dias), std::to_string(dias));
    } else if (f.vencimiento) {
        // With no date the reason goes in the deadline column as text, and the remaining days stay
        // blank.
        c[kVence].texto = "Sin fecha: " + f.vencimiento->razon;
    }
    // This exit comes after the deadline is filled in, so a row without indicators still shows it.
    if (!f.indicadores) return c;
    const Indicadores& ind = *f.indicadores;
    numero(kPatrimonio, Tipo::pesos, ind.patrimonio_bruto, monto_csv(ind.patrimonio_bruto));
    numero(kDeudas, Tipo::pesos, ind.deudas, monto_csv(ind.deudas));
    numero(kIngresos, Tipo::pesos, ind.ingresos_brutos, monto_csv(ind.ingresos_brutos));
    numero(kConsumos, Tipo::pesos, ind.consumos_tarjeta, monto_csv(ind.consumos_tarjeta));
    numero(kCompras, Tipo::pesos, ind.compras_factura, monto_csv(ind.compras_factura));
    // Without the year's UVT these three columns stay blank, while the peso amounts and the reason
    // are still written.
    if (ind.uvt && ind.en_uvt) {
        numero(kUvt, Tipo::miles, static_cast<double>(*ind.uvt), std::to_string(*ind.uvt));
        numero(kPatrimonioUvt, Tipo::miles, static_cast<double>(ind.en_uvt->patrimonio_bruto),
               std::to_string(ind.en_uvt->patrimonio_bruto));
        numero(kIngresosUvt, Tipo::miles, static_cast<double>(ind.en_uvt->ingresos_brutos),
               std::to_string(ind.en_uvt->ingresos_brutos));
    }
    c[kDebeDeclarar].texto = ind.debe_declarar;
    c[kMotivo].texto = ind.motivo;
    return c;
}

// Lo que muestra la hoja de cálculo, para calcular el ancho de la columna.
std::string texto_visible(const Celda& c) {
    // Amounts are measured with their thousands separators, which the CSV text lacks: 18452300
    // takes 8 characters there but "$18.452.300" takes 11.
    if (c.texto.empty()) return "";
    switch (c.tipo) {
        case Tipo::pesos:
            return formatear_pesos(c.numero);
        case Tipo::miles:
            return formatear_miles(std::llround(c.numero));
        default:
            return c.texto;
    }
}

// Writes the titles, then the data while tracking the widest text per column, and sets widths and
// filter last because both depend on all the rows.
void escribir_xlsx(const std::string& ruta, const std::vector<FilaResumen>& filas,
                   const Fecha& hoy) {
    escritura::guardar_libro(ruta, false, [&](lxw_workbook* w) {
        const escritura::FormatosTabla f = escritura::crear_formatos_tabla(w);
        lxw_worksheet* hoja = workbook_add_worksheet(w, kHoja);
        if (!hoja) throw std::runtime_error("No se pudo crear la hoja «Resumen de Clientes».");

        const auto& titulos = columnas_resumen();
        std::vector<std::size_t> ancho(kNumColumnas);
        escritura::comprobar(worksheet_set_row(hoja, 0, 25, nullptr), kHoja, 0, 0);
        for (lxw_col_t col = 0; col < kNumColumnas; ++col) {
            escritura::escribir_texto(hoja, kHoja, 0, col, titulos[col], f.encabezado);
            // El botón del filtro ocupa unos tres caracteres junto al título.
            ancho[col] = texto::longitud(titulos[col]) + 4;
        }
        lxw_row_t fila = 1;
        for (const FilaResumen& r : filas) {
            const std::vector<Celda> celdas = celdas_de(r, hoy);
            for (lxw_col_t col = 0; col < kNumColumnas; ++col) {
                const Celda& c = celdas[col];
                // Emptiness is tested before the type, otherwise a numeric cell with no text would
                // be written as a number. The format is passed because the library skips a blank
                // cell that has none.
                if (c.texto.empty()) {
                    escritura::comprobar(worksheet_write_blank(hoja, fila, col, f.texto), kHoja,
                                         fila, col);
                } else if (c.tipo == Tipo::texto) {
                    escritura::escribir_texto(hoja, kHoja, fila, col, c.texto, f.texto);
                } else {
                    lxw_format* formato = c.tipo == Tipo::pesos   ? f.pesos
                                          : c.tipo == Tipo::miles ? f.miles
                                          : c.tipo == Tipo::fecha ? f.fecha
                                                                  : f.entero;
                    escritura::comprobar(worksheet_write_number(hoja, fila, col, c.numero, formato),
                                         kHoja, fila, col);
                }
                ancho[col] = std::max(ancho[col], texto::longitud(texto_visible(c)) + 2);
            }
            ++fila;
        }
        // The cap of 100 keeps a long reason or error message from stretching its column without
        // limit.
        for (lxw_col_t col = 0; col < kNumColumnas; ++col)
            escritura::fijar_ancho(hoja, kHoja, col, col,
                                   static_cast<double>(std::min<std::size_t>(ancho[col], 100)));
        worksheet_freeze_panes(hoja, 1, 0);
        // fila is already one past the last row written, hence the subtraction; with no reports it
        // is 1 and the filter covers just the titles.
        escritura::comprobar(worksheet_autofilter(hoja, 0, 0, fila - 1, kNumColumnas - 1), kHoja, 0,
                             0);
    });
}

}  // namespace

// The list is built once and returned by reference. It needs kNumColumnas entries, since
// escribir_xlsx indexes it by column without checking its size.
const std::vector<std::string>& columnas_resumen() {
    static const std::vector<std::string> columnas = {"Reporte",
                                                      "Contribuyente",
                                                      "NIT/CC",
                                                      "Año gravable",
                                                      "Filas",
                                                      "Por revisar",
                                                      "Patrimonio bruto",
                                                      "Deudas",
                                                      "Ingresos brutos",
                                                      "Consumos con tarjeta",
                                                      "Compras con factura electrónica",
                                                      "UVT",
                                                      "Patrimonio en UVT",
                                                      "Ingresos en UVT",
                                                      "Debe declarar",
                                                      "Motivo",
                                                      "Vence",
                                                      "Días restantes",
                                                      "Libro Maestro"};
    return columnas;
}

std::vector<std::string> celdas_csv_resumen(const FilaResumen& fila, Fecha hoy) {
    // Los números se escriben como números; el texto que empiece como una fórmula, protegido.
    std::vector<std::string> r;
    // Numeric cells skip the protection because a negative amount or an overdue day count starts
    // with "-", which can also open a formula. Moving the text out is fine, as the row is a
    // temporary that lives until the loop ends.
    for (Celda& c : celdas_de(fila, hoy))
        r.push_back(c.tipo == Tipo::texto ? conocimiento::proteger_de_formula(std::move(c.texto))
                                          : std::move(c.texto));
    return r;
}

std::string formatear_resumen_csv(const std::vector<FilaResumen>& filas, Fecha hoy) {
    // The leading bytes are the UTF-8 byte order mark, which lets spreadsheet programs recognise
    // the encoding and show accented titles correctly.
    std::string csv = "\xEF\xBB\xBF" + conocimiento::formatear_registro_csv(columnas_resumen());
    for (const FilaResumen& f : filas)
        csv += conocimiento::formatear_registro_csv(celdas_csv_resumen(f, hoy));
    return csv;
}

// Accepts the same extensions as escribir_resumen, so a path that passes here does not reach its
// invalid_argument.
bool es_ruta_de_resumen(const std::string& ruta) {
    return termina_en(ruta, ".csv") || termina_en(ruta, ".xlsx");
}

// The extension alone picks the format, and an unsupported one throws before anything is written.
void escribir_resumen(const std::string& ruta, const std::vector<FilaResumen>& filas, Fecha hoy) {
    if (termina_en(ruta, ".csv")) {
        sistema::reemplazar_archivo(ruta, formatear_resumen_csv(filas, hoy));
    } else if (termina_en(ruta, ".xlsx")) {
        escribir_xlsx(ruta, filas, hoy);
    } else {
        throw std::invalid_argument("el resumen debe terminar en .csv o .xlsx: «" + ruta + "».");
    }
}

}  // namespace velkor::resumen

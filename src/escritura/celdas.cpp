// Escritura de celdas, hojas e impresión, con cada fallo de libxlsxwriter dicho en español.
#include "escritura/celdas.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "texto/texto.h"

namespace velkor::escritura {

static_assert(std::is_same_v<Fila, lxw_row_t> && std::is_same_v<Columna, lxw_col_t>);

namespace {

std::string referencia(lxw_row_t fila, lxw_col_t columna) {
    std::string letras;
    unsigned c = static_cast<unsigned>(columna) + 1;
    while (c > 0) {
        --c;
        letras.insert(letras.begin(), static_cast<char>('A' + c % 26));
        c /= 26;
    }
    return letras + texto::entero(static_cast<long long>(fila) + 1);
}

bool es_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string describir_error_lxw(int err) {
    switch (err) {
        case LXW_NO_ERROR:
            return "sin error";
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "no hay memoria suficiente";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "no se pudo crear el archivo";
        case LXW_ERROR_CREATING_TMPFILE:
            return "no se pudo crear un archivo temporal de trabajo";
        case LXW_ERROR_READING_TMPFILE:
            return "no se pudo leer un archivo temporal de trabajo";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "falló la escritura comprimida del archivo (¿disco lleno?)";
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return "el texto supera los 32.767 caracteres que admite una celda";
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            return "la hoja no admite más de 1.048.576 filas ni más de 16.384 columnas";
        default:
            return "error del escritor de libros (código " +
                   texto::entero(static_cast<long long>(err)) + ")";
    }
}

void comprobar(int err, const char* hoja, lxw_row_t fila, lxw_col_t columna) {
    if (err == LXW_NO_ERROR) return;
    throw std::runtime_error("No se pudo escribir la celda " + referencia(fila, columna) +
                             " de la hoja «" + hoja + "»: " + describir_error_lxw(err) + ".");
}

// Prepara un texto para la celda: un "_xHHHH_" literal se protege como "_x005F_xHHHH_" (si no,
// Excel lo leería como escape), y lo que XML no admite tal cual sale en su escape: el NUL
// (cortaría la cadena de C) y los no caracteres U+FFFE y U+FFFF (dejarían la hoja ilegible).
std::string preparar_texto(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    // Los tramos sin "_", NUL ni 0xEF (el primer byte de U+FFFE y U+FFFF) pasan enteros.
    std::size_t copiado = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c != '_' && c != '\0' && c != '\xEF') continue;
        if (c == '_' && i + 6 < texto.size() && texto[i + 1] == 'x' && es_hex(texto[i + 2]) &&
            es_hex(texto[i + 3]) && es_hex(texto[i + 4]) && es_hex(texto[i + 5]) &&
            texto[i + 6] == '_') {
            r.append(texto, copiado, i - copiado);
            r += "_x005F";
            copiado = i;  // el "_" sigue, tal cual
        } else if (c == '\0') {
            r.append(texto, copiado, i - copiado);
            r += "_x0000_";
            copiado = i + 1;
        } else if (c == '\xEF' && i + 2 < texto.size() && texto[i + 1] == '\xBF' &&
                   (texto[i + 2] == '\xBE' || texto[i + 2] == '\xBF')) {
            r.append(texto, copiado, i - copiado);
            r += texto[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
            copiado = i + 1;
        }
    }
    r.append(texto, copiado, texto.size() - copiado);
    return r;
}

namespace {

// Verdadero si preparar_texto devolvería el texto tal cual: sin "_", NUL ni 0xEF.
bool sin_escapes(std::string_view texto) {
    // Tres búsquedas de memchr recorren el texto más rápido que una pasada byte a byte.
    for (const char c : {'_', '\0', '\xEF'})
        if (std::memchr(texto.data(), c, texto.size())) return false;
    return true;
}

// `cadena` ya preparada y terminada en NUL, de `bytes` bytes.
void escribir_preparada(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila,
                        lxw_col_t columna, const char* cadena, std::size_t bytes,
                        lxw_format* formato) {
    // worksheet_write_string guarda siempre una celda de texto: un "=" inicial no la vuelve
    // fórmula. Un texto vacío con formato queda como celda en blanco con ese formato.
    // libxlsxwriter cuenta la fila en las dimensiones de la hoja antes de rechazar un texto
    // demasiado largo: si era la primera celda de su fila, la hoja diría tener una fila que
    // nunca se escribe y la comprobación del libro guardado lo daría por incompleto. El mismo
    // rechazo se hace aquí, antes de tocar la hoja.
    constexpr std::size_t kMaximoCaracteres = 32767;
    // Un punto de código ocupa al menos un byte: solo un texto más largo en bytes puede pasarse.
    if (bytes > kMaximoCaracteres && lxw_utf8_strlen(cadena) > kMaximoCaracteres)
        comprobar(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, nombre_hoja, fila, columna);
    comprobar(worksheet_write_string(hoja, fila, columna, cadena, formato), nombre_hoja, fila,
              columna);
}

}  // namespace

void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    std::string_view texto, lxw_format* formato) {
    const std::string cadena = preparar_texto(texto);
    escribir_preparada(hoja, nombre_hoja, fila, columna, cadena.c_str(), cadena.size(), formato);
}

void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    const std::string& texto, lxw_format* formato) {
    if (!sin_escapes(texto)) {
        escribir_texto(hoja, nombre_hoja, fila, columna, std::string_view(texto), formato);
        return;
    }
    escribir_preparada(hoja, nombre_hoja, fila, columna, texto.c_str(), texto.size(), formato);
}

void escribir_texto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    const char* texto, lxw_format* formato) {
    escribir_texto(hoja, nombre_hoja, fila, columna, std::string_view(texto), formato);
}

lxw_worksheet* agregar_hoja(lxw_workbook* libro, const char* nombre) {
    lxw_worksheet* hoja = workbook_add_worksheet(libro, nombre);
    if (!hoja) throw std::runtime_error(std::string("No se pudo crear la hoja «") + nombre + "».");
    return hoja;
}

void fijar_ancho(lxw_worksheet* hoja, const char* nombre_hoja, lxw_col_t primera, lxw_col_t ultima,
                 double ancho) {
    constexpr double relleno = 5.0 / 7.0;
    comprobar(worksheet_set_column(hoja, primera, ultima, ancho - relleno, nullptr), nombre_hoja, 0,
              primera);
}

std::string encabezado_de_pagina(std::string_view nombre_contribuyente) {
    // Los controles (C0, DEL, C1) y los no caracteres no caben en el XML del encabezado:
    // pasan a espacio, y los espacios de los extremos se quitan.
    std::u32string limpio = texto::a_utf32(nombre_contribuyente);
    for (char32_t& c : limpio) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) c = U' ';
    }
    const std::u32string nombre = texto::a_utf32(texto::recortar(texto::desde_utf32(limpio)));
    if (nombre.empty()) return "";

    // libxlsxwriter toma "&G" y "&[Picture]" por marcas de imagen aunque el "&" que los abre
    // esté doblado, y sin imágenes que las llenen suelta el encabezado dos veces. Tras un "&"
    // doblado que sigue "G" o "[" va un U+2060 (unión de palabras, invisible): Excel sigue
    // mostrando "P&G" y la marca no llega a formarse.
    std::u32string r = U"&C";
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        const char32_t c = nombre[i];
        std::u32string_view pieza(&nombre[i], 1);
        if (c == U'&') {
            const bool marca =
                i + 1 < nombre.size() && (nombre[i + 1] == U'G' || nombre[i + 1] == U'[');
            pieza = marca ? U"&&\u2060" : U"&&";
        }
        if (r.size() + pieza.size() > LXW_HEADER_FOOTER_MAX) break;
        r.append(pieza);
    }
    return texto::desde_utf32(r);
}

void preparar_impresion(lxw_worksheet* hoja, const char* nombre_hoja, const Impresion& impresion,
                        std::string_view nombre_contribuyente) {
    auto exigir = [&](lxw_error err) {
        if (err != LXW_NO_ERROR)
            throw std::runtime_error(std::string("No se pudo preparar la impresión de la hoja «") +
                                     nombre_hoja + "»: " + describir_error_lxw(err) + ".");
    };
    constexpr std::uint8_t kCarta = 1;
    worksheet_set_paper(hoja, kCarta);
    if (impresion.horizontal)
        worksheet_set_landscape(hoja);
    else
        worksheet_set_portrait(hoja);
    worksheet_fit_to_pages(hoja, 1, 0);  // alto 0: tantas páginas como haga falta
    worksheet_center_horizontally(hoja);
    exigir(worksheet_repeat_rows(hoja, 0, impresion.ultima_fila_repetida));
    exigir(worksheet_set_footer(hoja, "&CPágina &P de &N"));
    const std::string encabezado = encabezado_de_pagina(nombre_contribuyente);
    if (!encabezado.empty()) exigir(worksheet_set_header(hoja, encabezado.c_str()));
}

void escribir_formula(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila,
                      lxw_col_t columna, const std::string& formula, double valor,
                      lxw_format* formato) {
    const lxw_error err =
        std::isfinite(valor)
            ? worksheet_write_formula_num(hoja, fila, columna, formula.c_str(), formato, valor)
            : worksheet_write_formula_str(hoja, fila, columna, formula.c_str(), formato, "#NUM!");
    comprobar(err, nombre_hoja, fila, columna);
}

void escribir_monto(lxw_worksheet* hoja, const char* nombre_hoja, lxw_row_t fila, lxw_col_t columna,
                    double valor, lxw_format* formato) {
    if (std::isfinite(valor)) {
        comprobar(worksheet_write_number(hoja, fila, columna, valor, formato), nombre_hoja, fila,
                  columna);
    } else {
        escribir_formula(hoja, nombre_hoja, fila, columna, "=#NUM!", valor, formato);
    }
}

}  // namespace velkor::escritura

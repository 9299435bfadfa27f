// Reglas de texto Unicode comunes a todo el programa, sobre UTF-8 en std::string.
//
// Todo módulo usa estas funciones y ninguna otra para recortar, dividir, cambiar
// mayúsculas y minúsculas, medir o comparar textos: así la misma regla rige en el
// lector del reporte, la base de conocimiento, el motor y el libro.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::texto {

/// Espacio en blanco: categoría general Zs o clase bidireccional WS, B o S.
/// Incluye tab, LF, CR, VT, FF, U+001C–U+001F, U+0085, U+00A0, U+2028 y U+3000.
bool es_espacio(char32_t c);

/// Quita el espacio en blanco de ambos extremos.
std::string recortar(std::string_view s);

/// Igual que recortar, pero devuelve el mismo texto sin decodificarlo cuando sus dos extremos
/// son ASCII que no es espacio: así recortar las celdas de un archivo grande cuesta poco.
std::string recortar_rapido(std::string s);

/// Corta en tramos de espacio en blanco; nunca devuelve palabras vacías.
std::vector<std::string> dividir_espacios(std::string_view s);

/// Mayúsculas con la correspondencia completa de Unicode (ß → SS, ŉ → ʼN), sin locale.
std::string a_mayusculas(std::string_view s);

/// Minúsculas con la correspondencia completa de Unicode, sin locale.
std::string a_minusculas(std::string_view s);

/// Plegado de caja simple (uno a uno) de cada punto de código, tras su mayúscula simple: la
/// llave con que NTFS compara nombres de archivo, que pasa cada carácter por su tabla de
/// mayúsculas. "PEÑA", "peña" y "Peña" dan lo mismo, también "ı" e "I"; "ß" no se vuelve "ss"
/// y las tildes no se quitan.
std::string plegar_caja_simple(std::string_view s);

/// Forma para buscar sin distinguir mayúsculas ni tildes: descomposición canónica, sin las
/// marcas diacríticas (categoría Mn) y con el plegado de caja completo de Unicode. "Ñandú",
/// "NANDU" y "ñandu" dan lo mismo. Solo para búsquedas: las reglas de clasificación no
/// pliegan tildes.
std::string plegar_para_buscar(std::string_view s);

/// Número de puntos de código.
std::size_t longitud(std::string_view s);

/// Los primeros n puntos de código.
std::string prefijo(std::string_view s, std::size_t n);

/// Orden por punto de código: negativo, cero o positivo. En UTF-8 bien formado coincide
/// con el orden de bytes, que es lo que se compara.
int comparar(std::string_view a, std::string_view b);
inline bool menor(std::string_view a, std::string_view b) {
    return comparar(a, b) < 0;
}

/// Decodifica bytes como UTF-8 y devuelve UTF-8 bien formado: cada subparte mal
/// formada maximal se sustituye por un único U+FFFD (la práctica que recomienda Unicode).
/// Los NUL se conservan.
std::string decodificar_utf8(std::string_view bytes);

/// Prueba de subcadena en cualquier posición (también dentro de palabras o números).
inline bool contiene(std::string_view texto, std::string_view aguja) {
    return texto.find(aguja) != std::string_view::npos;
}
/// Verdadero si alguna de las palabras está en el texto (prueba de subcadena).
bool contiene_alguna(std::string_view texto, std::span<const std::string_view> palabras);
inline bool empieza_con(std::string_view texto, std::string_view inicio) {
    return texto.substr(0, inicio.size()) == inicio;
}

/// Entero en decimal, sin separadores ni locale: -12, 2024.
std::string entero(long long n);

/// Convierte UTF-8 (bien formado o no) a UTF-32, sustituyendo lo mal formado por U+FFFD.
std::u32string a_utf32(std::string_view s);
/// Convierte UTF-32 a UTF-8.
std::string desde_utf32(std::u32string_view s);

}  // namespace velkor::texto

// Propiedades que los lectores y conversores deben cumplir ante cualquier entrada.
//
// Las usan los objetivos de fuzzing (que abortan ante un fallo) y las pruebas de regresión
// (que las pasan por cada entrada guardada en tests/fixtures/regresion/<objetivo>/). Cada
// función devuelve "" cuando todo se cumple, o una descripción de lo que falló. Una
// excepción inesperada es un fallo más: se atrapa y se describe.
#pragma once

#include <string>
#include <string_view>

namespace velkor::comprobar {

/// leer_csv_universal sobre los bytes como archivo: nunca lanza; celdas UTF-8 bien formadas,
/// recortadas, sin NUL y de a lo sumo 131.072 caracteres; con solo caracteres ASCII
/// imprimibles, tab y saltos, la tabla coincide con la de un lector de referencia.
std::string csv(std::string_view bytes);

/// Registros agregados con agregar_registro_csv se leen de vuelta celda por celda, con el
/// delimitador del archivo y aunque la última línea anterior no tuviera salto.
std::string csv_ida_vuelta(std::string_view bytes);

/// Base de conocimiento sobre los bytes como RAG.csv: cargar, catálogos y reglas nunca
/// lanzan; docs_lista ordenada y sin repetidos; un concepto agregado conserva lo anterior y
/// se encuentra por su par al recargar (salvo un archivo que ya era ilegible por un NUL).
std::string rag(std::string_view bytes);

/// Marcadores de año en ambos sentidos: nunca lanzan; resolver y luego codificar deja solo
/// las formas propias del programa; para años de dos o más cifras, codificar y volver a
/// resolver devuelve el texto resuelto.
std::string anos(std::string_view bytes);

/// Lector xlsx sobre bytes de un libro: solo ErrorXlsx puede escapar; hojas, hoja activa,
/// celdas dentro de los límites de la hoja y en orden, textos UTF-8 bien formados.
std::string xlsx(std::string_view bytes);

/// Igual que xlsx, pero los bytes son las partes XML del libro (hoja, cadenas compartidas,
/// estilos, libro) separadas por NUL, empaquetadas sin compresión en un zip válido.
std::string xlsx_partes(std::string_view bytes);

/// parsear_reporte_desde_memoria: solo ErrorXlsx; encabezado y filas recortados, UTF-8
/// bien formado, montos finitos.
std::string reporte(std::string_view bytes);

/// De los bytes de un reporte al Libro Maestro: generar_excel_maestro no falla (salvo un
/// texto que ninguna celda admite), escribe a lo sumo su única línea, y el libro escrito se
/// relee entero con sus tres hojas (dos si el reporte no se pudo leer).
std::string libro(std::string_view bytes);

/// limpiar_valor sobre un valor de cualquier tipo armado con los bytes: nunca lanza; un
/// número sale igual; un texto da un resultado finito, el que se lee cuando el texto es
/// un decimal claro y 0.0 cuando tiene caracteres que ningún número lleva.
std::string limpiar_valor(std::string_view bytes);

/// Separador de términos del motor: solo A–Z, 0–9 y espacios simples, de 1 a 3 palabras,
/// en la cantidad que fija el número de palabras; entrenar y predecir con textos
/// arbitrarios da puntajes finitos entre 0 y 100.
std::string tokenizar(std::string_view bytes);

/// Verdadero si los bytes son UTF-8 bien formado (sin sobrelargos ni sustitutos).
bool utf8_bien_formado(std::string_view s);

}  // namespace velkor::comprobar

// Órdenes preferidos de grupos, subgrupos y documentos, los mismos en todo libro que los muestra
// (el Libro Maestro, la comparación de reportes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor::clasificacion {

/// Grupos en su orden preferido: los del catálogo incorporado de la base de conocimiento. Lo
/// aprendido en RAG.csv nunca entra aquí y se ordena como un grupo no listado.
const std::vector<std::string>& grupos_preferidos();

/// Subgrupos preferidos de un grupo (comparación exacta); nullptr si el grupo no es uno de
/// los listados.
const std::vector<std::string>* subgrupos_preferidos(std::string_view grupo);

/// Orden ascendente por (no listado, posición en la lista, texto por punto de código): primero
/// los listados en el orden de la lista, luego los demás por punto de código.
std::vector<std::string_view> ordenar_por_preferencia(std::vector<std::string_view> valores,
                                                      const std::vector<std::string>* lista);

/// Documentos por (es exactamente "N/A", texto por punto de código): "N/A" siempre al final.
std::vector<std::string_view> ordenar_documentos(std::vector<std::string_view> docs);

}  // namespace velkor::clasificacion

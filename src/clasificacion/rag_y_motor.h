// Carga de la base de conocimiento junto con el motor entrenado con ella. Vive aquí, encima
// de conocimiento/ y junto al motor, porque necesita a los dos.
#pragma once

#include <string>
#include <utility>

#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"

namespace velkor {

/// Lee el archivo y devuelve un índice nuevo y un motor nuevo entrenado con él. Se salta el
/// primer registro (encabezado) y los de menos de seis celdas. Nunca falla por el contenido:
/// un archivo que falta o no se puede leer da un índice vacío y un motor sin entrenar.
std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor(const std::string& ruta);
/// Igual, con el RAG.csv que ubica obtener_ruta_recurso.
std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor();

}  // namespace velkor

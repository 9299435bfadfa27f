// Carga de la base de conocimiento junto con el motor entrenado con ella. Vive aquí, encima
// de conocimiento/ y junto al motor, porque necesita a los dos.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "clasificacion/motor_vectorial.h"
#include "conocimiento/rag.h"

namespace velkor::clasificacion {

/// Lee el archivo y devuelve un índice nuevo y un motor nuevo entrenado con él. Se salta el
/// primer registro (encabezado) y los de menos de seis celdas. Nunca falla por el contenido:
/// un archivo que falta o no se puede leer da un índice vacío y un motor sin entrenar.
std::pair<conocimiento::RagDb, MotorVectorialRAG> cargar_rag_y_motor(const std::string& ruta);
/// Igual, y `al_leer` recibe la lectura del archivo en cuanto termina, antes de armar el
/// índice y el motor (ver cargar_rag).
std::pair<conocimiento::RagDb, MotorVectorialRAG> cargar_rag_y_motor(
    const std::string& ruta,
    const std::function<void(const conocimiento::TablaConMotivo&)>& al_leer);

/// Cómo quedó al día una recarga.
enum class Recarga {
    sin_cambios,  ///< el archivo es el cargado: solo se deshizo lo guardado en memoria
    agregados,    ///< se leyeron e indexaron solo los registros agregados al final
    completa,     ///< se cargó el archivo entero (cargar_rag_y_motor)
};

/// Deja `db` y `motor` como cargar_rag_y_motor(ruta) los daría ahora. Si vienen juntos de
/// una carga de ese archivo y desde entonces solo se le agregaron registros al final, lee e
/// indexa solo esos (el motor recalcula los pesos sin volver a leer los demás textos); si
/// no (el archivo es más corto, se corrigió, se reemplazó, no se lee, o el índice y el motor
/// no son los de una misma carga), lo carga entero.
Recarga recargar_rag_y_motor(const std::string& ruta, conocimiento::RagDb& db,
                             MotorVectorialRAG& motor);
/// Igual, y `al_leer` recibe la lectura del archivo entero cuando la recarga es completa (en
/// las otras dos el archivo se leyó bien y `al_leer` no se llama).
Recarga recargar_rag_y_motor(
    const std::string& ruta, conocimiento::RagDb& db, MotorVectorialRAG& motor,
    const std::function<void(const conocimiento::TablaConMotivo&)>& al_leer);

}  // namespace velkor::clasificacion

// La carpeta de conocimiento compartida de la firma (RAG.csv y Logica.csv en una carpeta de la
// red): la elección del asesor, guardada con QSettings, y su puesta en uso en el núcleo
// (usar_carpeta_compartida). La ventana de administración la cambia, el arranque la aplica, y
// cualquier ventana que necesite la base la lee de aquí.
#pragma once

#include <QString>

namespace velkor::ventanas {

/// La carpeta compartida guardada en los ajustes, o vacía si se usa la carpeta personal.
QString carpeta_conocimiento_compartida();

/// Guarda la elección (vacía: volver a la carpeta personal) y la pone en uso: desde ya
/// obtener_ruta_recurso da RAG.csv y Logica.csv allí. No prepara la carpeta (eso es
/// preparar_carpeta_compartida, que puede fallar).
void guardar_carpeta_conocimiento_compartida(const QString& carpeta);

/// Pone en uso la carpeta guardada; lo hace el arranque antes de cargar la base.
void aplicar_carpeta_conocimiento_compartida();

}  // namespace velkor::ventanas

// Funciones opcionales del escritorio, detectadas una vez al arrancar.
#pragma once

namespace velkor {

/// Soltar archivos sobre la ventana. Sin ella la zona de carga solo se pulsa.
extern bool HAS_DND;
/// Decodificar y redimensionar imágenes (el logo del encabezado).
extern bool HAS_IMG;

/// Fija HAS_DND y HAS_IMG según lo que ofrece la plataforma en marcha. Necesita la
/// QApplication creada. Una función ausente no es un error: solo apaga su bandera.
void detectar_capacidades();

}  // namespace velkor

// Funciones opcionales del escritorio, detectadas una vez al arrancar y entregadas a la
// ventana principal: así una prueba puede construirla con o sin cada una.
#pragma once

namespace velkor::app {

struct Capacidades {
    /// Soltar archivos sobre la ventana. Sin ella la zona de carga solo se pulsa.
    bool arrastrar_archivos = false;
    /// Decodificar y redimensionar imágenes (el logo del encabezado).
    bool imagenes = false;
};

/// Lo que ofrece la plataforma en marcha. Necesita la QApplication creada. Una función
/// ausente no es un error: solo queda apagada.
Capacidades detectar_capacidades();

}  // namespace velkor::app

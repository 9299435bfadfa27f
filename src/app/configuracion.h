// Ajustes de despliegue del programa de escritorio.
#pragma once

namespace velkor::app {

/// Línea de contacto del pie de la ventana principal (texto plano, una línea).
inline constexpr const char* texto_pie_contacto =
    "Velkor Insights • Consultoría Tributaria Estratégica • soporte@velkorinsights.com.co";

}  // namespace velkor::app

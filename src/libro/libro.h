// Libro Maestro: documentos a solicitar, grupos y subgrupos, copia del reporte.
#pragma once

#include <string>
#include <vector>

#include "clasificacion/registro.h"
#include "reporte/reporte.h"

namespace velkor::libro {

/// Escribe el libro en un temporal de la carpeta destino y lo renombra sobre output_path.
/// Un fallo deja intacto cualquier archivo anterior y llega como std::runtime_error con
/// descripción en español. Un fallo al copiar el reporte (tercera hoja) no detiene la
/// escritura: vuelve como aviso ("Error al duplicar original: <motivo>"), y cada programa lo
/// muestra a su manera. Sin avisos, la lista está vacía.
///
/// Las fórmulas de subtotal y total llevan guardado su resultado, para que un visor que no
/// recalcula muestre las cifras correctas. Todo texto se guarda como texto, aunque empiece
/// con "=". Con una lista vacía quedan los títulos y encabezados solos. La memoria no crece
/// con el número de registros más allá de ellos mismos (modo de memoria constante).
///
/// La copia del reporte sale de `copia` cuando se da (leer_reporte la junta en la misma
/// lectura que dio las partidas): el reporte no se vuelve a abrir y la tercera hoja es el
/// archivo tal como se leyó para la corrida. Sin ella, o si sus valores no cupieron en
/// memoria, el escritor lee el reporte por su cuenta: guarda sus valores de una lectura a la
/// escritura, hasta 256 MiB (más allá lo relee).
///
/// Cada hoja lleva su ajuste de impresión (carta, una página de ancho, títulos repetidos,
/// nombre del contribuyente arriba y número de página abajo), sin que cambie ninguna celda.
std::vector<std::string> generar_excel_maestro(
    const std::string& file_path_origen, const reporte::InfoContribuyente& info,
    const std::vector<clasificacion::RegistroProcesado>& registros, const std::string& output_path,
    const reporte::CopiaReporte* copia = nullptr);

/// "Exogena_Renta_{nombre}_AG{año}.xlsx": del nombre quedan las letras y dígitos ASCII y el
/// "_"; cualquier otro carácter (acentos, espacios, puntuación) pasa a un "_", y se toman
/// los primeros 30 caracteres. Así el nombre sirve en cualquier sistema de archivos.
std::string sugerir_nombre_archivo(const reporte::InfoContribuyente& info);

}  // namespace velkor::libro

// Guardado seguro de un libro: se arma en un temporal junto al destino y solo reemplaza el
// archivo anterior si quedó entero.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "escritura/temporales.h"
#include "escritura/tipos.h"

namespace velkor::escritura {

/// Arma un libro en un temporal de la carpeta de `destino` (`llenar` lo escribe), lo cierra,
/// lo comprueba, lo lleva al disco y lo renombra sobre `destino`. Un fallo, en `llenar`, al
/// escribir o al comprobar, deja intacto el archivo anterior y llega como std::runtime_error
/// en español. Los temporales de trabajo de libxlsxwriter van en memoria hasta
/// `tope_temporales` bytes entre todos y, pasado eso, a archivos sin nombre de la misma
/// carpeta; con ellos, cualquier fallo al escribirlos hace fallar el guardado y basta
/// comprobar que el archivo es el paquete armado (cada entrada con el tamaño y el CRC de su
/// parte). Donde la biblioteca usa sus propios temporales (o el archivo no pasa esa
/// comprobación) se lee entero con el lector propio: abre, cada parte se descomprime entera,
/// cada hoja llega a la fila escrita. Los temporales nuestros anteriores a esta ejecución que
/// haya en la carpeta (de un guardado que murió a mitad) se borran, una vez por carpeta.
/// `antes_de_verificar` recibe la ruta del temporal ya escrito (las pruebas lo estropean).
void guardar_libro(const std::string& destino, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar,
                   const std::function<void(const std::string&)>& antes_de_verificar = {},
                   std::size_t tope_temporales = kTopeTemporalesEnMemoria);

}  // namespace velkor::escritura

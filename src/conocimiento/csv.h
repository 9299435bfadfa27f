// Lector tolerante de los archivos de datos delimitados (RAG.csv, Logica.csv) y el
// formato de escritura común de sus registros.
#pragma once

#include <string>
#include <vector>

namespace velkor {

using FilaCsv = std::vector<std::string>;
using TablaCsv = std::vector<FilaCsv>;

/// Lee el archivo entero como tabla de celdas recortadas. Nunca falla: un archivo que
/// falta, no se puede leer, contiene NUL o una celda de más de 131.072 caracteres da una
/// tabla vacía. El delimitador (';' o ',') lo decide la primera línea no vacía.
TablaCsv leer_csv_universal(const std::string& ruta_archivo);

/// Delimitador que leer_csv_universal elegiría para el archivo (';' si no existe o no
/// tiene líneas). Los agregados escriben con él para que el registro se lea de vuelta.
char delimitador_de_archivo(const std::string& ruta_archivo);

/// Un registro en el formato de escritura: celdas separadas por `delimitador`, terminado en
/// CR LF; entre comillas solo la celda que contiene el delimitador, una comilla, CR o LF,
/// con las comillas internas dobladas.
std::string formatear_registro_csv(const FilaCsv& celdas, char delimitador = ';');

/// Agrega un registro al archivo: si no existe o solo tiene líneas en blanco lo escribe de
/// nuevo con `encabezado`; si su última línea no termina en salto escribe CR LF antes.
/// Cada registro sale en una única escritura en modo de agregado. Lanza std::runtime_error
/// con una descripción en español si no puede crear, abrir o escribir el archivo.
void agregar_registro_csv(const std::string& ruta_archivo, const FilaCsv& encabezado,
                          const FilaCsv& registro);

}  // namespace velkor

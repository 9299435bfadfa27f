// Piezas compartidas por los modos de velkor-lote (reportes, comparación, aprendizaje).
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "lote/lote.h"

namespace velkor::lote {

/// Lo que dice al usuario una excepción: what(), salvo la falta de memoria ("std::bad_alloc"),
/// que se dice en español.
std::string describir_fallo(const std::exception& e);

/// La ruta termina en .xlsx, sin distinguir mayúsculas.
bool termina_en_xlsx(const std::string& ruta);

/// Llave de comparación de rutas: dos formas de nombrar el mismo archivo dan la misma.
std::string llave_ruta(const std::filesystem::path& ruta);
/// La misma llave de una ruta escrita en UTF-8.
std::string llave_ruta(const std::string& ruta);

/// Errores de uso de --comparar (ErrorUso), antes de escribir o leer nada.
void validar_comparacion(const Opciones& opciones, const std::string& ruta_base);

/// Errores de uso de --aprender (ErrorUso): el archivo no puede ser la base.
void validar_aprendizaje(const Opciones& opciones, const std::string& ruta_base);

/// --aprender: aprende en `ruta_base` cada fila usable del archivo de revisión, escribe en la
/// salida estándar cuántas se aprendieron y por qué se omitieron las demás, y devuelve 0, o 1
/// si el archivo no se pudo leer (nada se agrega) o un agregado falló (lo anterior queda).
int ejecutar_aprendizaje(const std::string& ruta, const std::string& ruta_base);

/// --comparar: lee los dos reportes, los clasifica con la base y escribe la comparación.
/// Devuelve el estado de salida (0 o 1); lanza ErrorUso si las rutas se contradicen.
int ejecutar_comparacion(const Opciones& opciones, const std::string& ruta_base);

}  // namespace velkor::lote

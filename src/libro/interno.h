// Piezas internas del escritor del Libro Maestro, compartidas por sus tres hojas.
#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libro/libro.h"
#include "libro/tabla.h"

namespace velkor::libro {

/// Texto listo para una celda: el "_" de cada secuencia _xHHHH_ literal se escapa como
/// _x005F_ (el formato reserva esas secuencias para caracteres escapados), y el NUL y los no
/// caracteres U+FFFE y U+FFFF, que XML no admite, salen como su escape.
std::string preparar_texto(std::string_view texto);

/// Encabezado de página con el nombre centrado: sin caracteres de control, cada "&" doblado
/// (si no, "&P" en un nombre sería un código de campo) y cortado para no pasar los 255
/// caracteres que admite el formato. Vacío si el nombre no tiene nada que mostrar.
std::string encabezado_de_pagina(std::string_view nombre_contribuyente);

inline constexpr const char* kHojaDocumentos = "Documentos a solicitar";
inline constexpr const char* kHojaGrupos = "Grupos y Subgrupos";
inline constexpr const char* kHojaReporte = "Reporte Original DIAN";

void escribir_hoja_documentos(lxw_workbook* libro, const Estilos& e, const InfoContribuyente& info,
                              const std::vector<RegistroProcesado>& registros);
void escribir_hoja_grupos(lxw_workbook* libro, const Estilos& e, const InfoContribuyente& info,
                          const std::vector<RegistroProcesado>& registros);
/// Copia la hoja activa del reporte: desde `leida` (la lectura de la corrida) cuando trae los
/// valores; si no, lee el reporte aquí, guardando a lo sumo `tope_bytes` de valores (un
/// reporte que no cabe se lee una segunda vez al escribir la copia). Nunca lanza: un fallo
/// deja la hoja como haya quedado y devuelve el aviso "Error al duplicar original: <motivo>".
std::optional<std::string> copiar_reporte_original(lxw_workbook* libro, const Estilos& e,
                                                   const std::string& ruta,
                                                   std::string_view nombre_contribuyente,
                                                   std::size_t tope_bytes = kTopeCopiaEnMemoria,
                                                   const CopiaReporte* leida = nullptr);

}  // namespace velkor::libro

// Apoyo de las pruebas del lector: paquetes ZIP armados a mano para los casos que ningún
// escritor produce y lectura de la hoja activa.
#pragma once

#include <xlsxwriter.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "xlsx/xlsx.h"

namespace velkor::prueba {

/// Espacios de nombres de SpreadsheetML, de las relaciones de OOXML y de las del paquete,
/// para armar partes a mano (el lector no cuenta elementos sin ellos).
#define VELKOR_NS_HOJA "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define VELKOR_NS_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define VELKOR_NS_PAQUETE "http://schemas.openxmlformats.org/package/2006/relationships"

/// Paquete ZIP con las entradas dadas (nombre → contenido), en memoria.
std::string zip_con(const std::vector<std::pair<std::string, std::string>>& entradas);

/// Paquete ZIP escrito byte a byte, con las rarezas de otros escritores: encabezados locales
/// que difieren del índice, descriptores de datos, relleno tras el final del directorio.
struct EntradaCruda {
    EntradaCruda(std::string n, std::string d, bool c = true)
        : nombre(std::move(n)), datos(std::move(d)), comprimir(c) {}
    std::string nombre;
    std::string datos;
    bool comprimir = true;
    /// La hora y fecha del encabezado local difieren de las del índice (System.IO.Packaging).
    bool hora_local_distinta = false;
    /// Campo extra solo en el encabezado local (System.IO.Packaging rellena con 0xA220).
    std::string extra_local;
    /// Descriptor de datos tras los datos; el encabezado local guarda el tamaño sin
    /// comprimir pero deja en 0 la suma y el tamaño comprimido (LibreOffice 7.4).
    bool descriptor = false;
};
struct ZipCrudo {
    std::string bytes;
    /// Posición de cada registro del índice central, para alterarlo en una prueba.
    std::vector<std::size_t> centrales;
    std::vector<std::size_t> locales;
};
/// `cola`: bytes que siguen al final del directorio.
ZipCrudo zip_crudo(const std::vector<EntradaCruda>& entradas, const std::string& cola = {});

/// Libro mínimo escrito a mano: una hoja con `datos_hoja` (el contenido de <sheetData>
/// y lo que siga), y opcionalmente textos compartidos, estilos y workbook propios.
struct PartesLibro {
    std::string hoja;              // XML completo de la hoja; si vacío, se arma con datos
    std::string datos;             // contenido de <sheetData>
    std::string despues_de_datos;  // por ejemplo <mergeCells>
    std::string cadenas;           // XML de sharedStrings (vacío: sin la parte)
    std::string estilos;           // XML de styles (vacío: sin la parte)
    std::string libro;             // XML del workbook (vacío: uno con una hoja)
    std::vector<std::pair<std::string, std::string>> extra;  // partes adicionales
};
std::string libro_a_mano(const PartesLibro& p);
/// Las mismas partes (nombre → contenido), para armar el paquete de otro modo.
std::vector<std::pair<std::string, std::string>> partes_libro(const PartesLibro& p);

/// Lee la leer hoja activa completa: celdas y resumen.
struct HojaLeida {
    std::vector<xlsx::Celda> celdas;
    xlsx::ResumenHoja resumen;
    const xlsx::Valor* en(std::uint32_t fila, std::uint32_t columna) const;
};
HojaLeida leer_activa(const xlsx::LibroXlsx& libro);
HojaLeida leer_activa_de_bytes(std::string bytes);

/// El mensaje de ErrorXlsx que lanza `f`, o "" si no lanza.
std::string error_de(const std::function<void()>& f);

}  // namespace velkor::prueba

// Apoyo de las pruebas del Libro Maestro: inspección directa de las partes del .xlsx escrito
// (zip + XML), lectura de vuelta con el lector propio y fabricación de reportes de origen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apoyo_comun.h"
#include "xlsx/xlsx.h"

namespace prueba {

using velkor::prueba::archivos_de;
using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escapar_xml;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

/// Nodo de un XML ya leído (solo para archivos pequeños de prueba).
struct Nodo {
    std::string nombre;
    std::map<std::string, std::string> atributos;
    std::string texto;
    std::vector<Nodo> hijos;
    const Nodo* hijo(const std::string& n) const;
    std::vector<const Nodo*> hijos_llamados(const std::string& n) const;
    std::string atributo(const std::string& n) const;  // "" si no está
};
Nodo leer_xml(const std::string& xml);

/// Lee una parte del zip; lanza std::runtime_error si no existe.
std::string leer_parte(const std::string& ruta_zip, const std::string& nombre);
std::vector<std::string> partes_del_zip(const std::string& ruta_zip);
/// Escribe un zip con las partes dadas (nombre, contenido).
void escribir_zip(const std::string& ruta,
                  const std::vector<std::pair<std::string, std::string>>& partes);

struct Lado {
    std::string estilo;  // "" sin línea
    std::string color;   // rgb ARGB
};
struct Estilo {
    std::string fuente;
    double tam = 0;
    bool negrita = false;
    std::string color_fuente;   // rgb ARGB, o "theme:N"
    std::string patron;         // patternType del relleno
    std::string color_relleno;  // rgb ARGB del fgColor
    Lado izquierda, derecha, arriba, abajo;
    std::string formato_numero;  // código; "General" para el 0
    std::string horizontal, vertical;
    int sangria = 0;
};

struct CeldaXml {
    std::string tipo;   // atributo t
    int estilo = 0;     // atributo s
    std::string valor;  // <v> o el texto en línea
    std::optional<std::string> formula;
};

/// Una hoja del libro escrito, vista desde su XML.
struct HojaXml {
    std::string nombre;
    std::map<std::pair<std::uint32_t, std::uint32_t>, CeldaXml> celdas;  // (fila, columna) desde 1
    std::map<std::uint32_t, double> altos;                               // fila → ht
    std::vector<std::pair<std::uint32_t, double>> anchos_por_columna;  // columna → width guardado
    std::vector<std::string> combinadas;                               // "A5:C5"
    std::string xml;
    const CeldaXml* celda(std::uint32_t fila, std::uint32_t columna) const;
    std::optional<double> ancho(std::uint32_t columna) const;
};

struct LibroXml {
    std::vector<HojaXml> hojas;
    std::vector<Estilo> estilos;  // por índice de cellXfs
    std::string styles_xml;
    int hoja_activa = 0;
    const HojaXml& hoja(const std::string& nombre) const;
    const Estilo& estilo_de(const HojaXml& h, std::uint32_t fila, std::uint32_t columna) const;
};
LibroXml inspeccionar(const std::string& ruta);

/// Valores de una hoja leídos con el lector propio del proyecto.
struct HojaLeida {
    std::map<std::pair<std::uint32_t, std::uint32_t>, velkor::xlsx::Valor> valores;
    velkor::xlsx::ResumenHoja resumen;
    /// Texto de la celda (texto_de_valor), "" si no hay.
    std::string texto(std::uint32_t fila, std::uint32_t columna) const;
    const velkor::xlsx::Valor* valor(std::uint32_t fila, std::uint32_t columna) const;
};
std::vector<std::string> nombres_de_hojas(const std::string& ruta);
HojaLeida leer_hoja(const std::string& ruta, std::size_t indice);

/// Reporte de origen mínimo escrito a mano: cada hoja es (nombre, contenido de sheetData).
/// Las celdas pueden usar s="1" para un formato de fecha y hora y s="2" para uno de hora.
void escribir_reporte(const std::string& ruta,
                      const std::vector<std::pair<std::string, std::string>>& hojas,
                      int hoja_activa = 0, const std::string& despues_de_datos = "");

/// Celda de texto en línea para escribir_reporte ("B3", "hola").
std::string celda_texto(const std::string& ref, const std::string& texto);

/// Escribe un reporte vacío válido y devuelve su ruta (para pruebas de las hojas 1 y 2).
std::string reporte_simple(const CarpetaTemporal& carpeta);

#ifndef _WIN32
/// Corre `guardar` en un proceso hijo cuyos archivos no pueden pasar de `tope` bytes
/// (RLIMIT_FSIZE con SIGXFSZ ignorada: la escritura de más falla con EFBIG, como un disco
/// lleno) y devuelve el texto de la std::runtime_error que lanzó, o "se dio por guardado".
std::string mensaje_con_tope_de_archivo(std::size_t tope, const std::function<void()>& guardar);
#endif

}  // namespace prueba

// Apoyo de los benchmarks: conceptos y terceros con la forma de una exógena real y el
// reporte de la DIAN escrito con libxlsxwriter.
#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reporte/reporte.h"

namespace velkor::bench {

/// Concepto de exógena típico con su clasificación: el documento lleva el año codificado
/// como en RAG.csv ("[A.G]"), el grupo y el subgrupo son del catálogo incorporado.
struct Concepto {
    const char* detalle;
    const char* doc;
    const char* grupo;
    const char* subgrupo;
};
extern const Concepto kConceptos[];
extern const std::size_t kNumConceptos;

/// Entidades conocidas (bancos, fondos, EPS, hacienda); tercero(k) con k < kNumEntidades es
/// una de ellas.
extern const std::size_t kNumEntidades;
/// Tercero k: las entidades conocidas y luego empresas numeradas, para tener tantos
/// terceros distintos como se quiera.
std::string tercero(std::size_t k);

/// Escribe un reporte con el diseño de la DIAN: año, identificación y nombre del titular en
/// las filas 3, 5 y 6, títulos en la 14 y `partidas` filas desde la 15, cada una escrita por
/// `escribir_partida(hoja, fila, i)` en las columnas B, E, F, G y H que lee el programa.
/// En memoria constante libxlsxwriter escribe los textos en línea; sin ella, como textos
/// compartidos. Lanza std::runtime_error si no puede escribirlo.
void escribir_reporte(
    const std::string& ruta, const reporte::InfoContribuyente& titular, std::size_t partidas,
    const std::function<void(lxw_worksheet*, lxw_row_t, std::size_t)>& escribir_partida,
    bool memoria_constante = true);

/// Carpeta propia de esta corrida para los datos que genera (en la carpeta temporal, con el
/// número de proceso: dos corridas a la vez no se pisan). Se crea la primera vez que se pide y
/// se borra entera al terminar el programa.
const std::filesystem::path& carpeta_de_corrida();

/// Lo que costó una corrida de velkor-lote como proceso aparte: reloj de pared, CPU del
/// proceso (usuario y sistema, todos sus hilos) y su pico de memoria.
struct MedidaProceso {
    double segundos;
    double cpu_segundos;
    long pico_kb;
};

/// Corre el velkor-lote compilado junto al benchmark (u otro, si se da `programa`) con esos
/// argumentos, con la salida estándar a /dev/null, y espera a que termine. Lanza
/// std::runtime_error si no se puede lanzar o no termina con estado 0.
MedidaProceso ejecutar_velkor_lote(const std::vector<std::string>& argumentos,
                                   const std::string& programa = "");

}  // namespace velkor::bench

// Apoyo de las pruebas de velkor-lote: reportes de exógena pequeños, ejecución del
// programa como proceso y lectura de los libros que escribe.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apoyo_comun.h"

namespace velkor::prueba {

struct Partida {
    Partida(std::string t, std::string d, double v = 0.0, std::string u = "", std::string i = "")
        : tercero(std::move(t)),
          detalle(std::move(d)),
          valor(v),
          uso(std::move(u)),
          info_adic(std::move(i)) {}
    std::string tercero;
    std::string detalle;
    double valor = 0.0;
    std::string uso;
    std::string info_adic;
};

/// Reporte con el encabezado en las filas 1 a 13, títulos en la 14 y partidas desde la 15.
void escribir_reporte(const std::filesystem::path& ruta, const std::string& nombre, int ano,
                      const std::vector<Partida>& partidas, const std::string& nit = "900123");

struct Salida {
    int codigo = -1;
    std::string salida;
    std::string error;
};

/// Ejecuta el programa con los argumentos dados y espera a que termine. Con
/// `error_en_terminal`, la salida de errores es una pseudoterminal y `error` es lo que
/// llegó a ella.
Salida ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                bool error_en_terminal = false);
/// Igual, con el velkor-lote compilado.
Salida ejecutar_lote(const std::vector<std::string>& argumentos, bool error_en_terminal = false);

/// Textos de las celdas de la hoja `nombre_hoja` del libro, en orden.
std::vector<std::string> textos_hoja(const std::filesystem::path& libro,
                                     const std::string& nombre_hoja);
/// Nombres de las hojas del libro.
std::vector<std::string> hojas(const std::filesystem::path& libro);

/// Líneas de un texto, sin el salto final.
std::vector<std::string> lineas(const std::string& texto);

/// Carpeta temporal con un RAG.csv que solo tiene el encabezado: el punto de partida de las
/// pruebas que corren velkor-lote sin conocimiento aprendido.
class CarpetaConBaseVacia : public ::testing::Test {
  protected:
    void SetUp() override {
        base = dir / "RAG.csv";
        escribir_archivo(base, kEncabezadoRag);
    }
    CarpetaTemporal carpeta;
    const std::filesystem::path dir{carpeta.ruta()};
    std::filesystem::path base;
};

}  // namespace velkor::prueba

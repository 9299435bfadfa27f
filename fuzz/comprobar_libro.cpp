#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "libro/libro.h"
#include "reporte/reporte.h"
#include "xlsx/xlsx.h"

namespace velkor::comprobar {

namespace {

// Desvía std::cout mientras vive: la copia del reporte escribe allí su única línea.
class CapturaSalida {
  public:
    CapturaSalida() : _anterior(std::cout.rdbuf(_bufer.rdbuf())) {}
    ~CapturaSalida() { std::cout.rdbuf(_anterior); }
    std::string texto() const { return _bufer.str(); }

  private:
    std::ostringstream _bufer;
    std::streambuf* _anterior;
};

// Lee entero el libro escrito: si el escritor dejó XML inválido, el lector lo rechaza.
std::string releer(const std::string& ruta, std::size_t hojas_esperadas) {
    try {
        const auto libro = xlsx::LibroXlsx::abrir(ruta);
        if (libro.numero_hojas() != hojas_esperadas)
            return "el Libro Maestro tiene " + std::to_string(libro.numero_hojas()) +
                   " hojas y se esperaban " + std::to_string(hojas_esperadas);
        const char* nombres[] = {"Documentos a solicitar", "Grupos y Subgrupos",
                                 "Reporte Original DIAN"};
        for (std::size_t h = 0; h < libro.numero_hojas(); ++h) {
            if (libro.nombre_hoja(h) != nombres[h]) return "hoja mal nombrada";
            libro.recorrer_hoja(h, [](const xlsx::Celda&) {});
        }
    } catch (const std::exception& e) {
        return std::string("el Libro Maestro escrito no se puede releer: ") + e.what();
    }
    return "";
}

}  // namespace

std::string libro(std::string_view bytes) {
    const std::string origen = ruta_temporal("origen.xlsx");
    const std::string salida = ruta_temporal("Libro_Maestro.xlsx");
    {
        std::ofstream f(origen, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    InfoContribuyente info;
    std::vector<RegistroProcesado> registros;
    bool leido = false;
    try {
        auto [i, filas] = parsear_reporte(origen);
        info = i;
        for (const FilaExogena& f : filas) {
            if (registros.size() == 300) break;
            // Los textos del reporte recorren todas las columnas del libro.
            registros.push_back(
                {f.tercero, f.detalle, f.valor, f.detalle, f.uso, f.info_adic, f.info_adic});
        }
        leido = true;
    } catch (const xlsx::ErrorXlsx&) {
        registros.push_back({"BANCO", "Saldo", 1.5, "Certificado [A.G]", "Activos", "Bancos", ""});
    } catch (const std::exception& e) {
        return std::string("parsear_reporte lanzó algo que no es ErrorXlsx: ") + e.what();
    }

    std::string linea;
    try {
        CapturaSalida captura;
        generar_excel_maestro(origen, info, registros, salida);
        linea = captura.texto();
    } catch (const std::runtime_error& e) {
        // Un texto del reporte que ninguna celda admite hace fallar el guardado con su motivo.
        const std::string m = e.what();
        if (m.find("32.767") != std::string::npos) return "";
        return "generar_excel_maestro falló: " + m;
    } catch (const std::exception& e) {
        return std::string("generar_excel_maestro lanzó algo que no es runtime_error: ") + e.what();
    }
    const auto saltos = std::count(linea.begin(), linea.end(), '\n');
    if (saltos > 1 || (!linea.empty() && linea.rfind("Error al duplicar original: ", 0) != 0))
        return "salida estándar inesperada: " + mostrar(linea);
    if (!leido && linea.empty()) return "un reporte ilegible no dejó su línea en la salida";
    if (leido && !linea.empty() && linea.find("32.767") == std::string::npos)
        return "un reporte legible no se pudo copiar: " + mostrar(linea);
    return releer(salida, leido ? 3 : 2);
}

}  // namespace velkor::comprobar

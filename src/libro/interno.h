// Piezas internas del escritor del Libro Maestro, compartidas por sus tres hojas.
#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escritura/celdas.h"
#include "escritura/formatos.h"
#include "libro/libro.h"

namespace velkor::libro {

// Lo que las tres hojas toman del escritor de libros.
using escritura::agregar_hoja;
using escritura::comprobar;
using escritura::crear_estilos;
using escritura::escribir_formula;
using escritura::escribir_monto;
using escritura::escribir_texto;
using escritura::Estilos;
using escritura::fijar_ancho;
using escritura::preparar_impresion;
using escritura::preparar_texto;

inline constexpr const char* kHojaDocumentos = "Documentos a solicitar";
inline constexpr const char* kHojaGrupos = "Grupos y Subgrupos";
inline constexpr const char* kHojaReporte = "Reporte Original DIAN";

/// Llenan las hojas 1 y 2, ya agregadas con agregar_hoja.
void escribir_hoja_documentos(lxw_worksheet* hoja, const Estilos& e,
                              const reporte::InfoContribuyente& info,
                              const std::vector<clasificacion::RegistroProcesado>& registros);
void escribir_hoja_grupos(lxw_worksheet* hoja, const Estilos& e,
                          const reporte::InfoContribuyente& info,
                          const std::vector<clasificacion::RegistroProcesado>& registros);
/// Copia la hoja activa del reporte: desde `leida` (la lectura de la corrida) cuando trae los
/// valores; si no, lee el reporte aquí, guardando a lo sumo `tope_bytes` de valores (un
/// reporte que no cabe se lee una segunda vez al escribir la copia). Nunca lanza: un fallo
/// deja la hoja como haya quedado y devuelve el aviso "Error al duplicar original: <motivo>".
std::optional<std::string> copiar_reporte_original(
    lxw_workbook* libro, const Estilos& e, const std::string& ruta,
    std::string_view nombre_contribuyente, std::size_t tope_bytes = reporte::kTopeCopiaEnMemoria,
    const reporte::CopiaReporte* leida = nullptr);

/// La copia del reporte escrita en otro hilo mientras el que la crea llena las otras hojas.
/// Solo con una lectura que trae todos los valores (no hay que abrir el reporte) y ninguna
/// celda con formato: libxlsxwriter numera cada formato en una tabla del libro la primera vez
/// que una celda lo usa, sin cerrojo, y ese orden decide los estilos del archivo. Sin formatos,
/// la hoja de copia no comparte nada con las otras: cada hoja escribe en su propio temporal.
class CopiaEnOtroHilo {
  public:
    /// Verdadero si `leida` se puede copiar en otro hilo.
    static bool posible(const reporte::CopiaReporte* leida);

    /// Agrega la hoja de copia en este hilo (detrás de las que ya tiene el libro) y la llena
    /// en otro. `leida` debe cumplir posible() y vivir más que este objeto.
    CopiaEnOtroHilo(lxw_workbook* libro, std::string_view nombre_contribuyente,
                    const reporte::CopiaReporte& leida);
    /// Si no se esperó (otra hoja lanzó), corta la copia y espera al hilo.
    ~CopiaEnOtroHilo();
    CopiaEnOtroHilo(const CopiaEnOtroHilo&) = delete;
    CopiaEnOtroHilo& operator=(const CopiaEnOtroHilo&) = delete;

    /// Espera a que la copia termine; devuelve su aviso, como copiar_reporte_original.
    std::optional<std::string> esperar();

  private:
    struct Estado;
    std::unique_ptr<Estado> _e;
};

/// Las tres hojas del Libro Maestro (sin guardar): sus avisos, como generar_excel_maestro.
/// Con `copia_aparte`, la copia va en otro hilo cuando CopiaEnOtroHilo::posible(copia); el
/// libro sale igual byte a byte de un modo y del otro.
std::vector<std::string> llenar_libro_maestro(
    lxw_workbook* libro, const std::string& ruta_origen, const reporte::InfoContribuyente& info,
    const std::vector<clasificacion::RegistroProcesado>& registros,
    const reporte::CopiaReporte* copia, bool copia_aparte = true);

}  // namespace velkor::libro

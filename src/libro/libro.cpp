// Armado del Libro Maestro: sus tres hojas, guardadas con el guardado seguro.
#include "libro/libro.h"

#include <xlsxwriter.h>

#include <string>
#include <vector>

#include "escritura/formatos.h"
#include "escritura/guardado.h"
#include "libro/interno.h"

namespace velkor::libro {

std::vector<std::string> llenar_libro_maestro(
    lxw_workbook* libro, const std::string& ruta_origen, const reporte::InfoContribuyente& info,
    const std::vector<clasificacion::RegistroProcesado>& registros,
    const reporte::CopiaReporte* copia, bool copia_aparte) {
    std::vector<std::string> avisos;
    const Estilos estilos = crear_estilos(libro);
    if (copia_aparte && CopiaEnOtroHilo::posible(copia)) {
        // Las hojas se agregan en su orden; la copia se llena en otro hilo mientras aquí se
        // llenan las otras dos.
        lxw_worksheet* documentos = agregar_hoja(libro, kHojaDocumentos);
        lxw_worksheet* grupos = agregar_hoja(libro, kHojaGrupos);
        CopiaEnOtroHilo reporte(libro, info.nombre, *copia);
        escribir_hoja_documentos(documentos, estilos, info, registros);
        escribir_hoja_grupos(grupos, estilos, info, registros);
        if (auto aviso = reporte.esperar()) avisos.push_back(std::move(*aviso));
        return avisos;
    }
    escribir_hoja_documentos(agregar_hoja(libro, kHojaDocumentos), estilos, info, registros);
    escribir_hoja_grupos(agregar_hoja(libro, kHojaGrupos), estilos, info, registros);
    if (auto aviso = copiar_reporte_original(libro, estilos, ruta_origen, info.nombre,
                                             reporte::kTopeCopiaEnMemoria, copia))
        avisos.push_back(std::move(*aviso));
    return avisos;
}

std::vector<std::string> generar_excel_maestro(
    const std::string& file_path_origen, const reporte::InfoContribuyente& info,
    const std::vector<clasificacion::RegistroProcesado>& registros, const std::string& output_path,
    const reporte::CopiaReporte* copia) {
    std::vector<std::string> avisos;
    // Memoria constante: cada fila va al disco al empezar la siguiente, así el libro no
    // crece en memoria con el número de registros. Las tres hojas se escriben en orden de fila.
    escritura::guardar_libro(output_path, true, [&](lxw_workbook* w) {
        avisos = libro::llenar_libro_maestro(w, file_path_origen, info, registros, copia);
    });
    return avisos;
}

}  // namespace velkor::libro

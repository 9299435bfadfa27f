// Armado del Libro Maestro y guardado seguro: temporal en la carpeta destino y reemplazo.
#include "libro/libro.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "libro/interno.h"
#include "sistema/archivos.h"

namespace velkor {

namespace {

namespace fs = std::filesystem;

struct CerrarSinGuardar {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};
using Libro = std::unique_ptr<lxw_workbook, CerrarSinGuardar>;

}  // namespace

namespace libro {

void guardar_libro(const std::string& destino_texto, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar) {
    if (destino_texto.empty()) throw std::runtime_error("La ruta de destino está vacía.");
    const fs::path destino(destino_texto);
    std::error_code ec;
    if (fs::is_directory(destino, ec)) {
        throw std::runtime_error("La ruta de destino «" + destino_texto + "» es una carpeta.");
    }
    // El renombrado reemplazaría también un libro protegido contra escritura (en Windows el
    // mismo guardado fallaría): un archivo que el usuario marcó de solo lectura no se pisa.
    if (sistema::es_solo_lectura(destino_texto)) {
        throw std::runtime_error("No se puede reemplazar «" + destino_texto +
                                 "»: el archivo es de solo lectura.");
    }
    sistema::ReemplazoAtomico temporal(destino_texto);

    lxw_workbook_options opciones{};
    opciones.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    Libro libro(workbook_new_opt(temporal.ruta_temporal().c_str(), &opciones));
    if (!libro) throw std::runtime_error("No hay memoria suficiente para crear el libro.");

    llenar(libro.get());

    // workbook_close escribe y libera el libro, tenga éxito o no.
    const lxw_error err = workbook_close(libro.release());
    if (err != LXW_NO_ERROR) {
        throw std::runtime_error("No se pudo escribir el libro: " + describir_error_lxw(err) + ".");
    }
    temporal.confirmar();
}

}  // namespace libro

void generar_excel_maestro(const std::string& file_path_origen, const InfoContribuyente& info,
                           const std::vector<RegistroProcesado>& registros,
                           const std::string& output_path) {
    // Memoria constante: cada fila va al disco al empezar la siguiente, así el libro no
    // crece en memoria con el número de registros. Las tres hojas se escriben en orden de fila.
    libro::guardar_libro(output_path, true, [&](lxw_workbook* w) {
        const libro::Estilos estilos = libro::crear_estilos(w);
        libro::escribir_hoja_documentos(w, estilos, info, registros);
        libro::escribir_hoja_grupos(w, estilos, info, registros);
        libro::copiar_reporte_original(w, estilos, file_path_origen, info.nombre);
    });
}

}  // namespace velkor

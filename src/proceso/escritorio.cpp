/*
 * Keeps the desktop's data paths, knowledge base and loaded report together, and starts runs on
 * them. A report has to be loaded before correr or vencimiento gives anything but an empty result.
 * The run works directly on the base held here, which is why path changes wait while the state is
 * marked busy. File signatures tell whether the base on disk differs from the one last noted.
 */
#include "proceso/escritorio.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "resumen/indicadores.h"
#include "sistema/rutas.h"

namespace velkor::proceso {

namespace {

// RAG.csv y Logica.csv en la carpeta compartida de la firma mientras haya una en uso; lo demás
// (y sin carpeta compartida, todo) donde lo ponga `ubicar`.
EstadoEscritorio::Ubicador con_carpeta_compartida(EstadoEscritorio::Ubicador ubicar) {
    // The shared folder is looked up on every call, not captured, so locating the paths again
    // picks up a change of folder.
    return [ubicar = std::move(ubicar)](const std::string& nombre) {
        if (nombre == "RAG.csv" || nombre == "Logica.csv") {
            if (const std::string carpeta = conocimiento::carpeta_compartida(); !carpeta.empty())
                return sistema::utf8_de_ruta(sistema::ruta_desde_utf8(carpeta) /
                                             sistema::ruta_desde_utf8(nombre));
        }
        return ubicar(nombre);
    };
}

}  // namespace

// If either query fails the result is the default {-1, -1}. The time counts from the file clock's
// own epoch, so it serves for comparing signatures, not as a date.
FirmaArchivo firma_de_archivo(const std::string& ruta) {
    namespace fs = std::filesystem;
    const fs::path p = sistema::ruta_desde_utf8(ruta);
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(p, ec);
    if (ec) return {};
    const auto hora = fs::last_write_time(p, ec);
    if (ec) return {};
    return {
        static_cast<std::int64_t>(bytes),
        static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(hora.time_since_epoch()).count())};
}

// _base takes its path from _rutas, which is located through _ubicar, so the members must stay
// declared in that order.
EstadoEscritorio::EstadoEscritorio(Ubicador ubicar,
                                   clasificacion::BaseConocimiento::Cargador cargar)
    : _ubicar(con_carpeta_compartida(std::move(ubicar))),
      _rutas(conocimiento::ubicar_datos(_ubicar)),
      _base(_rutas.rag, std::move(cargar)) {}

bool EstadoEscritorio::refrescar_rutas() {
    // The busy check comes first so that _rutas is not touched during a run.
    if (_ocupado || !velkor::conocimiento::refrescar_rutas(_rutas, _ubicar)) return false;
    // Other paths may have changed and are already updated; false only means the base stays on the
    // same file.
    if (_base.ruta() == _rutas.rag) return false;
    try {
        _base.poner_ruta(_rutas.rag);
    } catch (...) {
        // poner_ruta no falla por la carga anterior; sin memoria queda la base vacía.
    }
    // Matches neither a real file nor a missing one ({-1, -1}), so base_cambio stays true until
    // the next anotar_recarga.
    _firma_cargada = {-2, -2};
    return true;
}

bool EstadoEscritorio::cargar_reporte(const std::string& ruta) {
    // Read into a local first, so a throw leaves _reporte untouched.
    reporte::LecturaReporte leido = reporte::leer_reporte(ruta);
    _reporte =
        ReporteCargado{ruta, std::move(leido.info), std::move(leido.filas), std::move(leido.copia)};
    return leido.sin_encabezado_de_exogena;
}

ResultadoCorrida EstadoEscritorio::correr(
    Revisor& revisor, std::function<std::optional<std::string>(const std::string&)> destino,
    bool recargar_base) {
    if (!_reporte) return {};
    OpcionesCorrida opciones;
    opciones.ruta_rag = _base.ruta();
    opciones.revisor = &revisor;
    // UVT.csv se lee en cada corrida, como los demás archivos de datos.
    const resumen::TablaUvt tabla_uvt = resumen::leer_tabla_uvt(_rutas.uvt);
    opciones.tabla_uvt = &tabla_uvt;
    opciones.copia = &_reporte->copia;
    // Having a value here, even 0, makes procesar_filas classify everything up front and count the
    // concepts to review; left unset, the reviewer would get a total of 0.
    opciones.hilos = 0;
    opciones.elegir_destino = std::move(destino);
    opciones.recargar_base = recargar_base;
    return ejecutar_corrida(_reporte->ruta, _reporte->info, _reporte->filas, _base.db(),
                            _base.motor(), opciones);
}

std::optional<resumen::Vencimiento> EstadoEscritorio::vencimiento() const {
    if (!_reporte) return std::nullopt;
    // Plazos.csv se lee en cada corrida, como UVT.csv.
    return resumen::calcular_vencimiento(_reporte->info.nit, _reporte->info.ano_gravable,
                                         resumen::leer_tabla_plazos(_rutas.plazos));
}

}  // namespace velkor::proceso

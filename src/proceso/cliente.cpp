/*
 * Processes one report with nobody there to answer questions, and turns the outcome into a row of
 * the client summary. procesar_cliente reads the report, runs ejecutar_corrida with a reviewer
 * that only takes notes, and then adds up the amounts of each noted concept. Read and run failures
 * come back as fields of the result, and the fila_de_resumen functions turn those fields into
 * either figures or an error text.
 */
#include "proceso/cliente.h"

#include <exception>
#include <map>
#include <utility>

namespace velkor::proceso {

namespace {

// Nunca contesta y anota cada concepto que el diálogo habría mostrado.
class RevisorAnotador final : public Revisor {
  public:
    std::vector<ConceptoPendiente> pendientes;
    std::optional<ResultadoRevision> revisar(const reporte::FilaExogena& fila,
                                             const clasificacion::Clasificacion& clasificacion, int,
                                             const ServiciosRevision&) override {
        ConceptoPendiente p;
        p.tercero = fila.tercero;
        p.detalle = fila.detalle;
        p.clasificacion = clasificacion;
        p.motivo = clasificacion::describir_motivo(clasificacion);
        pendientes.push_back(std::move(p));
        // No answer is given and the learning service is not called, so procesar_filas leaves the
        // index alone and the row keeps the cascade's classification.
        return std::nullopt;
    }
};

}  // namespace

ResultadoCliente procesar_cliente(
    const std::string& reporte, conocimiento::RagDb& rag_db,
    clasificacion::MotorVectorialRAG& motor, const std::string& ruta_rag,
    const resumen::TablaUvt& tabla_uvt,
    const std::function<std::string(const std::string&)>& destino, unsigned hilos,
    const std::function<void(const reporte::InfoContribuyente&)>& al_leer) {
    ResultadoCliente r;
    reporte::LecturaReporte leido;
    try {
        leido = reporte::leer_reporte(reporte);
    } catch (const std::exception& e) {
        r.error_lectura = e.what();
        return r;
    }
    r.info = leido.info;
    r.filas = leido.filas.size();
    r.sin_encabezado_de_exogena = leido.sin_encabezado_de_exogena;
    // Runs outside both try blocks: whatever this callback throws reaches the caller.
    if (al_leer) al_leer(r.info);

    RevisorAnotador revisor;
    OpcionesCorrida opciones;
    opciones.ruta_rag = ruta_rag;
    opciones.revisor = &revisor;
    opciones.recargar_base = false;  // sin respuestas la base no cambia entre reportes
    opciones.hilos = hilos;
    opciones.tabla_uvt = &tabla_uvt;
    opciones.copia = &leido.copia;
    // Wraps a plain path in an optional, so the run does not end as sin_destino. If destino
    // throws, the catch below reports it as libro_fallido.
    opciones.elegir_destino = [&](const std::string& sugerencia) -> std::optional<std::string> {
        return destino(sugerencia);
    };
    try {
        r.corrida = ejecutar_corrida(reporte, leido.info, leido.filas, rag_db, motor, opciones);
    } catch (const std::exception& e) {
        // r.corrida is assigned only when ejecutar_corrida returns, so after a throw its
        // statistics and indicators keep their defaults.
        r.corrida.fin = FinCorrida::libro_fallido;
        r.corrida.error = e.what();
    }

    // Maps each concept key to its position in pendientes. It uses llave_par, as procesar_filas
    // does to ask once per concept, so the rows grouped there are the ones summed here.
    std::map<std::pair<std::string, std::string>, std::size_t> indice;
    for (std::size_t i = 0; i < revisor.pendientes.size(); ++i)
        indice.emplace(
            conocimiento::llave_par(revisor.pendientes[i].tercero, revisor.pendientes[i].detalle),
            i);
    if (!indice.empty()) {
        // Totals start at 0 and the noted row is counted here too: rows of 100 and 250 with the
        // same key give 350.
        for (const reporte::FilaExogena& f : leido.filas) {
            const auto it = indice.find(conocimiento::llave_par(f.tercero, f.detalle));
            if (it != indice.end()) revisor.pendientes[it->second].total += f.valor;
        }
    }
    r.pendientes = std::move(revisor.pendientes);
    return r;
}

resumen::FilaResumen fila_de_resumen(const std::string& reporte,
                                     const reporte::InfoContribuyente& info, std::size_t filas,
                                     const ResultadoCorrida& corrida,
                                     const resumen::TablaPlazos& plazos) {
    resumen::FilaResumen f;
    f.reporte = reporte;
    switch (corrida.fin) {
        case FinCorrida::sin_partidas:
            f.libro_maestro = "sin libro: el reporte no tiene partidas";
            break;
        case FinCorrida::libro_escrito:
            f.libro_maestro = corrida.destino;
            f.indicadores = corrida.indicadores;
            break;
        // Any other ending returns early with just the report and the error, leaving the taxpayer,
        // row count and due date unset.
        default:
            f.error = "No se pudo escribir el Libro Maestro: " + corrida.error;
            return f;
    }
    f.info = info;
    f.filas = filas;
    // procesar_filas counts a concept before asking the reviewer, so unanswered ones are included.
    f.por_revisar = corrida.estadisticas.conceptos_revisados;
    f.vencimiento = resumen::calcular_vencimiento(info.nit, info.ano_gravable, plazos);
    return f;
}

resumen::FilaResumen fila_de_resumen_ilegible(const std::string& reporte,
                                              const std::string& error) {
    resumen::FilaResumen f;
    f.reporte = reporte;
    f.error = "No se pudo leer el reporte: " + error;
    return f;
}

resumen::FilaResumen fila_de_resumen(const std::string& reporte, const ResultadoCliente& r,
                                     const resumen::TablaPlazos& plazos) {
    // Must be checked first: after a failed read, r.corrida was never run.
    if (r.error_lectura) return fila_de_resumen_ilegible(reporte, *r.error_lectura);
    return fila_de_resumen(reporte, r.info, r.filas, r.corrida, plazos);
}

}  // namespace velkor::proceso

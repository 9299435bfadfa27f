#include "proceso/proceso.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "clasificacion/en_paralelo.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/anos.h"
#include "libro/libro.h"

namespace velkor::proceso {

void aprender_concepto(const std::string& ruta_rag, conocimiento::RagDb& rag_db,
                       const std::string& tercero, const std::string& detalle,
                       const ResultadoRevision& respuesta, int ano_gravable) {
    // Primero el archivo: si el agregado falla, la respuesta no se da por aprendida.
    conocimiento::guardar_en_rag(ruta_rag, tercero, detalle,
                                 conocimiento::codificar_ano_relativo(respuesta.doc, ano_gravable),
                                 respuesta.grupo, respuesta.subgrupo);
    rag_db.guardar_par(
        tercero, detalle,
        conocimiento::EntradaRag{respuesta.doc, respuesta.grupo, respuesta.subgrupo});
}

namespace {

// aprender_concepto con su fallo descrito en vez de lanzado, como lo pide ServiciosRevision.
std::optional<std::string> aprender_o_describir(const std::string& ruta_rag,
                                                conocimiento::RagDb& rag_db,
                                                const std::string& tercero,
                                                const std::string& detalle,
                                                const ResultadoRevision& r, int ano_gravable) {
    try {
        aprender_concepto(ruta_rag, rag_db, tercero, detalle, r, ano_gravable);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace

ServiciosRevision servicios_revision(const std::string& ruta_rag, conocimiento::RagDb& rag_db,
                                     const std::string& tercero, const std::string& detalle,
                                     int ano_gravable) {
    ServiciosRevision s;
    s.catalogos = [ruta_rag] { return conocimiento::obtener_catalogos_conocidos(ruta_rag); };
    s.aprender = [ruta_rag, &rag_db, tercero, detalle,
                  ano_gravable](const ResultadoRevision& r) -> std::optional<std::string> {
        return aprender_o_describir(ruta_rag, rag_db, tercero, detalle, r, ano_gravable);
    };
    return s;
}

namespace {

void contar_origen(EstadisticasCorrida& e, clasificacion::Origen origen) {
    for (auto& [o, n] : e.filas_por_origen) {
        if (o == origen) {
            ++n;
            return;
        }
    }
    e.filas_por_origen.emplace_back(origen, 1);
}

}  // namespace

std::vector<clasificacion::RegistroProcesado> procesar_filas(
    const reporte::InfoContribuyente& info, const std::vector<reporte::FilaExogena>& filas,
    conocimiento::RagDb& rag_db, const clasificacion::MotorVectorialRAG& motor, Revisor& revisor,
    const std::string& ruta_rag, EstadisticasCorrida* estadisticas, std::optional<unsigned> hilos) {
    // Lo clasificado antes de revisar vive toda la corrida, aunque deje de valer: la fila que
    // recibió la respuesta que cambió el índice aún usa su propia clasificación.
    std::optional<clasificacion::ClasificacionesPorPar> calculadas;
    if (hilos) calculadas = clasificacion::clasificar_pares(info, filas, rag_db, motor, *hilos);
    const clasificacion::ClasificacionesPorPar* precalculadas = calculadas ? &*calculadas : nullptr;
    auto precalculada = [&](std::size_t i) -> const clasificacion::Clasificacion& {
        return precalculadas->por_par[precalculadas->par_de[i]];
    };

    const int ag = info.ano_gravable;
    // Conceptos cuyo diálogo ya se abrió en esta corrida; vive solo durante ella.
    std::unordered_set<std::pair<std::string, std::string>, conocimiento::HashLlavePar>
        conceptos_vistos_sesion;
    EstadisticasCorrida locales;
    EstadisticasCorrida& est = estadisticas ? *estadisticas : locales;
    est = EstadisticasCorrida{};
    // Con las clasificaciones a la vista se sabe cuántos conceptos a lo sumo irán a revisión:
    // el conjunto no crece de a poco con cada uno.
    if (precalculadas) {
        conceptos_vistos_sesion.reserve(static_cast<std::size_t>(
            std::count_if(precalculadas->por_par.begin(), precalculadas->por_par.end(),
                          [](const clasificacion::Clasificacion& c) {
                              return clasificacion::requiere_revision(c.origen);
                          })));
    }
    // Y cuántos conceptos distintos irán a revisión, para decir al revisor cuánto va. Una
    // respuesta solo agrega al índice la llave que contestó, así que la cuenta no cambia.
    std::size_t por_revisar = 0;
    if (precalculadas) {
        for (std::size_t i = 0; i < filas.size(); ++i) {
            if (clasificacion::requiere_revision(precalculada(i).origen) &&
                conceptos_vistos_sesion
                    .insert(conocimiento::llave_par(filas[i].tercero, filas[i].detalle))
                    .second) {
                ++por_revisar;
            }
        }
        conceptos_vistos_sesion.clear();
    }

    // Sin clasificaciones calculadas, cada par (tercero, detalle) distinto se clasifica una
    // vez mientras el índice no cambie: la cascada no lee nada más de la fila. Una respuesta
    // cambia el índice y vacía lo guardado.
    using PorPar = std::unordered_map<std::pair<std::string_view, std::string_view>,
                                      clasificacion::Clasificacion, conocimiento::HashLlavePar>;
    PorPar por_par;
    // Lo que vació la última respuesta: la fila que la recibió aún puede usar su propia
    // clasificación, que vive aquí hasta la respuesta siguiente.
    PorPar retirado;
    auto clasificar = [&](const reporte::FilaExogena& fila) -> const clasificacion::Clasificacion& {
        const auto [it, nuevo] = por_par.try_emplace({fila.tercero, fila.detalle});
        if (nuevo) {
            it->second = clasificacion::clasificar_con_capa_dinamica(
                fila.tercero, fila.detalle, fila.uso, fila.info_adic, ag, rag_db, motor);
        }
        return it->second;
    };
    // El índice cambió: lo calculado antes ya no vale para lo que sigue.
    auto olvidar_clasificaciones = [&] {
        precalculadas = nullptr;
        retirado.clear();
        retirado.swap(por_par);
    };

    // Resolver los años es una función del texto del documento, y los documentos distintos
    // son pocos: cada uno se resuelve una vez.
    std::unordered_map<std::string, std::string> resuelto;
    auto resolver = [&](const std::string& doc) -> const std::string& {
        auto it = resuelto.find(doc);
        if (it == resuelto.end())
            it = resuelto.emplace(doc, conocimiento::resolver_ano_relativo(doc, ag)).first;
        return it->second;
    };

    std::vector<clasificacion::RegistroProcesado> registros;
    registros.reserve(filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const reporte::FilaExogena& fila = filas[i];
        const clasificacion::Clasificacion& clas =
            precalculadas ? precalculada(i) : clasificar(fila);
        contar_origen(est, clas.origen);

        const std::string* doc = &clas.doc;
        const std::string* grupo = &clas.grupo;
        const std::string* subgrupo = &clas.subgrupo;
        std::optional<ResultadoRevision> respuesta;
        if (clasificacion::requiere_revision(clas.origen)) {
            const auto [vista, nuevo] =
                conceptos_vistos_sesion.insert(conocimiento::llave_par(fila.tercero, fila.detalle));
            const auto& llave = *vista;
            const conocimiento::EntradaRag* guardada = nullptr;
            if (nuevo) {
                ++est.conceptos_revisados;
                // El revisor aprende con el servicio de siempre; la corrida solo anota si lo
                // logró, porque entonces el índice cambió.
                bool aprendido = false;
                ServiciosRevision servicios =
                    servicios_revision(ruta_rag, rag_db, fila.tercero, fila.detalle, ag);
                servicios.aprender = [aprender = std::move(servicios.aprender),
                                      &aprendido](const ResultadoRevision& contestada) {
                    std::optional<std::string> error = aprender(contestada);
                    if (!error) aprendido = true;
                    return error;
                };
                servicios.numero = est.conceptos_revisados;
                servicios.total = por_revisar;
                respuesta = revisor.revisar(fila, clas, ag, servicios);
                if (respuesta) {
                    // Solo el índice en memoria: RAG.csv ya lo escribió el revisor si confirmó.
                    rag_db.guardar_par(llave.first, llave.second,
                                       conocimiento::EntradaRag{respuesta->doc, respuesta->grupo,
                                                                respuesta->subgrupo});
                    doc = &respuesta->doc;
                    grupo = &respuesta->grupo;
                    subgrupo = &respuesta->subgrupo;
                }
                // Lo aprendido o contestado cambió el índice. `clas` sigue viva: está en las
                // precalculadas o en `retirado`.
                if (aprendido || respuesta) olvidar_clasificaciones();
            } else if ((guardada = rag_db.buscar_par(llave.first, llave.second))) {
                doc = &guardada->doc;
                grupo = &guardada->grupo;
                subgrupo = &guardada->subgrupo;
            }
        }
        // Con llaves: clang 14 no construye un agregado con paréntesis (emplace_back).
        registros.push_back(clasificacion::RegistroProcesado{fila.tercero, fila.detalle, fila.valor,
                                                             resolver(*doc), *grupo, *subgrupo,
                                                             fila.info_adic});
    }
    return registros;
}

ResultadoCorrida ejecutar_corrida(const std::string& ruta_reporte,
                                  const reporte::InfoContribuyente& info,
                                  const std::vector<reporte::FilaExogena>& filas,
                                  conocimiento::RagDb& rag_db,
                                  clasificacion::MotorVectorialRAG& motor,
                                  const OpcionesCorrida& opciones) {
    ResultadoCorrida r;
    if (filas.empty()) return r;
    if (!opciones.revisor)
        throw std::invalid_argument("la corrida necesita quien revise los conceptos nuevos.");
    // Como una carga completa del archivo, pero si solo se le agregaron registros (los que
    // aprende la corrida) se leen e indexan solo esos.
    auto recargar = [&] {
        if (!opciones.recargar_base) return;
        clasificacion::recargar_rag_y_motor(opciones.ruta_rag, rag_db, motor);
    };

    recargar();
    const std::vector<clasificacion::RegistroProcesado> registros =
        procesar_filas(info, filas, rag_db, motor, *opciones.revisor, opciones.ruta_rag,
                       &r.estadisticas, opciones.hilos);
    if (opciones.tabla_uvt)
        r.indicadores =
            resumen::calcular_indicadores(registros, info.ano_gravable, *opciones.tabla_uvt);

    const std::optional<std::string> destino =
        opciones.elegir_destino ? opciones.elegir_destino(libro::sugerir_nombre_archivo(info))
                                : std::nullopt;
    if (!destino) {
        r.fin = FinCorrida::sin_destino;
        return r;
    }
    r.destino = *destino;
    try {
        r.avisos =
            libro::generar_excel_maestro(ruta_reporte, info, registros, *destino, opciones.copia);
    } catch (const std::exception& e) {
        r.fin = FinCorrida::libro_fallido;
        r.error = e.what();
        return r;
    }
    recargar();
    r.fin = FinCorrida::libro_escrito;
    return r;
}

}  // namespace velkor::proceso

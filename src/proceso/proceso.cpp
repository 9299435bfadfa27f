#include "proceso/proceso.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "clasificacion/rag_y_motor.h"
#include "conocimiento/anos.h"
#include "libro/libro.h"
#include "texto/texto.h"

namespace velkor {

std::pair<std::string, std::string> llave_sesion(const std::string& tercero,
                                                 const std::string& detalle) {
    // Primero mayúsculas y luego recorte: la correspondencia completa puede cambiar la
    // longitud, y así la llave coincide con la que arma la carga de RAG.csv.
    return {texto::recortar(texto::a_mayusculas(tercero)), texto::recortar(detalle)};
}

void aprender_concepto(const std::string& ruta_rag, RagDb& rag_db, const std::string& tercero,
                       const std::string& detalle, const ResultadoRevision& respuesta,
                       int ano_gravable) {
    // Primero el archivo: si el agregado falla, la respuesta no se da por aprendida.
    guardar_en_rag(ruta_rag, tercero, detalle, codificar_ano_relativo(respuesta.doc, ano_gravable),
                   respuesta.grupo, respuesta.subgrupo);
    rag_db.guardar_par(tercero, detalle,
                       EntradaRag{respuesta.doc, respuesta.grupo, respuesta.subgrupo});
}

namespace {

// aprender_concepto con su fallo descrito en vez de lanzado, como lo pide ServiciosRevision.
std::optional<std::string> aprender_o_describir(const std::string& ruta_rag, RagDb& rag_db,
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

ServiciosRevision servicios_revision(const std::string& ruta_rag, RagDb& rag_db,
                                     const std::string& tercero, const std::string& detalle,
                                     int ano_gravable) {
    ServiciosRevision s;
    s.catalogos = [ruta_rag] { return obtener_catalogos_conocidos(ruta_rag); };
    s.aprender = [ruta_rag, &rag_db, tercero, detalle,
                  ano_gravable](const ResultadoRevision& r) -> std::optional<std::string> {
        return aprender_o_describir(ruta_rag, rag_db, tercero, detalle, r, ano_gravable);
    };
    return s;
}

namespace {

void contar_origen(EstadisticasCorrida& e, Origen origen) {
    for (auto& [o, n] : e.filas_por_origen) {
        if (o == origen) {
            ++n;
            return;
        }
    }
    e.filas_por_origen.emplace_back(origen, 1);
}

}  // namespace

namespace {

// El concepto en revisión, para sus servicios: aprender marca `aprendido` si lo logra.
struct EnRevision {
    const std::string& ruta_rag;
    RagDb& rag_db;
    const FilaExogena& fila;
    int ag;
    bool& aprendido;
    std::optional<std::string> aprender(const ResultadoRevision& r) const {
        auto error = aprender_o_describir(ruta_rag, rag_db, fila.tercero, fila.detalle, r, ag);
        if (!error) aprendido = true;
        return error;
    }
};

// Clasificaciones calculadas antes de la corrida: la de la fila i es tabla[par_de[i]], o
// tabla[i] sin par_de. Quien las dio las conserva durante toda la corrida.
struct Precalculadas {
    const Clasificacion* tabla = nullptr;
    std::size_t tamano = 0;  // de `tabla`
    const std::uint32_t* par_de = nullptr;
    const Clasificacion& de(std::size_t i) const { return tabla[par_de ? par_de[i] : i]; }
};

// La corrida en sí. `precalculadas` sirve solo hasta que el índice cambie.
std::vector<RegistroProcesado> correr(const InfoContribuyente& info,
                                      const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                      const MotorVectorialRAG& motor, Revisor& revisor,
                                      const std::string& ruta_rag,
                                      EstadisticasCorrida* estadisticas,
                                      std::optional<Precalculadas> precalculadas) {
    const int ag = info.ano_gravable;
    // Conceptos cuyo diálogo ya se abrió en esta corrida; vive solo durante ella.
    std::unordered_set<std::pair<std::string, std::string>, HashLlavePar> conceptos_vistos_sesion;
    EstadisticasCorrida locales;
    EstadisticasCorrida& est = estadisticas ? *estadisticas : locales;
    est = EstadisticasCorrida{};
    // Con las clasificaciones a la vista se sabe cuántos conceptos a lo sumo irán a revisión:
    // el conjunto no crece de a poco con cada uno.
    if (precalculadas) {
        conceptos_vistos_sesion.reserve(static_cast<std::size_t>(
            std::count_if(precalculadas->tabla, precalculadas->tabla + precalculadas->tamano,
                          [](const Clasificacion& c) { return requiere_revision(c.origen); })));
    }
    // Y cuántos conceptos distintos irán a revisión, para decir al revisor cuánto va. Una
    // respuesta solo agrega al índice la llave que contestó, así que la cuenta no cambia.
    std::size_t por_revisar = 0;
    if (precalculadas) {
        for (std::size_t i = 0; i < filas.size(); ++i) {
            if (requiere_revision(precalculadas->de(i).origen) &&
                conceptos_vistos_sesion.insert(llave_sesion(filas[i].tercero, filas[i].detalle))
                    .second) {
                ++por_revisar;
            }
        }
        conceptos_vistos_sesion.clear();
    }

    // Sin clasificaciones calculadas, cada par (tercero, detalle) distinto se clasifica una
    // vez mientras el índice no cambie: la cascada no lee nada más de la fila. Una respuesta
    // cambia el índice y vacía lo guardado.
    using PorPar = std::unordered_map<std::pair<std::string_view, std::string_view>, Clasificacion,
                                      HashLlavePar>;
    PorPar por_par;
    // Lo que vació la última respuesta: la fila que la recibió aún puede usar su propia
    // clasificación, que vive aquí hasta la respuesta siguiente.
    PorPar retirado;
    auto clasificar = [&](const FilaExogena& fila) -> const Clasificacion& {
        const auto [it, nuevo] = por_par.try_emplace({fila.tercero, fila.detalle});
        if (nuevo) {
            it->second = clasificar_con_capa_dinamica(fila.tercero, fila.detalle, fila.uso,
                                                      fila.info_adic, ag, rag_db, motor);
        }
        return it->second;
    };
    // El índice cambió: lo calculado antes ya no vale para lo que sigue.
    auto olvidar_clasificaciones = [&] {
        precalculadas.reset();
        retirado.clear();
        retirado.swap(por_par);
    };

    // Resolver los años es una función del texto del documento, y los documentos distintos
    // son pocos: cada uno se resuelve una vez.
    std::unordered_map<std::string, std::string> resuelto;
    auto resolver = [&](const std::string& doc) -> const std::string& {
        auto it = resuelto.find(doc);
        if (it == resuelto.end()) it = resuelto.emplace(doc, resolver_ano_relativo(doc, ag)).first;
        return it->second;
    };

    std::vector<RegistroProcesado> registros;
    registros.reserve(filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const FilaExogena& fila = filas[i];
        const Clasificacion& clas = precalculadas ? precalculadas->de(i) : clasificar(fila);
        contar_origen(est, clas.origen);

        const std::string* doc = &clas.doc;
        const std::string* grupo = &clas.grupo;
        const std::string* subgrupo = &clas.subgrupo;
        std::optional<ResultadoRevision> respuesta;
        if (requiere_revision(clas.origen)) {
            const auto [vista, nuevo] =
                conceptos_vistos_sesion.insert(llave_sesion(fila.tercero, fila.detalle));
            const auto& llave = *vista;
            const EntradaRag* guardada = nullptr;
            if (nuevo) {
                ++est.conceptos_revisados;
                // Los de servicios_revision, pero sin copiar la ruta ni la fila: solo valen
                // mientras dura esta revisión, y en un reporte grande casi cada fila que va
                // a revisión es un concepto nuevo.
                bool aprendido = false;
                const EnRevision en_revision{ruta_rag, rag_db, fila, ag, aprendido};
                ServiciosRevision servicios;
                servicios.catalogos = [&ruta_rag] { return obtener_catalogos_conocidos(ruta_rag); };
                servicios.aprender = [r = &en_revision](const ResultadoRevision& contestada) {
                    return r->aprender(contestada);
                };
                servicios.numero = est.conceptos_revisados;
                servicios.total = por_revisar;
                respuesta = revisor.revisar(fila, clas, ag, servicios);
                if (respuesta) {
                    // Solo el índice en memoria: RAG.csv ya lo escribió el revisor si confirmó.
                    rag_db.guardar_par(
                        llave.first, llave.second,
                        EntradaRag{respuesta->doc, respuesta->grupo, respuesta->subgrupo});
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
        registros.push_back(RegistroProcesado{fila.tercero, fila.detalle, fila.valor,
                                              resolver(*doc), *grupo, *subgrupo, fila.info_adic});
    }
    return registros;
}

}  // namespace

std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              const std::string& ruta_rag,
                                              EstadisticasCorrida* estadisticas) {
    return correr(info, filas, rag_db, motor, revisor, ruta_rag, estadisticas, std::nullopt);
}

std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              const std::string& ruta_rag,
                                              EstadisticasCorrida* estadisticas,
                                              const std::vector<Clasificacion>& precalculadas) {
    if (precalculadas.size() != filas.size())
        throw std::invalid_argument(
            "las clasificaciones calculadas no corresponden a las filas del reporte.");
    return correr(info, filas, rag_db, motor, revisor, ruta_rag, estadisticas,
                  Precalculadas{precalculadas.data(), precalculadas.size(), nullptr});
}

std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              const std::string& ruta_rag,
                                              EstadisticasCorrida* estadisticas,
                                              const ClasificacionesPorPar& precalculadas) {
    const std::size_t pares = precalculadas.por_par.size();
    if (precalculadas.par_de.size() != filas.size() ||
        std::any_of(precalculadas.par_de.begin(), precalculadas.par_de.end(),
                    [pares](std::uint32_t k) { return k >= pares; }))
        throw std::invalid_argument(
            "las clasificaciones calculadas no corresponden a las filas del reporte.");
    return correr(info, filas, rag_db, motor, revisor, ruta_rag, estadisticas,
                  Precalculadas{precalculadas.por_par.data(), pares, precalculadas.par_de.data()});
}

ResultadoCorrida ejecutar_corrida(const std::string& ruta_reporte, const InfoContribuyente& info,
                                  const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                  MotorVectorialRAG& motor, const OpcionesCorrida& opciones) {
    ResultadoCorrida r;
    if (filas.empty()) return r;
    if (!opciones.revisor)
        throw std::invalid_argument("la corrida necesita quien revise los conceptos nuevos.");
    // Como una carga completa del archivo, pero si solo se le agregaron registros (los que
    // aprende la corrida) se leen e indexan solo esos.
    auto recargar = [&] {
        if (!opciones.recargar_base) return;
        recargar_rag_y_motor(opciones.ruta_rag, rag_db, motor);
    };

    recargar();
    const std::vector<RegistroProcesado> registros =
        opciones.hilos
            ? procesar_filas(info, filas, rag_db, motor, *opciones.revisor, opciones.ruta_rag,
                             &r.estadisticas,
                             clasificar_pares(info, filas, rag_db, motor, *opciones.hilos))
            : procesar_filas(info, filas, rag_db, motor, *opciones.revisor, opciones.ruta_rag,
                             &r.estadisticas);
    if (opciones.tabla_uvt)
        r.indicadores = calcular_indicadores(registros, info.ano_gravable, *opciones.tabla_uvt);

    const std::optional<std::string> destino =
        opciones.elegir_destino ? opciones.elegir_destino(sugerir_nombre_archivo(info))
                                : std::nullopt;
    if (!destino) {
        r.fin = FinCorrida::sin_destino;
        return r;
    }
    r.destino = *destino;
    try {
        r.avisos = generar_excel_maestro(ruta_reporte, info, registros, *destino, opciones.copia);
    } catch (const std::exception& e) {
        r.fin = FinCorrida::libro_fallido;
        r.error = e.what();
        return r;
    }
    recargar();
    r.fin = FinCorrida::libro_escrito;
    return r;
}

}  // namespace velkor

#include "proceso/proceso.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "clasificacion/rag_y_motor.h"
#include "conocimiento/anos.h"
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

ServiciosRevision servicios_revision(const std::string& ruta_rag, RagDb& rag_db,
                                     const std::string& tercero, const std::string& detalle,
                                     int ano_gravable) {
    ServiciosRevision s;
    s.catalogos = [ruta_rag] { return obtener_catalogos_conocidos(ruta_rag); };
    s.aprender = [ruta_rag, &rag_db, tercero, detalle,
                  ano_gravable](const ResultadoRevision& r) -> std::optional<std::string> {
        try {
            aprender_concepto(ruta_rag, rag_db, tercero, detalle, r, ano_gravable);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    };
    return s;
}

namespace {

struct HashLlave {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const {
        const std::size_t a = std::hash<std::string>{}(p.first);
        const std::size_t b = std::hash<std::string>{}(p.second);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

bool requiere_revision(const std::string& origen) {
    return origen == "PREDICCION_VECTORIAL" || origen == "INFERENCIA_LOGICA";
}

void contar_origen(EstadisticasCorrida& e, const std::string& origen) {
    for (auto& [nombre, n] : e.filas_por_origen) {
        if (nombre == origen) {
            ++n;
            return;
        }
    }
    e.filas_por_origen.emplace_back(origen, 1);
}

}  // namespace

namespace {

// La corrida en sí. `precalculadas` (o nullptr) sirve solo hasta que el índice cambie.
std::vector<RegistroProcesado> correr(const InfoContribuyente& info,
                                      const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                      const MotorVectorialRAG& motor, Revisor& revisor,
                                      const std::string& ruta_rag,
                                      EstadisticasCorrida* estadisticas,
                                      const std::vector<Clasificacion>* precalculadas) {
    const int ag = info.ano_gravable;
    // Conceptos cuyo diálogo ya se abrió en esta corrida; vive solo durante ella.
    std::unordered_set<std::pair<std::string, std::string>, HashLlave> conceptos_vistos_sesion;
    EstadisticasCorrida locales;
    EstadisticasCorrida& est = estadisticas ? *estadisticas : locales;
    est = EstadisticasCorrida{};

    std::vector<RegistroProcesado> registros;
    registros.reserve(filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const FilaExogena& fila = filas[i];
        auto llave = llave_sesion(fila.tercero, fila.detalle);
        const Clasificacion clas =
            precalculadas ? (*precalculadas)[i]
                          : clasificar_con_capa_dinamica(fila.tercero, fila.detalle, fila.uso,
                                                         fila.info_adic, ag, rag_db, motor);
        contar_origen(est, clas.origen);

        const std::string* doc = &clas.doc;
        const std::string* grupo = &clas.grupo;
        const std::string* subgrupo = &clas.subgrupo;
        std::optional<ResultadoRevision> respuesta;
        if (requiere_revision(clas.origen)) {
            if (conceptos_vistos_sesion.insert(llave).second) {
                ++est.conceptos_revisados;
                ServiciosRevision servicios =
                    servicios_revision(ruta_rag, rag_db, fila.tercero, fila.detalle, ag);
                bool aprendido = false;
                servicios.aprender = [&aprendido, aprender = std::move(servicios.aprender)](
                                         const ResultadoRevision& r) {
                    auto error = aprender(r);
                    if (!error) aprendido = true;
                    return error;
                };
                respuesta = revisor.revisar(fila, clas, ag, servicios);
                // Lo aprendido cambió el índice: lo calculado antes ya no vale.
                if (aprendido) precalculadas = nullptr;
                if (respuesta) {
                    // Solo el índice en memoria: RAG.csv ya lo escribió el revisor si confirmó.
                    rag_db.guardar_par(
                        llave.first, llave.second,
                        EntradaRag{respuesta->doc, respuesta->grupo, respuesta->subgrupo});
                    doc = &respuesta->doc;
                    grupo = &respuesta->grupo;
                    subgrupo = &respuesta->subgrupo;
                    // El índice cambió: lo calculado antes ya no vale para lo que sigue.
                    precalculadas = nullptr;
                }
            } else if (const EntradaRag* e = rag_db.buscar_par(llave.first, llave.second)) {
                doc = &e->doc;
                grupo = &e->grupo;
                subgrupo = &e->subgrupo;
            }
        }
        registros.push_back(RegistroProcesado{fila.tercero, fila.detalle, fila.valor,
                                              resolver_ano_relativo(*doc, ag), *grupo, *subgrupo,
                                              fila.info_adic});
    }
    return registros;
}

}  // namespace

std::vector<RegistroProcesado> procesar_filas(const InfoContribuyente& info,
                                              const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                              const MotorVectorialRAG& motor, Revisor& revisor,
                                              const std::string& ruta_rag,
                                              EstadisticasCorrida* estadisticas) {
    return correr(info, filas, rag_db, motor, revisor, ruta_rag, estadisticas, nullptr);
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
    return correr(info, filas, rag_db, motor, revisor, ruta_rag, estadisticas, &precalculadas);
}

std::vector<Clasificacion> clasificar_filas(const InfoContribuyente& info,
                                            const std::vector<FilaExogena>& filas,
                                            const RagDb& rag_db, const MotorVectorialRAG& motor,
                                            unsigned hilos) {
    const int ag = info.ano_gravable;
    std::vector<Clasificacion> resultado(filas.size());
    auto tramo = [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t i = desde; i < hasta; ++i) {
            const FilaExogena& f = filas[i];
            resultado[i] = clasificar_con_capa_dinamica(f.tercero, f.detalle, f.uso, f.info_adic,
                                                        ag, rag_db, motor);
        }
    };
    if (hilos == 0) hilos = std::max(1u, std::thread::hardware_concurrency());
    // Por debajo de unos cientos de filas por hilo, arrancar hilos cuesta más que clasificar.
    constexpr std::size_t filas_minimas_por_hilo = 256;
    const std::size_t n = std::min<std::size_t>(
        hilos, std::max<std::size_t>(1, filas.size() / filas_minimas_por_hilo));
    if (n <= 1) {
        tramo(0, filas.size());
        return resultado;
    }
    // Tramos pequeños repartidos por turno: las filas costosas (predicción) no se
    // concentran en un solo hilo.
    constexpr std::size_t tamano_tramo = 64;
    std::atomic<std::size_t> siguiente{0};
    std::vector<std::exception_ptr> errores(n);
    std::vector<std::thread> trabajadores;
    trabajadores.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        trabajadores.emplace_back([&, t] {
            try {
                for (;;) {
                    const std::size_t desde = siguiente.fetch_add(tamano_tramo);
                    if (desde >= filas.size()) break;
                    tramo(desde, std::min(filas.size(), desde + tamano_tramo));
                }
            } catch (...) {
                errores[t] = std::current_exception();
                siguiente = filas.size();
            }
        });
    }
    for (auto& h : trabajadores) h.join();
    for (const auto& e : errores)
        if (e) std::rethrow_exception(e);
    return resultado;
}

std::string sugerir_nombre_archivo(const InfoContribuyente& info) {
    constexpr std::size_t largo_maximo = 30;
    std::string nombre;
    std::size_t n = 0;
    // Por punto de código: una letra acentuada o un emoji dan un único "_".
    for (char32_t c : texto::a_utf32(info.nombre)) {
        if (n == largo_maximo) break;
        const bool conservar = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                               (c >= U'0' && c <= U'9') || c == U'_';
        nombre.push_back(conservar ? static_cast<char>(c) : '_');
        ++n;
    }
    std::array<char, 16> ano{};
    const auto fin = std::to_chars(ano.data(), ano.data() + ano.size(), info.ano_gravable).ptr;
    return "Exogena_Renta_" + nombre + "_AG" + std::string(ano.data(), fin) + ".xlsx";
}

ResultadoCorrida ejecutar_corrida(const std::string& ruta_reporte, const InfoContribuyente& info,
                                  const std::vector<FilaExogena>& filas, RagDb& rag_db,
                                  MotorVectorialRAG& motor, const OpcionesCorrida& opciones) {
    ResultadoCorrida r;
    if (filas.empty()) return r;
    if (!opciones.revisor)
        throw std::invalid_argument("la corrida necesita quien revise los conceptos nuevos.");
    auto recargar = [&] {
        if (!opciones.recargar_base) return;
        auto [db, m] = cargar_rag_y_motor(opciones.ruta_rag);
        rag_db = std::move(db);
        motor = std::move(m);
    };

    recargar();
    const std::vector<RegistroProcesado> registros =
        opciones.hilos
            ? procesar_filas(info, filas, rag_db, motor, *opciones.revisor, opciones.ruta_rag,
                             &r.estadisticas,
                             clasificar_filas(info, filas, rag_db, motor, *opciones.hilos))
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
        generar_excel_maestro(ruta_reporte, info, registros, *destino);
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

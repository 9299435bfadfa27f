// Cascada de ocho etapas; la primera que aplica decide y ninguna posterior se consulta.
// Las búsquedas exactas van terceras y cuartas: lo aprendido pesa más que las reglas de las
// etapas 5 y 6, pero nunca más que las de filas informativas y documentos soporte.
#include "clasificacion/cascada.h"

#include <optional>
#include <string_view>
#include <vector>

#include "clasificacion/inferencia.h"
#include "conocimiento/anos.h"
#include "texto/texto.h"

namespace velkor::clasificacion {

namespace {

using Lista = std::vector<std::string_view>;

// The prefix must bring its own trailing space, because the year is appended straight after it:
// with ag = 2024, "Documento Soporte Electrónico " gives "Documento Soporte Electrónico 2024".
std::string con_ano(std::string_view antes, int ag) {
    return std::string(antes) + texto::entero(ag);
}

// Etapa 1: filas informativas.
const Lista kInformativoTercero = {"DIAN", "DIRECCION DE IMPUESTOS"};
// Tested only as the start of the trimmed detail, so TOPE in the middle of a sentence does not
// make a row informative.
constexpr std::string_view kInformativoInicioDetalle = "TOPE";
const Lista kInformativoDetalle = {"FACTURACIÓN ELECTRÓNICA", "FACTURACION ELECTRONICA",
                                   "SUMA VALOR TOTAL"};

// Etapa 2: documentos soporte electrónicos.
const Lista kDocSoporte = {
    "DOCUMENTOS SOPORTE", "DOCUMENTO SOPORTE",       "DOC. SOPORTE",
    "DOC SOPORTE",        "NO OBLIGADOS A FACTURAR", "ADQUISICIONES EFECTUADAS A NO OBLIGADOS"};
const Lista kDocSoporteAjuste = {"AJUSTE", "NOTA"};

// Etapas 5 y 6 se anulan si el detalle habla de retenciones.
const Lista kExclusionRetencion = {"RETENCI", "PRACTICADA"};

// Etapa 5: activos movibles, mercancía, inventario.
const Lista kActivoMovible = {"MOVIBLE", "MERCANC", "INVENTARIO", "5007"};

// Etapa 6: venta o enajenación de activos, y lo que reporta una notaría.
const Lista kPosesionDetalle = {"VENTA DE ACTIVOS", "1032", "ENAJENAC"};
// The stem stops before the vowel that may carry an accent, so it covers both NOTARIA and NOTARÍA.
constexpr std::string_view kNotaria = "NOTAR";

constexpr double kUmbral = 0.25;

std::optional<Disparo> en(std::string_view texto, const Lista& palabras, bool en_tercero = false) {
    return buscar_disparo(texto, palabras, en_tercero);
}

// Fixed rules carry confidence 100 and justify themselves with the words that fired, not with a
// knowledge base record. The initializer follows the field order of Clasificacion, so reordering
// that struct breaks it.
Clasificacion regla(std::string doc, std::string_view grupo, std::string_view subgrupo,
                    Origen origen, std::vector<Disparo> palabras) {
    Clasificacion c{std::move(doc), std::string(grupo), std::string(subgrupo), origen, 100.0};
    c.motivo.palabras = std::move(palabras);
    return c;
}

// The document is copied without resolving its year markers, unlike in stage 7. `solo_detalle`
// tells a stage 4 match from a stage 3 one in the motive.
Clasificacion desde_rag(const conocimiento::EntradaRag& e, bool solo_detalle) {
    Clasificacion c{e.doc, e.grupo, e.subgrupo, Origen::rag, 100.0};
    c.motivo.registro = e.procedencia;
    c.motivo.solo_detalle = solo_detalle;
    return c;
}

}  // namespace

// Repeats the three tests of stage 1 with the same normalization, but returns no trigger. Any
// change to stage 1 has to be made in both places, or this answer will stop agreeing with the
// cascade.
bool es_fila_informativa(const std::string& tercero, const std::string& detalle) {
    const std::string t_u = texto::recortar(texto::a_mayusculas(tercero));
    const std::string d_u = texto::recortar(texto::a_mayusculas(detalle));
    return en(t_u, kInformativoTercero, true) ||
           texto::empieza_con(d_u, kInformativoInicioDetalle) || en(d_u, kInformativoDetalle);
}

Clasificacion clasificar_con_capa_dinamica(const std::string& tercero, const std::string& detalle,
                                           const std::string& /*uso*/,
                                           const std::string& /*info_adic*/, int ag,
                                           const conocimiento::RagDb& rag_db,
                                           const MotorVectorialRAG& motor_vector) {
    const std::string t_u = texto::recortar(texto::a_mayusculas(tercero));
    const std::string d_u = texto::recortar(texto::a_mayusculas(detalle));

    // Etapa 1.
    std::optional<Disparo> informativo = en(t_u, kInformativoTercero, true);
    // The prefix test yields only a bool, so the trigger is built by hand. It runs only if the
    // third party did not match, which leaves that match as the reported motive.
    if (!informativo && texto::empieza_con(d_u, kInformativoInicioDetalle))
        informativo = Disparo{"", std::string(kInformativoInicioDetalle),
                              fragmento_de(d_u, 0, kInformativoInicioDetalle.size()), false};
    if (!informativo) informativo = en(d_u, kInformativoDetalle);
    if (informativo)
        return regla("N/A", "N/A", "N/A", Origen::informativo, {std::move(*informativo)});

    // Etapa 2.
    if (std::optional<Disparo> soporte = en(d_u, kDocSoporte)) {
        // An adjustment word counts only once a support document word has matched. "NOTA DE AJUSTE
        // DOCUMENTO SOPORTE" goes to Devoluciones with both words as motive, while "DOCUMENTO
        // SOPORTE" alone falls to the return below.
        if (std::optional<Disparo> ajuste = en(d_u, kDocSoporteAjuste)) {
            return regla(con_ano("Documento Soporte Electrónico ", ag), "Ingresos", "Devoluciones",
                         Origen::regla_doc_soporte_ajuste,
                         {std::move(*soporte), std::move(*ajuste)});
        }
        return regla(con_ano("Documento Soporte Electrónico ", ag), "Ingresos",
                     "Rentas no Laborales - Documento Soporte", Origen::regla_doc_soporte_control,
                     {std::move(*soporte)});
    }

    // Etapas 3 y 4: copias de lo guardado, tal cual (marcadores de año incluidos).
    const std::string detalle_recortado = texto::recortar(detalle);
    // The third party is passed in uppercase, but the detail is only trimmed and keeps its case.
    if (const conocimiento::EntradaRag* e = rag_db.buscar_par(t_u, detalle_recortado))
        return desde_rag(*e, false);
    // Goes after the pair lookup so that an entry for this exact third party wins over one that
    // knows only the detail.
    if (const conocimiento::EntradaRag* e = rag_db.buscar_detalle(detalle_recortado))
        return desde_rag(*e, true);

    // Shared by stages 5 and 6. A detail such as "VENTA DE ACTIVOS CON RETENCIÓN" skips both and
    // goes on to the prediction.
    const bool sin_retencion = !texto::contiene_alguna(d_u, kExclusionRetencion);

    // Etapa 5.
    if (sin_retencion) {
        if (std::optional<Disparo> movible = en(d_u, kActivoMovible)) {
            return regla(con_ano("Certificado de Ingresos y Retenciones ", ag), "Ingresos",
                         "Rentas no Laborales", Origen::regla_activo_movible,
                         {std::move(*movible)});
        }
    }

    // Etapa 6: NOTAR se prueba solo en el tercero.
    const bool notaria = texto::contiene(t_u, kNotaria);
    if ((texto::contiene_alguna(d_u, kPosesionDetalle) || notaria) && sin_retencion) {
        // Code 1032 selects the notary document whoever the third party is; "ENAJENACION" from a
        // third party without NOTAR gets the plain certificate.
        const bool de_notaria = notaria || texto::contiene(d_u, "1032");
        std::string doc = de_notaria
                              ? con_ano("Certificado de Ingresos y Retenciones - Notaría ", ag)
                              : con_ano("Certificado de Ingresos y Retenciones ", ag);
        std::optional<Disparo> posesion = en(d_u, kPosesionDetalle);
        // If no detail word matched, the enclosing condition held only because of the third party,
        // so this search finds NOTAR. The dereference below depends on that: a new way into this
        // stage must also supply its trigger.
        if (!posesion) posesion = en(t_u, {kNotaria}, true);
        return regla(std::move(doc), "Ingresos", "Posible Ganancia Ocasional",
                     Origen::capa_dinamica_posesion, {std::move(*posesion)});
    }

    // Etapa 7: el motor normaliza la consulta por sí mismo.
    const auto [registro, puntaje] = motor_vector.predecir(tercero + " " + detalle, kUmbral);
    if (registro) {
        // Here the years are resolved against `ag`, and the confidence is the engine's score
        // instead of a fixed 100.
        Clasificacion c{conocimiento::resolver_ano_relativo(registro->doc, ag), registro->grupo,
                        registro->subgrupo, Origen::prediccion_vectorial, puntaje};
        c.motivo.registro = registro->procedencia;
        return c;
    }

    // Etapa 8.
    ResultadoInferencia r = inferir_por_palabras(t_u, d_u, ag);
    // The inference computes no confidence of its own, so it carries the score that came back
    // without a record. For example, "BANCO X" with detail "SALDO" and ag = 2024 gives Activos /
    // Bancos through row A7 and "Certificado Tributario 2024" through C6.
    Clasificacion c{std::move(r.doc), std::move(r.grupo), std::move(r.subgrupo),
                    Origen::inferencia_logica, puntaje};
    // Either trigger may be empty, which means that no row fixed that part and the initial values
    // stand.
    c.motivo.por_grupo = std::move(r.por_grupo);
    c.motivo.por_documento = std::move(r.por_documento);
    return c;
}

}  // namespace velkor::clasificacion

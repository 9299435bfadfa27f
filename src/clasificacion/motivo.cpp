// Motivo de una clasificación y el texto con que se le muestra al asesor.
#include "clasificacion/motivo.h"

#include <algorithm>
#include <charconv>

#include "clasificacion/cascada.h"
#include "texto/texto.h"

namespace velkor::clasificacion {

namespace {

// Turns the motive stored with a classification into the sentence shown to the adviser, and cuts
// the text fragments those sentences quote. buscar_disparo finds a keyword and has fragmento_de
// widen it to the surrounding word, giving a Disparo, the type Motivo holds for its triggers.
// describir_motivo then picks the wording by origin, using the helpers of the anonymous namespace.
// No state is kept between calls.
constexpr std::size_t kAlcance = 30;  // caracteres a cada lado de la palabra clave
constexpr std::string_view kRaya = " \u2014 ";

// Puntaje con coma decimal, como se escribe en Colombia: 36.82 da "36,82", 100.0 da "100".
std::string porcentaje(double p) {
    char buf[64];
    // to_chars writes the shortest digits that read back as the same double, with '.' in any
    // locale and no terminating null, so the string is built from buf up to fin.
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, p);
    std::string t = ec == std::errc() ? std::string(buf, fin) : "0";
    std::replace(t.begin(), t.end(), '.', ',');
    return t + " %";
}

std::string registro_texto(const conocimiento::Procedencia& r) {
    if (r.tercero.empty()) return r.detalle;
    return r.tercero + std::string(kRaya) + r.detalle;
}

std::string aprendido(const Motivo& m) {
    // Lo que la corrida guardó en el índice no viene de RAG.csv: no tiene registro.
    if (m.registro == conocimiento::Procedencia{}) return "Respuesta dada en esta corrida";
    std::string t = m.solo_detalle ? "Aprendido por el detalle" : "Aprendido";
    if (!m.registro.consecutivo.empty()) t += " (registro " + m.registro.consecutivo + ")";
    return t + ": " + registro_texto(m.registro);
}

std::string palabras_texto(const std::vector<Disparo>& palabras) {
    std::string t;
    for (std::size_t i = 0; i < palabras.size(); ++i) {
        if (i > 0) t += " y ";
        t += palabras[i].fragmento;
    }
    return t;
}

std::string inferencia(const Motivo& m) {
    const auto& g = m.por_grupo;
    const auto& d = m.por_documento;
    if (!g && !d) return "Sin palabra clave conocida: grupo y documento por omisi\u00f3n";
    // Compares the fragments, not the keywords: two different keywords inside one word are still
    // quoted once, as in "CESANTIAS (filas A1 y C2)".
    if (g && d && g->fragmento == d->fragmento) {
        return "Regla por palabra clave: " + g->fragmento + " (filas " + g->fila + " y " + d->fila +
               ")";
    }
    // At least one of the two is set here, since the case with neither has already returned; that
    // makes *d valid when g is empty.
    const Disparo& primero = g ? *g : *d;
    std::string t =
        "Regla por palabra clave: " + primero.fragmento + " (fila " + primero.fila + ")";
    if (!g) return t + ", grupo por omisi\u00f3n";
    if (!d) return t + ", documento por omisi\u00f3n";
    return t + ", documento: " + d->fragmento + " (fila " + d->fila + ")";
}

}  // namespace

std::string fragmento_de(std::string_view texto, std::size_t pos, std::size_t largo) {
    // pos and largo count bytes but kAlcance counts characters, so both sides are decoded before
    // walking them.
    const std::u32string antes = texto::a_utf32(texto.substr(0, pos));
    const std::u32string despues = texto::a_utf32(texto.substr(pos + largo));
    // For "CESANT" at pos 5 of "PAGO CESANTIAS", i stays at 5 because a space precedes it, and j
    // reaches 3 ("IAS"), giving "CESANTIAS".
    std::size_t i = antes.size();
    while (i > 0 && !texto::es_espacio(antes[i - 1]) && antes.size() - i < kAlcance) --i;
    std::size_t j = 0;
    while (j < despues.size() && !texto::es_espacio(despues[j]) && j < kAlcance) ++j;
    std::string r;
    // A non-space character still to the left means the limit stopped the walk; with exactly 30
    // characters before the keyword, i is 0 and no mark is added.
    if (i > 0 && !texto::es_espacio(antes[i - 1])) r += "\u2026";
    r += texto::desde_utf32(std::u32string_view(antes).substr(i));
    r += texto.substr(pos, largo);
    r += texto::desde_utf32(std::u32string_view(despues).substr(0, j));
    if (j < despues.size() && !texto::es_espacio(despues[j])) r += "\u2026";
    return r;
}

std::optional<Disparo> buscar_disparo(std::string_view texto,
                                      std::span<const std::string_view> palabras, bool en_tercero) {
    // List order decides, not position in the text: an earlier keyword wins even if a later one
    // appears first.
    for (std::string_view p : palabras) {
        const std::size_t pos = texto.find(p);
        if (pos == std::string_view::npos) continue;
        return Disparo{"", std::string(p), fragmento_de(texto, pos, p.size()), en_tercero};
    }
    return std::nullopt;
}

std::string describir_motivo(const Clasificacion& c) {
    const Motivo& m = c.motivo;
    const Origen o = c.origen;
    if (o == Origen::rag) return aprendido(m);
    if (o == Origen::prediccion_vectorial)
        return "Basado en: " + registro_texto(m.registro) + " (" + porcentaje(c.confianza) + ")";
    if (o == Origen::inferencia_logica) return inferencia(m);
    const std::string palabras = palabras_texto(m.palabras);
    if (o == Origen::informativo) return "Regla fija de filas informativas: " + palabras;
    if (o == Origen::regla_doc_soporte_control)
        return "Regla fija de documentos soporte: " + palabras;
    if (o == Origen::regla_doc_soporte_ajuste)
        return "Regla fija de ajustes a documentos soporte: " + palabras;
    if (o == Origen::regla_activo_movible)
        return "Regla fija de activos movibles e inventario: " + palabras;
    if (o == Origen::capa_dinamica_posesion)
        return "Regla fija de venta de activos y notar\u00edas: " + palabras;
    // An origin without a branch above yields an empty text.
    return "";
}

}  // namespace velkor::clasificacion

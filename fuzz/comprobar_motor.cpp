/*
 * Tests the term splitter and the vector engine on arbitrary bytes. The terms of the whole input
 * are checked first for alphabet, spacing, number and order, and for ASCII input the words are
 * compared with a separate splitter. The input's lines then train the same engine, and each
 * training text is used as a query that must find a perfect match if it has words and nothing if
 * it has none.
 */
#include <cmath>
#include <exception>

#include "clasificacion/motor_vectorial.h"
#include "comprobaciones.h"
#include "comprobar_comun.h"

namespace velkor::comprobar {

namespace {

// Palabras según las reglas, solo para texto ASCII: pasar a mayúsculas es trivial y todo lo
// que no es A–Z ni 0–9 (espacio en blanco o no) separa palabras.
std::vector<std::string> palabras_ascii(std::string_view s) {
    // Letters and digits accumulate, and anything else closes the current word: "Saldo-2023 x"
    // gives SALDO, 2023 and X. Runs of separators give no empty words.
    std::vector<std::string> r;
    std::string actual;
    for (const char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        const bool palabra = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (palabra) {
            actual.push_back(static_cast<char>(c));
        } else if (!actual.empty()) {
            r.push_back(std::move(actual));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // word starts.
            actual.clear();
        }
    }
    if (!actual.empty()) r.push_back(std::move(actual));
    return r;
}

std::string revisar_terminos(const std::vector<std::string>& t, std::string_view entrada) {
    std::vector<std::string> palabras;
    for (const std::string& term : t) {
        if (term.empty()) return "término vacío";
        if (term.front() == ' ' || term.back() == ' ') return "término con espacio en un borde";
        int espacios = 0;
        for (std::size_t i = 0; i < term.size(); ++i) {
            const char c = term[i];
            if (c == ' ') {
                ++espacios;
                if (i > 0 && term[i - 1] == ' ') return "término con espacio doble";
            } else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                return "término con un carácter fuera de A–Z y 0–9: " + mostrar(term);
            }
        }
        if (espacios > 2) return "término de más de tres palabras: " + mostrar(term);
        // Terms without spaces are the single words. They are collected because the number and
        // order of the longer terms are derived from them.
        if (espacios == 0) palabras.push_back(term);
    }
    const std::size_t w = palabras.size();
    // For two or more words there are w words, w-1 pairs and w-2 trios, 3w-3 in total: 2 words
    // give 3 terms and 5 give 12. One word needs its own case because the formula would give 0.
    const std::size_t esperado = w == 0 ? 0 : (w == 1 ? 1 : 3 * w - 3);
    if (t.size() != esperado)
        return std::to_string(w) + " palabras dieron " + std::to_string(t.size()) + " términos";
    // Primero las palabras, luego los pares consecutivos, luego los tríos.
    std::size_t k = 0;
    // The size check above guarantees that k stays within t. With two words the round for trios
    // does nothing.
    for (std::size_t n = 1; n <= 3 && w >= 2; ++n) {
        for (std::size_t i = 0; i + n <= w; ++i, ++k) {
            std::string g = palabras[i];
            for (std::size_t m = 1; m < n; ++m) g += " " + palabras[i + m];
            if (t[k] != g)
                return "término " + std::to_string(k) + " fuera de orden: " + mostrar(t[k]);
        }
    }
    // Beyond ASCII the comparison is skipped, since palabras_ascii would treat an accented letter
    // as a separator.
    bool ascii = true;
    for (const char c : entrada) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && palabras != palabras_ascii(entrada))
        return "las palabras no son las de las reglas para " + mostrar(entrada);
    return "";
}

}  // namespace

std::string tokenizar(std::string_view bytes) {
    try {
        clasificacion::MotorVectorialRAG motor;
        const std::string fallo = revisar_terminos(motor.tokenizar_ngrama(bytes), bytes);
        if (!fallo.empty()) return fallo + " (entrada " + mostrar(bytes) + ")";

        // Entrenar con las líneas de la entrada y consultar con cada una.
        std::vector<clasificacion::RegistroVector> registros;
        for (const std::string_view l : partir(bytes, '\n')) {
            // Sixteen lines at most keep each run short, as every record is also used as a query.
            if (registros.size() == 16) break;
            registros.push_back(
                {std::string(l), "doc" + std::to_string(registros.size()), "g", "s"});
        }
        motor.entrenar(registros);
        for (const clasificacion::RegistroVector& r : registros) {
            const auto [mejor, puntaje] = motor.predecir(r.texto_completo);
            if (!std::isfinite(puntaje) || puntaje < 0.0 || puntaje > 100.0)
                return "puntaje fuera de 0 a 100: " + std::to_string(puntaje);
            // The threshold applies only when there is a match; without one, a low score is
            // acceptable.
            if (mejor && puntaje < 25.0) return "coincidencia bajo el umbral";
            const bool con_palabras = !motor.tokenizar_ngrama(r.texto_completo).empty();
            // The score must be exactly 100.0, with no tolerance. Which document was found is not
            // checked, because repeated lines make several equally good.
            if (con_palabras && (!mejor || puntaje != 100.0))
                return "un texto de entrenamiento no se encontró a sí mismo con 100.0 (" +
                       std::to_string(puntaje) + "): " + mostrar(r.texto_completo);
            if (!con_palabras && (mejor || puntaje != 0.0))
                return "un texto sin palabras dio coincidencia o puntaje";
        }
    } catch (const std::exception& e) {
        return std::string("el motor lanzó: ") + e.what();
    }
    return "";
}

}  // namespace velkor::comprobar

// Motor de similitud: coseno de vectores TF-IDF sobre n-gramas de 1 a 3 palabras.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clasificacion/motivo.h"

namespace velkor {

struct RegistroVector {
    std::string texto_completo;
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    Procedencia procedencia = {};  // el registro de RAG.csv, para explicar una predicción
    bool operator==(const RegistroVector&) const = default;
};

/// Vector disperso: términos en el orden de su primera aparición, con su peso.
using VectorDisperso = std::vector<std::pair<std::string, double>>;

/// Redondea un porcentaje a dos decimales con empate al par, juzgado sobre el valor exacto
/// que guarda el double (no sobre su forma decimal corta): 0.125 da 0.12, 0.375 da 0.38, y
/// 1.005, que en binario es algo menos que 1.005, da 1.0. Es el redondeo del puntaje.
double redondear_porcentaje(double p);

/// Clasificador por similitud coseno contra los conceptos aprendidos. Lee solo
/// `texto_completo` de cada registro; devuelve el registro entero como coincidencia.
class MotorVectorialRAG {
  public:
    /// Términos de 1 a 3 palabras (A–Z y 0–9 tras pasar a mayúsculas; todo lo demás que no
    /// sea espacio en blanco corta palabras): primero los de una palabra en orden, luego los
    /// de dos, luego los de tres. Con repeticiones. "Straße" da {"STRASSE"}.
    std::vector<std::string> _tokenizar_ngrama(std::string_view texto, int n_min = 1,
                                               int n_max = 3) const;
    /// Reemplaza el entrenamiento: idf = ln((1 + N) / (1 + df)) + 1 y un vector unitario por
    /// registro, en orden. Con una lista vacía el motor queda sin entrenar.
    void entrenar(const std::vector<RegistroVector>& registros_rag);
    /// Cuenta × idf por término (1.0 si el entrenamiento no lo vio), normalizado a largo 1.
    VectorDisperso _vectorizar(const std::vector<std::string>& tokens) const;
    /// Mejor registro (si la similitud sin redondear alcanza el umbral) y la similitud en
    /// porcentaje con dos decimales, haya o no registro. En empate gana el más antiguo.
    /// Usa el índice invertido, pero cada puntaje es el mismo double que daría recorrer
    /// todos los vectores sumando sobre los términos de la consulta en su orden.
    std::pair<std::optional<RegistroVector>, double> predecir(std::string_view query_texto,
                                                              double umbral_confianza = 0.25) const;
    bool entrenado() const { return !vectores_entrenados.empty(); }

    /// idf de un término visto en el entrenamiento, o nada si no lo vio.
    std::optional<double> idf(std::string_view termino) const;
    /// Número de términos distintos vistos en el entrenamiento.
    std::size_t numero_terminos() const { return _idf.size(); }

    std::vector<RegistroVector> metadata;
    std::vector<VectorDisperso> vectores_entrenados;

  private:
    // Búsqueda de términos por texto sin construir un std::string por consulta.
    struct HashTexto {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    // Un solo diccionario término → número; idf e índice son arreglos por número. Así cada
    // aparición de un término en el entrenamiento cuesta una búsqueda en un único mapa.
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> _terminos;
    std::vector<double> _idf;
    // Índice invertido plano: los registros que contienen el término t, en orden de
    // registro, son _postings[_inicio[t] .. _inicio[t + 1]).
    struct Posting {
        std::uint32_t registro;
        double peso;
    };
    std::vector<std::size_t> _inicio;
    std::vector<Posting> _postings;
};

}  // namespace velkor

// Motor de similitud: coseno de vectores TF-IDF sobre n-gramas de 1 a 3 palabras.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velkor {

struct RegistroVector {
    std::string texto_completo;
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    bool operator==(const RegistroVector&) const = default;
};

/// Vector disperso: términos en el orden de su primera aparición, con su peso.
using VectorDisperso = std::vector<std::pair<std::string, double>>;

class MotorVectorialRAG {
public:
    std::vector<std::string> _tokenizar_ngrama(std::string_view texto, int n_min = 1,
                                               int n_max = 3) const;
    void entrenar(const std::vector<RegistroVector>& registros_rag);
    VectorDisperso _vectorizar(const std::vector<std::string>& tokens) const;
    /// Mejor registro (si supera el umbral) y la similitud en porcentaje con dos decimales.
    std::pair<std::optional<RegistroVector>, double> predecir(std::string_view query_texto,
                                                              double umbral_confianza = 0.25) const;
    bool entrenado() const { return !vectores_entrenados.empty(); }

    std::unordered_map<std::string, double> idf;
    std::vector<RegistroVector> metadata;
    std::vector<VectorDisperso> vectores_entrenados;

private:
    // Índice invertido: término → (registro, peso), en orden de registro.
    std::unordered_map<std::string, std::vector<std::pair<std::size_t, double>>> _indice;
};

}  // namespace velkor

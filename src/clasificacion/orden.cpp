#include "clasificacion/orden.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "conocimiento/rag.h"
#include "texto/texto.h"

namespace velkor::clasificacion {

namespace {

// Los órdenes preferidos son, por definición, el catálogo incorporado de la base de
// conocimiento: se toman de allí una sola vez, sin lo aprendido en ningún RAG.csv.
const conocimiento::CatalogosConocidos& catalogo() {
    static const conocimiento::CatalogosConocidos c = conocimiento::catalogos_incorporados();
    return c;
}

}  // namespace

const std::vector<std::string>& grupos_preferidos() {
    return catalogo().grupos_lista;
}

const std::vector<std::string>* subgrupos_preferidos(std::string_view grupo) {
    for (const auto& [g, subs] : catalogo().subgrupos_mapa)
        if (g == grupo) return &subs;
    return nullptr;
}

std::vector<std::string_view> ordenar_por_preferencia(std::vector<std::string_view> valores,
                                                      const std::vector<std::string>* lista) {
    // La posición se calcula una vez por valor distinto; el orden lo decide el par
    // (posición, texto), con los no listados en una posición mayor que cualquier listada.
    std::vector<std::pair<std::size_t, std::string_view>> claves;
    claves.reserve(valores.size());
    const std::size_t no_listado = lista ? lista->size() : 0;
    for (std::string_view v : valores) {
        std::size_t pos = no_listado;
        if (lista) {
            auto it = std::find(lista->begin(), lista->end(), v);
            if (it != lista->end()) pos = static_cast<std::size_t>(it - lista->begin());
        }
        claves.emplace_back(pos, v);
    }
    std::sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return texto::menor(a.second, b.second);
    });
    for (std::size_t i = 0; i < claves.size(); ++i) valores[i] = claves[i].second;
    return valores;
}

std::vector<std::string_view> ordenar_documentos(std::vector<std::string_view> docs) {
    std::sort(docs.begin(), docs.end(), [](std::string_view a, std::string_view b) {
        const bool na_a = a == "N/A", na_b = b == "N/A";
        if (na_a != na_b) return na_b;
        return texto::menor(a, b);
    });
    return docs;
}

}  // namespace velkor::clasificacion

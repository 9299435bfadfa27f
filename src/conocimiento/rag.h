// Base de conocimiento de conceptos (RAG.csv): índice exacto, catálogos y aprendizaje.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clasificacion/motor_vectorial.h"

namespace velkor {

struct EntradaRag {
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    bool operator==(const EntradaRag&) const = default;
};

/// Nombres comodín: no nombran a un tercero en particular.
bool es_comodin(const std::string& llave_nombre);

/// Índice exacto con dos clases de llave en un solo espacio: la llave par (nombre en
/// mayúsculas y recortado, detalle recortado) y la llave de detalle (el detalle solo).
class RagDb {
public:
    const EntradaRag* buscar_par(const std::string& nombre, const std::string& detalle) const;
    const EntradaRag* buscar_detalle(const std::string& detalle) const;
    /// Guarda o reemplaza la entrada de una llave par.
    void guardar_par(const std::string& nombre, const std::string& detalle, EntradaRag e);
    /// Guarda la entrada del detalle solo si aún no hay una (gana la primera).
    void guardar_detalle_si_falta(const std::string& detalle, EntradaRag e);
    /// Llaves par distintas más llaves de detalle distintas.
    std::size_t size() const { return _pares.size() + _detalles.size(); }

private:
    struct HashPar {
        std::size_t operator()(const std::pair<std::string, std::string>& p) const;
    };
    std::unordered_map<std::pair<std::string, std::string>, EntradaRag, HashPar> _pares;
    std::unordered_map<std::string, EntradaRag> _detalles;
};

/// Lee el archivo y devuelve un índice nuevo y un motor nuevo entrenado con él.
/// Nunca falla: un archivo que falta da un índice vacío y un motor sin entrenar.
std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor(const std::string& ruta);
/// Igual, con el RAG.csv que ubica obtener_ruta_recurso.
std::pair<RagDb, MotorVectorialRAG> cargar_rag_y_motor();

struct CatalogosConocidos {
    std::vector<std::string> docs_lista;
    std::vector<std::string> grupos_lista;
    /// Grupo → subgrupos, en el orden de grupos_lista (más, quizá, el grupo vacío al final).
    std::vector<std::pair<std::string, std::vector<std::string>>> subgrupos_mapa;
    /// Subgrupos del grupo, o nullptr si el mapa no lo tiene.
    const std::vector<std::string>* subgrupos_de(const std::string& grupo) const;
};

/// Tablas incorporadas ampliadas con lo aprendido en el archivo; nuevas en cada llamada.
CatalogosConocidos obtener_catalogos_conocidos(const std::string& ruta);
CatalogosConocidos obtener_catalogos_conocidos();
/// Copia de las tablas incorporadas, sin lo aprendido.
CatalogosConocidos catalogos_incorporados();

/// Agrega un concepto aprendido con su número consecutivo. Lanza std::runtime_error con una
/// descripción en español si no puede crear, abrir o escribir el archivo.
void guardar_en_rag(const std::string& ruta, const std::string& nombre, const std::string& detalle,
                    const std::string& doc, const std::string& grupo, const std::string& subgrupo);
void guardar_en_rag(const std::string& nombre, const std::string& detalle, const std::string& doc,
                    const std::string& grupo, const std::string& subgrupo);

}  // namespace velkor

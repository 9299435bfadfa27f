/*
 * Writes arbitrary bytes to a temporary CSV and checks that the knowledge-base readers survive
 * them and keep their promises. An empty return means the checks held; otherwise the string
 * describes the broken property. The same file goes through plain reads, then catalogue rules,
 * then one append, judged by comparing the bytes before and after and by reloading.
 */
#include <algorithm>
#include <exception>
#include <fstream>

#include "clasificacion/rag_y_motor.h"
#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "conocimiento/csv.h"
#include "conocimiento/logica.h"
#include "conocimiento/rag.h"
#include "texto/texto.h"

namespace velkor::comprobar {

std::string rag(std::string_view bytes) {
    const std::string ruta = ruta_temporal("RAG.csv");
    {
        // The inner block destroys the stream, which flushes and closes it before the readers open
        // the same path. Binary mode keeps newline translation from altering the input.
        std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        (void)conocimiento::leer_csv_universal(ruta);
        (void)clasificacion::cargar_rag_y_motor(ruta);
        (void)conocimiento::cargar_logica_reglas(ruta);
        const conocimiento::CatalogosConocidos cat =
            conocimiento::obtener_catalogos_conocidos(ruta);
        // Sorting puts equal names side by side, so looking at neighbours is enough to find a
        // repeat: A, B, B passes the first test and fails the second.
        if (!std::is_sorted(cat.docs_lista.begin(), cat.docs_lista.end()) ||
            std::adjacent_find(cat.docs_lista.begin(), cat.docs_lista.end()) !=
                cat.docs_lista.end())
            return "docs_lista no está ordenada o repite documentos";
        const conocimiento::CatalogosConocidos base = conocimiento::catalogos_incorporados();
        if (!std::equal(base.grupos_lista.begin(), base.grupos_lista.end(),
                        cat.grupos_lista.begin()))
            return "los grupos incorporados no van primero";

        // Un concepto confirmado nunca se pierde en silencio: a una base que se lee, el
        // agregado se suma y la carga lo encuentra por su par; a una que no se lee (un NUL,
        // UTF-16, una celda demasiado larga), el agregado se niega y el archivo no cambia.
        const conocimiento::TablaConMotivo previa = conocimiento::leer_csv_con_motivo(ruta);
        const bool legible = previa.motivo == conocimiento::MotivoCsv::leido;
        const auto contenido = [&] {
            std::ifstream f(ruta, std::ios::binary);
            return std::string{std::istreambuf_iterator<char>(f), {}};
        };
        const std::string antes = contenido();
        std::string rechazo;
        try {
            // The semicolon and quotes in these values need CSV quoting, so the reload below
            // proves that they survive being written and parsed.
            conocimiento::guardar_en_rag(ruta, "Banco Fuzz; S.A.", "Detalle \"fuzz\"",
                                         "Certificado [A.G]", "Activos", "Bancos");
        } catch (const std::exception& e) {
            rechazo = e.what();
        }
        const std::string despues = contenido();
        if (!legible) {
            if (rechazo.empty())
                return "se agregó a una base que no se lee (" +
                       conocimiento::describir_motivo_csv(previa) + ")";
            if (despues != antes) return "un agregado negado cambió el archivo";
            return "";
        }
        if (!rechazo.empty()) return "el agregado a una base legible falló: " + rechazo;
        // Drops the BOM only from this view, for the blank test; antes still holds it. A file with
        // nothing but a BOM or whitespace is exempt from the prefix rule below.
        std::string_view sin_bom = bytes;
        if (sin_bom.substr(0, 3) == "\xEF\xBB\xBF") sin_bom.remove_prefix(3);
        const bool en_blanco = texto::recortar(texto::decodificar_utf8(sin_bom)).empty();
        if (!en_blanco && despues.compare(0, antes.size(), antes) != 0)
            return "el agregado cambió el contenido anterior del archivo";
        const auto [db, motor] = clasificacion::cargar_rag_y_motor(ruta);
        // The lookup name is in capitals although it was stored in mixed case, so the match must
        // ignore case while procedencia.tercero keeps the original spelling.
        const conocimiento::EntradaRag* e = db.buscar_par("BANCO FUZZ; S.A.", "Detalle \"fuzz\"");
        if (!e || e->doc != "Certificado [A.G]" || e->grupo != "Activos" ||
            e->subgrupo != "Bancos" || e->procedencia.tercero != "Banco Fuzz; S.A.")
            return "el concepto agregado no se encuentra al recargar el archivo " +
                   mostrar(despues, 400);
    } catch (const std::exception& e) {
        return std::string("la base de conocimiento lanzó: ") + e.what();
    }
    return "";
}

}  // namespace velkor::comprobar

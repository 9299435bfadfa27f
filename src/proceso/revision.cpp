// El archivo de revisión: lo que escribe --revision y lo que --aprender aprende de él.
#include "proceso/revision.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>

#include "clasificacion/origen.h"
#include "conocimiento/anos.h"
#include "conocimiento/formula_csv.h"
#include "conocimiento/rag.h"
#include "proceso/proceso.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"
#include "texto/texto.h"

namespace velkor::proceso {

namespace {

constexpr const char* kComoGuardar =
    "guárdelo de nuevo desde la hoja de cálculo como CSV en UTF-8 (en Excel, «CSV UTF-8 "
    "(delimitado por comas)»; en LibreOffice, el juego de caracteres «Unicode (UTF-8)»)";

// Las columnas del archivo, en su orden. --aprender las busca por su título: la hoja de
// cálculo puede haber quitado o movido las que no lee.
enum Columna {
    kReporte,
    kAno,
    kNombre,
    kDetalle,
    kDocumento,
    kGrupo,
    kSubgrupo,
    kOrigen,
    kConfianza,
    kMotivo,
    kNumColumnas
};
// Las que --aprender necesita.
constexpr std::array<Columna, 6> kLeidas = {kAno, kNombre, kDetalle, kDocumento, kGrupo, kSubgrupo};

// Forma decimal más corta que se relee igual, sin depender del locale, con coma decimal: la
// hoja de cálculo en español la abre como número.
std::string texto_confianza(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string t(buf, r.ptr);
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

struct ArchivoRechazado {
    std::string motivo;
};

// La tabla del archivo con el lector tolerante y la línea en que empieza cada registro. Lo
// que el lector no puede usar se rechaza con su motivo; lo que decodificaría con U+FFFD (una
// página de códigos) también, porque aprendería textos dañados. En los dos casos de
// codificación se dice cómo guardarlo.
conocimiento::TablaConLineas leer_revision(const std::string& ruta) {
    conocimiento::TablaConLineas lectura = conocimiento::leer_csv_con_lineas(ruta);
    switch (lectura.lectura.motivo) {
        case conocimiento::MotivoCsv::leido:
            break;
        case conocimiento::MotivoCsv::utf16:
            throw ArchivoRechazado{std::string("está guardado en UTF-16; ") + kComoGuardar};
        case conocimiento::MotivoCsv::utf32:
            throw ArchivoRechazado{std::string("está guardado en UTF-32; ") + kComoGuardar};
        case conocimiento::MotivoCsv::celda_larga:
            // Sin la línea, el asesor tendría que buscar la celda en miles de filas.
            if (lectura.linea_celda_larga)
                throw ArchivoRechazado{"una celda de la línea " +
                                       std::to_string(*lectura.linea_celda_larga) +
                                       " supera los 131.072 caracteres"};
            [[fallthrough]];
        default:
            throw ArchivoRechazado{conocimiento::describir_motivo_csv(lectura.lectura)};
    }
    if (!lectura.utf8_valido)
        throw ArchivoRechazado{
            std::string("no está en UTF-8 (parece guardado en una página de códigos como "
                        "Windows-1252); ") +
            kComoGuardar};
    return lectura;
}

bool es_ano(const std::string& s) {
    return s.size() == 4 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const conocimiento::FilaCsv& encabezado_revision() {
    static const conocimiento::FilaCsv encabezado = {"Reporte",
                                                     "Año gravable",
                                                     "Nombre / Razón Social",
                                                     "Detalle",
                                                     "Documento Propuesto",
                                                     "Grupo",
                                                     "Subgrupo",
                                                     "Origen",
                                                     "Confianza",
                                                     "Motivo"};
    return encabezado;
}

std::string inicio_archivo_revision() {
    return "\xEF\xBB\xBF" + conocimiento::formatear_registro_csv(encabezado_revision());
}

std::string registro_revision(const std::string& nombre_reporte, const reporte::FilaExogena& fila,
                              const clasificacion::Clasificacion& clasificacion, int ano_gravable) {
    const auto p = [](std::string celda) {
        return conocimiento::proteger_de_formula(std::move(celda));
    };
    conocimiento::FilaCsv celdas(kNumColumnas);
    celdas[kReporte] = p(nombre_reporte);
    celdas[kAno] = std::to_string(ano_gravable);
    celdas[kNombre] = p(fila.tercero);
    celdas[kDetalle] = p(fila.detalle);
    celdas[kDocumento] = p(clasificacion.doc);
    celdas[kGrupo] = p(clasificacion.grupo);
    celdas[kSubgrupo] = p(clasificacion.subgrupo);
    celdas[kOrigen] = p(std::string(clasificacion::texto_origen(clasificacion.origen)));
    celdas[kConfianza] = texto_confianza(clasificacion.confianza);
    celdas[kMotivo] = p(clasificacion::describir_motivo(clasificacion));
    return conocimiento::formatear_registro_csv(celdas);
}

ResultadoAprenderRevision aprender_revision(const std::string& ruta, const std::string& ruta_base,
                                            const ProgresoAprender& progreso) {
    ResultadoAprenderRevision resultado;
    conocimiento::TablaCsv tabla;
    std::vector<std::size_t> lineas;  // la línea del archivo en que empieza cada registro
    std::array<std::size_t, kNumColumnas> col{};
    try {
        // Antes de leerlo: uno más grande no cabría holgado en la memoria (se tiene entero, con
        // su tabla) y no es una revisión de un año de clientes.
        std::error_code ec;
        const auto tam = std::filesystem::file_size(sistema::ruta_desde_utf8(ruta), ec);
        if (!ec && tam > kTamanoMaximoRevision)
            throw ArchivoRechazado{"supera los " + std::to_string(kTamanoMaximoRevision >> 20) +
                                   " MB que se aprenden de una vez; pártalo en varios archivos"};
        conocimiento::TablaConLineas lectura = leer_revision(ruta);
        tabla = std::move(lectura.lectura.tabla);
        lineas = std::move(lectura.lineas);
        if (tabla.empty()) throw ArchivoRechazado{"no tiene registros"};
        for (const Columna c : kLeidas) {
            const std::string& titulo = encabezado_revision()[c];
            const auto it = std::find(tabla.front().begin(), tabla.front().end(), titulo);
            if (it == tabla.front().end())
                throw ArchivoRechazado{"no es un archivo de revisión: falta la columna «" + titulo +
                                       "» (escríbalo de nuevo con --revision)"};
            col[c] = static_cast<std::size_t>(std::distance(tabla.front().begin(), it));
        }
    } catch (const ArchivoRechazado& e) {
        resultado.rechazo = e.motivo;
        return resultado;
    }
    const std::size_t necesarias = *std::max_element(col.begin(), col.end()) + 1;
    const std::size_t filas = tabla.size() - 1;

    auto& omitidos = resultado.omitidos;
    // Las filas que se agregan, en orden: la k-ésima escrita es la fila elegidas[k].
    std::vector<std::size_t> elegidas;
    // Se decide bajo el cierre de la base, contra la base como está entonces (otra copia del
    // programa pudo aprender lo mismo hace un momento) y lo ya agregado de esta lista: una fila
    // repetida se omite en su segunda aparición.
    const auto elegir = [&](const conocimiento::RagDb& db,
                            std::size_t i) -> std::optional<conocimiento::ConceptoNuevo> {
        const std::size_t k = i + 1;
        const conocimiento::FilaCsv& r = tabla[k];
        if (r.size() < necesarias) {
            omitidos.push_back(
                {lineas[k], "registro mal formado: tiene " + std::to_string(r.size()) +
                                " celdas y se esperaban " + std::to_string(necesarias)});
            return std::nullopt;
        }
        if (!es_ano(r[col[kAno]])) {
            omitidos.push_back({lineas[k], "registro mal formado: el año gravable «" +
                                               r[col[kAno]] + "» no es un año de cuatro cifras"});
            return std::nullopt;
        }
        const int ag = std::stoi(r[col[kAno]]);
        // --revision puso un «'» delante de lo que la hoja de cálculo tomaría por fórmula.
        const auto celda = [&](Columna c) {
            return conocimiento::quitar_proteccion_de_formula(texto::recortar(r[col[c]]));
        };
        const std::string tercero = celda(kNombre);
        const std::string detalle = celda(kDetalle);
        const ResultadoRevision respuesta{celda(kDocumento), celda(kGrupo), celda(kSubgrupo), true};
        if (respuesta.doc.empty() || respuesta.grupo.empty() || respuesta.subgrupo.empty()) {
            omitidos.push_back({lineas[k], "el documento, el grupo o el subgrupo está vacío"});
            return std::nullopt;
        }
        const conocimiento::EntradaRag* e = db.buscar_par(tercero, detalle);
        if (!e && conocimiento::es_comodin(tercero)) e = db.buscar_detalle(detalle);
        if (e &&
            conocimiento::resolver_ano_relativo(e->doc, ag) ==
                conocimiento::resolver_ano_relativo(respuesta.doc, ag) &&
            e->grupo == respuesta.grupo && e->subgrupo == respuesta.subgrupo) {
            omitidos.push_back(
                {lineas[k], "la base ya lo tiene con el mismo documento, grupo y subgrupo"});
            return std::nullopt;
        }
        elegidas.push_back(k);
        // Como lo escribiría aprender_concepto: el documento con los marcadores de su año.
        return conocimiento::ConceptoNuevo{tercero, detalle,
                                           conocimiento::codificar_ano_relativo(respuesta.doc, ag),
                                           respuesta.grupo, respuesta.subgrupo};
    };
    std::size_t escritos = 0;
    try {
        escritos = conocimiento::guardar_lista_en_rag(ruta_base, filas, elegir, [&](std::size_t n) {
            escritos = n;
            if (progreso) progreso(n, filas);
        });
    } catch (const std::exception& ex) {
        // Lo escrito quedó; la primera fila elegida que no se escribió es donde se detuvo, y lo
        // decidido después de ella no cuenta.
        const std::size_t k = escritos < elegidas.size()             ? elegidas[escritos]
                              : elegidas.empty() && tabla.size() > 1 ? 1
                                                                     : 0;
        const std::size_t linea = k < lineas.size() && k > 0 ? lineas[k] : 0;
        resultado.detenido = FilaNoAprendida{linea, sistema::describir_excepcion(ex)};
        if (k > 0)
            omitidos.erase(
                std::remove_if(omitidos.begin(), omitidos.end(),
                               [&](const FilaNoAprendida& o) { return o.linea > linea; }),
                omitidos.end());
    }
    resultado.aprendidos = escritos;
    return resultado;
}

}  // namespace velkor::proceso

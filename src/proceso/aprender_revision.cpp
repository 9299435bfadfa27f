// Aprender de un archivo de revisión: las filas que el asesor corrigió en una hoja de cálculo
// se aprenden como si las hubiera confirmado una por una en el diálogo.
#include "proceso/aprender_revision.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

#include "conocimiento/anos.h"
#include "conocimiento/csv.h"
#include "conocimiento/formula_csv.h"
#include "conocimiento/rag.h"
#include "proceso/proceso.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"
#include "texto/texto.h"

namespace velkor {

namespace {

constexpr const char* kComoGuardar =
    "guárdelo de nuevo desde la hoja de cálculo como CSV en UTF-8 (en Excel, «CSV UTF-8 "
    "(delimitado por comas)»; en LibreOffice, el juego de caracteres «Unicode (UTF-8)»)";

// Columnas que se leen, por su título: la hoja de cálculo puede haber quitado o movido las
// demás.
enum Columna { kAno, kNombre, kDetalle, kDocumento, kGrupo, kSubgrupo, kNumColumnas };
constexpr std::array<const char*, kNumColumnas> kTitulos = {
    "A\u00f1o gravable", "Nombre / Raz\u00f3n Social", "Detalle", "Documento Propuesto", "Grupo",
    "Subgrupo"};

struct ArchivoRechazado {
    std::string motivo;
};

// Dónde está cada registro en el archivo, con las reglas del lector: BOM inicial, líneas
// terminadas en CR LF, CR o LF, líneas en blanco que no cuentan (tampoco dentro de una celda
// entre comillas) y comillas que solo abren al comienzo de una celda. Contar los saltos de
// las celdas leídas no basta: el lector recorta los de sus extremos.
struct Ubicacion {
    std::vector<std::size_t> lineas;         // línea en que empieza cada registro
    std::optional<std::size_t> celda_larga;  // línea de la primera celda demasiado larga
};

Ubicacion ubicar_registros(std::string_view bytes, char delim) {
    constexpr std::size_t kMaxCelda = 131072;
    Ubicacion u;
    std::size_t i = texto::empieza_con(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    std::size_t numero = 1;
    bool en_registro = false, en_comillas = false;
    std::size_t puntos_celda = 0;  // puntos de código de la celda en curso
    while (i < bytes.size()) {
        std::size_t fin = bytes.find_first_of("\r\n", i);
        if (fin == std::string_view::npos) fin = bytes.size();
        const std::string_view linea = bytes.substr(i, fin - i);
        std::size_t siguiente = fin;
        if (fin < bytes.size())
            siguiente +=
                bytes[fin] == '\r' && fin + 1 < bytes.size() && bytes[fin + 1] == '\n' ? 2 : 1;
        if (!texto::recortar(texto::decodificar_utf8(linea)).empty()) {
            if (!en_registro) {
                u.lineas.push_back(numero);
                puntos_celda = 0;
            }
            en_registro = true;
            bool inicio_celda = !en_comillas;
            for (std::size_t k = 0; k < linea.size(); ++k) {
                const char c = linea[k];
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++puntos_celda;
                if (puntos_celda > kMaxCelda && !u.celda_larga) u.celda_larga = u.lineas.back();
                if (en_comillas) {
                    if (c != '"') continue;
                    if (k + 1 < linea.size() && linea[k + 1] == '"') {
                        ++k;
                        continue;
                    }
                    en_comillas = false;
                    continue;
                }
                if (inicio_celda && c == '"') {
                    en_comillas = true;
                    inicio_celda = false;
                    continue;
                }
                inicio_celda = c == delim;
                if (inicio_celda) puntos_celda = 0;
            }
            if (!en_comillas) {
                en_registro = false;
                puntos_celda = 0;
            }
        }
        ++numero;
        i = siguiente;
    }
    return u;
}

// La tabla del archivo con el lector tolerante, y sus bytes (para la línea de cada registro).
// Lo que el lector no puede usar se rechaza con su motivo; lo que decodificaría con U+FFFD (una
// página de códigos) también, porque aprendería textos dañados. En los dos casos de
// codificación se dice cómo guardarlo.
TablaCsv leer_revision(const std::string& ruta, std::string& bytes) {
    TablaConMotivo lectura = leer_csv_con_motivo(ruta);
    if (lectura.motivo == MotivoCsv::utf16)
        throw ArchivoRechazado{std::string("está guardado en UTF-16; ") + kComoGuardar};
    if (lectura.motivo == MotivoCsv::utf32)
        throw ArchivoRechazado{std::string("está guardado en UTF-32; ") + kComoGuardar};
    if (lectura.motivo == MotivoCsv::celda_larga) {
        // Sin la línea, el asesor tendría que buscar la celda en miles de filas.
        const sistema::ContenidoArchivo c = sistema::leer_archivo(ruta);
        if (const auto linea = ubicar_registros(c.bytes, delimitador_de_archivo(ruta)).celda_larga)
            throw ArchivoRechazado{"una celda de la línea " + std::to_string(*linea) +
                                   " supera los 131.072 caracteres"};
    }
    if (lectura.motivo != MotivoCsv::leido) throw ArchivoRechazado{describir_motivo_csv(lectura)};
    bytes = sistema::leer_archivo(ruta).bytes;
    if (texto::decodificar_utf8(bytes) != bytes)
        throw ArchivoRechazado{
            std::string("no está en UTF-8 (parece guardado en una página de códigos como "
                        "Windows-1252); ") +
            kComoGuardar};
    return std::move(lectura.tabla);
}

bool es_ano(const std::string& s) {
    return s.size() == 4 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ResultadoAprenderRevision aprender_revision(const std::string& ruta, const std::string& ruta_base,
                                            const ProgresoAprender& progreso) {
    ResultadoAprenderRevision resultado;
    std::string bytes;
    TablaCsv tabla;
    std::array<std::size_t, kNumColumnas> col{};
    try {
        // Antes de leerlo: uno más grande no cabría holgado en la memoria (se tiene entero, con
        // su tabla) y no es una revisión de un año de clientes.
        std::error_code ec;
        const auto tam = std::filesystem::file_size(sistema::ruta_desde_utf8(ruta), ec);
        if (!ec && tam > kTamanoMaximoRevision)
            throw ArchivoRechazado{"supera los " + std::to_string(kTamanoMaximoRevision >> 20) +
                                   " MB que se aprenden de una vez; pártalo en varios archivos"};
        tabla = leer_revision(ruta, bytes);
        if (tabla.empty()) throw ArchivoRechazado{"no tiene registros"};
        for (std::size_t c = 0; c < kNumColumnas; ++c) {
            const auto it = std::find(tabla.front().begin(), tabla.front().end(), kTitulos[c]);
            if (it == tabla.front().end())
                throw ArchivoRechazado{
                    std::string("no es un archivo de revisión: falta la columna «") + kTitulos[c] +
                    "» (escríbalo de nuevo con --revision)"};
            col[c] = static_cast<std::size_t>(std::distance(tabla.front().begin(), it));
        }
    } catch (const ArchivoRechazado& e) {
        resultado.rechazo = e.motivo;
        return resultado;
    }
    std::vector<std::size_t> lineas = ubicar_registros(bytes, delimitador_de_archivo(ruta)).lineas;
    std::string().swap(bytes);
    // Por si el archivo cambió entre las dos lecturas: ninguna fila queda sin línea.
    lineas.resize(tabla.size(), lineas.empty() ? 1 : lineas.back());
    const std::size_t necesarias = *std::max_element(col.begin(), col.end()) + 1;
    const std::size_t filas = tabla.size() - 1;

    auto& omitidos = resultado.omitidos;
    // Las filas que se agregan, en orden: la k-ésima escrita es la fila elegidas[k].
    std::vector<std::size_t> elegidas;
    // Se decide bajo el cierre de la base, contra la base como está entonces (otra copia del
    // programa pudo aprender lo mismo hace un momento) y lo ya agregado de esta lista: una fila
    // repetida se omite en su segunda aparición.
    const auto elegir = [&](const RagDb& db, std::size_t i) -> std::optional<ConceptoNuevo> {
        const std::size_t k = i + 1;
        const FilaCsv& r = tabla[k];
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
            return quitar_proteccion_de_formula(texto::recortar(r[col[c]]));
        };
        const std::string tercero = celda(kNombre);
        const std::string detalle = celda(kDetalle);
        const ResultadoRevision respuesta{celda(kDocumento), celda(kGrupo), celda(kSubgrupo), true};
        if (respuesta.doc.empty() || respuesta.grupo.empty() || respuesta.subgrupo.empty()) {
            omitidos.push_back({lineas[k], "el documento, el grupo o el subgrupo está vacío"});
            return std::nullopt;
        }
        const EntradaRag* e = db.buscar_par(tercero, detalle);
        if (!e && es_comodin(tercero)) e = db.buscar_detalle(detalle);
        if (e && resolver_ano_relativo(e->doc, ag) == resolver_ano_relativo(respuesta.doc, ag) &&
            e->grupo == respuesta.grupo && e->subgrupo == respuesta.subgrupo) {
            omitidos.push_back(
                {lineas[k], "la base ya lo tiene con el mismo documento, grupo y subgrupo"});
            return std::nullopt;
        }
        elegidas.push_back(k);
        // Como lo escribiría aprender_concepto: el documento con los marcadores de su año.
        return ConceptoNuevo{tercero, detalle, codificar_ano_relativo(respuesta.doc, ag),
                             respuesta.grupo, respuesta.subgrupo};
    };
    std::size_t escritos = 0;
    try {
        escritos = guardar_lista_en_rag(ruta_base, filas, elegir, [&](std::size_t n) {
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

}  // namespace velkor

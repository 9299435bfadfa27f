// Base de conocimiento de conceptos: carga del índice exacto y de los conceptos, catálogos
// conocidos y agregado de un concepto aprendido. Nada se guarda en caché: cada operación lee
// el archivo de nuevo, así un concepto recién aprendido ya sale en el próximo diálogo.
#include "conocimiento/rag.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include "conocimiento/csv.h"
#include "texto/texto.h"

namespace velkor::conocimiento {

namespace {

const FilaCsv kEncabezado = {
    "Consecutivo", "Nombre / Razón Social", "Detalle", "Documento Requerido", "Grupo", "Subgrupo"};

// The code below indexes cells f[0] to f[5], so a row must pass this minimum before it reaches
// _agregar_registro or the catalogues.
constexpr std::size_t kCeldasMinimas = 6;

// Primero mayúsculas y luego recorte: la correspondencia completa puede cambiar la longitud
// y dejar espacios que el recorte aún debe quitar.
std::string llave_nombre(std::string_view nombre) {
    return texto::recortar(texto::a_mayusculas(nombre));
}

// The views point at string literals, which live for the whole program; catalogos_incorporados
// copies them into owned strings.
struct GrupoIncorporado {
    std::string_view grupo;
    std::vector<std::string_view> subgrupos;
};

const std::vector<GrupoIncorporado> kGruposIncorporados = {
    {"Activos",
     {"Bancos", "Inversiones", "Activos Fijos", "CXC (Cuentas por Cobrar)", "Inventarios",
      "Retenciones"}},
    {"Pasivos",
     {"Deudas Financieras", "Obligaciones Financieras", "Cuentas por Pagar", "Otras Deudas"}},
    {"Patrimonio", {"Patrimonio", "Saneamiento Patrimonial"}},
    {"Ingresos",
     {"Rentas Laborales", "Ingresos por Honorarios / Servicios", "Rentas de Capital",
      "Rentas no Laborales", "Rentas no Laborales - Documento Soporte", "Devoluciones",
      "Posible Ganancia Ocasional"}},
    {"INCRNGO", {"Aportes Salud", "Aportes Pensión", "Aportes Cesantías", "Otros INCRNGO"}},
    {"Costos", {"Costos Procedentes", "Costos Actividad Comercial", "Costos por Servicios"}},
    {"Gastos",
     {"Deducciones Imputables", "Intereses de Vivienda", "Medicina Prepagada",
      "Dependientes Económicos", "GMF Deducible"}},
    {"N/A", {"N/A", "Informativo"}},
};

const std::vector<std::string_view> kDocsIncorporados = {
    "Certificado Tributario [A.G]",
    "Certificado de Ingresos y Retenciones Laborales [A.G]",
    "Certificado de Ingresos y Retenciones [A.G]",
    "Certificado de Saldo de Cartera / Cuentas por Cobrar [A.G]",
    "Certificado de aportes a seguridad social [A.G]",
    "Copia de Escritura Pública de Compra [A.G]",
    "Declaración de Renta [A.G. - 1]",
    "Declaración de Renta [A.G]",
    "Documento Soporte Electrónico [A.G]",
    "N/A",
    "Recibo Impuesto Predial [A.G. + 1]",
    "Recibo Impuesto Vehicular [A.G. + 1]",
};

template <class T>
bool esta(const std::vector<T>& v, const T& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The iterator points into c.subgrupos_mapa, so adding an entry to that vector can invalidate it.
std::vector<std::pair<std::string, std::vector<std::string>>>::iterator entrada_de(
    CatalogosConocidos& c, const std::string& grupo) {
    return std::find_if(c.subgrupos_mapa.begin(), c.subgrupos_mapa.end(),
                        [&](const auto& e) { return e.first == grupo; });
}

}  // namespace

namespace {

// Una llave de nombre ya normalizada (mayúsculas, recortada).
bool es_llave_comodin(std::string_view k) {
    static const std::array<std::string_view, 6> kComodines = {"",           "GLOBAL",   "*",
                                                               "CUALQUIERA", "GENERICO", "TODOS"};
    return std::find(kComodines.begin(), kComodines.end(), k) != kComodines.end();
}

// llave_nombre de una llave que ya salió de llave_nombre. Si es ASCII es ella misma: sus
// letras ya son mayúsculas y no tiene espacio en los extremos. Si no, se normaliza otra vez,
// como hace guardar_par con cualquier nombre.
std::string llave_de_llave(const std::string& llave) {
    const bool ascii = std::all_of(llave.begin(), llave.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? llave : llave_nombre(llave);
}

}  // namespace

bool es_comodin(const std::string& llave) {
    return es_llave_comodin(llave_nombre(llave));
}

// Delegates to the string_view overload so that owned and viewed forms of the same pair hash
// alike, as a lookup mixing them requires.
std::size_t HashLlavePar::operator()(const std::pair<std::string, std::string>& p) const {
    return (*this)(std::pair<std::string_view, std::string_view>(p.first, p.second));
}

std::size_t HashLlavePar::operator()(const std::pair<std::string_view, std::string_view>& p) const {
    const std::size_t a = std::hash<std::string_view>{}(p.first);
    const std::size_t b = std::hash<std::string_view>{}(p.second);
    // The mix is not symmetric: swapping name and detail normally changes the hash, whereas a
    // plain XOR would give both orders the same value.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::pair<std::string, std::string> llave_par(std::string_view nombre, std::string_view detalle) {
    return {llave_nombre(nombre), texto::recortar(detalle)};
}

const EntradaRag* RagDb::buscar_par(const std::string& nombre, const std::string& detalle) const {
    const auto it = _pares.find(llave_par(nombre, detalle));
    return it == _pares.end() ? nullptr : &it->second;
}

const EntradaRag* RagDb::buscar_detalle(const std::string& detalle) const {
    const auto it = _detalles.find(texto::recortar(detalle));
    return it == _detalles.end() ? nullptr : &it->second;
}

void RagDb::guardar_par(const std::string& nombre, const std::string& detalle, EntradaRag e) {
    LlavePar llave = llave_par(nombre, detalle);
    if (_origen && !_antes_par.contains(llave)) {
        const auto it = _pares.find(llave);
        _antes_par.emplace(
            llave, it == _pares.end() ? std::nullopt : std::optional<EntradaRag>(it->second));
    }
    _pares.insert_or_assign(std::move(llave), std::move(e));
}

void RagDb::guardar_detalle_si_falta(const std::string& detalle, EntradaRag e) {
    std::string llave = texto::recortar(detalle);
    if (_detalles.contains(llave)) return;
    // A detail is inserted here only when absent, so undoing it always means erasing it, and
    // nullopt says so.
    if (_origen) _antes_detalle.try_emplace(llave, std::nullopt);
    _detalles.emplace(std::move(llave), std::move(e));
}

// Returns both maps to what the file rows alone produced, dropping what guardar_par and
// guardar_detalle_si_falta changed since. The saved values are moved out, so the notes must be
// cleared afterwards; that also starts a fresh record for later changes.
void RagDb::_deshacer_cambios() {
    for (auto& [llave, antes] : _antes_par) {
        if (antes) {
            _pares.insert_or_assign(llave, std::move(*antes));
        } else {
            _pares.erase(llave);
        }
    }
    for (auto& [llave, antes] : _antes_detalle) {
        if (antes) {
            _detalles.insert_or_assign(llave, std::move(*antes));
        } else {
            _detalles.erase(llave);
        }
    }
    _antes_par.clear();
    _antes_detalle.clear();
}

template <class Fila>
ConceptoRag RagDb::_agregar_registro_de(Fila&& f) {
    std::string nombre = llave_nombre(f[1]);
    std::string detalle = texto::recortar(f[2]);
    // Las celdas que la procedencia guarda tal cual se toman de una fila que se suelta.
    auto tal_cual = [&](std::size_t k) -> std::string {
        if constexpr (std::is_const_v<std::remove_reference_t<Fila>>) {
            return f[k];
        } else {
            return std::move(f[k]);
        }
    };
    EntradaRag e{texto::recortar(f[3]), texto::recortar(f[4]), texto::recortar(f[5]),
                 Procedencia{tal_cual(0), tal_cual(1), detalle}};
    // Gana el último registro de una llave par y el primero de una llave de detalle. Las
    // llaves se normalizan como en guardar_par y guardar_detalle_si_falta (el detalle ya está
    // recortado, y recortarlo otra vez no lo cambia).
    std::string llave = llave_de_llave(nombre);
    const bool comodin = es_llave_comodin(llave);
    if (!comodin) _pares.insert_or_assign({std::move(llave), detalle}, e);
    _detalles.try_emplace(detalle, e);
    return {comodin ? std::move(detalle) : nombre + " " + detalle, std::move(e)};
}

ConceptoRag RagDb::_agregar_registro(const FilaCsv& f) {
    return _agregar_registro_de(f);
}

ConceptoRag RagDb::_agregar_registro(FilaCsv&& f) {
    return _agregar_registro_de(std::move(f));
}

namespace {

// Shared by all loads and atomic, so that loads running at once on different threads still get
// different stamps.
std::atomic<std::uint64_t> ultimo_sello{0};

}  // namespace

std::pair<RagDb, std::vector<ConceptoRag>> cargar_rag(
    const std::string& ruta, const std::function<void(const TablaConMotivo&)>& al_leer) {
    auto [lectura, huella] = leer_csv_con_huella(ruta);
    if (al_leer) al_leer(lectura);
    TablaCsv& tabla = lectura.tabla;
    RagDb db;
    std::vector<ConceptoRag> conceptos;
    // De una vez: al crecer de a poco, la lista vieja y la nueva coexisten.
    conceptos.reserve(tabla.size());
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        if (tabla[i].size() >= kCeldasMinimas)
            conceptos.push_back(db._agregar_registro(std::move(tabla[i])));
        // Cada fila leída se suelta al pasar: la tabla entera no coexiste con lo que se arma.
        FilaCsv().swap(tabla[i]);
    }
    TablaCsv().swap(tabla);
    if (huella) db._origen = RagDb::Origen{++ultimo_sello, conceptos.size(), std::move(*huella)};
    return {std::move(db), std::move(conceptos)};
}

// Brings db up to date with rows appended since the last read and returns just their concepts. On
// nullopt db is untouched and the caller has to load the whole file; an empty vector means that no
// usable row was added.
std::optional<std::vector<ConceptoRag>> cargar_rag_agregados(RagDb& db, const std::string& ruta) {
    if (!db._origen) return std::nullopt;
    std::optional<ColaCsv> cola = leer_cola_csv(ruta, db._origen->huella);
    if (!cola) return std::nullopt;
    // Must come before the new rows are added. A detail saved in memory would otherwise win over
    // an appended row with the same key, since the first one stays, and a later undo could
    // overwrite appended pairs with older values.
    db._deshacer_cambios();
    std::vector<ConceptoRag> conceptos;
    // El encabezado ya se leyó: todas las filas agregadas son registros.
    for (const FilaCsv& f : cola->filas) {
        if (f.size() < kCeldasMinimas) continue;
        conceptos.push_back(db._agregar_registro(f));
    }
    // Count and fingerprint advance together, so the next call starts after these rows. Skipped
    // short rows are covered by the fingerprint too and are not read again.
    db._origen->conceptos += conceptos.size();
    db._origen->huella = std::move(cola->huella);
    return conceptos;
}

// Compares the group exactly, with no trimming or change of case. An unknown group gives nullptr,
// while a known one without subgroups gives an empty list.
const std::vector<std::string>* CatalogosConocidos::subgrupos_de(const std::string& grupo) const {
    for (const auto& [g, subs] : subgrupos_mapa) {
        if (g == grupo) return &subs;
    }
    return nullptr;
}

CatalogosConocidos catalogos_incorporados() {
    CatalogosConocidos c;
    for (const GrupoIncorporado& g : kGruposIncorporados) {
        c.grupos_lista.emplace_back(g.grupo);
        c.subgrupos_mapa.emplace_back(
            std::string(g.grupo), std::vector<std::string>(g.subgrupos.begin(), g.subgrupos.end()));
    }
    c.docs_lista.assign(kDocsIncorporados.begin(), kDocsIncorporados.end());
    std::sort(c.docs_lista.begin(), c.docs_lista.end(), texto::menor);
    return c;
}

// Starts from the built-in catalogues and adds what the file brings, so an absent or unreadable
// file still yields the built-in ones.
CatalogosConocidos obtener_catalogos_conocidos(const std::string& ruta) {
    CatalogosConocidos c = catalogos_incorporados();
    const TablaCsv tabla = leer_csv_universal(ruta);
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        const FilaCsv& f = tabla[i];
        if (f.size() < kCeldasMinimas) continue;
        const std::string doc = texto::recortar(f[3]);
        const std::string grupo = texto::recortar(f[4]);
        const std::string subgrupo = texto::recortar(f[5]);
        if (!doc.empty() && !esta(c.docs_lista, doc)) c.docs_lista.push_back(doc);
        if (!grupo.empty() && !esta(c.grupos_lista, grupo)) c.grupos_lista.push_back(grupo);
        // Runs for an empty group as well: it gets no place in grupos_lista, but its subgroups are
        // kept under the empty key.
        auto entrada = entrada_de(c, grupo);
        if (entrada == c.subgrupos_mapa.end()) {
            c.subgrupos_mapa.emplace_back(grupo, std::vector<std::string>{});
            // The insertion may have reallocated the vector, so the iterator is taken again from
            // the new last entry.
            entrada = std::prev(c.subgrupos_mapa.end());
        }
        if (!subgrupo.empty() && !esta(entrada->second, subgrupo)) {
            entrada->second.push_back(subgrupo);
        }
    }
    // Documents added from the file were put at the end, so the list is sorted again; groups and
    // subgroups keep their order of appearance.
    std::sort(c.docs_lista.begin(), c.docs_lista.end(), texto::menor);
    return c;
}

namespace {

// El consecutivo del próximo registro: cuenta todos los registros leídos, encabezado y registros
// cortos incluidos (bajo el cierre del agregado: leído antes, dos copias del programa
// repetirían el número). Tras quitar registros en la ventana de administración la cuenta baja
// y repetiría el número de uno que queda: nunca se da menos que el mayor número presente más
// uno. Un número que no cabe (o cuyo siguiente no cabe) no es un número para la cuenta: daría
// a todos los registros siguientes el mismo número negativo.
std::uint64_t siguiente_consecutivo(const TablaCsv& tabla) {
    std::uint64_t consecutivo = tabla.empty() ? 1 : tabla.size();
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        const std::string& c = tabla[i][0];
        std::uint64_t n = 0;
        const auto [fin, ec] = std::from_chars(c.data(), c.data() + c.size(), n);
        if (ec == std::errc() && fin == c.data() + c.size() &&
            n < static_cast<std::uint64_t>(INT64_MAX))
            consecutivo = std::max(consecutivo, n + 1);
    }
    return consecutivo;
}

FilaCsv registro_de(std::uint64_t consecutivo, ConceptoNuevo c) {
    return FilaCsv{texto::entero(static_cast<long long>(consecutivo)),
                   std::move(c.nombre),
                   std::move(c.detalle),
                   std::move(c.doc),
                   std::move(c.grupo),
                   std::move(c.subgrupo)};
}

}  // namespace

void guardar_en_rag(const std::string& ruta, const std::string& nombre, const std::string& detalle,
                    const std::string& doc, const std::string& grupo, const std::string& subgrupo) {
    agregar_registro_csv(ruta, kEncabezado, [&](const TablaCsv& tabla) {
        return registro_de(siguiente_consecutivo(tabla),
                           ConceptoNuevo{nombre, detalle, doc, grupo, subgrupo});
    });
}

std::size_t guardar_lista_en_rag(
    const std::string& ruta, std::size_t cuantos,
    const std::function<std::optional<ConceptoNuevo>(const RagDb&, std::size_t)>& elegir,
    const std::function<void(std::size_t)>& al_escribir) {
    AgregadoCsv agregado(ruta, kEncabezado);
    const TablaCsv& tabla = agregado.tabla();
    std::uint64_t consecutivo = siguiente_consecutivo(tabla);
    // El índice del archivo como está bajo el cierre, con las reglas de la carga.
    RagDb db;
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        if (tabla[i].size() >= kCeldasMinimas) db._agregar_registro(tabla[i]);
    }
    std::size_t escritos = 0;
    const auto informar = [&] {
        if (agregado.escritos() == escritos) return;
        escritos = agregado.escritos();
        if (al_escribir) al_escribir(escritos);
    };
    try {
        for (std::size_t i = 0; i < cuantos; ++i) {
            std::optional<ConceptoNuevo> c = elegir(db, i);
            if (!c) continue;
            FilaCsv fila = registro_de(consecutivo++, std::move(*c));
            agregado.agregar(fila);
            // Lo agregado, como lo leería de vuelta la próxima carga: cada celda recortada.
            for (std::string& celda : fila) celda = texto::recortar(celda);
            db._agregar_registro(fila);
            informar();
        }
        agregado.terminar();
    } catch (...) {
        informar();  // lo que alcanzó a quedar antes del fallo
        throw;
    }
    informar();
    return agregado.escritos();
}

}  // namespace velkor::conocimiento

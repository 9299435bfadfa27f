// El libro: ensambla paquete → relaciones → libro → textos compartidos → estilos, y
// recorre hojas a pedido.
#include "xlsx/cadenas.h"
#include "xlsx/formatos_numero.h"
#include "xlsx/hoja.h"
#include "xlsx/paquete.h"
#include "xlsx/parte_libro.h"
#include "xlsx/relaciones.h"
#include "xlsx/xlsx.h"

namespace velkor::xlsx {

using namespace interno;

namespace {

// Outcome of resolving one declared sheet. An unresolvable sheet keeps its place in the list with
// its error text, so the indexes still match hoja_activa() and the book opens. The error is thrown
// when recorrer is asked for that sheet.
struct Hoja {
    std::string nombre;
    std::string parte;  // vacío si no se pudo resolver
    std::string error;  // por qué no se puede recorrer
};

// Returns the first internal relation of that type, or nullptr. The pointer refers into rels, so
// the vector must outlive it. The relation may still carry its own error, which callers have to
// test before using destino.
const Relacion* buscar_tipo(const std::vector<Relacion>& rels, std::string_view sufijo) {
    for (const auto& r : rels)
        if (!r.externa && es_tipo(r.tipo, sufijo)) return &r;
    return nullptr;
}

}  // namespace

// cargar fills this state once, before a LibroXlsx exists around it. recorrer is const and builds
// a new context and handler per call.
struct LibroXlsx::Impl {
    explicit Impl(Paquete p) : paquete(std::move(p)) {}
    Paquete paquete;
    std::vector<Hoja> hojas;
    std::size_t activa = 0;
    bool fecha_1904 = false;
    bool hay_cadenas = false;
    TablaCadenas cadenas;
    std::vector<ClaseFormato> clases_de_estilo;

    void cargar();
    ResumenHoja recorrer(std::size_t indice, const std::uint64_t* columnas,
                         const std::function<void(const Celda&)>& por_celda) const;
};

void LibroXlsx::Impl::cargar() {
    const auto& lim = paquete.limites();

    // La parte principal la nombra la relación officeDocument del paquete.
    std::string parte_libro;
    const auto rels_paquete = leer_relaciones(paquete, "");
    // The fixed path below is tried when the package names no main part at all. A relation that
    // exists but carries an error stops the load instead of falling back.
    if (const Relacion* r = buscar_tipo(rels_paquete, "officeDocument")) {
        if (!r->error.empty()) throw ErrorXlsx(r->error);
        parte_libro = r->destino;
    } else if (paquete.existe("xl/workbook.xml")) {
        parte_libro = "xl/workbook.xml";
    } else {
        throw ErrorXlsx(
            "El archivo no es un libro de Excel (.xlsx): no contiene la parte principal de un "
            "libro de hojas de cálculo.");
    }
    if (!paquete.existe(parte_libro))
        throw ErrorXlsx("El libro está dañado: le falta la parte «" + parte_libro + "».");

    // The handler is given the package's entry limit as its own cap.
    ManejadorLibro libro(parte_libro, lim.max_entradas);
    analizar_parte(paquete, parte_libro, lim.max_bytes_parte, libro);
    if (libro.hojas.empty()) throw ErrorXlsx("El libro no tiene ninguna hoja.");
    fecha_1904 = libro.fecha_1904;
    activa = libro.hoja_activa();

    const auto rels = leer_relaciones(paquete, parte_libro);
    for (const auto& declarada : libro.hojas) {
        Hoja h{declarada.nombre, {}, {}};
        const Relacion* encontrada = nullptr;
        // There is no break, so if several relations share the id, the last one is used.
        for (const auto& r : rels)
            if (r.id == declarada.id_relacion) encontrada = &r;
        if (!encontrada || encontrada->externa)
            h.error = "El libro está dañado: no se encuentra la parte de la hoja " +
                      (declarada.nombre.empty() ? std::string("sin nombre")
                                                : "«" + declarada.nombre + "»") +
                      ".";
        else if (!encontrada->error.empty())
            h.error = encontrada->error;
        else
            h.parte = encontrada->destino;
        hojas.push_back(std::move(h));
    }

    // Shared strings are optional. Without a usable relation or its part, hay_cadenas stays false
    // and recorrer passes nullptr as the table. A part that is present but fails to parse does
    // abort the load.
    if (const Relacion* r = buscar_tipo(rels, "sharedStrings");
        r && r->error.empty() && paquete.existe(r->destino)) {
        ManejadorCadenas m(r->destino);
        analizar_parte(paquete, r->destino, lim.max_bytes_parte, m);
        cadenas = std::move(m.tabla);
        hay_cadenas = true;
    }
    // Styles are optional on the same terms, but here recorrer still passes a pointer, to an empty
    // vector. Code that looks up a style index must therefore check the range.
    if (const Relacion* r = buscar_tipo(rels, "styles");
        r && r->error.empty() && paquete.existe(r->destino)) {
        ManejadorEstilos m(r->destino);
        analizar_parte(paquete, r->destino, lim.max_bytes_parte, m);
        clases_de_estilo = m.clases_de_estilo();
    }
}

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Impl to destroy it.
LibroXlsx::LibroXlsx(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
LibroXlsx::LibroXlsx(LibroXlsx&&) noexcept = default;
LibroXlsx& LibroXlsx::operator=(LibroXlsx&&) noexcept = default;
LibroXlsx::~LibroXlsx() = default;

LibroXlsx LibroXlsx::abrir(const std::string& ruta) {
    return abrir(ruta, Limites{});
}
LibroXlsx LibroXlsx::desde_memoria(std::string bytes) {
    return desde_memoria(std::move(bytes), Limites{});
}

LibroXlsx LibroXlsx::abrir(const std::string& ruta, const Limites& limites) {
    // If cargar throws, impl releases the package on the way out, so callers get a fully loaded
    // book or an exception.
    auto impl = std::make_unique<Impl>(Paquete::abrir(ruta, limites));
    impl->cargar();
    return LibroXlsx(std::move(impl));
}

LibroXlsx LibroXlsx::desde_memoria(std::string bytes, const Limites& limites) {
    auto impl = std::make_unique<Impl>(Paquete::desde_memoria(std::move(bytes), limites));
    impl->cargar();
    return LibroXlsx(std::move(impl));
}

// Decompresses every part to its end and discards the bytes. The work is in the checks that
// Paquete::leer makes on the way: encryption, checksum, size and compression rate. The sheet limit
// is applied to all parts, whatever their kind.
void LibroXlsx::comprobar_partes() const {
    const auto& p = _impl->paquete;
    for (const std::string& parte : p.partes())
        p.leer(parte, p.limites().max_bytes_hoja, [](const char*, std::size_t) {});
}

std::size_t LibroXlsx::numero_hojas() const {
    return _impl->hojas.size();
}

const std::string& LibroXlsx::nombre_hoja(std::size_t indice) const {
    // at() throws std::out_of_range for a bad index, whereas recorrer reports it as ErrorXlsx.
    return _impl->hojas.at(indice).nombre;
}

std::size_t LibroXlsx::hoja_activa() const {
    return _impl->activa;
}

ResumenHoja LibroXlsx::recorrer_hoja(std::size_t indice,
                                     const std::function<void(const Celda&)>& por_celda) const {
    return _impl->recorrer(indice, nullptr, por_celda);
}

ResumenHoja LibroXlsx::recorrer_columnas(std::size_t indice, std::uint64_t columnas,
                                         const std::function<void(const Celda&)>& por_celda) const {
    return _impl->recorrer(indice, &columnas, por_celda);
}

// A null columnas means all columns; otherwise it points to a mask with bit 0 for column A, so a
// mask of 5 (binary 101) selects A and C.
ResumenHoja LibroXlsx::Impl::recorrer(std::size_t indice, const std::uint64_t* columnas,
                                      const std::function<void(const Celda&)>& por_celda) const {
    // The message counts from one: index 3 in a book of three sheets is reported as sheet number
    // 4.
    if (indice >= hojas.size())
        throw ErrorXlsx("El libro no tiene la hoja número " + std::to_string(indice + 1) + ".");
    const Hoja& h = hojas[indice];
    if (!h.error.empty()) throw ErrorXlsx(h.error);
    ContextoHoja ctx;
    ctx.cadenas = hay_cadenas ? &cadenas : nullptr;
    ctx.clases_de_estilo = &clases_de_estilo;
    ctx.nombre_hoja = h.nombre;
    ctx.es_activa = indice == activa;
    ctx.fecha_1904 = fecha_1904;
    ctx.max_combinados = paquete.limites().max_combinados;
    ctx.max_bytes_celda = paquete.limites().max_bytes_celda;
    if (columnas) {
        ctx.columnas = *columnas;
        ctx.todas_las_columnas = false;
    }
    // The handler keeps por_celda by reference, which is valid because the handler does not
    // outlive this call.
    ManejadorHoja m(h.parte, ctx, por_celda);
    analizar_parte(paquete, h.parte, paquete.limites().max_bytes_hoja, m);
    // The handler may hold back the last cell until it sees the next one. Without this call, a
    // sheet ending in such a cell would lose it.
    m.terminar();
    // resumen is a member, not a local variable, so it would be copied without the explicit move.
    return std::move(m.resumen);
}

}  // namespace velkor::xlsx

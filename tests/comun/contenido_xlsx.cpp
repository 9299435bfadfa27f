/*
 * Takes a written .xlsx apart for checks, reads it back with the project's own reader, and writes
 * small source reports from hand-made XML. For inspection, leer_parte takes a part out of the zip,
 * leer_xml turns it into a Nodo tree, and inspeccionar gathers sheets, cells and styles into a
 * LibroXml. leer_hoja and nombres_de_hojas go through velkor::xlsx instead. In the other
 * direction, escribir_reporte composes the parts and escribir_zip packs them. No state is kept
 * between calls.
 */
#include "contenido_xlsx.h"

#include <expat.h>
#include <zip.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <memory>
#include <stdexcept>

#include "paquete_minimo.h"

namespace prueba {

// Looks only at direct children and returns the first match. The pointer leads into hijos, so it
// lasts only while this node lives and hijos is unchanged.
const Nodo* Nodo::hijo(const std::string& n) const {
    for (const auto& h : hijos)
        if (h.nombre == n) return &h;
    return nullptr;
}

std::vector<const Nodo*> Nodo::hijos_llamados(const std::string& n) const {
    std::vector<const Nodo*> r;
    for (const auto& h : hijos)
        if (h.nombre == n) r.push_back(&h);
    return r;
}

// An absent attribute and an empty one both give "", so optional numbers are tested with empty()
// first: std::stoi and std::stod throw on an empty string.
std::string Nodo::atributo(const std::string& n) const {
    auto it = atributos.find(n);
    return it == atributos.end() ? std::string() : it->second;
}

namespace {

// pila holds the open elements, from raiz to the innermost. Its pointers stay valid because only
// the innermost node's hijos grows, so no vector holding an open element is reallocated meanwhile.
struct Armado {
    Nodo raiz;
    std::vector<Nodo*> pila;
};

void al_abrir(void* datos, const XML_Char* nombre, const XML_Char** atributos) {
    auto* a = static_cast<Armado*>(datos);
    Nodo n;
    n.nombre = nombre;
    // Names and values alternate up to a null pointer: r, B3, s, 1, null is read at i = 0 and i =
    // 2 and stops at 4.
    for (int i = 0; atributos[i]; i += 2) n.atributos[atributos[i]] = atributos[i + 1];
    if (a->pila.empty()) {
        a->raiz = std::move(n);
        a->pila.push_back(&a->raiz);
    } else {
        a->pila.back()->hijos.push_back(std::move(n));
        a->pila.push_back(&a->pila.back()->hijos.back());
    }
}

void al_cerrar(void* datos, const XML_Char*) {
    static_cast<Armado*>(datos)->pila.pop_back();
}

void al_texto(void* datos, const XML_Char* s, int largo) {
    auto* a = static_cast<Armado*>(datos);
    // expat may deliver one text in several pieces, without a terminating zero, so each is
    // appended by its length.
    if (!a->pila.empty()) a->pila.back()->texto.append(s, static_cast<std::size_t>(largo));
}

// Splits "B3" into "B" and "3" and returns row 3 first, then the column of B, the key order of
// HojaXml::celdas. A reference without digits makes std::stoul throw.
std::pair<std::uint32_t, std::uint32_t> coordenadas(const std::string& ref) {
    std::size_t i = 0;
    std::string letras;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') letras += ref[i++];
    return {static_cast<std::uint32_t>(std::stoul(ref.substr(i))),
            velkor::xlsx::columna_desde_letras(letras)};
}

// The first non-empty attribute wins: theme 1 gives "theme:1". No color element gives "", while
// one with none of the three gives "auto", so a check can tell them apart.
std::string color_de(const Nodo* c) {
    if (!c) return "";
    if (!c->atributo("rgb").empty()) return c->atributo("rgb");
    if (!c->atributo("theme").empty()) return "theme:" + c->atributo("theme");
    if (!c->atributo("indexed").empty()) return "indexed:" + c->atributo("indexed");
    return "auto";
}

Lado lado_de(const Nodo* n) {
    Lado l;
    if (!n) return l;
    l.estilo = n->atributo("style");
    l.color = color_de(n->hijo("color"));
    return l;
}

struct CerrarZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

Nodo leer_xml(const std::string& xml) {
    Armado a;
    // The parser does not process namespaces, so names keep their prefixes; inspeccionar needs
    // this to find "r:id".
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> p(XML_ParserCreate("UTF-8"),
                                                                   &XML_ParserFree);
    XML_SetUserData(p.get(), &a);
    XML_SetElementHandler(p.get(), al_abrir, al_cerrar);
    XML_SetCharacterDataHandler(p.get(), al_texto);
    if (XML_Parse(p.get(), xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK)
        throw std::runtime_error(std::string("XML mal formado: ") +
                                 XML_ErrorString(XML_GetErrorCode(p.get())));
    return std::move(a.raiz);
}

std::string leer_parte(const std::string& ruta_zip, const std::string& nombre) {
    int err = 0;
    std::unique_ptr<zip_t, CerrarZip> z(zip_open(ruta_zip.c_str(), ZIP_RDONLY, &err));
    if (!z) throw std::runtime_error("no se abre el zip " + ruta_zip);
    zip_stat_t st;
    if (zip_stat(z.get(), nombre.c_str(), 0, &st) != 0)
        throw std::runtime_error("falta la parte " + nombre);
    zip_file_t* f = zip_fopen(z.get(), nombre.c_str(), 0);
    std::string r(st.size, '\0');
    zip_int64_t n = zip_fread(f, r.data(), st.size);
    zip_fclose(f);
    // Keeps only the bytes really read. A failed read gives "", which leer_xml rejects for having
    // no root element.
    r.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    return r;
}

std::vector<std::string> partes_del_zip(const std::string& ruta_zip) {
    int err = 0;
    std::unique_ptr<zip_t, CerrarZip> z(zip_open(ruta_zip.c_str(), ZIP_RDONLY, &err));
    if (!z) throw std::runtime_error("no se abre el zip " + ruta_zip);
    std::vector<std::string> r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z.get(), 0); ++i)
        r.emplace_back(zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0));
    return r;
}

void escribir_zip(const std::string& ruta,
                  const std::vector<std::pair<std::string, std::string>>& partes) {
    int err = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("no se crea el zip " + ruta);
    // Los contenidos deben vivir hasta zip_close.
    std::vector<std::string> copias;
    // zip_source_buffer keeps the address of the characters and does not copy them. Without the
    // reserve, growth of copias would move the strings, and short ones carry their characters
    // inside the object.
    copias.reserve(partes.size());
    for (const auto& [nombre, contenido] : partes) {
        copias.push_back(contenido);
        zip_source_t* s = zip_source_buffer(z, copias.back().data(), copias.back().size(), 0);
        if (zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(z);
            throw std::runtime_error("no se agrega " + nombre);
        }
    }
    if (zip_close(z) != 0) throw std::runtime_error("no se cierra el zip " + ruta);
}

const CeldaXml* HojaXml::celda(std::uint32_t fila, std::uint32_t columna) const {
    auto it = celdas.find({fila, columna});
    return it == celdas.end() ? nullptr : &it->second;
}

std::optional<double> HojaXml::ancho(std::uint32_t columna) const {
    for (const auto& [c, w] : anchos_por_columna)
        if (c == columna) return w;
    return std::nullopt;
}

const HojaXml& LibroXml::hoja(const std::string& nombre) const {
    for (const auto& h : hojas)
        if (h.nombre == nombre) return h;
    throw std::runtime_error("no hay hoja " + nombre);
}

// The cell's s is a position in cellXfs, the order in which inspeccionar fills estilos. An
// unwritten cell throws instead of passing for style 0, and an index past the end throws
// std::out_of_range.
const Estilo& LibroXml::estilo_de(const HojaXml& h, std::uint32_t fila,
                                  std::uint32_t columna) const {
    const CeldaXml* c = h.celda(fila, columna);
    if (!c) throw std::runtime_error("celda sin escribir");
    return estilos.at(static_cast<std::size_t>(c->estilo));
}

// sheets, sheetData, fonts, fills, borders and cellXfs are used without a test, so the book must
// have them; cols, mergeCells, numFmts and bookViews may be missing. The default styles of
// paquete_minimo have no fonts, so its books do not fit here.
LibroXml inspeccionar(const std::string& ruta) {
    LibroXml libro;
    const Nodo wb = leer_xml(leer_parte(ruta, "xl/workbook.xml"));
    const Nodo rels = leer_xml(leer_parte(ruta, "xl/_rels/workbook.xml.rels"));
    std::map<std::string, std::string> destino;
    for (const Nodo* r : rels.hijos_llamados("Relationship"))
        destino[r->atributo("Id")] = r->atributo("Target");
    if (const Nodo* vistas = wb.hijo("bookViews"))
        if (const Nodo* v = vistas->hijo("workbookView"))
            if (!v->atributo("activeTab").empty())
                libro.hoja_activa = std::stoi(v->atributo("activeTab"));
    for (const Nodo* s : wb.hijo("sheets")->hijos_llamados("sheet")) {
        HojaXml h;
        h.nombre = s->atributo("name");
        // With r:id "rId1" and Target "worksheets/sheet1.xml" this reads
        // "xl/worksheets/sheet1.xml". Targets must be relative to xl/, and an undeclared id throws
        // std::out_of_range.
        h.xml = leer_parte(ruta, "xl/" + destino.at(s->atributo("r:id")));
        const Nodo raiz = leer_xml(h.xml);
        // A col element covers a range, spread out here: min 2, max 4, width 12 becomes (2, 12),
        // (3, 12) and (4, 12), so ancho can compare exact columns.
        if (const Nodo* cols = raiz.hijo("cols"))
            for (const Nodo* c : cols->hijos_llamados("col"))
                for (auto k = static_cast<std::uint32_t>(std::stoul(c->atributo("min")));
                     k <= std::stoul(c->atributo("max")); ++k)
                    h.anchos_por_columna.emplace_back(k, std::stod(c->atributo("width")));
        for (const Nodo* fila : raiz.hijo("sheetData")->hijos_llamados("row")) {
            const auto r = static_cast<std::uint32_t>(std::stoul(fila->atributo("r")));
            if (!fila->atributo("ht").empty()) h.altos[r] = std::stod(fila->atributo("ht"));
            for (const Nodo* c : fila->hijos_llamados("c")) {
                CeldaXml cx;
                cx.tipo = c->atributo("t");
                if (!c->atributo("s").empty()) cx.estilo = std::stoi(c->atributo("s"));
                // In a cell of type "s", v holds an index into the shared strings, and valor keeps
                // that number, not the text.
                if (const Nodo* v = c->hijo("v")) cx.valor = v->texto;
                // Inline text replaces what v gave. Only a t directly under is counts; text split
                // into formatted runs is not collected.
                if (const Nodo* is = c->hijo("is"))
                    if (const Nodo* t = is->hijo("t")) cx.valor = t->texto;
                if (const Nodo* f = c->hijo("f")) cx.formula = f->texto;
                h.celdas[coordenadas(c->atributo("r"))] = cx;
            }
        }
        if (const Nodo* m = raiz.hijo("mergeCells"))
            for (const Nodo* mc : m->hijos_llamados("mergeCell"))
                h.combinadas.push_back(mc->atributo("ref"));
        libro.hojas.push_back(std::move(h));
    }

    libro.styles_xml = leer_parte(ruta, "xl/styles.xml");
    const Nodo st = leer_xml(libro.styles_xml);
    // Built-in formats other than 0 are usually not declared in the file: id 14 then comes out as
    // "builtin:14", while a declared 164 gives its formatCode.
    std::map<int, std::string> formatos = {{0, "General"}};
    if (const Nodo* nf = st.hijo("numFmts"))
        for (const Nodo* f : nf->hijos_llamados("numFmt"))
            formatos[std::stoi(f->atributo("numFmtId"))] = f->atributo("formatCode");
    // fontId, fillId and borderId are positions in these lists, so file order matters. The
    // pointers lead into st, which lives until the return.
    const auto fuentes = st.hijo("fonts")->hijos_llamados("font");
    const auto rellenos = st.hijo("fills")->hijos_llamados("fill");
    const auto bordes = st.hijo("borders")->hijos_llamados("border");
    for (const Nodo* xf : st.hijo("cellXfs")->hijos_llamados("xf")) {
        Estilo e;
        const Nodo* fu = fuentes.at(std::stoul(xf->atributo("fontId")));
        if (const Nodo* n = fu->hijo("name")) e.fuente = n->atributo("val");
        if (const Nodo* n = fu->hijo("sz")) e.tam = std::stod(n->atributo("val"));
        e.negrita = fu->hijo("b") != nullptr;
        e.color_fuente = color_de(fu->hijo("color"));
        const Nodo* re = rellenos.at(std::stoul(xf->atributo("fillId")));
        if (const Nodo* p = re->hijo("patternFill")) {
            e.patron = p->atributo("patternType");
            e.color_relleno = color_de(p->hijo("fgColor"));
        }
        const Nodo* bo = bordes.at(std::stoul(xf->atributo("borderId")));
        e.izquierda = lado_de(bo->hijo("left"));
        e.derecha = lado_de(bo->hijo("right"));
        e.arriba = lado_de(bo->hijo("top"));
        e.abajo = lado_de(bo->hijo("bottom"));
        const int id = std::stoi(xf->atributo("numFmtId"));
        e.formato_numero = formatos.count(id) ? formatos[id] : "builtin:" + std::to_string(id);
        if (const Nodo* al = xf->hijo("alignment")) {
            e.horizontal = al->atributo("horizontal");
            e.vertical = al->atributo("vertical");
            if (!al->atributo("indent").empty()) e.sangria = std::stoi(al->atributo("indent"));
        }
        libro.estilos.push_back(e);
    }
    return libro;
}

std::string HojaLeida::texto(std::uint32_t fila, std::uint32_t columna) const {
    const velkor::xlsx::Valor* v = valor(fila, columna);
    return v ? velkor::xlsx::texto_de_valor(*v) : std::string();
}

const velkor::xlsx::Valor* HojaLeida::valor(std::uint32_t fila, std::uint32_t columna) const {
    auto it = valores.find({fila, columna});
    return it == valores.end() ? nullptr : &it->second;
}

std::vector<std::string> nombres_de_hojas(const std::string& ruta) {
    const auto libro = velkor::xlsx::LibroXlsx::abrir(ruta);
    std::vector<std::string> r;
    for (std::size_t i = 0; i < libro.numero_hojas(); ++i) r.push_back(libro.nombre_hoja(i));
    return r;
}

// indice counts from 0, in the order nombres_de_hojas gives.
HojaLeida leer_hoja(const std::string& ruta, std::size_t indice) {
    const auto libro = velkor::xlsx::LibroXlsx::abrir(ruta);
    HojaLeida h;
    h.resumen = libro.recorrer_hoja(indice, [&](const velkor::xlsx::Celda& c) {
        // Cells of type vacio are dropped, so valor returns null for them as for a cell that never
        // appeared.
        if (c.valor.tipo != velkor::xlsx::TipoValor::vacio)
            h.valores[{c.fila, c.columna}] = c.valor;
    });
    return h;
}

// The text goes inline because escribir_reporte writes no shared strings part, and xml:space keeps
// its outer spaces. texto is escaped; ref is not.
std::string celda_texto(const std::string& ref, const std::string& texto) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
           escapar_xml(texto) + "</t></is></c>";
}

// Rows and despues_de_datos go in as raw XML, so the caller must pass them well formed; only sheet
// names are escaped. despues_de_datos is repeated in each sheet, after sheetData, where mergeCells
// belongs. hoja_activa counts from 0.
void escribir_reporte(const std::string& ruta,
                      const std::vector<std::pair<std::string, std::string>>& hojas,
                      int hoja_activa, const std::string& despues_de_datos) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string nsr = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string tipos =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") +
        velkor::pruebas::kTiposDelLibro +
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string libro =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"" + ns +
        "\" xmlns:r=\"" + nsr + "\"><bookViews><workbookView activeTab=\"" +
        std::to_string(hoja_activa) + "\"/></bookViews><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> partes;
    for (std::size_t i = 0; i < hojas.size(); ++i) {
        // One number ties the pieces together: i = 0 gives "1", and so sheet1.xml, sheetId 1 and
        // rId1 in both the workbook and its relationships.
        const std::string n = std::to_string(i + 1);
        tipos += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        libro += "<sheet name=\"" + escapar_xml(hojas[i].first) + "\" sheetId=\"" + n +
                 "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        partes.emplace_back(
            "xl/worksheets/sheet" + n + ".xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"" +
                ns + "\" xmlns:r=\"" + nsr + "\"><sheetData>" + hojas[i].second + "</sheetData>" +
                despues_de_datos + "</worksheet>");
    }
    rels +=
        "<Relationship Id=\"rIdE\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    tipos += "</Types>";
    libro += "</sheets></workbook>";
    // s picks a cellXfs entry by position: 0 is General, 1 uses format 164 (date and time), 2 uses
    // 165 (time).
    const std::string estilos =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet xmlns=\"" + ns +
        "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd hh:mm:ss\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/></cellXfs>"
        "</styleSheet>";
    // insert copies the strings, so tipos, libro and rels must be closed by now. Inserting at the
    // front makes [Content_Types].xml the first zip entry.
    partes.insert(partes.begin(),
                  {{"[Content_Types].xml", tipos},
                   {"_rels/.rels",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\"><Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "officeDocument\" "
                    "Target=\"xl/workbook.xml\"/></Relationships>"},
                   {"xl/workbook.xml", libro},
                   {"xl/_rels/workbook.xml.rels", rels},
                   {"xl/styles.xml", estilos}});
    escribir_zip(ruta, partes);
}

std::string reporte_simple(const CarpetaTemporal& carpeta) {
    const std::string ruta = carpeta.archivo("reporte.xlsx");
    escribir_reporte(ruta, {{"Hoja1", "<row r=\"1\">" + celda_texto("A1", "Reporte") + "</row>"}});
    return ruta;
}

#ifndef _WIN32
// The limit applies to a whole process, so guardar runs in a forked child and its outcome comes
// back as text through a pipe. What guardar changes in memory stays in the child. An empty result
// means the child ended without writing.
std::string mensaje_con_tope_de_archivo(std::size_t tope, const std::function<void()>& guardar) {
    int tubo[2];
    if (::pipe(tubo) != 0) throw std::runtime_error("no se pudo crear la tubería");
    const pid_t hijo = ::fork();
    if (hijo < 0) throw std::runtime_error("no se pudo crear el proceso hijo");
    // The child must end in _exit: returning would run the destructors of objects copied by fork,
    // and a CarpetaTemporal would delete the folder the parent still uses.
    if (hijo == 0) {
        ::close(tubo[0]);
        // By default this signal ends the process, and no message would reach the parent.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{tope, tope};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        std::string mensaje = "se dio por guardado";
        try {
            guardar();
        } catch (const std::runtime_error& e) {
            mensaje = e.what();
        }
        (void)!::write(tubo[1], mensaje.data(), mensaje.size());
        ::_exit(0);
    }
    ::close(tubo[1]);
    // The parent has closed its own writing end by now; otherwise read would never report the end
    // and this loop would wait forever.
    std::string mensaje;
    char buf[512];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;)
        mensaje.append(buf, static_cast<std::size_t>(n));
    ::close(tubo[0]);
    // The pipe is emptied before waiting: a child blocked on a full pipe would never end.
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return mensaje;
}
#endif

}  // namespace prueba

/*
 * Builds .xlsx packages in memory for the reader's tests and reads their active sheet back. There
 * are two ways to a package: zip_con hands named parts to the shared ZIP helper through a
 * temporary file, while zip_crudo lays out the headers byte by byte so that a test can shape or
 * alter them. partes_libro turns a PartesLibro into named parts, which libro_a_mano passes to
 * zip_con. On the way back, leer_activa gathers cells and summary in a HojaLeida, and error_de
 * turns a reader exception into text.
 */
#include "paquetes_xlsx.h"

#include <zlib.h>

#include <stdexcept>

#include "contenido_xlsx.h"

namespace velkor::prueba {

std::string zip_con(const std::vector<std::pair<std::string, std::string>>& entradas) {
    CarpetaTemporal dir;
    // The helper writes to a path, so the package goes through a file; dir is destroyed only after
    // leer_archivo has produced the returned bytes.
    const std::string ruta = dir.archivo("p.zip");
    ::prueba::escribir_zip(ruta, entradas);
    return leer_archivo(ruta);
}

namespace {

// Appends the low 16 bits of v, low byte first as ZIP stores its numbers; higher bits are dropped.
// 0x5821 goes out as 21 58.
void poner16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so the result is little endian on any machine: 0x04034b50 becomes 50 4B 03 04.
void poner32(std::string& s, std::uint32_t v) {
    poner16(s, v & 0xFFFF);
    poner16(s, v >> 16);
}

std::string deflate_crudo(const std::string& datos) {
    z_stream z{};
    // The negative window size asks zlib for bare deflate data without its own header and
    // checksum, which is the form a ZIP entry holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the worst case, so a single deflate call with Z_FINISH can end the stream; the
    // string is cut to total_out afterwards.
    std::string r(deflateBound(&z, static_cast<uLong>(datos.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
    z.avail_in = static_cast<uInt>(datos.size());
    z.next_out = reinterpret_cast<Bytef*>(r.data());
    z.avail_out = static_cast<uInt>(r.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    r.resize(z.total_out);
    deflateEnd(&z);
    return r;
}

}  // namespace

// Local headers and data go straight into z.bytes, while the index grows apart in central and is
// appended at the end, once its position is known. With no entries the result is just the 22-byte
// end record followed by cola.
ZipCrudo zip_crudo(const std::vector<EntradaCruda>& entradas, const std::string& cola) {
    ZipCrudo z;
    std::string central;
    for (const auto& e : entradas) {
        const std::string datos = e.comprimir ? deflate_crudo(e.datos) : e.datos;
        // The CRC covers the original bytes, not the compressed ones, whichever way the entry is
        // stored.
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.datos.data()), static_cast<uInt>(e.datos.size())));
        // Method 8 is deflate and 0 is stored; flag 8 (bit 3) announces a data descriptor after
        // the data.
        const std::uint32_t metodo = e.comprimir ? 8 : 0, banderas = e.descriptor ? 8 : 0;
        const std::uint32_t hora = 0x6000, fecha = 0x5821;  // 2024-01-01 12:00
        z.locales.push_back(z.bytes.size());
        // Taken before the header is written, because the index must point to its first byte.
        // After a first stored entry named "a" with 5 bytes and no extras, the next one starts at
        // 30 + 1 + 5 = 36.
        const auto desplazamiento = static_cast<std::uint32_t>(z.bytes.size());
        std::string& b = z.bytes;
        poner32(b, 0x04034b50);
        poner16(b, 20);
        poner16(b, banderas);
        poner16(b, metodo);
        // Only the time moves, by one unit (two seconds in the DOS format); the index keeps hora.
        poner16(b, e.hora_local_distinta ? hora + 1 : hora);
        poner16(b, fecha);
        poner32(b, e.descriptor ? 0 : crc);
        poner32(b, e.descriptor ? 0 : static_cast<std::uint32_t>(datos.size()));
        poner32(b, static_cast<std::uint32_t>(e.datos.size()));
        poner16(b, static_cast<std::uint32_t>(e.nombre.size()));
        poner16(b, static_cast<std::uint32_t>(e.extra_local.size()));
        b += e.nombre;
        b += e.extra_local;
        b += datos;
        if (e.descriptor) {
            poner32(b, 0x08074b50);
            poner32(b, crc);
            poner32(b, static_cast<std::uint32_t>(datos.size()));
            poner32(b, static_cast<std::uint32_t>(e.datos.size()));
        }
        z.centrales.push_back(central.size());
        poner32(central, 0x02014b50);
        poner16(central, 20);
        poner16(central, 20);
        poner16(central, banderas);
        poner16(central, metodo);
        poner16(central, hora);
        poner16(central, fecha);
        poner32(central, crc);
        poner32(central, static_cast<std::uint32_t>(datos.size()));
        poner32(central, static_cast<std::uint32_t>(e.datos.size()));
        poner16(central, static_cast<std::uint32_t>(e.nombre.size()));
        // The index declares no extra field, even when the local header carries extra_local.
        poner16(central, 0);
        poner16(central, 0);
        poner16(central, 0);
        poner16(central, 0);
        poner32(central, 0);
        poner32(central, desplazamiento);
        central += e.nombre;
    }
    const auto inicio_central = static_cast<std::uint32_t>(z.bytes.size());
    // Until here these positions count from the start of central; adding the size of the local
    // part makes them valid in z.bytes.
    for (auto& c : z.centrales) c += inicio_central;
    z.bytes += central;
    poner32(z.bytes, 0x06054b50);
    poner16(z.bytes, 0);
    poner16(z.bytes, 0);
    poner16(z.bytes, static_cast<std::uint32_t>(entradas.size()));
    poner16(z.bytes, static_cast<std::uint32_t>(entradas.size()));
    poner32(z.bytes, static_cast<std::uint32_t>(central.size()));
    poner32(z.bytes, inicio_central);
    // The declared comment length stays 0 even when cola is not empty, so those bytes follow the
    // end record unannounced.
    poner16(z.bytes, 0);
    z.bytes += cola;
    return z;
}

namespace {
const char* const kNs = VELKOR_NS_HOJA;
const char* const kRel = VELKOR_NS_REL;
}  // namespace

std::vector<std::pair<std::string, std::string>> partes_libro(const PartesLibro& p) {
    const std::string tipos =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)";
    const std::string rels_paquete =
        std::string(
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")") +
        kRel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    const std::string libro =
        !p.libro.empty()
            ? p.libro
            : std::string(R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")") + kNs +
                  R"(" xmlns:r=")" + kRel +
                  R"("><sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    std::string rels_libro =
        std::string(
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")") +
        kRel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)";
    // The relationship and the part itself depend on the same condition, so neither appears
    // without the other. Styles keep rId3 even when there are no shared strings.
    if (!p.cadenas.empty())
        rels_libro += std::string(R"(<Relationship Id="rId2" Type=")") + kRel +
                      R"(/sharedStrings" Target="sharedStrings.xml"/>)";
    if (!p.estilos.empty())
        rels_libro += std::string(R"(<Relationship Id="rId3" Type=")") + kRel +
                      R"(/styles" Target="styles.xml"/>)";
    rels_libro += "</Relationships>";
    // A complete p.hoja wins: p.datos and p.despues_de_datos are then ignored.
    const std::string hoja =
        !p.hoja.empty()
            ? p.hoja
            : std::string(R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")") + kNs +
                  R"("><sheetData>)" + p.datos + "</sheetData>" + p.despues_de_datos +
                  "</worksheet>";
    std::vector<std::pair<std::string, std::string>> e = {
        {"[Content_Types].xml", tipos},     {"_rels/.rels", rels_paquete},
        {"xl/workbook.xml", libro},         {"xl/_rels/workbook.xml.rels", rels_libro},
        {"xl/worksheets/sheet1.xml", hoja},
    };
    if (!p.cadenas.empty()) e.emplace_back("xl/sharedStrings.xml", p.cadenas);
    if (!p.estilos.empty()) e.emplace_back("xl/styles.xml", p.estilos);
    for (const auto& x : p.extra) e.push_back(x);
    return e;
}

std::string libro_a_mano(const PartesLibro& p) {
    return zip_con(partes_libro(p));
}

// Linear search that returns the first match, or nullptr if the sheet gave no such cell. The
// pointer leads into celdas, so it is valid only while this object lives and celdas is unchanged.
const xlsx::Valor* HojaLeida::en(std::uint32_t fila, std::uint32_t columna) const {
    for (const auto& c : celdas)
        if (c.fila == fila && c.columna == columna) return &c.valor;
    return nullptr;
}

HojaLeida leer_activa(const xlsx::LibroXlsx& libro) {
    HojaLeida h;
    // The callback copies each cell into h during the walk, and the summary arrives when the walk
    // returns.
    h.resumen = libro.recorrer_hoja(libro.hoja_activa(),
                                    [&](const xlsx::Celda& c) { h.celdas.push_back(c); });
    return h;
}

HojaLeida leer_activa_de_bytes(std::string bytes) {
    return leer_activa(xlsx::LibroXlsx::desde_memoria(std::move(bytes)));
}

// Only ErrorXlsx becomes text; any other exception passes through to the test.
std::string error_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const xlsx::ErrorXlsx& e) {
        return e.what();
    }
    return "";
}

}  // namespace velkor::prueba

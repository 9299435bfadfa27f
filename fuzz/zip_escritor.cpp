/*
 * Writes zip archives by hand and passes the bytes to a sink as they are produced. Adding an entry
 * sends its local header and data at once and keeps a record in _centrales; cerrar turns those
 * records into the central directory and the closing record, so it must come after the last entry.
 * Offsets come from _escritos, which is right only while all output goes through escribir.
 */
#include "zip_escritor.h"

#include <zlib.h>

#include <stdexcept>

namespace velkor::pruebas {

namespace {

// Low byte first, as zip requires: 0x5821 becomes 21 58. Bits above the lowest 16 are dropped.
void poner16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void poner32(std::string& s, std::uint32_t v) {
    poner16(s, v & 0xFFFF);
    poner16(s, v >> 16);
}
void poner64(std::string& s, std::uint64_t v) {
    poner32(s, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    poner32(s, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t crc_de(std::string_view datos) {
    // This call returns the initial CRC, which is also the result for empty data.
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 toma longitudes uInt: se recorre por tramos.
    std::size_t i = 0;
    while (i < datos.size()) {
        // Pieces of at most 1 GiB fit in uInt; 2.5 GiB goes through as 1, 1 and 0.5.
        const std::size_t n = std::min<std::size_t>(datos.size() - i, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(datos.data() + i), static_cast<uInt>(n));
        i += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// Comprime con un flujo nuevo; `final` cierra el flujo deflate, si no se vacía alineado a
// byte (Z_FULL_FLUSH) para que otros tramos independientes puedan ir a continuación.
std::string deflate_tramo(std::string_view datos, bool final) {
    z_stream z{};
    // Negative window bits give raw deflate without the zlib header and checksum, which is what a
    // zip entry holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string salida;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
    z.avail_in = static_cast<uInt>(datos.size());
    char buf[1 << 16];
    int r;
    // A full buffer may mean that output is still pending, so the call repeats with the same flush
    // mode. When closing, it also goes on until zlib reports the end of the stream.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = deflate(&z, final ? Z_FINISH : Z_FULL_FLUSH);
        salida.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (final && r != Z_STREAM_END));
    deflateEnd(&z);
    return salida;
}

}  // namespace

std::string comprimir_deflate(std::string_view datos) {
    return deflate_tramo(datos, true);
}

EscritorZip::EscritorZip(Sumidero sumidero) : _sumidero(std::move(sumidero)) {}

void EscritorZip::escribir(std::string_view bytes) {
    _sumidero(bytes);
    _escritos += bytes.size();
}

void EscritorZip::entrada_cruda(const std::string& nombre, std::uint16_t banderas,
                                std::uint16_t metodo, std::uint32_t crc,
                                std::string_view datos_comprimidos, std::uint32_t declarado) {
    // _escritos is read before the header goes out, so it is the offset of the local header. The
    // compressed size is the real one; only the uncompressed size can be false.
    Central c{
        nombre,    banderas, metodo, crc, static_cast<std::uint32_t>(datos_comprimidos.size()),
        declarado, _escritos};
    abrir_entrada(std::move(c));
    escribir(datos_comprimidos);
}

void EscritorZip::abrir_entrada(Central c) {
    std::string h;
    poner32(h, 0x04034b50);
    poner16(h, 20);
    poner16(h, c.banderas);
    poner16(h, c.metodo);
    poner16(h, 0);       // hora
    // Packed as year since 1980, month and day: 44 << 9 | 1 << 5 | 1 = 0x5821.
    poner16(h, 0x5821);  // fecha: 2024-01-01
    poner32(h, c.crc);
    poner32(h, c.comprimido);
    poner32(h, c.declarado);
    poner16(h, static_cast<std::uint32_t>(c.nombre.size()));
    poner16(h, 0);
    h += c.nombre;
    escribir(h);
    _centrales.push_back(std::move(c));
}

void EscritorZip::agregar(const EntradaZip& e) {
    // The CRC covers the uncompressed data, whether the entry is deflated (method 8) or stored
    // (method 0).
    const std::uint32_t crc = crc_de(e.datos);
    const std::uint32_t declarado =
        e.tam_declarado.value_or(static_cast<std::uint32_t>(e.datos.size()));
    if (e.comprimir) {
        entrada_cruda(e.nombre, e.banderas, 8, crc, comprimir_deflate(e.datos), declarado);
    } else {
        entrada_cruda(e.nombre, e.banderas, 0, crc, e.datos, declarado);
    }
}

void EscritorZip::agregar_repetido(const std::string& nombre, std::string_view prefijo,
                                   std::string_view bloque, std::uint64_t repeticiones,
                                   std::string_view sufijo,
                                   std::optional<std::uint32_t> tam_declarado) {
    const std::uint64_t total = prefijo.size() + bloque.size() * repeticiones + sufijo.size();
    if (total > 0xFFFFFFFFull) throw std::runtime_error("entrada repetida de más de 4 GiB");
    // Cada tramo sale de un flujo nuevo, así que ninguno hace referencia a datos previos y
    // su concatenación es un flujo deflate válido.
    const std::string c_prefijo = deflate_tramo(prefijo, false);
    const std::string c_bloque = deflate_tramo(bloque, false);
    const std::string c_sufijo = deflate_tramo(sufijo, true);
    uLong crc = crc_de(prefijo);
    const uLong crc_bloque = crc_de(bloque);
    // Derives the CRC of the whole content from the CRCs and lengths of its parts, without going
    // through the repeated bytes again.
    for (std::uint64_t i = 0; i < repeticiones; ++i)
        crc = crc32_combine(crc, crc_bloque, static_cast<z_off_t>(bloque.size()));
    crc = crc32_combine(crc, crc_de(sufijo), static_cast<z_off_t>(sufijo.size()));

    // Needed before any data is sent, because the header goes first and the sink offers no way
    // back to correct it.
    const std::uint64_t comprimido =
        c_prefijo.size() + c_bloque.size() * repeticiones + c_sufijo.size();
    const std::uint32_t declarado = tam_declarado.value_or(static_cast<std::uint32_t>(total));
    Central c{nombre,
              0,
              8,
              static_cast<std::uint32_t>(crc),
              static_cast<std::uint32_t>(comprimido),
              declarado,
              _escritos};
    abrir_entrada(std::move(c));
    escribir(c_prefijo);
    for (std::uint64_t i = 0; i < repeticiones; ++i) escribir(c_bloque);
    escribir(c_sufijo);
}

void EscritorZip::cerrar() {
    const std::uint64_t inicio_central = _escritos;
    std::string cd;
    for (const Central& c : _centrales) {
        poner32(cd, 0x02014b50);
        poner16(cd, 20);
        poner16(cd, 20);
        poner16(cd, c.banderas);
        poner16(cd, c.metodo);
        poner16(cd, 0);
        poner16(cd, 0x5821);
        poner32(cd, c.crc);
        poner32(cd, c.comprimido);
        poner32(cd, c.declarado);
        poner16(cd, static_cast<std::uint32_t>(c.nombre.size()));
        // Extra field length, comment length, disk number and internal attributes, followed by
        // four bytes of external attributes; all zero.
        poner16(cd, 0);
        poner16(cd, 0);
        poner16(cd, 0);
        poner16(cd, 0);
        poner32(cd, 0);
        poner32(cd, static_cast<std::uint32_t>(c.desplazamiento));
        cd += c.nombre;
        // Sends the directory in chunks of about 1 MiB, so its text does not pile up in memory
        // with many entries.
        if (cd.size() > (1u << 20)) {
            escribir(cd);
            cd.clear();
        }
    }
    escribir(cd);
    const std::uint64_t tam_central = _escritos - inicio_central;
    const std::uint64_t n = _centrales.size();
    std::string fin;
    // 0xFFFF in the 16-bit counters means that the real count is in the Zip64 record. So 65534
    // entries still use the plain ending and 65535 switch to Zip64.
    const bool zip64 = n > 0xFFFE;
    if (zip64) {
        // Nothing in fin has been sent yet, so _escritos is exactly where the Zip64 record will
        // start; the locator below points there.
        const std::uint64_t inicio_zip64 = _escritos;
        poner32(fin, 0x06064b50);
        // Size of the record after this field: two 2-byte, two 4-byte and four 8-byte values, 4 +
        // 8 + 32 = 44.
        poner64(fin, 44);
        poner16(fin, 45);
        poner16(fin, 45);
        poner32(fin, 0);
        poner32(fin, 0);
        poner64(fin, n);
        poner64(fin, n);
        poner64(fin, tam_central);
        poner64(fin, inicio_central);
        poner32(fin, 0x07064b50);
        poner32(fin, 0);
        poner64(fin, inicio_zip64);
        poner32(fin, 1);
    }
    poner32(fin, 0x06054b50);
    poner16(fin, 0);
    poner16(fin, 0);
    poner16(fin, zip64 ? 0xFFFF : static_cast<std::uint32_t>(n));
    poner16(fin, zip64 ? 0xFFFF : static_cast<std::uint32_t>(n));
    poner32(fin, static_cast<std::uint32_t>(tam_central));
    poner32(fin, static_cast<std::uint32_t>(inicio_central));
    poner16(fin, 0);
    escribir(fin);
}

std::string zip_en_memoria(const std::vector<EntradaZip>& entradas) {
    std::string salida;
    // The sink appends to salida by reference, so salida must outlive the writer; the result is
    // complete only after cerrar.
    EscritorZip z([&](std::string_view b) { salida.append(b); });
    for (const auto& e : entradas) z.agregar(e);
    z.cerrar();
    return salida;
}

}  // namespace velkor::pruebas

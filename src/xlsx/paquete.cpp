/*
 * Opens a ZIP package from disk or memory with libzip, checks its index, and streams decompressed
 * parts under limits. Both ways in check the first bytes, open the archive and supply a byte
 * reader to the constructor. Validation there reads the central directory independently, requires
 * libzip to agree entry by entry, and fills the map from normalised names to libzip positions.
 * Later lookups by name go through that map, so nothing can be read before validation succeeds.
 * Reading ends in one loop that enforces the limits on the bytes actually produced, not on
 * declared sizes.
 */
#include "xlsx/paquete.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sistema/archivos.h"
#include "sistema/rutas.h"
#include "xlsx/indice_zip.h"

namespace velkor::xlsx::interno {

namespace {

constexpr std::array<unsigned char, 8> kFirmaOle2 = {0xD0, 0xCF, 0x11, 0xE0,
                                                     0xA1, 0xB1, 0x1A, 0xE1};

// One message covers both cases because old .xls files and password-protected books share the same
// outer container, and the signature alone cannot tell them apart.
const char* const kMensajeXls =
    "El archivo tiene el formato antiguo de Excel (.xls) o está protegido con contraseña. "
    "Solo se leen libros .xlsx sin contraseña: ábralo en Excel o LibreOffice y guárdelo como "
    "«Libro de Excel (.xlsx)».";

const char* const kMensajeNoZip =
    "El archivo no es un libro de Excel (.xlsx): su contenido no es un paquete ZIP válido.";

// Revisa los primeros bytes: vacío, .xls binario (OLE2) o algo que no empieza como ZIP.
void revisar_firma(std::string_view inicio, std::uint64_t tamano) {
    if (tamano == 0) throw ErrorXlsx("El archivo está vacío: no contiene ningún libro.");
    // Tested before the ZIP signature so that these users get advice they can act on. Inputs
    // shorter than eight bytes skip the comparison and reach the ZIP test.
    if (inicio.size() >= kFirmaOle2.size() &&
        std::memcmp(inicio.data(), kFirmaOle2.data(), kFirmaOle2.size()) == 0)
        throw ErrorXlsx(kMensajeXls);
    // This is a cheap filter on two letters and a minimum length. Whether the rest is a sound ZIP
    // is decided by libzip and the index check.
    if (inicio.size() < 4 || inicio[0] != 'P' || inicio[1] != 'K') throw ErrorXlsx(kMensajeNoZip);
}

// Turns a libzip open error into a message for the user. Every branch throws, default included, as
// noreturn requires.
[[noreturn]] void fallar_apertura(int codigo) {
    switch (codigo) {
        case ZIP_ER_NOZIP:
            throw ErrorXlsx(kMensajeNoZip);
        case ZIP_ER_INCONS:
            throw ErrorXlsx(
                "El libro está dañado: el índice del paquete ZIP no concuerda con su contenido.");
        case ZIP_ER_EXISTS:
            throw ErrorXlsx(
                "El libro está dañado: el paquete tiene dos partes con el mismo nombre.");
        case ZIP_ER_MEMORY:
            throw ErrorXlsx("No hay memoria suficiente para abrir el libro.");
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            throw ErrorXlsx("No se pudo leer el archivo del libro.");
        default:
            throw ErrorXlsx("El libro está dañado: el paquete ZIP no se pudo abrir.");
    }
}

std::string citar(std::string_view nombre) {
    if (nombre.empty()) return "sin nombre";
    return "«" + std::string(nombre) + "»";
}

// The shift rounds down to whole MiB: 1,572,864 bytes (1.5 MiB) gives "1 MiB".
std::string mib(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

void Paquete::CerrarZip::operator()(zip* z) const {
    // zip_discard closes the archive without trying to write anything back, and cannot fail as
    // zip_close can.
    if (z) zip_discard(z);
}

// Validation runs inside the constructor, so no Paquete exists with an unchecked index; if it
// throws, the members already built are released. leer is used during this call and not stored,
// which lets its lambda capture locals of the caller.
Paquete::Paquete(std::unique_ptr<zip, CerrarZip> z, std::unique_ptr<std::string> bytes,
                 const Limites& limites, const LectorBytes& leer, std::uint64_t tamano)
    : _bytes(std::move(bytes)), _zip(std::move(z)), _limites(limites) {
    _validar_entradas(leer, tamano);
}
Paquete::Paquete(Paquete&&) noexcept = default;
Paquete& Paquete::operator=(Paquete&&) noexcept = default;
Paquete::~Paquete() = default;

Paquete Paquete::abrir(const std::string& ruta, const Limites& limites) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path camino = sistema::ruta_desde_utf8(ruta);
    const auto estado = fs::status(camino, ec);
    // A missing file is tested before ec, because status may also set ec for it and the generic
    // message would win.
    if (ruta.empty() || estado.type() == fs::file_type::not_found)
        throw ErrorXlsx("El archivo no existe: " + ruta);
    if (estado.type() == fs::file_type::directory)
        throw ErrorXlsx("La ruta es una carpeta, no un libro de Excel: " + ruta);
    // Special files are turned away before the stream is opened, since opening a FIFO that has no
    // writer can block indefinitely.
    if (ec || estado.type() != fs::file_type::regular) {
        // La razón en español: una ruta demasiado larga, un ciclo de enlaces, una tubería…
        std::string razon;
        if (ec)
            razon = sistema::describir_error(ec.value());
        else if (estado.type() == fs::file_type::fifo)
            razon = "es una tubería (FIFO), no un libro de Excel";
        else if (estado.type() == fs::file_type::character || estado.type() == fs::file_type::block)
            razon = "es un dispositivo, no un libro de Excel";
        else
            razon = "no es un archivo común";
        throw ErrorXlsx("No se pudo abrir el archivo «" + ruta + "»: " + razon + ".");
    }

    std::ifstream f(camino, std::ios::binary);
    if (!f) throw ErrorXlsx("No se pudo abrir el archivo (¿permisos?): " + ruta);
    char inicio[8] = {};
    f.read(inicio, sizeof inicio);
    const auto leidos = static_cast<std::size_t>(f.gcount());
    const auto tamano = fs::file_size(camino, ec);
    // If the size cannot be obtained, the count of bytes just read stands in, so an unreadable
    // size is not reported as an empty file.
    revisar_firma(std::string_view(inicio, leidos), ec ? leidos : tamano);
    f.close();

    // Sin ZIP_CHECKCONS: esa revisión rechaza paquetes sanos que difieren solo en campos que
    // ningún lector usa; la propia (revisar_indice_zip) guarda las defensas que importan.
    int error = 0;
    zip* z = zip_open(ruta.c_str(), ZIP_RDONLY, &error);
    if (!z) fallar_apertura(error);
    // Ownership is taken at once so that the throw below, or one in the constructor, still closes
    // the archive.
    std::unique_ptr<zip, CerrarZip> dueno(z);
    // The index check reads through its own stream, independent of libzip's file position.
    std::ifstream archivo(camino, std::ios::binary);
    if (!archivo) throw ErrorXlsx("No se pudo leer el archivo del libro.");
    const LectorBytes leer = [&](std::uint64_t pos, char* destino, std::size_t n) {
        // Testing pos first keeps the subtraction from wrapping. With a size of 100, pos 90 and n
        // 20, 20 > 10 refuses the read.
        if (pos > tamano || n > tamano - pos) return false;
        // An earlier short read leaves the stream in a failed state, in which seekg would do
        // nothing.
        archivo.clear();
        archivo.seekg(static_cast<std::streamoff>(pos));
        archivo.read(destino, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(archivo.gcount()) == n;
    };
    // A size of 0 stands for a failed file_size; the index check rejects it as too short to hold a
    // directory.
    return Paquete(std::move(dueno), nullptr, limites, leer, ec ? 0 : tamano);
}

Paquete Paquete::desde_memoria(std::string bytes, const Limites& limites) {
    // The signature is checked before the next line moves the string away; substr copes with
    // inputs under eight bytes.
    revisar_firma(std::string_view(bytes).substr(0, 8), bytes.size());
    // The string lives on the heap so its bytes keep their address when the Paquete is moved. A
    // short string held directly would carry its characters inside the object and move with it.
    auto dueno = std::make_unique<std::string>(std::move(bytes));
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads the bytes in place, so the string must
    // last as long as the archive.
    zip_source_t* fuente = zip_source_buffer_create(dueno->data(), dueno->size(), 0, &error);
    if (!fuente) {
        zip_error_fini(&error);
        throw ErrorXlsx("No hay memoria suficiente para abrir el libro.");
    }
    zip* z = zip_open_from_source(fuente, ZIP_RDONLY, &error);
    // The code is copied out before the error object is finalised.
    const int codigo = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!z) {
        // libzip takes over the source when the open succeeds; after a failure it still belongs to
        // this function.
        zip_source_free(fuente);
        fallar_apertura(codigo);
    }
    // b stays valid after dueno is moved into the constructor, because moving the pointer does not
    // move the string.
    const std::string& b = *dueno;
    const LectorBytes leer = [&b](std::uint64_t pos, char* destino, std::size_t n) {
        if (pos > b.size() || n > b.size() - pos) return false;
        std::memcpy(destino, b.data() + pos, n);
        return true;
    };
    const std::uint64_t tamano = b.size();
    return Paquete(std::unique_ptr<zip, CerrarZip>(z), std::move(dueno), limites, leer, tamano);
}

// Compares two readings of the same index, libzip's and revisar_indice_zip's, and builds the name
// map. Positions must coincide too: entry i in one has to be entry i in the other, since that
// number is later used to open the part.
void Paquete::_validar_entradas(const LectorBytes& leer, std::uint64_t tamano) {
    const zip_int64_t n = zip_get_num_entries(_zip.get(), 0);
    if (n < 0) throw ErrorXlsx("El libro está dañado: el paquete ZIP no se pudo leer.");
    if (static_cast<std::uint64_t>(n) > _limites.max_entradas)
        throw ErrorXlsx("El libro tiene demasiadas partes (" + std::to_string(n) +
                        "; se admiten hasta " + std::to_string(_limites.max_entradas) +
                        "): se rechaza.");
    const auto indice = revisar_indice_zip(leer, tamano, _limites.max_entradas);
    // El índice revisado debe ser el mismo que lee libzip, entrada por entrada.
    if (indice.size() != static_cast<std::uint64_t>(n))
        throw ErrorXlsx(
            "El libro está dañado: el índice del paquete ZIP no concuerda con su contenido.");
    _indices.reserve(indice.size());
    for (std::size_t i = 0; i < indice.size(); ++i) {
        const auto z = static_cast<zip_uint64_t>(i);
        const char* crudo = zip_get_name(_zip.get(), z, ZIP_FL_ENC_RAW);
        zip_stat_t st;
        zip_stat_init(&st);
        // The raw name is compared byte for byte as stored, before any charset conversion. The
        // index name keeps its full stored length, so one with an embedded zero byte does not
        // match the C string and is rejected.
        if (!crudo || crudo != indice[i].nombre || zip_stat_index(_zip.get(), z, 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != indice[i].comprimido)
            throw ErrorXlsx(
                "El libro está dañado: el índice del paquete ZIP no concuerda con su contenido.");
        const char* nombre = zip_get_name(_zip.get(), z, 0);
        if (!nombre)
            throw ErrorXlsx("El libro está dañado: el índice del paquete no se pudo leer.");
        // Uniqueness is judged on the normalised name. "xl/Workbook.xml" and "XL\workbook.xml"
        // both become "xl/workbook.xml", so the second emplace fails and the book is refused
        // rather than leaving it unclear which part is meant.
        if (!_indices.emplace(normalizar_nombre_parte(nombre), z).second)
            throw ErrorXlsx(
                "El libro está dañado: el paquete tiene dos partes con el mismo nombre (" +
                citar(nombre) + ").");
    }
}

std::optional<std::uint64_t> Paquete::_indice(std::string_view nombre) const {
    const auto it = _indices.find(normalizar_nombre_parte(nombre));
    if (it == _indices.end()) return std::nullopt;
    return it->second;
}

// Lists names as libzip decodes them, in index order and not normalised. They can be given back to
// leer, because _indice normalises what it receives.
std::vector<std::string> Paquete::partes() const {
    std::vector<std::string> r;
    const zip_int64_t n = zip_get_num_entries(_zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* nombre = zip_get_name(_zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (!nombre)
            throw ErrorXlsx("El libro está dañado: el índice del paquete no se pudo leer.");
        r.emplace_back(nombre);
    }
    return r;
}

bool Paquete::existe(std::string_view nombre) const {
    return _indice(nombre).has_value();
}

// Returns what the index declares, not a measured size. A result of 0 may also mean that the part
// is absent or its size unknown.
std::uint64_t Paquete::tamano_declarado(std::string_view nombre) const {
    const auto indice = _indice(nombre);
    if (!indice) return 0;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_zip.get(), *indice, 0, &st) != 0) return 0;
    return (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
}

// Runs leer_en over one reusable buffer. The bytes passed to por_trozo are overwritten by the next
// chunk, so a consumer that needs them later must copy them. The closing empty confirmation is
// filtered out.
void Paquete::leer(std::string_view nombre, std::uint64_t limite,
                   const std::function<void(const char*, std::size_t)>& por_trozo) const {
    std::vector<char> bufer(64 * 1024);
    leer_en(
        nombre, limite,
        [&](std::size_t n) {
            if (bufer.size() < n) bufer.resize(n);
            return bufer.data();
        },
        [&](std::size_t leidos, bool) {
            if (leidos) por_trozo(bufer.data(), leidos);
        });
}

// Each turn calls pedir for a place to write, then confirmar with the bytes written. pedir must
// return room for the full amount requested, valid until that confirmation. A successful read ends
// with confirmar(0, true), also for an empty part, so a parser can close its input there; an error
// throws without that final call.
void Paquete::leer_en(std::string_view nombre, std::uint64_t limite,
                      const std::function<char*(std::size_t)>& pedir,
                      const std::function<void(std::size_t, bool)>& confirmar) const {
    const auto indice = _indice(nombre);
    if (!indice) throw ErrorXlsx("Al libro le falta la parte " + citar(nombre) + ".");
    const zip_uint64_t i = *indice;

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_zip.get(), i, 0, &st) != 0)
        throw ErrorXlsx("El libro está dañado: no se pudo leer la parte " + citar(nombre) + ".");
    // Checked before opening so that a protected part gets its own message instead of a generic
    // damage report.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw ErrorXlsx("La parte " + citar(nombre) +
                        " del libro está cifrada: no se leen libros protegidos con contraseña.");
    // An unknown compressed size becomes 0, which the rate test below treats as excessive once the
    // threshold is passed.
    const std::uint64_t comprimido = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;

    struct CerrarArchivo {
        void operator()(zip_file_t* f) const { zip_fclose(f); }
    };
    std::unique_ptr<zip_file_t, CerrarArchivo> f(zip_fopen_index(_zip.get(), i, 0));
    if (!f) {
        const int codigo = zip_error_code_zip(zip_get_error(_zip.get()));
        if (codigo == ZIP_ER_NOPASSWD || codigo == ZIP_ER_WRONGPASSWD ||
            codigo == ZIP_ER_ENCRNOTSUPP)
            throw ErrorXlsx("La parte " + citar(nombre) +
                            " del libro está cifrada: no se leen libros protegidos con "
                            "contraseña.");
        if (codigo == ZIP_ER_COMPNOTSUPP)
            throw ErrorXlsx("La parte " + citar(nombre) +
                            " usa un método de compresión que no se admite.");
        throw ErrorXlsx("El libro está dañado: no se pudo abrir la parte " + citar(nombre) + ".");
    }

    constexpr std::size_t kTrozo = kTrozoLectura;
    std::uint64_t total = 0;
    for (;;) {
        char* destino = pedir(kTrozo);
        const zip_int64_t leidos = zip_fread(f.get(), destino, kTrozo);
        if (leidos < 0) {
            const int codigo = zip_error_code_zip(zip_file_get_error(f.get()));
            // libzip verifies the checksum on reaching the end of the data, so the consumer may
            // already have received every chunk when this is thrown. Results must not be taken as
            // final until leer_en returns.
            if (codigo == ZIP_ER_CRC)
                throw ErrorXlsx("El libro está dañado: la parte " + citar(nombre) +
                                " no pasa la suma de comprobación.");
            throw ErrorXlsx("El libro está dañado: la parte " + citar(nombre) +
                            " no se pudo descomprimir.");
        }
        total += static_cast<std::uint64_t>(leidos);
        // Both limits are tested before confirmar, so the chunk that crosses one is never
        // delivered. Exactly limite bytes are accepted.
        if (total > limite)
            throw ErrorXlsx("La parte " + citar(nombre) + " del libro descomprime más de " +
                            mib(limite) + ": se rechaza.");
        // Below the threshold the rate is ignored, so small, very repetitive parts pass. The
        // division is whole: with a max_tasa of 100 and 1,000 compressed bytes, a total of 100,999
        // gives 100 and passes, while 101,000 gives 101 and is refused.
        if (total > _limites.umbral_tasa &&
            (comprimido == 0 || total / comprimido > _limites.max_tasa))
            throw ErrorXlsx("La parte " + citar(nombre) +
                            " del libro tiene una tasa de compresión sospechosa (más de " +
                            std::to_string(_limites.max_tasa) + " a 1): se rechaza.");
        confirmar(static_cast<std::size_t>(leidos), leidos == 0);
        if (leidos == 0) break;
    }
}

}  // namespace velkor::xlsx::interno

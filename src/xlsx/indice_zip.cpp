#include "xlsx/indice_zip.h"

#include <algorithm>
#include <cstring>

#include "xlsx/xlsx.h"

namespace velkor::xlsx::interno {

namespace {

constexpr std::uint32_t kFirmaLocal = 0x04034b50;
constexpr std::uint32_t kFirmaCentral = 0x02014b50;
constexpr std::uint32_t kFirmaFinal = 0x06054b50;
constexpr std::uint32_t kFirmaLocalizador64 = 0x07064b50;
constexpr std::uint32_t kFirmaFinal64 = 0x06064b50;
constexpr std::size_t kLargoFinal = 22;
constexpr std::size_t kLargoLocalizador64 = 20;
constexpr std::size_t kLargoFinal64 = 56;
constexpr std::size_t kLargoCentral = 46;
constexpr std::size_t kLargoLocal = 30;
// El final del directorio se busca donde lo busca libzip: en los últimos bytes que caben un
// comentario máximo, el final y el localizador Zip64. Así los dos leen el mismo índice.
constexpr std::size_t kVentanaFinal = 0xFFFF + kLargoFinal + kLargoLocalizador64;

[[noreturn]] void indice_danado() {
    throw ErrorXlsx(
        "El libro está dañado: el índice del paquete ZIP no concuerda con su contenido.");
}

std::uint16_t u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t u32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint64_t u64(const char* p) {
    return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

struct Directorio {
    std::uint64_t desplazamiento = 0, largo = 0, entradas = 0;
    // Dónde empieza lo que sigue al directorio (el final Zip64 o el final común).
    std::uint64_t limite = 0;
};

// Interpreta el final que empieza en `pos` (ya con su firma). Falso si no describe un
// directorio que quepa antes de él.
bool leer_final(const LectorBytes& leer, std::uint64_t tamano, std::uint64_t pos, const char* final,
                Directorio& d) {
    if (u16(final + 4) != 0 || u16(final + 6) != 0) return false;  // varios discos: no
    if (pos + kLargoFinal + u16(final + 20) > tamano) return false;
    d.entradas = u16(final + 10);
    d.largo = u32(final + 12);
    d.desplazamiento = u32(final + 16);
    d.limite = pos;
    const bool zip64 = d.entradas == 0xFFFF || d.largo == 0xFFFFFFFF ||
                       d.desplazamiento == 0xFFFFFFFF || u16(final + 8) == 0xFFFF;
    if (pos >= kLargoLocalizador64) {
        char loc[kLargoLocalizador64];
        if (leer(pos - kLargoLocalizador64, loc, sizeof loc) && u32(loc) == kFirmaLocalizador64) {
            const std::uint64_t p64 = u64(loc + 8);
            char f64[kLargoFinal64];
            if (p64 + kLargoFinal64 > pos - kLargoLocalizador64 || !leer(p64, f64, sizeof f64) ||
                u32(f64) != kFirmaFinal64)
                return false;
            d.entradas = u64(f64 + 32);
            d.largo = u64(f64 + 40);
            d.desplazamiento = u64(f64 + 48);
            d.limite = p64;
        } else if (zip64) {
            return false;
        }
    } else if (zip64) {
        return false;
    }
    if (d.desplazamiento > d.limite || d.largo > d.limite - d.desplazamiento) return false;
    if (d.entradas == 0) return true;
    char firma[4];
    return leer(d.desplazamiento, firma, sizeof firma) && u32(firma) == kFirmaCentral;
}

Directorio buscar_directorio(const LectorBytes& leer, std::uint64_t tamano) {
    if (tamano < kLargoFinal) indice_danado();
    const std::uint64_t ventana = std::min<std::uint64_t>(tamano, kVentanaFinal);
    std::string cola(static_cast<std::size_t>(ventana), '\0');
    if (!leer(tamano - ventana, cola.data(), cola.size())) indice_danado();
    // Del final hacia atrás: el primer final que describe un directorio sano. Lo que sigue
    // después de él (relleno que dejan algunos escritores) no se lee.
    for (std::size_t i = cola.size() - kLargoFinal + 1; i-- > 0;) {
        if (u32(cola.data() + i) != kFirmaFinal) continue;
        Directorio d;
        if (leer_final(leer, tamano, tamano - ventana + i, cola.data() + i, d)) return d;
    }
    indice_danado();
}

// Tamaños y desplazamiento de 64 bits del campo extra Zip64, en el orden que fija el formato.
void aplicar_zip64(std::string_view extra, EntradaIndice& e, bool desc64, bool comp64,
                   bool desp64) {
    while (extra.size() >= 4) {
        const std::uint16_t id = u16(extra.data());
        const std::uint16_t largo = u16(extra.data() + 2);
        if (4u + largo > extra.size()) indice_danado();
        if (id == 0x0001) {
            std::string_view datos = extra.substr(4, largo);
            auto tomar = [&](std::uint64_t& v) {
                if (datos.size() < 8) indice_danado();
                v = u64(datos.data());
                datos.remove_prefix(8);
            };
            if (desc64) tomar(e.descomprimido);
            if (comp64) tomar(e.comprimido);
            if (desp64) tomar(e.desplazamiento);
            return;
        }
        extra.remove_prefix(4u + largo);
    }
    if (desc64 || comp64 || desp64) indice_danado();
}

}  // namespace

std::string normalizar_nombre_parte(std::string_view nombre) {
    std::string r;
    r.reserve(nombre.size());
    for (char c : nombre) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/' && r.empty()) continue;
        r.push_back(c);
    }
    return r;
}

std::vector<EntradaIndice> revisar_indice_zip(const LectorBytes& leer, std::uint64_t tamano,
                                              std::size_t max_entradas) {
    const Directorio d = buscar_directorio(leer, tamano);
    if (d.entradas > max_entradas)
        throw ErrorXlsx("El libro tiene demasiadas partes (" + std::to_string(d.entradas) +
                        "; se admiten hasta " + std::to_string(max_entradas) + "): se rechaza.");
    // El directorio entero en memoria: a lo sumo unos KiB por entrada admitida.
    if (d.largo > std::uint64_t{max_entradas} * (kLargoCentral + 3 * 0xFFFF)) indice_danado();
    std::string dir(static_cast<std::size_t>(d.largo), '\0');
    if (!leer(d.desplazamiento, dir.data(), dir.size())) indice_danado();

    std::vector<EntradaIndice> entradas;
    entradas.reserve(static_cast<std::size_t>(d.entradas));
    std::size_t i = 0;
    for (std::uint64_t k = 0; k < d.entradas; ++k) {
        if (dir.size() - i < kLargoCentral || u32(dir.data() + i) != kFirmaCentral) indice_danado();
        const char* c = dir.data() + i;
        const std::size_t n_nombre = u16(c + 28), n_extra = u16(c + 30), n_coment = u16(c + 32);
        if (dir.size() - i - kLargoCentral < n_nombre + n_extra + n_coment) indice_danado();
        EntradaIndice e;
        e.nombre.assign(c + kLargoCentral, n_nombre);
        e.comprimido = u32(c + 20);
        e.descomprimido = u32(c + 24);
        e.desplazamiento = u32(c + 42);
        aplicar_zip64(std::string_view(c + kLargoCentral + n_nombre, n_extra), e,
                      e.descomprimido == 0xFFFFFFFF, e.comprimido == 0xFFFFFFFF,
                      e.desplazamiento == 0xFFFFFFFF);
        entradas.push_back(std::move(e));
        i += kLargoCentral + n_nombre + n_extra + n_coment;
    }
    if (i != dir.size()) indice_danado();

    // Cada entrada: su encabezado local donde el índice dice, con el mismo nombre, y sus datos
    // antes de la siguiente entrada y del directorio.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> tramos;  // (inicio, fin) de cada una
    tramos.reserve(entradas.size());
    std::string nombre_local;
    for (const EntradaIndice& e : entradas) {
        char local[kLargoLocal];
        if (e.desplazamiento > d.desplazamiento || !leer(e.desplazamiento, local, sizeof local) ||
            u32(local) != kFirmaLocal)
            indice_danado();
        const std::size_t n_nombre = u16(local + 26), n_extra = u16(local + 28);
        nombre_local.assign(n_nombre, '\0');
        if (!leer(e.desplazamiento + kLargoLocal, nombre_local.data(), n_nombre) ||
            normalizar_nombre_parte(nombre_local) != normalizar_nombre_parte(e.nombre))
            indice_danado();
        const std::uint64_t datos = e.desplazamiento + kLargoLocal + n_nombre + n_extra;
        if (datos > d.desplazamiento || e.comprimido > d.desplazamiento - datos) indice_danado();
        tramos.emplace_back(e.desplazamiento, datos + e.comprimido);
    }
    std::sort(tramos.begin(), tramos.end());
    for (std::size_t k = 1; k < tramos.size(); ++k)
        if (tramos[k].first < tramos[k - 1].second) indice_danado();
    return entradas;
}

}  // namespace velkor::xlsx::interno

/*
 * Turns a data file name into the path to use. obtener_ruta_recurso sends RAG.csv and Logica.csv
 * to the shared folder while one is set; otherwise ubicar_recurso searches the places that
 * lugares_datos gathers afresh on each call, and may create the user's copy of those two files on
 * the way. The shared folder is one process-wide string behind a mutex. ubicar_datos takes a
 * snapshot of the paths plus the shared folder in force, refrescar_rutas compares that folder with
 * the current one to decide whether to locate again, and ubicador_de serves the snapshot as a
 * lookup function.
 */
#include "conocimiento/ruta_recurso.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "sistema/archivos.h"
#include "sistema/plataforma.h"
#include "sistema/rutas.h"

namespace fs = std::filesystem;

namespace velkor::conocimiento {

namespace {

// Texto UTF-8 y rutas: en Windows la carpeta del programa o la del usuario pueden llevar
// letras fuera de la página de códigos ANSI (ñ, tildes, griego).
fs::path ruta(const std::string& utf8) {
    return sistema::ruta_desde_utf8(utf8);
}

std::string texto(const fs::path& p) {
    return sistema::utf8_de_ruta(p);
}

// The error_code overload returns false on an error instead of throwing, so a place that can't be
// queried counts as not having the file.
bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Los archivos a los que el programa agrega registros.
bool se_agrega(std::string_view nombre) {
    // preparar_carpeta_compartida repeats these two names in its own loop; keep both lists in
    // step. The match is exact, so "rag.csv" is not one of them.
    static constexpr std::array<std::string_view, 2> kAgregados = {"RAG.csv", "Logica.csv"};
    for (std::string_view n : kAgregados) {
        if (nombre == n) return true;
    }
    return false;
}

// Primer lugar de los datos que se distribuyen donde existe el archivo.
std::optional<fs::path> distribuido(const std::string& nombre, const LugaresDatos& l) {
    const fs::path junto = ruta(l.programa) / ruta(nombre);
    if (existe(junto)) return junto;
    for (const std::string& carpeta : l.distribuidos) {
        const fs::path p = ruta(carpeta) / ruta(nombre);
        if (existe(p)) return p;
    }
    return std::nullopt;
}

// La copia del usuario; la primera vez nace como copia del archivo que se distribuye y
// nunca se pisa. Nada si no se puede tener.
std::optional<std::string> copia_del_usuario(const std::string& nombre, const LugaresDatos& l) {
    if (l.usuario.empty()) return std::nullopt;
    const fs::path copia = ruta(l.usuario) / ruta(nombre);
    // Checked before the write test: an existing copy is used even if its folder can no longer be
    // written to.
    if (existe(copia)) return texto(copia);
    std::error_code ec;
    fs::create_directories(ruta(l.usuario), ec);
    if (ec || !sistema::se_puede_escribir_en(l.usuario)) return std::nullopt;
    // With nothing distributed, or a source that isn't read, the path is still returned although
    // no file exists there yet.
    if (const auto origen = distribuido(nombre, l)) {
        const sistema::ContenidoArchivo c = sistema::leer_archivo(texto(*origen));
        if (c.estado == sistema::EstadoLectura::leido) {
            try {
                // Exclusiva: otra copia del programa que la creó antes gana, nada se pisa.
                sistema::crear_exclusivo(texto(copia), c.bytes);
            } catch (const sistema::ErrorArchivo&) {
                return std::nullopt;
            }
        }
    }
    return texto(copia);
}

}  // namespace

LugaresDatos lugares_datos() {
    LugaresDatos l;
    l.programa = directorio_programa();
    l.programa_escribible = sistema::se_puede_escribir_en(l.programa);
    // A program in /opt/velkor/bin gives /opt/velkor/share/velkor-tax. The path is worked out as
    // text, so the folder need not exist.
    l.distribuidos.push_back(
        texto((ruta(l.programa).parent_path() / "share" / "velkor-tax").lexically_normal()));
#ifdef VELKOR_DIR_DATOS
    l.distribuidos.emplace_back(VELKOR_DIR_DATOS);
#endif
    l.usuario = sistema::carpeta_datos_usuario();
    return l;
}

std::string directorio_programa() {
    std::string carpeta = sistema::carpeta_ejecutable();
    // Falls back to the working directory; if that fails too, the result is an empty string.
    if (carpeta.empty()) {
        std::error_code ec;
        return texto(fs::current_path(ec));
    }
    return carpeta;
}

namespace {

std::mutex& cerrojo_compartida() {
    static std::mutex m;
    return m;
}

// Touch this string only while holding cerrojo_compartida().
std::string& compartida() {
    static std::string carpeta;
    return carpeta;
}

}  // namespace

void usar_carpeta_compartida(const std::string& carpeta) {
    const std::lock_guard<std::mutex> bajo(cerrojo_compartida());
    compartida() = carpeta;
}

// Returns a copy, made before the lock is released, so a later change can't alter what the caller
// holds.
std::string carpeta_compartida() {
    const std::lock_guard<std::mutex> bajo(cerrojo_compartida());
    return compartida();
}

void preparar_carpeta_compartida(const std::string& carpeta) {
    std::error_code ec;
    const fs::path dir = ruta(carpeta);
    if (!fs::is_directory(dir, ec)) {
        // The path is already known not to be a directory: if something exists there it is
        // ENOTDIR, otherwise ENOENT.
        const int err = fs::exists(dir, ec) ? ENOTDIR : ENOENT;
        throw sistema::ErrorArchivo(
            "No se puede usar la carpeta «" + carpeta + "»: " + sistema::describir_error(err) + ".",
            err);
    }
    if (!sistema::se_puede_escribir_en(carpeta))
        throw sistema::ErrorArchivo(
            "No se puede usar la carpeta «" + carpeta + "»: no se puede escribir en ella.", EACCES);
    const LugaresDatos l = lugares_datos();
    for (const char* nombre : {"RAG.csv", "Logica.csv"}) {
        const fs::path destino = dir / nombre;
        if (existe(destino)) continue;
        const auto origen = distribuido(nombre, l);
        // A missing source is not an error: the folder may end up without this file. A failure to
        // create the copy, in contrast, reaches the caller.
        if (!origen) continue;
        const sistema::ContenidoArchivo c = sistema::leer_archivo(texto(*origen));
        if (c.estado != sistema::EstadoLectura::leido) continue;
        // Exclusiva: si otro asesor la preparó a la vez, su copia gana y nada se pisa.
        sistema::crear_exclusivo(texto(destino), c.bytes);
    }
}

std::string obtener_ruta_recurso(const std::string& nombre_archivo) {
    if (se_agrega(nombre_archivo)) {
        // Read once, so the test and the path use the same value even if another thread changes
        // the folder. The file's existence is not checked.
        if (const std::string carpeta = carpeta_compartida(); !carpeta.empty())
            return texto(ruta(carpeta) / ruta(nombre_archivo));
    }
    return ubicar_recurso(nombre_archivo, lugares_datos());
}

std::string ubicar_recurso(const std::string& nombre_archivo, const LugaresDatos& lugares) {
    // Must come before distribuido, which would otherwise return the installed file in a place
    // where records can't be added.
    if (!lugares.programa_escribible && se_agrega(nombre_archivo)) {
        if (auto copia = copia_del_usuario(nombre_archivo, lugares)) return *copia;
    }
    if (const auto p = distribuido(nombre_archivo, lugares)) return texto(*p);
    if (existe(ruta(nombre_archivo))) {
        std::error_code ec;
        // Made absolute so that the path stays valid if the working directory changes later.
        fs::path abs = fs::absolute(ruta(nombre_archivo), ec);
        if (!ec) return texto(abs);
    }
    return texto(ruta(lugares.programa) / ruta(nombre_archivo));
}

RutasDatos ubicar_datos(const std::function<std::string(const std::string&)>& ubicar) {
    RutasDatos r;
    // Antes de ubicar: si cambia mientras tanto, el próximo refresco lo nota.
    r.compartida = carpeta_compartida();
    r.rag = ubicar("RAG.csv");
    r.logica = ubicar("Logica.csv");
    r.uvt = ubicar("UVT.csv");
    r.plazos = ubicar("Plazos.csv");
    r.icono = ubicar("velkor_icon.ico");
    r.logo = ubicar("velkor_logo_small.png");
    return r;
}

bool refrescar_rutas(RutasDatos& rutas,
                     const std::function<std::string(const std::string&)>& ubicar) {
    // Only the folder's text is compared; files that appear or move elsewhere don't trigger a new
    // search.
    if (rutas.compartida == carpeta_compartida()) return false;
    rutas = ubicar_datos(ubicar);
    return true;
}

std::function<std::string(const std::string&)> ubicador_de(
    const RutasDatos& rutas, std::function<std::string(const std::string&)> otros) {
    // Captures a copy of the paths: after refrescar_rutas changes the original, a locator built
    // earlier keeps answering with the old ones, so build a new one.
    return [rutas, otros = std::move(otros)](const std::string& nombre) {
        if (nombre == "RAG.csv") return rutas.rag;
        if (nombre == "Logica.csv") return rutas.logica;
        if (nombre == "UVT.csv") return rutas.uvt;
        if (nombre == "Plazos.csv") return rutas.plazos;
        if (nombre == "velkor_icon.ico") return rutas.icono;
        if (nombre == "velkor_logo_small.png") return rutas.logo;
        return otros(nombre);
    };
}

}  // namespace velkor::conocimiento

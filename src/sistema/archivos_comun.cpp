// Operaciones de archivos iguales en todos los sistemas: el aviso de espera de un cierre y la
// limpieza de temporales que dejó un programa cerrado a la fuerza.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "sistema/archivos.h"
#include "sistema/aviso_espera.h"
#include "sistema/rutas.h"

namespace velkor::sistema {

namespace {

namespace fs = std::filesystem;

std::mutex& cerrojo_aviso() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& aviso_de_espera() {
    static std::function<void(const std::string&)> aviso;
    return aviso;
}

// Lo anterior a esto es de una ejecución que ya no corre (o de un guardado que no terminó):
// un minuto antes del comienzo de esta, por los relojes gruesos de algunos sistemas de
// archivos y por otra copia del programa que pudo empezar justo antes.
const fs::file_time_type kViejosAntesDe =
    fs::file_time_type::clock::now() - std::chrono::minutes(1);

bool es_hexadecimal(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return !s.empty();
}

bool son_digitos(std::string_view s) {
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
}

// ".velkor-" y 16 dígitos hexadecimales y ".tmp" (reemplazo atómico), o "<nombre>.tmp-" con
// el número de proceso, "-" y un contador (creación exclusiva).
bool es_nombre_de_temporal(std::string_view n) {
    constexpr std::string_view kReemplazo = ".velkor-";
    if (n.size() == kReemplazo.size() + 16 + 4 && n.substr(0, kReemplazo.size()) == kReemplazo &&
        n.substr(n.size() - 4) == ".tmp" && es_hexadecimal(n.substr(kReemplazo.size(), 16)))
        return true;
    const auto marca = n.rfind(".tmp-");
    if (marca == std::string_view::npos || marca == 0) return false;
    const std::string_view resto = n.substr(marca + 5);
    const auto guion = resto.find('-');
    return guion != std::string_view::npos && son_digitos(resto.substr(0, guion)) &&
           son_digitos(resto.substr(guion + 1));
}

}  // namespace

void al_esperar_cierre(std::function<void(const std::string& ruta)> aviso) {
    const std::lock_guard<std::mutex> bajo(cerrojo_aviso());
    aviso_de_espera() = std::move(aviso);
}

void interno::avisar_espera(const std::string& ruta) {
    std::function<void(const std::string&)> aviso;
    {
        const std::lock_guard<std::mutex> bajo(cerrojo_aviso());
        aviso = aviso_de_espera();
    }
    if (aviso) aviso(ruta);
}

void limpiar_temporales_viejos(const std::string& carpeta) {
    static std::mutex cerrojo;
    static std::set<fs::path> limpias;
    const fs::path dir = ruta_desde_utf8(carpeta.empty() ? std::string(".") : carpeta);
    {
        // Por su ruta absoluta: "." es otra carpeta si el programa cambia de carpeta actual.
        std::error_code ec;
        fs::path llave = fs::absolute(dir, ec);
        if (ec) llave = dir;
        const std::lock_guard<std::mutex> bajo(cerrojo);
        if (!limpias.insert(std::move(llave)).second) return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (!es_nombre_de_temporal(utf8_de_ruta(it->path().filename()))) continue;
        std::error_code ec_entrada;
        if (it->is_symlink(ec_entrada) || !it->is_regular_file(ec_entrada)) continue;
        const auto cuando = it->last_write_time(ec_entrada);
        if (ec_entrada || cuando >= kViejosAntesDe) continue;
        fs::remove(it->path(), ec_entrada);
    }
}

}  // namespace velkor::sistema

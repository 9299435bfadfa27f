#include "proceso/destino_libros.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "sistema/rutas.h"
#include "texto/texto.h"

namespace fs = std::filesystem;

namespace velkor::proceso {

bool termina_en_xlsx(const std::string& ruta) {
    constexpr std::string_view ext = ".xlsx";
    if (ruta.size() < ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), ruta.end() - ext.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}

std::string llave_ruta(const fs::path& ruta) {
    std::error_code ec;
    fs::path absoluta = fs::absolute(ruta, ec);
    if (ec) absoluta = ruta;
    fs::path canonica = fs::weakly_canonical(absoluta, ec);
    std::string s = sistema::utf8_de_ruta(ec ? absoluta.lexically_normal() : canonica);
#ifdef _WIN32
    // NTFS no distingue mayúsculas en ningún alfabeto: "PEÑA.xlsx" y "peña.xlsx" son el
    // mismo archivo.
    return texto::plegar_caja_simple(s);
#else
    return s;
#endif
}

std::string llave_ruta(const std::string& ruta) {
    return llave_ruta(sistema::ruta_desde_utf8(ruta));
}

DestinoLibros::DestinoLibros(ModoSalida modo, fs::path salida,
                             const std::vector<std::string>& reservadas, Existentes existentes)
    : _modo(modo), _salida(std::move(salida)), _existentes(existentes) {
    for (const std::string& r : reservadas) _reservadas.insert(llave_ruta(r));
}

bool DestinoLibros::reservada(const fs::path& ruta) const {
    return _reservadas.count(llave_ruta(ruta)) > 0;
}

void DestinoLibros::reservar(const std::string& ruta) {
    _reservadas.insert(llave_ruta(ruta));
}

bool DestinoLibros::_tomada(const fs::path& candidata, const std::string& reporte) const {
    const std::string llave = llave_ruta(candidata);
    if (_existentes == Existentes::conservar) {
        const auto propio = _libro_de.find(llave);
        if (propio != _libro_de.end()) return propio->second != reporte;
        std::error_code ec;
        if (fs::exists(candidata, ec) || ec) return true;
    }
    return _reservadas.count(llave) > 0;
}

fs::path DestinoLibros::para(const std::string& reporte, const std::string& nombre_sugerido) {
    if (_modo == ModoSalida::archivo) return _salida;
    fs::path carpeta =
        _modo == ModoSalida::carpeta ? _salida : sistema::ruta_desde_utf8(reporte).parent_path();
    if (carpeta.empty()) carpeta = ".";
    const std::string llave_reporte = llave_ruta(reporte);
    const fs::path nombre = sistema::ruta_desde_utf8(nombre_sugerido);
    fs::path candidata = carpeta / nombre;
    const std::string llave = llave_ruta(candidata);
    if (_tomada(candidata, llave_reporte)) {
        // Los números por debajo del último que recibió este nombre ya están tomados (una
        // reserva no se libera): se sigue desde ahí, así muchos reportes del mismo cliente no
        // prueban cada vez todos los números anteriores (cientos de libros de un mismo
        // nombre costaban una ruta canónica por cada número probado). Un reporte que vuelve a
        // procesarse busca primero el libro que ya tenía.
        std::size_t& siguiente = _siguiente_numero[llave];
        const auto propio = _existentes == Existentes::conservar
                                ? _numerado_de.find({llave, llave_reporte})
                                : _numerado_de.end();
        if (propio != _numerado_de.end() && !_tomada(propio->second, llave_reporte)) {
            candidata = propio->second;
        } else {
            for (std::size_t n = std::max<std::size_t>(2, siguiente);; ++n) {
                fs::path otro = nombre.stem();
                otro += " (" + texto::entero(static_cast<long long>(n)) + ")";
                otro += nombre.extension();
                candidata = carpeta / otro;
                if (!_tomada(candidata, llave_reporte)) {
                    siguiente = std::max(siguiente, n + 1);
                    break;
                }
            }
            if (_existentes == Existentes::conservar)
                _numerado_de[{llave, llave_reporte}] = candidata;
        }
    }
    const std::string final_ = llave_ruta(candidata);
    _reservadas.insert(final_);
    _libro_de[final_] = llave_reporte;
    return candidata;
}

}  // namespace velkor::proceso

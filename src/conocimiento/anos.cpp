#include "conocimiento/anos.h"

#include <charconv>

#include "texto/texto.h"

namespace velkor::conocimiento {

namespace {

enum class Forma { anterior, siguiente, gravable };

std::string entero(long long v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Avanza `j` sobre el espacio en blanco (también el de varios bytes: U+00A0, U+3000…).
void saltar_espacios(std::string_view s, std::size_t& j) {
    while (j < s.size()) {
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < 0x80) {
            if (!texto::es_espacio(b)) return;
            ++j;
            continue;
        }
        const std::string cp = texto::prefijo(s.substr(j), 1);
        const std::u32string u = texto::a_utf32(cp);
        if (u.size() != 1 || !texto::es_espacio(u[0])) return;
        j += cp.size();
    }
}

bool tomar(std::string_view s, std::size_t& j, char a, char b = '\0') {
    if (j < s.size() && (s[j] == a || (b != '\0' && s[j] == b))) {
        ++j;
        return true;
    }
    return false;
}

// Si en `i` (un '[') empieza un marcador de la forma pedida, devuelve dónde termina.
std::size_t coincide(std::string_view s, std::size_t i, Forma forma) {
    std::size_t j = i + 1;
    saltar_espacios(s, j);
    if (!tomar(s, j, 'A', 'a')) return 0;
    tomar(s, j, '.');
    if (!tomar(s, j, 'G', 'g')) return 0;
    tomar(s, j, '.');
    saltar_espacios(s, j);
    if (forma != Forma::gravable) {
        if (!tomar(s, j, forma == Forma::anterior ? '-' : '+')) return 0;
        saltar_espacios(s, j);
        if (!tomar(s, j, '1')) return 0;
        saltar_espacios(s, j);
    }
    if (!tomar(s, j, ']')) return 0;
    return j;
}

// Sustituye de izquierda a derecha, sin solapes, cada marcador de una forma.
std::string sustituir_marcadores(std::string_view s, Forma forma, const std::string& ano) {
    std::string r;
    r.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t abre = s.find('[', i);
        if (abre == std::string_view::npos) break;
        r.append(s.substr(i, abre - i));
        if (const std::size_t fin = coincide(s, abre, forma); fin != 0) {
            r.append(ano);
            i = fin;
        } else {
            r.push_back('[');
            i = abre + 1;
        }
    }
    if (i < s.size()) r.append(s.substr(i));
    return r;
}

std::string sustituir_texto(std::string_view s, std::string_view buscado, std::string_view nuevo) {
    std::string r;
    r.reserve(s.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t k = s.find(buscado, i);
        if (k == std::string_view::npos) break;
        r.append(s.substr(i, k - i));
        r.append(nuevo);
        i = k + buscado.size();
    }
    r.append(s.substr(i));
    return r;
}

}  // namespace

std::string resolver_ano_relativo(std::string_view texto, int ag) {
    if (texto.empty() || texto == "N/A") return "N/A";
    const long long y = ag;
    // El año anterior y el siguiente primero; el reemplazo no lleva corchetes, así que
    // ningún paso posterior puede coincidir dentro de él.
    std::string r = sustituir_marcadores(texto, Forma::anterior, entero(y - 1));
    r = sustituir_marcadores(r, Forma::siguiente, entero(y + 1));
    r = sustituir_marcadores(r, Forma::gravable, entero(y));
    return texto::recortar(r);
}

std::string codificar_ano_relativo(std::string_view texto, int ag) {
    const long long y = ag;
    // El año gravable primero: ese orden decide dónde dos años se solapan en una cifra larga.
    std::string r = sustituir_texto(texto, entero(y), "[A.G]");
    r = sustituir_texto(r, entero(y - 1), "[A.G. - 1]");
    r = sustituir_texto(r, entero(y + 1), "[A.G. + 1]");
    return r;
}

}  // namespace velkor::conocimiento

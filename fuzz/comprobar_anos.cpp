#include <exception>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "conocimiento/anos.h"
#include "texto/texto.h"

namespace velkor::comprobar {

namespace {

void saltar_blancos(std::string_view s, std::size_t& j) {
    while (j < s.size()) {
        const std::string cp = texto::prefijo(s.substr(j), 1);
        const std::u32string u = texto::a_utf32(cp);
        if (cp.empty() || u.size() != 1 || !texto::es_espacio(u[0])) return;
        j += cp.size();
    }
}

// Si en s[i] empieza una forma escrita de marcador (cualquiera de las tres familias),
// devuelve su largo; 0 si no. Escrito aparte de la gramática: '[' blancos A .? G .? blancos
// ( ']' | ('-'|'+') blancos '1' blancos ']' ).
std::size_t forma_de_marcador(std::string_view s, std::size_t i) {
    if (s[i] != '[') return 0;
    std::size_t j = i + 1;
    saltar_blancos(s, j);
    if (j >= s.size() || (s[j] != 'A' && s[j] != 'a')) return 0;
    ++j;
    if (j < s.size() && s[j] == '.') ++j;
    if (j >= s.size() || (s[j] != 'G' && s[j] != 'g')) return 0;
    ++j;
    if (j < s.size() && s[j] == '.') ++j;
    saltar_blancos(s, j);
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) {
        ++j;
        saltar_blancos(s, j);
        if (j >= s.size() || s[j] != '1') return 0;
        ++j;
        saltar_blancos(s, j);
    }
    if (j >= s.size() || s[j] != ']') return 0;
    return j + 1 - i;
}

// Primera forma de marcador que no es una de las que escribe el programa ("" si no hay).
std::string forma_ajena(std::string_view s, bool cualquiera) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t n = forma_de_marcador(s, i);
        if (n == 0) continue;
        const std::string_view m = s.substr(i, n);
        if (cualquiera || (m != "[A.G]" && m != "[A.G. - 1]" && m != "[A.G. + 1]"))
            return std::string(m);
    }
    return "";
}

}  // namespace

std::string anos(std::string_view bytes) {
    if (bytes.size() < 2) return "";
    // Años de cuatro cifras como mucho: los únicos que da el lector del reporte.
    const int ag =
        (static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1])) % 10000;
    const std::string_view texto_entrada = bytes.substr(2);
    std::string resuelto, codificado, de_nuevo;
    try {
        resuelto = conocimiento::resolver_ano_relativo(texto_entrada, ag);
        codificado = conocimiento::codificar_ano_relativo(resuelto, ag);
        de_nuevo = conocimiento::resolver_ano_relativo(codificado, ag);
        (void)conocimiento::codificar_ano_relativo(texto_entrada, ag);
    } catch (const std::exception& e) {
        return std::string("los marcadores de año lanzaron: ") + e.what();
    } catch (...) {
        return "los marcadores de año lanzaron algo que no es std::exception";
    }
    const std::string contexto =
        " (ag " + std::to_string(ag) + ", texto " + mostrar(texto_entrada) + ")";
    if ((texto_entrada.empty() || texto_entrada == "N/A") && resuelto != "N/A")
        return "un texto vacío o N/A no resolvió a N/A" + contexto;
    if (const std::string m = forma_ajena(codificado, false); !m.empty())
        return "resolver y codificar dejó la forma " + mostrar(m) + " en " + mostrar(codificado) +
               contexto;
    if (!utf8_bien_formado(texto_entrada)) return "";
    if (resuelto != texto::recortar(resuelto)) return "lo resuelto no está recortado" + contexto;
    if (ag < 10) return "";
    // Con años de dos o más cifras ningún reemplazo es el dígito 1 de un marcador.
    if (const std::string m = forma_ajena(resuelto, true); !m.empty())
        return "lo resuelto conserva el marcador " + mostrar(m) + contexto;
    for (const int y : {ag, ag - 1, ag + 1}) {
        if (codificado.find(std::to_string(y)) != std::string::npos)
            return "lo codificado conserva el año " + std::to_string(y) + ": " +
                   mostrar(codificado) + contexto;
    }
    const std::string esperado = resuelto.empty() ? "N/A" : resuelto;
    if (de_nuevo != esperado)
        return "codificar y volver a resolver dio " + mostrar(de_nuevo) + " en vez de " +
               mostrar(esperado) + contexto;
    return "";
}

}  // namespace velkor::comprobar

#include "reporte/reporte.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "texto/texto.h"

namespace velkor::reporte {

namespace {

using xlsx::TipoValor;
using xlsx::Valor;

constexpr std::uint32_t kUltimaFilaEncabezado = 13;
constexpr std::uint32_t kPrimeraFilaPartidas = 15;
// Columnas leídas en las partidas: B, E, F, G, H.
constexpr std::array<std::uint32_t, 5> kColumnasPartida = {2, 5, 6, 7, 8};

int indice_partida(std::uint32_t columna) {
    switch (columna) {
        case 2:
            return 0;
        case 5:
            return 1;
        case 6:
            return 2;
        case 7:
            return 3;
        case 8:
            return 4;
        default:
            return -1;
    }
}

// Vacío para la prueba de fila vacía: celda vacía, texto vacío, cero numérico o falso.
bool cuenta_como_vacio(const Valor& v) {
    switch (v.tipo) {
        case TipoValor::vacio:
            return true;
        case TipoValor::texto:
            return v.texto.empty();
        case TipoValor::numero:
        case TipoValor::booleano:
            return v.numero == 0;
        default:
            return false;
    }
}

std::string texto_celda(const Valor& v) {
    return texto::recortar_rapido(xlsx::texto_de_valor(v));
}

// Qué columnas de la prueba de fila vacía (B, E, F) tenían valor en cada partida leída:
// basta para aplicar después los rangos combinados sin guardar los valores crudos.
struct Partida {
    FilaExogena fila;
    std::uint32_t numero = 0;
    std::uint8_t con_valor = 0;  // bit 0: B, bit 1: E, bit 2: F
};

void asignar(Partida& p, int k, const Valor& v) {
    switch (k) {
        case 0:
            p.fila.tercero = texto_celda(v);
            break;
        case 1:
            p.fila.detalle = texto_celda(v);
            break;
        case 2:
            p.fila.valor = limpiar_valor(v);
            break;
        case 3:
            p.fila.uso = texto_celda(v);
            break;
        case 4:
            p.fila.info_adic = texto_celda(v);
            break;
        default:
            break;
    }
    if (k <= 2 && !cuenta_como_vacio(v)) p.con_valor |= static_cast<std::uint8_t>(1u << k);
}

void vaciar(Partida& p, int k) {
    switch (k) {
        case 0:
            p.fila.tercero.clear();
            break;
        case 1:
            p.fila.detalle.clear();
            break;
        case 2:
            p.fila.valor = 0.0;
            break;
        case 3:
            p.fila.uso.clear();
            break;
        case 4:
            p.fila.info_adic.clear();
            break;
        default:
            break;
    }
    if (k <= 2) p.con_valor &= static_cast<std::uint8_t>(~(1u << k));
}

// Celdas que un rango combinado oculta en una columna: intervalos de filas, con el máximo
// de los finales acumulado para responder en tiempo logarítmico.
class CubiertasDeColumna {
  public:
    void agregar(std::uint32_t desde, std::uint32_t hasta) {
        if (desde <= hasta) _tramos.emplace_back(desde, hasta);
    }
    void preparar() {
        std::sort(_tramos.begin(), _tramos.end());
        _max_fin.resize(_tramos.size());
        std::uint32_t m = 0;
        for (std::size_t i = 0; i < _tramos.size(); ++i)
            _max_fin[i] = m = std::max(m, _tramos[i].second);
    }
    bool cubre(std::uint32_t fila) const {
        auto it =
            std::upper_bound(_tramos.begin(), _tramos.end(), std::make_pair(fila, UINT32_MAX));
        if (it == _tramos.begin()) return false;
        return _max_fin[static_cast<std::size_t>(it - _tramos.begin()) - 1] >= fila;
    }

  private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _tramos;
    std::vector<std::uint32_t> _max_fin;
};

// Columnas que el lector mira: A, B, C del encabezado y B, E, F, G, H de las partidas.
class Combinados {
  public:
    explicit Combinados(const std::vector<xlsx::RangoCombinado>& rangos) {
        for (const auto& r : rangos) {
            for (std::uint32_t c = 1; c <= 8; ++c) {
                if (c < r.columna_inicio || c > r.columna_fin) continue;
                // Solo la celda superior izquierda conserva el valor.
                const std::uint32_t desde =
                    c == r.columna_inicio ? r.fila_inicio + 1 : r.fila_inicio;
                _columnas[c].agregar(desde, r.fila_fin);
            }
        }
        for (auto& c : _columnas) c.preparar();
    }
    bool oculta(std::uint32_t fila, std::uint32_t columna) const {
        return columna <= 8 && _columnas[columna].cubre(fila);
    }

  private:
    std::array<CubiertasDeColumna, 9> _columnas;
};

bool es_digito(char c) {
    return c >= '0' && c <= '9';
}

// Arma el encabezado (A, B y C de las filas 1 a 13) y las partidas celda a celda. Guarda
// solo las partidas que no son vacías antes de aplicar los rangos combinados (que van al
// final del archivo y solo pueden vaciar celdas, nunca llenarlas).
class LectorPartidas {
  public:
    // Solo se arman A, B y C (encabezado) y B, E, F, G y H (partidas).
    static constexpr std::uint64_t kColumnas = 0b1111'0111;

    void celda(const xlsx::Celda& c) {
        if (c.fila <= kUltimaFilaEncabezado) {
            if (c.columna <= 3) _encabezado[c.fila][c.columna - 1] = c.valor;
            return;
        }
        if (c.fila < kPrimeraFilaPartidas) return;  // la fila 14 (títulos) nunca se lee
        const int k = indice_partida(c.columna);
        if (k < 0) return;
        if (_actual.numero != c.fila) {
            _cerrar();
            _actual.numero = c.fila;
        }
        asignar(_actual, k, c.valor);
    }

    std::pair<InfoContribuyente, std::vector<FilaExogena>> terminar(
        const std::vector<xlsx::RangoCombinado>& rangos);

    /// Tras terminar(): ¿faltaron las tres etiquetas del encabezado?
    bool sin_encabezado() const { return !_con_etiquetas; }

  private:
    void _cerrar() {
        if (_actual.con_valor) {
            _filas.push_back(std::move(_actual.fila));
            _numeros.push_back(_actual.numero);
            _con_valor.push_back(_actual.con_valor);
        }
        _actual = Partida{};
    }

    // Sin "{}": clang 14 se cae con la inicialización de agregado de este arreglo anidado;
    // Valor ya se inicializa solo.
    std::array<std::array<Valor, 3>, kUltimaFilaEncabezado + 1> _encabezado;
    // Las filas ya armadas, y a su lado su número de fila y sus marcas de valor.
    std::vector<FilaExogena> _filas;
    std::vector<std::uint32_t> _numeros;
    std::vector<std::uint8_t> _con_valor;
    Partida _actual;
    bool _con_etiquetas = false;
};

std::pair<InfoContribuyente, std::vector<FilaExogena>> LectorPartidas::terminar(
    const std::vector<xlsx::RangoCombinado>& rangos) {
    _cerrar();
    const Combinados combinados(rangos);
    const Valor vacio;
    auto valor_en = [&](const Valor& v, std::uint32_t fila, std::uint32_t columna) -> const Valor& {
        return combinados.oculta(fila, columna) ? vacio : v;
    };

    InfoContribuyente info;
    for (std::uint32_t f = 1; f <= kUltimaFilaEncabezado; ++f) {
        const std::string etiqueta =
            texto::a_minusculas(texto_celda(valor_en(_encabezado[f][0], f, 1)));
        const std::string b = texto_celda(valor_en(_encabezado[f][1], f, 2));
        const std::string c = texto_celda(valor_en(_encabezado[f][2], f, 3));
        const std::string valor = (c.empty() || c == "None") ? b : c;
        const bool es_ano = texto::contiene(etiqueta, "año al que se refiere la consulta");
        const bool es_nit = texto::contiene(etiqueta, "identificación:");
        const bool es_nombre = texto::contiene(etiqueta, "nombres / razón social");
        _con_etiquetas = _con_etiquetas || es_ano || es_nit || es_nombre;
        if (es_ano) {
            for (std::size_t i = 0; i + 4 <= valor.size(); ++i) {
                if (es_digito(valor[i]) && es_digito(valor[i + 1]) && es_digito(valor[i + 2]) &&
                    es_digito(valor[i + 3])) {
                    std::from_chars(valor.data() + i, valor.data() + i + 4, info.ano_gravable);
                    break;
                }
            }
        }
        if (es_nit && !valor.empty()) info.nit = valor;
        if (es_nombre && !valor.empty()) info.nombre = valor;
    }

    // Rangos combinados y terceros completados, compactando en el mismo vector.
    const bool hay_combinados = !rangos.empty();
    std::size_t quedan = 0;
    for (std::size_t i = 0; i < _filas.size(); ++i) {
        if (hay_combinados) {
            Partida p{std::move(_filas[i]), _numeros[i], _con_valor[i]};
            for (std::size_t k = 0; k < kColumnasPartida.size(); ++k)
                if (combinados.oculta(p.numero, kColumnasPartida[k]))
                    vaciar(p, static_cast<int>(k));
            _filas[i] = std::move(p.fila);
            if (!p.con_valor) continue;
        }
        FilaExogena& fila = _filas[i];
        if (fila.tercero.empty()) {
            const std::string detalle = texto::a_mayusculas(fila.detalle);
            if (texto::empieza_con(detalle, "TOPE") || texto::contiene(detalle, "FACTURACIÓN"))
                fila.tercero = "U.A.E. DIRECCION DE IMPUESTOS Y ADUANAS NACIONALES";
            else if (texto::contiene(detalle, "PATRIMONIO") ||
                     texto::contiene(detalle, "SALDO A FAVOR"))
                fila.tercero = info.nombre;
        }
        if (quedan != i) _filas[quedan] = std::move(fila);
        ++quedan;
    }
    _filas.resize(quedan);
    return {std::move(info), std::move(_filas)};
}

std::pair<InfoContribuyente, std::vector<FilaExogena>> parsear(const xlsx::LibroXlsx& libro) {
    LectorPartidas partidas;
    const auto resumen = libro.recorrer_columnas(libro.hoja_activa(), LectorPartidas::kColumnas,
                                                 [&](const xlsx::Celda& c) { partidas.celda(c); });
    return partidas.terminar(resumen.combinados);
}

// Lectura de un monto ya limpio: signo, dígitos, punto y fracción, exponente; nada más.
bool leer_decimal(std::string_view s, double& r) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    std::size_t digitos = 0;
    while (i < s.size() && es_digito(s[i])) ++i, ++digitos;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && es_digito(s[i])) ++i, ++digitos;
    }
    if (digitos == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && es_digito(s[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    double v = 0;
    const auto res = std::from_chars(s.data() + inicio, s.data() + s.size(), v);
    // Un monto que desborda (1e999) no se lee: 0.0 antes que infinito.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    r = (s[0] == '-') ? -v : v;
    return true;
}

}  // namespace

std::pair<InfoContribuyente, std::vector<FilaExogena>> parsear_reporte(const std::string& ruta) {
    return parsear(xlsx::LibroXlsx::abrir(ruta));
}

LecturaReporte leer_reporte(const std::string& ruta, std::size_t tope_copia) {
    const xlsx::LibroXlsx libro = xlsx::LibroXlsx::abrir(ruta);
    LectorPartidas partidas;
    CopiaReporte copia(tope_copia);
    xlsx::ResumenHoja resumen;
    try {
        resumen = libro.recorrer_hoja(libro.hoja_activa(), [&](const xlsx::Celda& c) {
            if (c.columna <= 64 && ((LectorPartidas::kColumnas >> (c.columna - 1)) & 1u) != 0)
                partidas.celda(c);
            copia.agregar(c);
        });
    } catch (const xlsx::ErrorXlsx&) {
        // Una celda que las partidas no miran (un número dañado en la columna D) no impide
        // la corrida: la lectura de solo sus columnas decide, y la copia, sin leer, falla
        // después por su cuenta con su aviso.
        LectorPartidas solas;
        const auto r = libro.recorrer_columnas(libro.hoja_activa(), LectorPartidas::kColumnas,
                                               [&](const xlsx::Celda& c) { solas.celda(c); });
        auto [info, filas] = solas.terminar(r.combinados);
        return {std::move(info), std::move(filas), CopiaReporte{}, solas.sin_encabezado()};
    }
    auto [info, filas] = partidas.terminar(resumen.combinados);
    copia.terminar(std::move(resumen));
    return {std::move(info), std::move(filas), std::move(copia), partidas.sin_encabezado()};
}

std::string aviso_no_exogena(const std::string& nombre) {
    return "«" + nombre +
           "» no parece un reporte de exógena de la DIAN: no tiene nombre, identificación ni año "
           "en el encabezado";
}

std::pair<InfoContribuyente, std::vector<FilaExogena>> parsear_reporte_desde_memoria(
    std::string bytes) {
    return parsear(xlsx::LibroXlsx::desde_memoria(std::move(bytes)));
}

double limpiar_valor(const xlsx::Valor& v) {
    switch (v.tipo) {
        case TipoValor::vacio:
            return 0.0;
        case TipoValor::numero:
        case TipoValor::booleano:
            return v.numero;
        default:
            break;
    }
    // Texto (u otro valor por su texto): sin "$" ni espacios ordinarios, recortado.
    std::string s;
    for (char c : xlsx::texto_de_valor(v))
        if (c != '$' && c != ' ') s.push_back(c);
    s = texto::recortar_rapido(std::move(s));

    const auto ultimo_punto = s.rfind('.');
    const auto ultima_coma = s.rfind(',');
    const bool hay_punto = ultimo_punto != std::string::npos;
    const bool hay_coma = ultima_coma != std::string::npos;
    auto quitar = [&](char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); };
    if (hay_punto && hay_coma) {
        if (ultima_coma > ultimo_punto) {
            quitar('.');
            std::replace(s.begin(), s.end(), ',', '.');
        } else {
            quitar(',');
        }
    } else if (hay_coma) {
        std::replace(s.begin(), s.end(), ',', '.');
    } else if (hay_punto) {
        // Tres caracteres tras el último punto: los puntos son de miles.
        if (texto::longitud(std::string_view(s).substr(ultimo_punto + 1)) == 3) quitar('.');
    }
    double r = 0.0;
    return leer_decimal(s, r) ? r : 0.0;
}

}  // namespace velkor::reporte

// Hoja 2, "Grupos y Subgrupos": cada registro bajo su grupo y subgrupo, con fórmulas de
// subtotal y de total que llevan guardado su resultado.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "clasificacion/orden.h"
#include "libro/interno.h"
#include "texto/texto.h"

namespace velkor::libro {

namespace {

constexpr const char* kNombre = kHojaGrupos;
constexpr std::size_t kAdelanto = 8;
constexpr std::string_view kSangriaDetalle = "      \u2022 ";

// Fila combinada de A a C: el texto y el formato solo en A, nada escrito en B ni en C.
void escribir_combinada(lxw_worksheet* hoja, lxw_row_t fila, double alto, const std::string& texto,
                        lxw_format* formato) {
    comprobar(worksheet_set_row(hoja, fila, alto, nullptr), kNombre, fila, 0);
    // Sin formato, merge_range no rellena B y C con celdas en blanco; luego A se reescribe
    // con su formato (en modo de memoria constante la fila en curso aún admite cambios).
    const std::string cadena = preparar_texto(texto);
    comprobar(worksheet_merge_range(hoja, fila, 0, fila, 2, cadena.c_str(), nullptr), kNombre, fila,
              0);
    escribir_texto(hoja, kNombre, fila, 0, texto, formato);
}

std::string fila_texto(lxw_row_t fila0) {
    return texto::entero(static_cast<long long>(fila0) + 1);
}

}  // namespace

void escribir_hoja_grupos(lxw_worksheet* hoja, const Estilos& e,
                          const reporte::InfoContribuyente& info,
                          const std::vector<clasificacion::RegistroProcesado>& registros) {
    preparar_impresion(hoja, kNombre, {.horizontal = false, .ultima_fila_repetida = 3},
                       info.nombre);

    escribir_texto(hoja, kNombre, 0, 0,
                   "ESTRUCTURA DE CLASIFICACI\u00d3N TRIBUTARIA Y PATRIMONIAL - RENTA AG " +
                       texto::entero(info.ano_gravable),
                   e.titulo);
    escribir_texto(
        hoja, kNombre, 1, 0,
        "Contribuyente: " + info.nombre + " | Resumen por C\u00e9dulas, Cuentas y Rubros Fiscales",
        e.subtitulo);
    comprobar(worksheet_set_row(hoja, 3, 25, nullptr), kNombre, 3, 0);
    escribir_texto(hoja, kNombre, 3, 0, "Grupos / Subgrupos / Concepto Reportado",
                   e.encabezado_izq);
    escribir_texto(hoja, kNombre, 3, 1, "Tercero / Informante", e.encabezado_izq);
    escribir_texto(hoja, kNombre, 3, 2, "Valor Reportado", e.encabezado_centro);

    // Números de grupo y de subgrupo (por grupo) para cada registro; luego una sola
    // ordenación estable de los índices por (posición del grupo, posición del subgrupo),
    // que deja los registros de cada bloque en el orden de la lista.
    const std::size_t n = registros.size();
    std::unordered_map<std::string_view, std::uint32_t> id_grupo;
    std::vector<std::string_view> grupos;
    std::vector<std::unordered_map<std::string_view, std::uint32_t>> id_sub;
    std::vector<std::vector<std::string_view>> subs;
    // Primero cada clave guarda los números de aparición (grupo, subgrupo); cuando se
    // conocen los órdenes se reemplazan por las posiciones. Una tabla de 8 bytes por
    // registro, más los índices.
    std::vector<std::uint64_t> clave(n);
    for (std::size_t k = 0; k < n; ++k) {
        auto [it, nuevo] =
            id_grupo.try_emplace(registros[k].grupo, static_cast<std::uint32_t>(grupos.size()));
        if (nuevo) {
            grupos.push_back(registros[k].grupo);
            id_sub.emplace_back();
            subs.emplace_back();
        }
        const std::uint32_t g = it->second;
        auto [is, nuevo_s] = id_sub[g].try_emplace(registros[k].subgrupo,
                                                   static_cast<std::uint32_t>(subs[g].size()));
        if (nuevo_s) subs[g].push_back(registros[k].subgrupo);
        clave[k] = (std::uint64_t{g} << 32) | is->second;
    }
    const std::vector<std::string_view> orden_grupos =
        clasificacion::ordenar_por_preferencia(grupos, &clasificacion::grupos_preferidos());
    std::vector<std::uint32_t> rango_grupo(grupos.size());
    std::vector<std::vector<std::uint32_t>> rango_sub(grupos.size());
    std::vector<std::vector<std::string_view>> orden_subs(grupos.size());
    for (std::size_t p = 0; p < orden_grupos.size(); ++p) {
        const std::uint32_t g = id_grupo.at(orden_grupos[p]);
        rango_grupo[g] = static_cast<std::uint32_t>(p);
        orden_subs[p] = clasificacion::ordenar_por_preferencia(
            subs[g], clasificacion::subgrupos_preferidos(orden_grupos[p]));
        rango_sub[g].resize(subs[g].size());
        for (std::size_t q = 0; q < orden_subs[p].size(); ++q)
            rango_sub[g][id_sub[g].at(orden_subs[p][q])] = static_cast<std::uint32_t>(q);
    }
    for (std::uint64_t& c : clave) {
        const auto g = static_cast<std::uint32_t>(c >> 32);
        const auto sub = static_cast<std::uint32_t>(c & 0xFFFFFFFFu);
        c = (std::uint64_t{rango_grupo[g]} << 32) | rango_sub[g][sub];
    }
    std::vector<std::uint32_t> indices(n);
    std::iota(indices.begin(), indices.end(), 0u);
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return clave[a] < clave[b]; });

    lxw_row_t fila = 4;
    std::size_t k = 0;
    // Una sola cadena para la línea de cada registro: tras los primeros ya no pide memoria.
    std::string linea;
    for (std::size_t p = 0; p < orden_grupos.size(); ++p) {
        const std::string_view grupo = orden_grupos[p];
        const bool es_na = grupo == "N/A";
        const std::string mayus = texto::a_mayusculas(grupo);
        escribir_combinada(hoja, fila++, 22, "\u25a0 " + mayus, e.grupo);

        std::string formula_total = "=";
        double total = 0.0;
        bool hay_subtotal = false;
        for (std::size_t q = 0; q < orden_subs[p].size(); ++q) {
            const std::string_view subgrupo = orden_subs[p][q];
            const std::uint64_t bloque = (std::uint64_t{p} << 32) | q;
            escribir_combinada(hoja, fila++, 20, "   \u25ba " + std::string(subgrupo), e.subgrupo);

            const lxw_row_t primera = fila;
            double subtotal = 0.0;
            for (; k < n && clave[indices[k]] == bloque; ++k) {
                // Los registros se visitan salteados: se piden a la caché unos pasos antes.
                if (k + kAdelanto < n) {
                    const clasificacion::RegistroProcesado& siguiente =
                        registros[indices[k + kAdelanto]];
                    __builtin_prefetch(&siguiente.detalle);
                    __builtin_prefetch(&siguiente.valor);
                    __builtin_prefetch(&clave[indices[k + kAdelanto]]);
                }
                const clasificacion::RegistroProcesado& r = registros[indices[k]];
                comprobar(worksheet_set_row(hoja, fila, 19, nullptr), kNombre, fila, 0);
                linea.assign(kSangriaDetalle);
                linea += r.detalle;
                escribir_texto(hoja, kNombre, fila, 0, linea, e.detalle_a);
                escribir_texto(hoja, kNombre, fila, 1, r.tercero, e.detalle_b);
                escribir_monto(hoja, kNombre, fila, 2, r.valor, e.detalle_c);
                subtotal += r.valor;
                ++fila;
            }
            if (es_na) continue;

            const lxw_row_t ultima = fila - 1;
            comprobar(worksheet_set_row(hoja, fila, 20, nullptr), kNombre, fila, 0);
            escribir_texto(hoja, kNombre, fila, 0, "      Subtotal " + std::string(subgrupo),
                           e.subtotal_a);
            comprobar(worksheet_write_blank(hoja, fila, 1, e.subtotal_b), kNombre, fila, 1);
            escribir_formula(hoja, kNombre, fila, 2,
                             "=SUM(C" + fila_texto(primera) + ":C" + fila_texto(ultima) + ")",
                             subtotal, e.subtotal_c);
            if (hay_subtotal) formula_total += '+';
            formula_total += "C" + fila_texto(fila);
            total += subtotal;
            hay_subtotal = true;
            ++fila;
        }
        if (es_na || !hay_subtotal) continue;

        comprobar(worksheet_set_row(hoja, fila, 22, nullptr), kNombre, fila, 0);
        escribir_texto(hoja, kNombre, fila, 0, "TOTAL " + mayus, e.total_a);
        comprobar(worksheet_write_blank(hoja, fila, 1, e.total_b), kNombre, fila, 1);
        escribir_formula(hoja, kNombre, fila, 2, formula_total, total, e.total_c);
        fila += 2;  // la fila de total va seguida de una fila vacía
    }

    fijar_ancho(hoja, kNombre, 0, 0, 75);
    fijar_ancho(hoja, kNombre, 1, 1, 46);
    fijar_ancho(hoja, kNombre, 2, 2, 24);
}

}  // namespace velkor::libro

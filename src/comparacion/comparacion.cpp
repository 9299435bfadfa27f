/*
 * Pairs the rows of two reports by concept, adds up their values, classifies each concept once and
 * returns the rows sorted with a state. The accumulated concepts, their representative rows, the
 * classifications and the result rows share the same index until the final sort, so none of them
 * may be reordered or filtered alone before it. The sort works on numeric ranks and moves the rows
 * only at the end.
 */
#include "comparacion/comparacion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "clasificacion/en_paralelo.h"
#include "clasificacion/orden.h"

namespace velkor::comparacion {

namespace {

// Media unidad de centavo: por debajo, dos sumas del mismo concepto son la misma cifra.
constexpr double kTolerancia = 0.005;

// La llave de concepto en una sola cadena: la longitud del tercero delante impide que
// ("AB", "C") y ("A", "BC") coincidan.
std::string llave_unica(const reporte::FilaExogena& f) {
    auto [tercero, detalle] = conocimiento::llave_par(f.tercero, f.detalle);
    std::string llave = std::to_string(tercero.size());
    // With keys already normalised, ("AB", "C") gives "2:ABC" and ("A", "BC") gives "1:ABC".
    llave += ':';
    llave += tercero;
    llave += detalle;
    return llave;
}

struct Acumulado {
    // Points into the caller's reports, so it is valid only while their row vectors stay
    // unchanged.
    const reporte::FilaExogena* primera = nullptr;  // la que da textos y clasificación
    double anterior = 0.0;
    double actual = 0.0;
    bool en_anterior = false;
    bool en_actual = false;
};

// Presence is decided by the flags and not by the amounts: a concept that adds up to 0 in the
// previous report and 5 in the current one is a change, not new.
EstadoComparacion decidir_estado(const Acumulado& a) {
    if (!a.en_anterior) return EstadoComparacion::nuevo;
    if (!a.en_actual) return EstadoComparacion::ya_no_aparece;
    // The exact comparison comes first because two equal infinities subtract to NaN, which fails
    // the tolerance test. With finite sums, 100.000 and 100.004 are equal, while 100.00 and 100.01
    // are a change.
    const bool igual = a.anterior == a.actual || std::fabs(a.actual - a.anterior) < kTolerancia;
    return igual ? EstadoComparacion::igual : EstadoComparacion::cambio;
}

// Magnitud para ordenar: una diferencia no numérica va después de todas.
double magnitud(double diferencia) {
    // A NaN key would break the strict ordering that the sort needs. Since comparar_reportes sorts
    // magnitudes from high to low, the infinity puts such a row at the head of its subgroup.
    return std::isnan(diferencia) ? std::numeric_limits<double>::infinity() : std::fabs(diferencia);
}

// Keeps every digit, including one after a hyphen: "900.123.456-7" becomes "9001234567".
std::string solo_cifras(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

}  // namespace

const char* texto_estado(EstadoComparacion estado) {
    switch (estado) {
        case EstadoComparacion::nuevo:
            return "Nuevo";
        case EstadoComparacion::ya_no_aparece:
            return "Ya no aparece";
        case EstadoComparacion::cambio:
            return "Cambi\u00f3";
        case EstadoComparacion::igual:
            break;
    }
    return "Igual";
}

Comparacion comparar_reportes(const ReporteLeido& anterior, const ReporteLeido& actual,
                              const conocimiento::RagDb& rag_db,
                              const clasificacion::MotorVectorialRAG& motor, unsigned hilos) {
    // Los conceptos en orden de aparición: primero los del reporte actual, luego los que
    // solo están en el anterior.
    std::unordered_map<std::string, std::size_t> indice;
    std::vector<Acumulado> conceptos;
    indice.reserve(actual.filas.size() + anterior.filas.size() / 8);
    auto acumular = [&](const reporte::FilaExogena& f, bool es_actual) {
        // The size is taken before the push_back, so a new key stores the position its concept is
        // about to occupy; a known key keeps its stored position.
        auto [it, nuevo] = indice.try_emplace(llave_unica(f), conceptos.size());
        if (nuevo) conceptos.push_back({&f});
        // The reference is taken after the push_back, which may move the elements when the vector
        // grows.
        Acumulado& a = conceptos[it->second];
        if (es_actual) {
            a.actual += f.valor;
            a.en_actual = true;
        } else {
            a.anterior += f.valor;
            a.en_anterior = true;
        }
    };
    // The current report goes first so that a concept present in both takes its texts from there.
    for (const reporte::FilaExogena& f : actual.filas) acumular(f, true);
    for (const reporte::FilaExogena& f : anterior.filas) acumular(f, false);

    // Una clasificación por concepto: la cascada no mira el uso ni la información adicional,
    // y el año solo cambia el documento, que esta hoja no muestra.
    std::vector<reporte::FilaExogena> representantes;
    representantes.reserve(conceptos.size());
    for (const Acumulado& a : conceptos) representantes.push_back(*a.primera);
    // Concepts found only in the previous report are also classified with the current report's
    // information.
    const std::vector<clasificacion::Clasificacion> clases =
        clasificacion::clasificar_filas(actual.info, representantes, rag_db, motor, hilos);

    Comparacion c{anterior.info, actual.info, {}};
    c.filas.reserve(conceptos.size());
    for (std::size_t i = 0; i < conceptos.size(); ++i) {
        const Acumulado& a = conceptos[i];
        c.filas.push_back({a.primera->tercero, a.primera->detalle, clases[i].grupo,
                           clases[i].subgrupo, a.anterior, a.actual, decidir_estado(a)});
    }

    // Posición de cada grupo y subgrupo en el orden del Libro Maestro.
    std::vector<std::string_view> grupos;
    // The keys and values are views into the strings of c.filas, so those rows must not be moved
    // or modified while these maps are in use.
    std::unordered_map<std::string_view, std::vector<std::string_view>> subgrupos;
    for (const FilaComparacion& f : c.filas) {
        auto [it, nuevo] = subgrupos.try_emplace(f.grupo);
        if (nuevo) grupos.push_back(f.grupo);
        if (std::find(it->second.begin(), it->second.end(), f.subgrupo) == it->second.end())
            it->second.push_back(f.subgrupo);
    }
    // Ranks count only the groups present, starting at 0. Subgroup ranks are kept per group,
    // because the same subgroup name can hold a different position in another group.
    std::unordered_map<std::string_view, std::uint32_t> rango_grupo;
    std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::uint32_t>>
        rango_sub;
    const auto orden_grupos =
        clasificacion::ordenar_por_preferencia(grupos, &clasificacion::grupos_preferidos());
    for (std::size_t p = 0; p < orden_grupos.size(); ++p) {
        const std::string_view g = orden_grupos[p];
        rango_grupo[g] = static_cast<std::uint32_t>(p);
        // An unlisted group gives a null list, which leaves its subgroups in plain text order.
        const auto orden_subs = clasificacion::ordenar_por_preferencia(
            subgrupos[g], clasificacion::subgrupos_preferidos(g));
        for (std::size_t q = 0; q < orden_subs.size(); ++q)
            rango_sub[g][orden_subs[q]] = static_cast<std::uint32_t>(q);
    }
    struct Clave {
        std::uint32_t grupo, subgrupo;
        double magnitud;
    };
    std::vector<Clave> claves;
    claves.reserve(c.filas.size());
    for (const FilaComparacion& f : c.filas)
        claves.push_back({rango_grupo.at(f.grupo), rango_sub.at(f.grupo).at(f.subgrupo),
                          magnitud(f.diferencia())});
    std::vector<std::size_t> orden(c.filas.size());
    std::iota(orden.begin(), orden.end(), std::size_t{0});
    // Sorting starts from 0, 1, 2…, so stability keeps ties in order of appearance: differences of
    // -500, 200 and 500 in one subgroup come out as -500, 500, 200.
    std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) {
        const Clave& x = claves[a];
        const Clave& y = claves[b];
        if (x.grupo != y.grupo) return x.grupo < y.grupo;
        if (x.subgrupo != y.subgrupo) return x.subgrupo < y.subgrupo;
        return x.magnitud > y.magnitud;
    });
    std::vector<FilaComparacion> ordenadas;
    ordenadas.reserve(c.filas.size());
    // Moving invalidates the views in the rank maps, which are no longer read here. Each index
    // appears once in orden, so no row is moved twice.
    for (std::size_t i : orden) ordenadas.push_back(std::move(c.filas[i]));
    c.filas = std::move(ordenadas);
    return c;
}

std::optional<std::string> aviso_nit_distinto(const Comparacion& c) {
    const std::string a = solo_cifras(c.anterior.nit);
    const std::string b = solo_cifras(c.actual.nit);
    // With no digits on either side the raw texts are compared, since two empty strings would
    // otherwise count as the same identification. If just one side has digits, they differ and the
    // notice is given.
    const bool mismo = (a.empty() && b.empty()) ? c.anterior.nit == c.actual.nit : a == b;
    if (mismo) return std::nullopt;
    return "los reportes son de identificaciones distintas: el anterior del NIT/CC " +
           c.anterior.nit + " y el actual del NIT/CC " + c.actual.nit;
}

}  // namespace velkor::comparacion

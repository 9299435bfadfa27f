// Reglas de texto sobre celdas con la forma de un reporte de exógena (terceros en mayúsculas
// ASCII, detalles con tildes, espacios en los extremos): recortar, pasar a mayúsculas,
// dividir en palabras y decodificar. Cada una se mide junto a la misma regla escrita
// directamente sobre ICU (el camino de antes, que decodifica todo el texto y pasa por
// UTF-16), en la misma corrida; antes de medir se comprueba que dan lo mismo en todas las
// celdas. Al final imprime cuántas veces más rápida es cada una.
#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "texto/texto.h"

namespace {

namespace icu_directo {

// UTF-16 never needs more units than the UTF-8 form has bytes (a four-byte character takes two
// units), so s.size() + 1 holds the result and its terminator. n receives the real length and the
// resize drops the spare units.
std::u16string a_utf16(std::string_view s) {
    std::u16string r(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(r.data(), static_cast<int32_t>(r.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    r.resize(static_cast<std::size_t>(n));
    return r;
}

// Three bytes per unit is the worst case: a surrogate pair takes four bytes, below the six
// reserved for its two units, and an unpaired surrogate comes out as U+FFFD, which takes three.
std::string desde_utf16(const std::u16string& s) {
    std::string r(s.size() * 3 + 1, '\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(r.data(), static_cast<int32_t>(r.size()), &n, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    r.resize(static_cast<std::size_t>(n));
    return r;
}

// Joins two ICU properties because neither is enough alone: the no-break space U+00A0 is a space
// separator by category but not blank by direction, while tab and line feed are control characters
// found only through their direction class.
bool espacio(UChar32 c) {
    if (u_charType(c) == U_SPACE_SEPARATOR) return true;
    const UCharDirection d = u_charDirection(c);
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
}

// Moves i past one character or one ill-formed sequence; for the latter U8_NEXT gives a negative
// value, which becomes U+FFFD and so counts as text, not as a blank. The caller must ensure that i
// is below s.size().
UChar32 siguiente(std::string_view s, int32_t& i) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c < 0 ? 0xFFFD : c;
}

// One forward pass: inicio keeps the first non-blank byte and fin the end of the latest non-blank
// character, so inner spaces survive. "  AB " gives inicio 2, fin 4 and a slice of two bytes.
std::string recortar(std::string_view s) {
    int32_t i = 0;
    std::size_t inicio = s.size(), fin = 0;
    while (i < static_cast<int32_t>(s.size())) {
        const auto antes = static_cast<std::size_t>(i);
        if (!espacio(siguiente(s, i))) {
            // s.size() means that nothing was found yet; it cannot be confused with a position,
            // since antes is always below it here.
            if (inicio == s.size()) inicio = antes;
            fin = static_cast<std::size_t>(i);
        }
    }
    if (inicio == s.size()) return {};
    return std::string(s.substr(inicio, fin - inicio));
}

std::string a_mayusculas(std::string_view s) {
    const std::u16string o = a_utf16(s);
    // Uppercasing can lengthen a text (ß becomes SS, and a few characters become three units),
    // hence the factor of three.
    std::u16string d(o.size() * 3 + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(d.data(), static_cast<int32_t>(d.size()), o.data(),
                                   static_cast<int32_t>(o.size()), "", &err);
    d.resize(static_cast<std::size_t>(n));
    return desde_utf16(d);
}

// inicio is npos while no word is open, so runs of blanks produce no empty words: "AB  C" closes
// "AB" at the first space, ignores the second and opens a word at byte 4.
std::vector<std::string> dividir(std::string_view s) {
    std::vector<std::string> r;
    int32_t i = 0;
    std::size_t inicio = std::string_view::npos;
    while (i < static_cast<int32_t>(s.size())) {
        const auto antes = static_cast<std::size_t>(i);
        const bool e = espacio(siguiente(s, i));
        if (e && inicio != std::string_view::npos) {
            r.emplace_back(s.substr(inicio, antes - inicio));
            inicio = std::string_view::npos;
        } else if (!e && inicio == std::string_view::npos) {
            inicio = antes;
        }
    }
    // A word that reaches the end of the text has no blank to close it.
    if (inicio != std::string_view::npos) r.emplace_back(s.substr(inicio));
    return r;
}

std::string decodificar(std::string_view s) {
    return desde_utf16(a_utf16(s));
}

}  // namespace icu_directo

// 20.000 celdas: la mitad terceros, la mitad detalles; una de cada ocho con espacios en los
// extremos (también un espacio de no separación).
const std::vector<std::string>& celdas() {
    // Built on the first call, which main makes through comprobar, so generating the cells stays
    // out of the timings.
    static const std::vector<std::string> c = [] {
        const std::vector<std::string> terceros = {"COMERCIALIZADORA ", "BANCO DE OCCIDENTE ",
                                                   "PERSONA NATURAL ", "FIDUCIARIA LA PREVISORA ",
                                                   "CAJA DE COMPENSACIÓN FAMILIAR "};
        const std::vector<std::string> detalles = {
            "Retención en la fuente practicada ",     "Pagos por salarios ",
            "Intereses pagados crédito de vivienda ", "Saldo cuenta de ahorros ",
            "Aportes a pensión obligatoria ",         "Compras de bienes y servicios "};
        std::mt19937 azar(16);
        std::vector<std::string> r;
        for (int i = 0; i < 20000; ++i) {
            std::string s =
                (i % 2 ? detalles[azar() % detalles.size()] : terceros[azar() % terceros.size()]) +
                std::to_string(azar() % 5000);
            // Multiples of 8 are even, so only terceros get padding: cells 8 and 24 end in a space
            // and a tab, cells 0 and 16 in U+00A0, written as its two UTF-8 bytes.
            if (i % 8 == 0) s = "  " + s + (i % 16 ? " \t" : "\xC2\xA0");
            r.push_back(std::move(s));
        }
        return r;
    }();
    return c;
}

// Throws at the first cell that differs. main does not catch it, so the program ends before any
// time is measured.
template <typename F, typename G>
void comprobar(const char* que, F nuevo, G icu) {
    for (const std::string& s : celdas())
        if (nuevo(s) != icu(s)) throw std::runtime_error(std::string(que) + " difiere de ICU");
}

// Carries the nanoseconds per cell from medir to the summary that main prints at the end.
std::map<std::string, double>& tiempos() {
    static std::map<std::string, double> t;
    return t;
}

// The library may call this several times with different iteration counts; each call overwrites
// its entry in tiempos, so the last one remains.
template <typename F>
void medir(benchmark::State& state, const char* nombre, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::string& s : celdas()) benchmark::DoNotOptimize(f(s));
    }
    const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
    tiempos()[nombre] = t.count() / static_cast<double>(state.iterations() * celdas().size());
    // The rate gives cells per second and the inversion turns it into seconds per cell: 20,000
    // cells in 2 ms are 10 million per second, or 100 ns each.
    state.counters["ns_por_celda"] =
        benchmark::Counter(static_cast<double>(state.iterations() * celdas().size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registers both sides of a comparison. The text of NOMBRE, alone and with "_icu", is the key in
// tiempos, so main's list must use the same names.
#define VELKOR_PAR(NOMBRE, NUEVO, ICU)                                             \
    void BM_##NOMBRE(benchmark::State& state) {                                    \
        medir(state, #NOMBRE, [](const std::string& s) { return NUEVO(s); });      \
    }                                                                              \
    BENCHMARK(BM_##NOMBRE)->Unit(benchmark::kMicrosecond);                         \
    void BM_##NOMBRE##_icu(benchmark::State& state) {                              \
        medir(state, #NOMBRE "_icu", [](const std::string& s) { return ICU(s); }); \
    }                                                                              \
    BENCHMARK(BM_##NOMBRE##_icu)->Unit(benchmark::kMicrosecond);

VELKOR_PAR(recortar, velkor::texto::recortar, icu_directo::recortar)
VELKOR_PAR(a_mayusculas, velkor::texto::a_mayusculas, icu_directo::a_mayusculas)
VELKOR_PAR(dividir_espacios, velkor::texto::dividir_espacios, icu_directo::dividir)
VELKOR_PAR(decodificar_utf8, velkor::texto::decodificar_utf8, icu_directo::decodificar)

}  // namespace

int main(int argc, char** argv) {
    comprobar("recortar", velkor::texto::recortar, icu_directo::recortar);
    comprobar("a_mayusculas", velkor::texto::a_mayusculas, icu_directo::a_mayusculas);
    comprobar("dividir_espacios", velkor::texto::dividir_espacios, icu_directo::dividir);
    comprobar("decodificar_utf8", velkor::texto::decodificar_utf8, icu_directo::decodificar);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the options it knows; whatever is left is an error, reported before
    // running anything.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* f : {"recortar", "a_mayusculas", "dividir_espacios", "decodificar_utf8"}) {
        const auto nuevo = tiempos().find(f);
        const auto icu = tiempos().find(std::string(f) + "_icu");
        // A benchmark filter can leave either side of a pair without running, and then there is no
        // ratio to print.
        if (nuevo == tiempos().end() || icu == tiempos().end()) continue;
        std::printf("%s: %.0f ns por celda, %.0f con ICU directo: %.1f veces más rápido\n", f,
                    nuevo->second, icu->second, icu->second / nuevo->second);
    }
    return 0;
}

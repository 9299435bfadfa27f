// Cada entrada guardada (semillas de fuzz/corpus/ y fallos hallados por fuzzing, en
// tests/fixtures/regresion/<objetivo>/) pasa por la misma comprobación que su objetivo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "comprobaciones.h"

namespace fs = std::filesystem;

namespace {

using Comprobacion = std::function<std::string(std::string_view)>;

// The table is built on the first call and shared from then on, so casos() and the test body read
// the same one. Each key does two jobs: it names the folder where entries are looked for and it
// selects the function that checks them. A new check needs its row here, or its folder is not
// visited.
const std::map<std::string, Comprobacion>& comprobaciones() {
    static const std::map<std::string, Comprobacion> m = {
        {"csv", velkor::comprobar::csv},
        {"csv_ida_vuelta", velkor::comprobar::csv_ida_vuelta},
        {"anos", velkor::comprobar::anos},
        {"rag", velkor::comprobar::rag},
        {"xlsx", velkor::comprobar::xlsx},
        {"xlsx_partes", velkor::comprobar::xlsx_partes},
        {"reporte", velkor::comprobar::reporte},
        {"libro", velkor::comprobar::libro},
        {"limpiar_valor", velkor::comprobar::limpiar_valor},
        {"tokenizar", velkor::comprobar::tokenizar},
    };
    return m;
}

// objetivo comes straight from a key of comprobaciones(), which is why the test can look it up
// with at() without handling a missing key.
struct Caso {
    std::string objetivo;
    fs::path archivo;
};

std::vector<Caso> casos() {
    std::vector<Caso> r;
    for (const fs::path& base : {fs::path(VELKOR_DIR_FIXTURES) / "regresion",
                                 fs::path(VELKOR_DIR_FUENTE) / "fuzz" / "corpus"}) {
        for (const auto& [objetivo, _] : comprobaciones()) {
            const fs::path carpeta = base / objetivo;
            // A check may have no folder under one of the two bases; without this test
            // directory_iterator would throw on the missing path.
            if (!fs::is_directory(carpeta)) continue;
            for (const auto& e : fs::directory_iterator(carpeta))
                if (e.is_regular_file()) r.push_back({objetivo, e.path()});
        }
    }
    // directory_iterator gives no fixed order. Sorting by path keeps the index that nombre_de
    // appends the same between runs over the same files.
    std::sort(r.begin(), r.end(),
              [](const Caso& a, const Caso& b) { return a.archivo < b.archivo; });
    return r;
}

// gtest muestra el parámetro en el nombre de la prueba de ctest: basta la ruta.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.archivo.string();
}

class Regresion : public ::testing::TestWithParam<Caso> {};

TEST_P(Regresion, CumpleLasPropiedadesDeSuObjetivo) {
    const Caso& c = GetParam();
    std::ifstream f(c.archivo, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // A check returns an empty string when its property holds and a description of the failure
    // otherwise, so comparing with "" also prints the reason.
    EXPECT_EQ(comprobaciones().at(c.objetivo)(bytes), "") << c.archivo;
}

// gtest accepts only letters, digits and underscores in a parameter name. For example,
// fuzz/corpus/csv/a-b.csv at index 3 becomes corpus_csv_a_b_csv_3. The index is needed because
// a-b.csv and a.b.csv would otherwise end up with the same name.
std::string nombre_de(const ::testing::TestParamInfo<Caso>& i) {
    std::string n = i.param.archivo.parent_path().parent_path().filename().string() + "_" +
                    i.param.objetivo + "_" + i.param.archivo.filename().string();
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n + "_" + std::to_string(i.index);
}

INSTANTIATE_TEST_SUITE_P(Entradas, Regresion, ::testing::ValuesIn(casos()), nombre_de);

}  // namespace

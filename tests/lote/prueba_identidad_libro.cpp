// Lo que escribe velkor-lote no cambia al cambiar cómo lo escribe: cada parte del Libro
// Maestro, descomprimida, tiene el tamaño y la huella guardados en
// fixtures/identidad_libro/huellas.txt (los bytes comprimidos sí pueden cambiar). Sobre el
// reporte de ejemplo, los libros de fixtures/ y un reporte generado de 100.000 filas con una
// base de 20.000 registros; en los hilos disponibles y en uno, y varios reportes en una sola
// llamada dan cada uno el mismo libro que solos.
//
// Tras un cambio que sí debe cambiar el libro, VELKOR_HUELLAS_NUEVAS=RUTA escribe allí las
// huellas de lo que se escribió (y la prueba falla, para que no pase inadvertido).
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo_lote.h"
#include "conocimiento/csv.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

struct Huella {
    std::uint64_t bytes = 0;
    std::uint64_t fnv = 0;
    bool operator==(const Huella&) const = default;
};
// parte → huella, en el orden del paquete.
using HuellasLibro = std::vector<std::pair<std::string, Huella>>;

std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct CerrarZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct CerrarParte {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Cada parte del libro descomprimida (libzip comprueba su CRC al leerla). La hora de creación
// del libro es la del momento en que se escribe: se quita antes de tomar la huella.
HuellasLibro huellas_de(const fs::path& libro) {
    int error = 0;
    const std::unique_ptr<zip_t, CerrarZip> zip(
        zip_open(libro.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) throw std::runtime_error("no se abre como zip: " + libro.string());
    HuellasLibro r;
    const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string nombre = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
        const std::unique_ptr<zip_file_t, CerrarParte> parte(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!parte) throw std::runtime_error("no se abre la parte " + nombre);
        std::string contenido;
        char buf[1 << 16];
        for (;;) {
            const zip_int64_t k = zip_fread(parte.get(), buf, sizeof buf);
            if (k < 0) throw std::runtime_error("no se lee la parte " + nombre);
            if (k == 0) break;
            contenido.append(buf, static_cast<std::size_t>(k));
        }
        if (nombre == "docProps/core.xml") {
            for (const char* elemento : {"<dcterms:created", "<dcterms:modified"}) {
                const auto abre = contenido.find(elemento);
                const auto desde = contenido.find('>', abre);
                if (abre == std::string::npos || desde == std::string::npos) continue;
                contenido.erase(desde + 1, contenido.find('<', desde) - desde - 1);
            }
        }
        r.push_back({nombre, {contenido.size(), fnv1a(contenido)}});
    }
    return r;
}

// Archivo de huellas: «caso parte bytes huella», una parte por línea; un caso sin libro, con
// la parte «-».
using TodasLasHuellas = std::map<std::string, HuellasLibro>;

TodasLasHuellas leer_huellas(const fs::path& ruta) {
    TodasLasHuellas r;
    std::ifstream f(ruta);
    std::string linea;
    while (std::getline(f, linea)) {
        std::istringstream l(linea);
        std::string caso, parte;
        Huella h;
        l >> caso >> parte >> h.bytes >> std::hex >> h.fnv;
        if (!l) continue;
        auto& libro = r[caso];
        if (parte != "-") libro.push_back({parte, h});
    }
    return r;
}

void escribir_huellas(const fs::path& ruta, const TodasLasHuellas& todas) {
    std::ofstream f(ruta, std::ios::binary);
    for (const auto& [caso, libro] : todas) {
        if (libro.empty()) f << caso << " - 0 0\n";
        for (const auto& [parte, h] : libro)
            f << caso << ' ' << parte << ' ' << h.bytes << ' ' << std::hex << h.fnv << std::dec
              << '\n';
    }
}

std::string describir(const HuellasLibro& libro) {
    std::string s;
    for (const auto& [parte, h] : libro) s += "  " + parte + " " + std::to_string(h.bytes) + "\n";
    return s.empty() ? "  (sin libro)\n" : s;
}

// Los casos: nombre → reporte (ruta) y base.
struct Caso {
    std::string nombre;
    fs::path reporte;
    fs::path base;
};

// Base de 20.000 registros y reporte de 100.000 filas con textos compartidos, como los de la
// DIAN: filas que la base conoce tal cual, otras parecidas y otras nuevas. Mismos datos en
// cada corrida (el generador y la semilla son fijos).
void generar_grande(const fs::path& base, const fs::path& reporte) {
    std::mt19937_64 azar(20240601);
    static const char* const detalles[][4] = {
        {"Saldo de cuentas de ahorro", "Certificado bancario [A.G]", "Patrimonio",
         "Cuentas de ahorro"},
        {"Intereses pagados credito hipotecario", "Certificado de intereses [A.G]", "Deducciones",
         "Intereses de vivienda"},
        {"Aportes voluntarios a pension", "Certificado de aportes [A.G]", "Rentas exentas",
         "Aportes voluntarios"},
        {"Pagos por salarios", "Certificado de ingresos y retenciones [A.G]", "Ingresos",
         "Rentas de trabajo"},
        {"Consumos con tarjeta de credito", "Extracto de la tarjeta [A.G]", "Informativo",
         "Consumos con tarjeta"},
        {"Compras con factura electronica", "Facturas electronicas [A.G]", "Informativo",
         "Compras"},
    };
    const auto tercero = [](std::uint64_t k) { return "EMPRESA " + std::to_string(k) + " S.A.S."; };
    std::string csv = kEncabezadoRag;
    for (std::size_t i = 0; i < 20'000; ++i) {
        const auto& c = detalles[azar() % 6];
        const bool comodin = i % 50 == 0;
        csv += conocimiento::formatear_registro_csv(
            {std::to_string(i + 1), comodin ? "GLOBAL" : tercero(azar() % 4000),
             std::string(c[0]) + (comodin ? "" : " " + std::to_string(azar() % 30)), c[1], c[2],
             c[3]});
    }
    escribir_archivo(base, csv);
    std::vector<Partida> partidas;
    partidas.reserve(100'000);
    for (std::size_t i = 0; i < 100'000; ++i) {
        const auto& c = detalles[azar() % 6];
        const std::uint64_t clase = azar() % 100;
        std::string t = tercero(azar() % 4000);
        std::string detalle = c[0];
        if (clase < 60) {
            detalle += " " + std::to_string(azar() % 30);
        } else if (clase < 90) {
            detalle += " periodo " + std::to_string(azar() % 12 + 1);
        } else {
            t = "PERSONA NATURAL " + std::to_string(azar() % 20000);
            detalle = "Concepto " + std::to_string(azar() % 5000) + " reportado";
        }
        partidas.emplace_back(std::move(t), std::move(detalle),
                              static_cast<double>(azar() % 100'000'000) / 100.0, "Uso",
                              std::to_string(i));
    }
    escribir_reporte(reporte, "GRUPO EMPRESARIAL DE PRUEBA S.A.S.", 2024, partidas, "900123456");
}

// Libro de cada reporte según la salida de velkor-lote («REPORTE → LIBRO | …»).
std::map<std::string, fs::path> libros_escritos(const std::string& salida) {
    std::map<std::string, fs::path> r;
    for (const std::string& l : lineas(salida)) {
        const auto flecha = l.find(" → ");
        const auto barra = l.find(" | ", flecha);
        if (flecha == std::string::npos || barra == std::string::npos) continue;
        const std::string libro = l.substr(flecha + 5, barra - flecha - 5);
        if (libro.rfind("sin libro", 0) != 0) r[l.substr(0, flecha)] = libro;
    }
    return r;
}

class IdentidadDelLibro : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        carpeta = std::make_unique<CarpetaTemporal>();
        const fs::path dir = carpeta->ruta();
        const fs::path rag = dir / "RAG.csv";
        fs::copy_file(fs::path(VELKOR_DIR_FUENTE) / "recursos" / "RAG.csv", rag);
        casos = new std::vector<Caso>;
        casos->push_back({"ejemplo",
                          fs::path(VELKOR_DIR_FUENTE) / "ejemplos" / "reporte_exogena_2024.xlsx",
                          rag});
        for (const char* sub : {"xlsx", "regresion/libro"}) {
            std::vector<fs::path> encontrados;
            for (const auto& e : fs::directory_iterator(fs::path(VELKOR_DIR_FIXTURES) / sub))
                if (e.path().extension() == ".xlsx") encontrados.push_back(e.path());
            std::sort(encontrados.begin(), encontrados.end());
            for (const fs::path& p : encontrados)
                casos->push_back({std::string(sub) + "/" + p.filename().string(), p, rag});
        }
        generar_grande(dir / "RAG_grande.csv", dir / "reporte_grande.xlsx");
        casos->push_back({"100000_filas", dir / "reporte_grande.xlsx", dir / "RAG_grande.csv"});
        guardadas = new TodasLasHuellas(
            leer_huellas(fs::path(VELKOR_DIR_FIXTURES) / "identidad_libro" / "huellas.txt"));
        escritas = new TodasLasHuellas;
    }

    static void TearDownTestSuite() {
        if (const char* nuevas = std::getenv("VELKOR_HUELLAS_NUEVAS"))
            escribir_huellas(nuevas, *escritas);
        delete casos;
        delete guardadas;
        delete escritas;
        carpeta.reset();
    }

    // Corre velkor-lote con los reportes de esos casos (todos con la misma base) hacia una
    // carpeta nueva y compara cada libro con sus huellas guardadas.
    static void comprobar(const std::vector<const Caso*>& lote,
                          const std::vector<std::string>& extra = {}) {
        static int corrida = 0;
        const fs::path salida = fs::path(carpeta->ruta()) / ("salida_" + std::to_string(++corrida));
        std::vector<std::string> args = {"--base", lote.front()->base.string(), "-o",
                                         salida.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const Caso* c : lote) args.push_back(c->reporte.string());
        const Salida r = ejecutar_lote(args);
        ASSERT_EQ(r.codigo, 0) << r.error;
        const auto libros = libros_escritos(r.salida);
        for (const Caso* c : lote) {
            SCOPED_TRACE(c->nombre);
            const auto it = libros.find(c->reporte.string());
            const HuellasLibro escrito =
                it == libros.end() ? HuellasLibro{} : huellas_de(it->second);
            (*escritas)[c->nombre] = escrito;
            const auto guardado = guardadas->find(c->nombre);
            ASSERT_NE(guardado, guardadas->end()) << "sin huellas guardadas";
            EXPECT_TRUE(escrito == guardado->second) << "guardado:\n"
                                                     << describir(guardado->second) << "escrito:\n"
                                                     << describir(escrito);
            // Parte por parte, para decir cuál cambió.
            for (std::size_t i = 0; i < std::min(escrito.size(), guardado->second.size()); ++i)
                EXPECT_TRUE(escrito[i] == guardado->second[i]) << escrito[i].first;
        }
    }

    static std::unique_ptr<CarpetaTemporal> carpeta;
    static std::vector<Caso>* casos;
    static TodasLasHuellas* guardadas;
    static TodasLasHuellas* escritas;
};

std::unique_ptr<CarpetaTemporal> IdentidadDelLibro::carpeta;
std::vector<Caso>* IdentidadDelLibro::casos = nullptr;
TodasLasHuellas* IdentidadDelLibro::guardadas = nullptr;
TodasLasHuellas* IdentidadDelLibro::escritas = nullptr;

TEST_F(IdentidadDelLibro, CadaReporteSoloEnLosHilosDisponiblesYEnUno) {
    for (const Caso& c : *casos) {
        comprobar({&c});
        if (c.nombre == "ejemplo" || c.nombre == "100000_filas") comprobar({&c}, {"--hilos", "1"});
    }
    if (std::getenv("VELKOR_HUELLAS_NUEVAS")) ADD_FAILURE() << "huellas nuevas escritas";
}

TEST_F(IdentidadDelLibro, VariosReportesEnUnaLlamadaDanLosMismosLibros) {
    std::vector<const Caso*> lote;
    for (const Caso& c : *casos)
        if (c.nombre != "100000_filas") lote.push_back(&c);
    comprobar(lote);
}

}  // namespace
}  // namespace velkor::prueba

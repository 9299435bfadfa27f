// velkor-lote --resumen de punta a punta: el reporte de ejemplo, uno bajo todos los topes y
// uno que no se puede leer, en .csv y en .xlsx, celda por celda.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apoyo_lote.h"
#include "conocimiento/csv.h"
#include "libro/libro.h"
#include "proceso/proceso.h"
#include "reporte/reporte.h"
#include "resumen/calendario.h"
#include "xlsx/xlsx.h"

namespace fs = std::filesystem;

namespace velkor::prueba {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Tabla = std::vector<std::vector<std::string>>;

// Valor de la fila "TOTAL {GRUPO}" de la hoja 2 del Libro Maestro: la cifra que el asesor ve
// allí debe ser la misma del resumen.
std::string total_de_grupo(const fs::path& libro, const std::string& grupo) {
    const auto textos = textos_hoja(libro, "Grupos y Subgrupos");
    for (std::size_t i = 0; i + 1 < textos.size(); ++i)
        if (textos[i] == "TOTAL " + grupo) return textos[i + 1];
    return "";
}

// Valor de la fila de subtotal de un subgrupo en la hoja 2 ("Subtotal Retenciones").
double subtotal_de(const fs::path& libro, const std::string& subgrupo) {
    const auto textos = textos_hoja(libro, "Grupos y Subgrupos");
    for (std::size_t i = 0; i + 1 < textos.size(); ++i) {
        const std::size_t inicio = textos[i].find_first_not_of(' ');
        if (inicio != std::string::npos && textos[i].substr(inicio) == "Subtotal " + subgrupo)
            return std::stod(textos[i + 1]);
    }
    ADD_FAILURE() << "sin subtotal de " << subgrupo;
    return 0;
}

// "743034696.3" → "743034696,30": el número como lo escribe el CSV del resumen.
std::string como_csv(const std::string& punto) {
    double v = 0;
    std::from_chars(punto.data(), punto.data() + punto.size(), v);
    const long long c = std::llround(v * 100);
    std::string r = std::to_string(c / 100);
    if (c % 100) r += "," + std::string(c % 100 < 10 ? "0" : "") + std::to_string(c % 100);
    return r;
}

// Celdas de la hoja "Resumen de Clientes" como texto del CSV: números con coma decimal y
// centavos solo si los hay, en blanco "".
Tabla tabla_xlsx(const fs::path& ruta) {
    const auto l = xlsx::LibroXlsx::abrir(ruta.string());
    EXPECT_EQ(l.numero_hojas(), 1u);
    EXPECT_EQ(l.nombre_hoja(0), "Resumen de Clientes");
    Tabla t;
    l.recorrer_hoja(0, [&](const xlsx::Celda& c) {
        if (t.size() < c.fila) t.resize(c.fila);
        auto& fila = t[c.fila - 1];
        if (fila.size() < c.columna) fila.resize(c.columna);
        if (c.valor.tipo == xlsx::TipoValor::fecha_hora) {
            // Una celda de fecha: se lee como la escribe el CSV.
            fila[c.columna - 1] =
                resumen::fecha_iso(resumen::fecha_de_dias(std::llround(c.valor.numero) - 25569));
        } else if (c.valor.tipo == xlsx::TipoValor::numero) {
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, c.valor.numero);
            fila[c.columna - 1] = como_csv(std::string(buf, r.ptr));
        } else {
            fila[c.columna - 1] = xlsx::texto_de_valor(c.valor);
        }
    });
    for (auto& fila : t) fila.resize(19);
    return t;
}

class ResumenLote : public ::testing::Test {
  protected:
    void TearDown() override { fijar_hoy(nullptr); }
    void SetUp() override {
        // Los días restantes se cuentan desde este día, no desde el del reloj.
        fijar_hoy("2025-07-02");
        // La base que se distribuye, más los conceptos del cliente generado.
        escribir_archivo(base, leer_archivo(fs::path(VELKOR_DIR_FUENTE) / "recursos" / "RAG.csv") +
                                   "9001;BANCO DE PRUEBA S.A.;Saldo cuenta de ahorros "
                                   "prueba;Certificado Tributario [A.G];Activos;Bancos\r\n"
                                   "9002;EMPLEADOR DE PRUEBA;Salario prueba;Certificado de "
                                   "Ingresos y Retenciones [A.G];Ingresos;Rentas de Trabajo\r\n"
                                   "9003;BANCO DE PRUEBA S.A.;Consumos con tarjeta de crédito "
                                   "prueba;Extracto [A.G];Pasivos;Tarjetas de Crédito\r\n");
        // 2.124 UVT de patrimonio, 1.062 de ingresos y 212 de consumos (UVT 2024: 47.065).
        escribir_reporte(
            bajo, "CLIENTA BAJO TOPES", 2024,
            {{"BANCO DE PRUEBA S.A.", "Saldo cuenta de ahorros prueba", 100000000},
             {"EMPLEADOR DE PRUEBA", "Salario prueba", 50000000.5},
             {"BANCO DE PRUEBA S.A.", "Consumos con tarjeta de crédito prueba", 10000000}});
        escribir_archivo(ilegible, "esto no es un libro");
    }

    Salida correr(const fs::path& resumen) {
        return ejecutar_lote({"--base", base.string(), "-o", salida.string(), "--resumen",
                              resumen.string(), ejemplo.string(), bajo.string(),
                              ilegible.string()});
    }

    // Las filas que deben quedar; las del ejemplo salen de su Libro Maestro y su reporte.
    Tabla esperado() const {
        const auto [info, filas] = reporte::parsear_reporte(ejemplo.string());
        const fs::path libro = salida / libro::sugerir_nombre_archivo(info);
        // Las retenciones están en el grupo "Activos" del libro, pero no son patrimonio.
        const std::string patrimonio = como_csv(std::to_string(
            std::stod(total_de_grupo(libro, "ACTIVOS")) - subtotal_de(libro, "Retenciones")));
        const std::string ingresos = como_csv(total_de_grupo(libro, "INGRESOS"));
        auto uvt = [](const std::string& pesos) {
            double v = 0;
            const std::string punto = [&] {
                std::string s = pesos;
                for (char& ch : s)
                    if (ch == ',') ch = '.';
                return s;
            }();
            std::from_chars(punto.data(), punto.data() + punto.size(), v);
            return std::to_string(static_cast<long long>(v / 47065));
        };
        return {
            {"Reporte", "Contribuyente", "NIT/CC", "Año gravable", "Filas", "Por revisar",
             "Patrimonio bruto", "Deudas", "Ingresos brutos", "Consumos con tarjeta",
             "Compras con factura electrónica", "UVT", "Patrimonio en UVT", "Ingresos en UVT",
             "Debe declarar", "Motivo", "Vence", "Días restantes", "Libro Maestro"},
            {ejemplo.string(), info.nombre, info.nit, "2024", std::to_string(filas.size()), "8",
             patrimonio, como_csv(total_de_grupo(libro, "PASIVOS")), ingresos,
             // Del reporte de ejemplo: sus filas de consumos con tarjeta y de compras con
             // factura electrónica, sea cual sea su grupo; no su fila "Tope de consumos con
             // tarjeta de crédito (1.400 UVT)", que es el límite y no un consumo.
             "31012400", "38945210", "47065", uvt(patrimonio), uvt(ingresos), "Sí",
             "Patrimonio bruto de " + std::string("15.513") +
                 " UVT supera 4.500 UVT; Ingresos brutos de 11.925 UVT igualan o superan 1.400 "
                 "UVT (incluye $420.000.000 de posible ganancia ocasional)",
             // NIT/CC 1020456789: el par 89-90 vence el 17 de octubre.
             "2025-10-17", "107", libro.string()},
            {bajo.string(), "CLIENTA BAJO TOPES", "900123", "2024", "3", "0", "100000000",
             "10000000", "50000000,50", "10000000", "0", "47065", "2124", "1062",
             "No, según el reporte",
             "Ningún tope superado con lo reportado; verifique consignaciones, responsabilidad "
             "de IVA y residencia",
             // NIT/CC 900123: el par 23-24 vence el 28 de agosto.
             "2025-08-28", "57",
             (salida / "Exogena_Renta_CLIENTA_BAJO_TOPES_AG2024.xlsx").string()},
            {ilegible.string(), "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
             "No se pudo leer el reporte: " + leer_error()},
        };
    }

    // La causa que da el lector para el archivo ilegible, la misma que ve el asesor.
    std::string leer_error() const {
        try {
            reporte::parsear_reporte(ilegible.string());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    CarpetaTemporal carpeta;
    const fs::path dir{carpeta.ruta()};
    const fs::path base = dir / "RAG.csv";
    const fs::path ejemplo = fs::path(VELKOR_DIR_FUENTE) / "ejemplos" / "reporte_exogena_2024.xlsx";
    const fs::path bajo = dir / "bajo.xlsx";
    const fs::path ilegible = dir / "ilegible.xlsx";
    const fs::path salida = dir / "salida";
};

TEST_F(ResumenLote, CsvCeldaPorCelda) {
    const fs::path resumen = dir / "resumen.csv";
    escribir_archivo(resumen, "resumen anterior");
    const Salida r = correr(resumen);
    // El estado sigue siendo el de siempre: un reporte falló.
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("ilegible.xlsx"));
    const std::string bytes = leer_archivo(resumen);
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1);  // CR LF
    EXPECT_EQ(conocimiento::leer_csv_universal(resumen.string()), esperado());
    EXPECT_THAT(archivos_de(dir), ::testing::ElementsAre("RAG.csv", "bajo.xlsx", "ilegible.xlsx",
                                                         "resumen.csv", "salida"));
}

// Los fondos informan el total de los aportes; la parte del trabajador, que es la que no es
// renta, ya viene del empleador. Con la base que se distribuye no se cuentan dos veces, y el
// certificado del fondo se sigue pidiendo.
TEST_F(ResumenLote, LaBaseQueSeDistribuyeNoCuentaDosVecesLosAportes) {
    correr(dir / "resumen.csv");
    const auto [info, filas] = reporte::parsear_reporte(ejemplo.string());
    const fs::path libro = salida / libro::sugerir_nombre_archivo(info);
    EXPECT_EQ(total_de_grupo(libro, "INCRNGO"), "6912000");
    EXPECT_EQ(subtotal_de(libro, "Aportes Salud"), 3456000);
    EXPECT_EQ(subtotal_de(libro, "Aportes Pensión"), 3456000);
    const auto documentos = textos_hoja(libro, "Documentos a solicitar");
    const auto certificado = std::find_if(documentos.begin(), documentos.end(), [](const auto& t) {
        return t.find("Certificado de aportes a seguridad social 2024") != std::string::npos;
    });
    ASSERT_NE(certificado, documentos.end());
    std::string entidades;
    // Las entidades del documento, hasta el documento siguiente.
    for (auto it = certificado + 1; it != documentos.end() && it->rfind("• ", 0) != 0; ++it)
        entidades += *it + "\n";
    EXPECT_THAT(entidades, HasSubstr("FONDO DE PENSIONES OBLIGATORIAS PORVENIR S.A."));
    EXPECT_THAT(entidades, HasSubstr("NUEVA EPS S.A."));
}

TEST_F(ResumenLote, XlsxCeldaPorCelda) {
    const fs::path resumen = dir / "resumen.xlsx";
    const Salida r = correr(resumen);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(tabla_xlsx(resumen), esperado());
}

TEST_F(ResumenLote, ErroresDeUso) {
    const std::vector<std::vector<std::string>> casos = {
        {"--resumen", (dir / "resumen.txt").string(), bajo.string()},
        {"--resumen", bajo.string(), bajo.string()},
        {"--base", base.string(), "--resumen", (dir / "r.csv").string(), "--revision",
         (dir / "r.csv").string(), bajo.string()},
        {"--resumen", (dir / "uno.xlsx").string(), "-o", (dir / "uno.xlsx").string(),
         bajo.string()},
        {"--base", base.string(), "--aprender", (dir / "revisada.csv").string(), "--resumen",
         (dir / "revisada.csv").string(), bajo.string()},
    };
    for (const auto& args : casos) {
        const Salida r = ejecutar_lote(args);
        EXPECT_EQ(r.codigo, 2) << args[1] << r.error;
        EXPECT_THAT(r.error, HasSubstr("resumen")) << args[1];
    }
    EXPECT_THAT(archivos_de(dir), ::testing::ElementsAre("RAG.csv", "bajo.xlsx", "ilegible.xlsx"));
}

TEST_F(ResumenLote, UnResumenQueNoSePuedeEscribirEsUnFalloYLosLibrosQuedan) {
    const Salida r = ejecutar_lote({"--base", base.string(), "-o", salida.string(), "--resumen",
                                    (dir / "no-existe" / "r.csv").string(), bajo.string()});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.error, HasSubstr("no se pudo escribir el resumen"));
    EXPECT_THAT(archivos_de(salida),
                ::testing::ElementsAre("Exogena_Renta_CLIENTA_BAJO_TOPES_AG2024.xlsx"));
    EXPECT_THAT(leer_archivo(dir / "no-existe" / "r.csv"), IsEmpty());
}

}  // namespace
}  // namespace velkor::prueba

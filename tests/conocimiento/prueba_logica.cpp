/*
 * Fixes the file format of the logic rules by saving them with guardar_regla_logica and checking
 * both the raw bytes and what cargar_logica_reglas returns. The tests write in a temporary folder
 * of their own, except the last, which reads the distributed Logica.csv. Byte comparisons hold the
 * header, separators, quoting and CR LF endings in place; rule comparisons cover skipping,
 * trimming and order. Since kEncabezado feeds both kinds, changing the header means changing the
 * distributed file too.
 */
#include "conocimiento/logica.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "apoyo_comun.h"
#include "conocimiento/csv.h"

using velkor::conocimiento::ReglaLogica;

using velkor::prueba::CarpetaTemporal;
using velkor::prueba::escribir_archivo;
using velkor::prueba::leer_archivo;

namespace {

// Ends in CR LF, so a record can be joined straight after it, and is a std::string so that + works
// with the literals below.
const std::string kEncabezado =
    "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar\r\n";

}  // namespace

TEST(ReglasLogica, IdaYVueltaConPuntoYComaYComillas) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    // The file does not exist yet, so this call writes header and record, and the next one
    // appends. The semicolon inside the keyword forces quotes around that cell; in the third cell
    // the inner quotes are doubled.
    velkor::conocimiento::guardar_regla_logica(ruta, "CESANTIAS; INTERESES", "Detalle",
                                               "Si dice \"retiro\" es ingreso",
                                               "Certificado [A.G]");
    velkor::conocimiento::guardar_regla_logica(ruta, "GMF", "Persona que reporta", "",
                                               "Certificado Tributario");
    EXPECT_EQ(leer_archivo(ruta),
              kEncabezado +
                  "\"CESANTIAS; INTERESES\";Detalle;\"Si dice \"\"retiro\"\" es "
                  "ingreso\";Certificado [A.G]\r\n"
                  "GMF;Persona que reporta;;Certificado Tributario\r\n");
    EXPECT_EQ(
        velkor::conocimiento::cargar_logica_reglas(ruta),
        (std::vector<ReglaLogica>{{"CESANTIAS; INTERESES", "Detalle",
                                   "Si dice \"retiro\" es ingreso", "Certificado [A.G]"},
                                  {"GMF", "Persona que reporta", "", "Certificado Tributario"}}));
}

TEST(ReglasLogica, AgregarTrasUltimaLineaSinSalto) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    // Leaves the last record without its CR LF. Saving has to close that line first, or PREDIAL
    // would be glued to the last cell of AFC and stop being a rule.
    escribir_archivo(ruta, kEncabezado + "AFC;Detalle;Renta exenta;Certificado AFC [A.G]");
    velkor::conocimiento::guardar_regla_logica(ruta, "PREDIAL", "Detalle", "Avalúo",
                                               "Recibo [A.G. + 1]");
    EXPECT_EQ(velkor::conocimiento::cargar_logica_reglas(ruta),
              (std::vector<ReglaLogica>{{"AFC", "Detalle", "Renta exenta", "Certificado AFC [A.G]"},
                                        {"PREDIAL", "Detalle", "Avalúo", "Recibo [A.G. + 1]"}}));
}

TEST(ReglasLogica, LecturaSaltaEncabezadoYRegistrosCortos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    const struct {
        const char* nombre;
        std::string bytes;
        std::vector<ReglaLogica> esperadas;
    } casos[] = {
        {"solo encabezado", kEncabezado, {}},
        {"vacío", "", {}},
        {"tres celdas no cuentan; cinco dan las cuatro primeras",
         kEncabezado + "a;b;c\r\nd;e;f;g;h\r\n",
         {{"d", "e", "f", "g"}}},
        {"el primer registro se salta aunque sea una regla",
         "X;Detalle;L;D\r\nY;Detalle;L;D\r\n",
         {{"Y", "Detalle", "L", "D"}}},
        {"celdas recortadas", kEncabezado + " a\xC2\xA0; b ;\tc ; d \r\n", {{"a", "b", "c", "d"}}},
        {"separado por comas", "Palabra,Campo,Logica,Doc\nx,y,z,w\n", {{"x", "y", "z", "w"}}},
    };
    // The same path is rewritten for each case, so a loader that kept the result of an earlier
    // read would fail here.
    for (const auto& c : casos) {
        escribir_archivo(ruta, c.bytes);
        EXPECT_EQ(velkor::conocimiento::cargar_logica_reglas(ruta), c.esperadas) << c.nombre;
    }
    // A missing file reads as an empty list, not as an error, unlike a failed save, which throws.
    EXPECT_TRUE(velkor::conocimiento::cargar_logica_reglas(dir.archivo("no-existe.csv")).empty());
}

TEST(ReglasLogica, CreaArchivoConEncabezado) {
    CarpetaTemporal dir;
    const std::string ruta = dir.archivo("Logica.csv");
    velkor::conocimiento::guardar_regla_logica(ruta, "AFC", "", "", "");
    EXPECT_EQ(leer_archivo(ruta), kEncabezado + "AFC;;;\r\n");
    EXPECT_EQ(velkor::conocimiento::cargar_logica_reglas(ruta),
              (std::vector<ReglaLogica>{{"AFC", "", "", ""}}));
}

TEST(ReglasLogica, FalloDeEscrituraLlegaAlLlamador) {
    CarpetaTemporal dir;
    const std::string carpeta = dir.archivo("Logica.csv");
    // A directory takes the place of the file, so writing cannot succeed. The second call below
    // fails because the folder "falta" is missing and saving does not create it.
    std::filesystem::create_directory(carpeta);
    EXPECT_THROW(velkor::conocimiento::guardar_regla_logica(carpeta, "A", "B", "C", "D"),
                 std::runtime_error);
    EXPECT_THROW(velkor::conocimiento::guardar_regla_logica(dir.archivo("falta/Logica.csv"), "A",
                                                            "B", "C", "D"),
                 std::runtime_error);
}

TEST(ReglasLogica, ArchivoQueSeDistribuyeEstaBienFormado) {
    const std::string ruta = std::string(VELKOR_DIR_FUENTE) + "/recursos/Logica.csv";
    const std::string bytes = leer_archivo(ruta);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.starts_with(kEncabezado)) << "encabezado del programa, sin BOM";
    // Cada registro termina en CR LF y nada queda sin terminar.
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] == '\n') {
            EXPECT_EQ(bytes[k - 1], '\r') << k;
        }
    }
    const auto tabla = velkor::conocimiento::leer_csv_universal(ruta);
    for (const auto& fila : tabla) EXPECT_EQ(fila.size(), 4u) << fila.at(0);
    const auto reglas = velkor::conocimiento::cargar_logica_reglas(ruta);
    // The extra row is the header. Equality means no record was dropped for having fewer than four
    // cells.
    EXPECT_EQ(reglas.size() + 1, tabla.size());
    for (const auto& r : reglas) {
        EXPECT_FALSE(r.palabra.empty());
        EXPECT_FALSE(r.documento.empty()) << r.palabra;
    }
    // Reescribir cada regla con el formato del programa da los mismos bytes.
    std::string reescrito = kEncabezado;
    // Loading trims the cells, so a stray space around a value or quotes that are not needed would
    // make the rebuilt bytes differ.
    for (const auto& r : reglas) {
        reescrito += velkor::conocimiento::formatear_registro_csv(
            {r.palabra, r.ubicacion, r.logica, r.documento});
    }
    EXPECT_EQ(reescrito, bytes);
}

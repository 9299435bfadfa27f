// Resumen de clientes: el CSV byte a byte, el .xlsx celda por celda con sus formatos, y el
// reemplazo atómico del archivo anterior.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conocimiento/csv.h"
#include "contenido_xlsx.h"
#include "resumen/resumen.h"
#include "texto/texto.h"

using prueba::CarpetaTemporal;
using velkor::resumen::FilaResumen;

namespace {

namespace fs = std::filesystem;

// El día en que se escribe el resumen, del que se cuentan los días restantes.
const velkor::resumen::Fecha kHoy{2025, 7, 2};

// Un cliente que debe declarar (con un ";" en el nombre y centavos), uno cuyo año no está en
// la tabla de UVT (y cuya fecha ya pasó), uno sin partidas cuyo NIT/CC no da fecha y uno
// cuyo reporte no se pudo leer.
std::vector<FilaResumen> filas_de_prueba() {
    FilaResumen si;
    si.reporte = "clientes/gutierrez.xlsx";
    si.info = {"GUTIÉRREZ; MONTOYA", "52.123.456", 2024};
    si.filas = 64;
    si.por_revisar = 8;
    velkor::resumen::Indicadores& ind = si.indicadores.emplace();
    ind.patrimonio_bruto = 1313678280;
    ind.deudas = 5000000;
    ind.ingresos_brutos = 18452300.55;
    ind.consumos_tarjeta = 0;
    ind.compras_factura = 1200.5;
    ind.uvt = 47065;
    ind.en_uvt = velkor::resumen::CifrasEnUvt{27912, 106, 392, 0, 0};
    ind.debe_declarar = "Sí";
    ind.motivo = "Patrimonio bruto de 27.912 UVT supera 4.500 UVT";
    si.libro_maestro = "salida/Exogena_Renta_GUTI_RREZ_AG2024.xlsx";
    si.vencimiento = velkor::resumen::calcular_vencimiento(si.info.nit, 2024, {});  // 55-56: 19 sep

    FilaResumen sin_uvt;
    sin_uvt.reporte = "clientes/futuro.xlsx";
    sin_uvt.info = {"ANA PÉREZ", "1010", 2031};
    sin_uvt.filas = 1;
    sin_uvt.indicadores.emplace().patrimonio_bruto = 1000;
    sin_uvt.indicadores->motivo = "UVT del año 2031 no disponible";
    sin_uvt.libro_maestro = "salida/Exogena_Renta_ANA_P_REZ_AG2031.xlsx";
    sin_uvt.vencimiento = velkor::resumen::Vencimiento{velkor::resumen::Fecha{2025, 6, 30},
                                                       velkor::resumen::kSegunPlazos, "", "09-10"};

    // Sin partidas: no hay libro ni cifras.
    FilaResumen vacio;
    vacio.reporte = "clientes/vacio.xlsx";
    vacio.info = {"LUIS GÓMEZ", "7", 2024};
    vacio.libro_maestro = "sin libro: el reporte no tiene partidas";
    vacio.vencimiento = velkor::resumen::calcular_vencimiento(vacio.info.nit, 2024, {});

    FilaResumen fallo;
    fallo.reporte = "clientes/danado.xlsx";
    fallo.error = "No se pudo leer el reporte: el archivo no es un libro .xlsx";
    return {si, sin_uvt, vacio, fallo};
}

const std::string kEncabezado =
    "Reporte;Contribuyente;NIT/CC;Año gravable;Filas;Por revisar;Patrimonio bruto;Deudas;"
    "Ingresos brutos;Consumos con tarjeta;Compras con factura electrónica;UVT;Patrimonio en UVT;"
    "Ingresos en UVT;Debe declarar;Motivo;Vence;Días restantes;Libro Maestro\r\n";

TEST(ResumenCsv, BytesExactos) {
    const std::string esperado =
        "\xEF\xBB\xBF" + kEncabezado +
        "clientes/gutierrez.xlsx;\"GUTIÉRREZ; MONTOYA\";52.123.456;2024;64;8;1313678280;5000000;"
        "18452300,55;0;1200,50;47065;27912;392;Sí;Patrimonio bruto de 27.912 UVT supera 4.500 "
        "UVT;2025-09-19;79;salida/Exogena_Renta_GUTI_RREZ_AG2024.xlsx\r\n"
        "clientes/futuro.xlsx;ANA PÉREZ;1010;2031;1;0;1000;0;0;0;0;;;;;UVT del año 2031 no "
        "disponible;2025-06-30;-2;salida/Exogena_Renta_ANA_P_REZ_AG2031.xlsx\r\n"
        "clientes/vacio.xlsx;LUIS GÓMEZ;7;2024;0;0;;;;;;;;;;;Sin fecha: el NIT/CC «7» no termina "
        "en dos dígitos;;sin libro: el reporte no tiene partidas\r\n"
        "clientes/danado.xlsx;;;;;;;;;;;;;;;;;;No se pudo leer el reporte: el archivo no es un "
        "libro .xlsx\r\n";
    EXPECT_EQ(velkor::resumen::formatear_resumen_csv(filas_de_prueba(), kHoy), esperado);
}

TEST(ResumenCsv, SeEscribeConReemplazoYSeLeeDeVuelta) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("Resumen.CSV");  // la extensión no distingue mayúsculas
    prueba::escribir_archivo(ruta, "anterior");
    velkor::resumen::escribir_resumen(ruta, filas_de_prueba(), kHoy);
    EXPECT_EQ(prueba::leer_archivo(ruta),
              velkor::resumen::formatear_resumen_csv(filas_de_prueba(), kHoy));
    EXPECT_EQ(prueba::archivos_de(c.ruta()), std::vector<std::string>{"Resumen.CSV"});
    const velkor::conocimiento::TablaCsv tabla = velkor::conocimiento::leer_csv_universal(ruta);
    ASSERT_EQ(tabla.size(), 5u);
    for (const auto& fila : tabla) EXPECT_EQ(fila.size(), 19u);
    EXPECT_EQ(tabla[1][1], "GUTIÉRREZ; MONTOYA");
}

TEST(Resumen, ExtensionDesconocidaYFalloDejanElAnterior) {
    CarpetaTemporal c;
    EXPECT_THROW(velkor::resumen::escribir_resumen(c.archivo("resumen.txt"), filas_de_prueba()),
                 std::invalid_argument);
    EXPECT_TRUE(prueba::archivos_de(c.ruta()).empty());
    for (const char* nombre : {"resumen.csv", "resumen.xlsx"}) {
        const std::string ruta = c.archivo(nombre);
        fs::create_directory(ruta);  // la ruta es una carpeta: no se puede reemplazar
        EXPECT_THROW(velkor::resumen::escribir_resumen(ruta, filas_de_prueba()), std::runtime_error)
            << nombre;
        EXPECT_TRUE(fs::is_directory(ruta)) << nombre;
    }
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"resumen.csv", "resumen.xlsx"}));
}

TEST(ResumenXlsx, CeldasFormatosYTabla) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("resumen.xlsx");
    prueba::escribir_archivo(ruta, "anterior");
    velkor::resumen::escribir_resumen(ruta, filas_de_prueba(), kHoy);

    ASSERT_EQ(prueba::nombres_de_hojas(ruta), std::vector<std::string>{"Resumen de Clientes"});
    const prueba::HojaLeida h = prueba::leer_hoja(ruta, 0);
    const prueba::LibroXml libro = prueba::inspeccionar(ruta);
    const prueba::HojaXml& hoja = libro.hoja("Resumen de Clientes");
    // Texto de la celda: los textos como los lee el lector propio, los números como los
    // guarda el archivo, y "" para una celda en blanco.
    auto celda = [&](std::uint32_t f, std::uint32_t col) {
        const prueba::CeldaXml* x = hoja.celda(f, col);
        if (!x || x->tipo == "s") return h.texto(f, col);
        return x->valor;
    };
    // Cada celda, fila por fila.
    const std::vector<std::vector<std::string>> esperado = {
        {"Reporte", "Contribuyente", "NIT/CC", "Año gravable", "Filas", "Por revisar",
         "Patrimonio bruto", "Deudas", "Ingresos brutos", "Consumos con tarjeta",
         "Compras con factura electrónica", "UVT", "Patrimonio en UVT", "Ingresos en UVT",
         "Debe declarar", "Motivo", "Vence", "Días restantes", "Libro Maestro"},
        // Las fechas, como número de serie: días desde el 30 de diciembre de 1899.
        {"clientes/gutierrez.xlsx", "GUTIÉRREZ; MONTOYA", "52.123.456", "2024", "64", "8",
         "1313678280", "5000000", "18452300.55", "0", "1200.5", "47065", "27912", "392", "Sí",
         "Patrimonio bruto de 27.912 UVT supera 4.500 UVT", "45919", "79",
         "salida/Exogena_Renta_GUTI_RREZ_AG2024.xlsx"},
        {"clientes/futuro.xlsx", "ANA PÉREZ", "1010", "2031", "1", "0", "1000", "0", "0", "0", "0",
         "", "", "", "", "UVT del año 2031 no disponible", "45838", "-2",
         "salida/Exogena_Renta_ANA_P_REZ_AG2031.xlsx"},
        {"clientes/vacio.xlsx", "LUIS GÓMEZ", "7", "2024", "0", "0", "", "", "", "", "", "", "", "",
         "", "", "Sin fecha: el NIT/CC «7» no termina en dos dígitos", "",
         "sin libro: el reporte no tiene partidas"},
        {"clientes/danado.xlsx", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
         "No se pudo leer el reporte: el archivo no es un libro .xlsx"},
    };
    for (std::uint32_t f = 0; f < esperado.size(); ++f)
        for (std::uint32_t col = 0; col < esperado[f].size(); ++col)
            EXPECT_EQ(celda(f + 1, col + 1), esperado[f][col])
                << "fila " << f + 1 << " col " << col + 1;
    EXPECT_EQ(hoja.celda(6, 1), nullptr);
    // Encabezado como la fila 4 del Libro Maestro.
    const prueba::Estilo& enc = libro.estilo_de(hoja, 1, 1);
    EXPECT_EQ(enc.fuente, "Segoe UI");
    EXPECT_TRUE(enc.negrita);
    EXPECT_EQ(enc.color_fuente, "FFFFFFFF");
    EXPECT_EQ(enc.patron, "solid");
    EXPECT_EQ(enc.color_relleno, "FF0E2A47");
    EXPECT_EQ(hoja.altos.at(1), 25);
    // Números con su formato; textos como texto (un NIT con puntos no se vuelve número).
    struct Formato {
        std::uint32_t columna;
        const char* codigo;
    };
    for (const Formato& f :
         {Formato{4, "0"}, Formato{5, "0"}, Formato{7, "$#,##0"}, Formato{9, "$#,##0"},
          Formato{11, "$#,##0"}, Formato{12, "#,##0"}, Formato{13, "#,##0"}, Formato{14, "#,##0"},
          Formato{17, "yyyy-mm-dd"}, Formato{18, "0"}}) {
        EXPECT_EQ(libro.estilo_de(hoja, 2, f.columna).formato_numero, f.codigo) << f.columna;
        EXPECT_NE(hoja.celda(2, f.columna)->tipo, "s") << f.columna;
    }
    EXPECT_EQ(hoja.celda(2, 3)->tipo, "s");
    EXPECT_EQ(hoja.celda(4, 17)->tipo, "s");                             // sin fecha, la razón
    EXPECT_EQ(libro.estilo_de(hoja, 2, 2).izquierda.color, "FFD1D5DB");  // marco fino
    // Encabezado fijo y filtro sobre toda la tabla.
    EXPECT_NE(hoja.xml.find("state=\"frozen\""), std::string::npos);
    EXPECT_NE(hoja.xml.find("ySplit=\"1\""), std::string::npos);
    EXPECT_NE(hoja.xml.find("<autoFilter ref=\"A1:S5\""), std::string::npos);
    // Cada columna cabe su texto más largo: el título, o el dato como se muestra.
    for (std::uint32_t col = 1; col <= 19; ++col) {
        std::size_t largo = 0;
        for (std::uint32_t f = 1; f <= 5; ++f)
            largo = std::max(largo, velkor::texto::longitud(celda(f, col)));
        ASSERT_TRUE(hoja.ancho(col)) << col;
        EXPECT_GE(*hoja.ancho(col), static_cast<double>(largo)) << col;
        EXPECT_LE(*hoja.ancho(col), 100.0) << col;
    }
    EXPECT_GE(*hoja.ancho(7), std::string("$1.313.678.280").size());
}

TEST(ResumenXlsx, SinFilasQuedaElEncabezado) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("vacio.xlsx");
    velkor::resumen::escribir_resumen(ruta, {});
    EXPECT_EQ(prueba::leer_hoja(ruta, 0).texto(1, 16), "Motivo");
    EXPECT_NE(prueba::inspeccionar(ruta)
                  .hoja("Resumen de Clientes")
                  .xml.find("<autoFilter ref=\"A1:S1\""),
              std::string::npos);
}

}  // namespace

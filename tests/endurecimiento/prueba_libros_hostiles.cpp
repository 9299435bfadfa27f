// Libros dañados u hostiles: cada uno se rechaza con una frase en español (ErrorXlsx) o se
// lee como lo leería un libro sano, en tiempo y memoria acotados. Los archivos grandes se
// fabrican en flujo: ninguno existe entero en memoria ni se guarda en el repositorio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "apoyo_endurecimiento.h"
#include "libro/libro.h"
#include "reporte/reporte.h"
#include "xlsx/xlsx.h"

namespace fs = std::filesystem;
using velkor::reporte::parsear_reporte;
using velkor::xlsx::ErrorXlsx;
using namespace velkor::pruebas;

namespace {

// One valid row with inline texts, so no shared string table is needed. The minimal package test
// below ties B to the third party and F to the value; hostile cases replace this row or insert
// damage into it.
const std::string kFilaBanco =
    R"(<row r="15"><c r="B15" t="inlineStr"><is><t>BANCO</t></is></c><c r="E15" t="inlineStr"><is><t>Saldo</t></is></c><c r="F15"><v>1500</v></c></row>)";

// El mensaje del ErrorXlsx que da leer el archivo, o "(leído)" si se leyó sin error. La
// lectura que también junta la copia del reporte lee igual: el mismo mensaje, o las mismas
// partidas.
std::string error_de(const std::string& ruta) {
    // Only ErrorXlsx changes this text. An exception of another type is not caught here and fails
    // the test, so every rejection has to come through that class.
    std::string mensaje = "(leído)";
    std::pair<velkor::reporte::InfoContribuyente, std::vector<velkor::reporte::FilaExogena>> leido;
    try {
        leido = parsear_reporte(ruta);
    } catch (const ErrorXlsx& e) {
        mensaje = e.what();
    }
    // Second reading, through the function that also gathers the copy. If the first one failed,
    // mensaje no longer says "(leído)" and a success here is reported; if both succeed, taxpayer
    // data and rows must match.
    try {
        const velkor::reporte::LecturaReporte junto = velkor::reporte::leer_reporte(ruta);
        EXPECT_EQ(mensaje, "(leído)") << "leer_reporte leyó lo que parsear_reporte rechaza";
        EXPECT_TRUE(junto.info == leido.first && junto.filas == leido.second);
    } catch (const ErrorXlsx& e) {
        // Also catches the opposite disagreement, where the first reading succeeded and this one
        // throws.
        EXPECT_EQ(e.what(), mensaje) << "leer_reporte rechaza con otro mensaje";
    }
    return mensaje;
}

std::string error_de(const CarpetaTemporal& c, const std::vector<EntradaZip>& partes) {
    // The same name is reused on each call, and the last package stays on disk so that a test can
    // read it again.
    const std::string ruta = c.archivo("reporte.xlsx");
    escribir_archivo(ruta, zip_en_memoria(partes));
    return error_de(ruta);
}

// A macro and not a function, so that a failure points to the line of the test. The argument is
// stored first because it is usually a call that reads the file twice, and it must not be
// evaluated again for each check. Setting VELKOR_MOSTRAR_MENSAJES prints the messages for reading
// them by eye.
#define ESPERAR_RECHAZO(mensaje)                                                       \
    do {                                                                               \
        const std::string m_ = (mensaje);                                              \
        if (std::getenv("VELKOR_MOSTRAR_MENSAJES")) std::printf("  %s\n", m_.c_str()); \
        EXPECT_NE(m_, "(leído)");                                                      \
        EXPECT_TRUE(es_mensaje_en_espanol(m_)) << "mensaje: " << m_;                   \
    } while (0)

// Escribe un zip en flujo a un archivo.
void escribir_zip(const std::string& ruta, const std::function<void(EscritorZip&)>& llenar) {
    // The file closes when this function returns, after z.cerrar() has written the end of the zip,
    // so callers can read it straight away.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(ruta.c_str(), "wb"), std::fclose);
    // An ASSERT only leaves the function it is in, and requires that function to return void.
    ASSERT_TRUE(f);
    // The writer hands over its output in pieces that go directly to disk, which is what allows
    // parts of gigabytes.
    EscritorZip z([&](std::string_view b) { std::fwrite(b.data(), 1, b.size(), f.get()); });
    llenar(z);
    z.cerrar();
}

// Copies the healthy parts except the one named in salvo, which the caller then writes itself;
// otherwise the zip would hold two entries with the same name.
void agregar_partes(EscritorZip& z, const std::vector<EntradaZip>& partes,
                    const std::string& salvo) {
    for (const auto& p : partes)
        if (p.nombre != salvo) z.agregar(p);
}

TEST(LibrosHostiles, ElPaqueteMinimoDeLasPruebasSeLee) {
    // Todo caso hostil parte de este paquete: si él no se leyera, los rechazos no dirían nada.
    CarpetaTemporal c;
    const std::string ruta = c.archivo("reporte.xlsx");
    escribir_archivo(ruta, zip_en_memoria(paquete_minimo(hoja_xml(kFilaBanco))));
    const auto [info, filas] = parsear_reporte(ruta);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].tercero, "BANCO");
    EXPECT_EQ(filas[0].valor, 1500.0);
}

// A hostile XML text and the part of the package it takes the place of.
struct CasoEntidad {
    const char* nombre;
    const char* parte;
    std::string xml;
};

std::vector<CasoEntidad> casos_entidades(const std::string& secreto) {
    // Each entity names the previous one ten times: a0 has 10 letters, a1 100, and a9 reaches
    // 10,000,000,000 from less than 1 KB of declarations.
    std::string risa = "<!DOCTYPE worksheet [<!ENTITY a0 \"jajajajaja\">";
    for (int i = 1; i < 10; ++i) {
        risa += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) risa += "&a" + std::to_string(i - 1) + ";";
        risa += "\">";
    }
    risa += "]>";
    // The same effect without nesting: 50,000 letters referred to 20,000 times make 1,000,000,000
    // characters from a text of about 110 KB. A limit on depth alone would not stop it.
    const std::string cuadratica =
        "<!DOCTYPE worksheet [<!ENTITY g \"" + std::string(50000, 'x') + "\">]>";
    std::string refs;
    for (int i = 0; i < 20000; ++i) refs += "&g;";
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Places the DTD between the XML declaration and the root element, the only spot where it is
    // allowed.
    auto hoja_con_texto = [&](const std::string& dtd, const std::string& t) {
        return "<?xml version=\"1.0\"?>" + dtd + "<worksheet xmlns=\"" + ns +
               "\"><sheetData><row r=\"15\"><c r=\"B15\" t=\"inlineStr\"><is><t>" + t +
               "</t></is></c></row></sheetData></worksheet>";
    };
    // The external cases point at a real file on disk, so a parser that resolved them would find
    // something to read. For the workbook and the styles, the normal body is kept from its root
    // tag onwards, so the DTD is the only thing wrong with the part.
    return {
        {"mil_millones_de_risas", "xl/worksheets/sheet1.xml", hoja_con_texto(risa, "&a9;")},
        {"expansion_cuadratica", "xl/worksheets/sheet1.xml", hoja_con_texto(cuadratica, refs)},
        {"entidad_externa", "xl/sharedStrings.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY x SYSTEM \"file://" + secreto +
             "\">]><sst xmlns=\"" + ns + "\"><si><t>&x;</t></si></sst>"},
        {"entidad_de_parametro_externa", "xl/workbook.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY % p SYSTEM \"file://" + secreto +
             "\"> %p;]>" + libro_xml().substr(libro_xml().find("<workbook"))},
        {"dtd_externa", "xl/styles.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE styleSheet SYSTEM \"file://" + secreto + "\">" +
             estilos_xml({0}).substr(estilos_xml({0}).find("<styleSheet"))},
        {"entidad_sin_declarar", "xl/worksheets/sheet1.xml", hoja_con_texto("", "&secreto;")},
    };
}

TEST(LibrosHostiles, LasEntidadesYLasDtdSeRechazan) {
    CarpetaTemporal c;
    const std::string secreto = c.archivo("secreto.txt");
    // The marker is in capitals while the file name and the undeclared entity use small letters,
    // so a message may name either of them without setting off the search for "SECRETO" below.
    escribir_archivo(secreto, "CONTENIDO-SECRETO-DEL-DISCO");
    for (const CasoEntidad& caso : casos_entidades(secreto)) {
        SCOPED_TRACE(caso.nombre);
        auto partes = paquete_minimo(hoja_xml(kFilaBanco), cadenas_xml({"BANCO"}));
        for (auto& p : partes)
            if (p.nombre == caso.parte) p.datos = caso.xml;
        // The sheet must refer to shared text 0 in this case; otherwise the hostile table would
        // not be needed for any cell.
        if (std::string_view(caso.parte) == "xl/sharedStrings.xml") {
            for (auto& p : partes)
                if (p.nombre == "xl/worksheets/sheet1.xml")
                    p.datos = hoja_xml(R"(<row r="15"><c r="B15" t="s"><v>0</v></c></row>)");
        }
        const std::string m = error_de(c, partes);
        ESPERAR_RECHAZO(m);
        // The rejection itself must not carry the content of the file either.
        EXPECT_EQ(m.find("SECRETO"), std::string::npos);
    }
}

// Una parte que se infla a 3 GiB desde unos pocos MB: con la cabecera honesta y con una
// cabecera que dice 4 KiB. Ni el lector ni la prueba tienen nunca la parte en memoria.
struct CasoBomba {
    const char* nombre;
    const char* parte;
    // The part is this prefix, then the filler repeated, then the suffix, so that it remains
    // well-formed XML and its size is the only objection.
    std::string prefijo;
    char relleno;
    std::string sufijo;
    // When true, the zip header declares 4096 bytes for the part, so a check of the declared size
    // alone would let it through.
    bool miente;
};

TEST(LibrosHostiles, UnaParteQueSeInflaAGigabytesSeRechaza) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string hoja_ini =
        "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns + "\"><sheetData>";
    const std::string hoja_fin = "</sheetData></worksheet>";
    const std::string sst_ini = "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\"><si><t>";
    const std::string sst_fin = "</t></si></sst>";
    const std::vector<CasoBomba> casos = {
        {"hoja_de_espacios", "xl/worksheets/sheet1.xml", hoja_ini, ' ', hoja_fin, false},
        {"hoja_que_miente", "xl/worksheets/sheet1.xml", hoja_ini, ' ', hoja_fin, true},
        {"texto_en_linea_enorme", "xl/worksheets/sheet1.xml",
         hoja_ini + R"(<row r="15"><c r="B15" t="inlineStr"><is><t>)", 'A',
         "</t></is></c></row>" + hoja_fin, false},
        {"texto_compartido_enorme", "xl/sharedStrings.xml", sst_ini, 'A', sst_fin, false},
        {"texto_compartido_que_miente", "xl/sharedStrings.xml", sst_ini, 'A', sst_fin, true},
        {"relaciones_de_espacios", "xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
         ' ', "</Relationships>", false},
    };
    // Blocks of 1 MiB: written 3072 times they add up to 3 GiB, which still fits the 32-bit size
    // field of a zip.
    const std::string bloque_espacios(1 << 20, ' ');
    const std::string bloque_letras(1 << 20, 'A');
    CarpetaTemporal c;
    // Starts the clock, so the first case is not charged with the time of earlier tests.
    informar_medida("inicio");
    for (const CasoBomba& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The sheet points to shared text 0, so the cases that swap the shared table have a cell
        // that asks for it.
        const auto partes = paquete_minimo(
            hoja_xml(R"(<row r="15"><c r="B15" t="s"><v>0</v></c></row>)"), cadenas_xml({"X"}));
        const std::string ruta = c.archivo("bomba.xlsx");
        escribir_zip(ruta, [&](EscritorZip& z) {
            agregar_partes(z, partes, caso.parte);
            z.agregar_repetido(
                caso.parte, caso.prefijo, caso.relleno == ' ' ? bloque_espacios : bloque_letras,
                3072, caso.sufijo, caso.miente ? std::optional<std::uint32_t>(4096) : std::nullopt);
        });
        // Deflate shrinks at most about 1000 to 1, so 3 GiB take a little over 3 MB. Staying under
        // 8 MiB shows that the file on disk looks ordinary and the rejection has to come from what
        // it inflates to.
        EXPECT_LT(fs::file_size(ruta), 8u << 20);
        ESPERAR_RECHAZO(error_de(ruta));
        informar_medida(caso.nombre);
    }
}

TEST(LibrosHostiles, UnPaqueteDeDoscientasMilEntradasSeRechaza) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("entradas.xlsx");
    escribir_zip(ruta, [&](EscritorZip& z) {
        agregar_partes(z, paquete_minimo(hoja_xml(kFilaBanco)), "");
        char nombre[40];
        // Empty entries that no relation mentions, so only their number is unusual: 200,000 is
        // well beyond the 65,535 that fit in the 16-bit count of a plain zip.
        for (int i = 0; i < 200000; ++i) {
            std::snprintf(nombre, sizeof nombre, "xl/media/i%06d.bin", i);
            z.agregar({nombre, "", false});
        }
    });
    ESPERAR_RECHAZO(error_de(ruta));
}

TEST(LibrosHostiles, UnPaqueteCortadoSeRechaza) {
    CarpetaTemporal c;
    escribir_reporte_real(c.archivo("real.xlsx"));
    const std::string completo = leer_archivo(c.archivo("real.xlsx"));
    // The whole file must read first, or rejecting its pieces would mean nothing. Among the cuts,
    // the one of 22 bytes is the size of the zip end record when it has no comment, and 4 bytes
    // leave just the signature of the first entry.
    ASSERT_EQ(error_de(c.archivo("real.xlsx")), "(leído)");
    // Sin el final, sin parte del directorio central, a la mitad de los datos, casi nada.
    for (const std::size_t largo :
         {completo.size() - 1, completo.size() - 22, completo.size() - 200, completo.size() / 2,
          std::size_t{100}, std::size_t{4}, std::size_t{1}}) {
        SCOPED_TRACE(largo);
        escribir_archivo(c.archivo("cortado.xlsx"), std::string_view(completo).substr(0, largo));
        ESPERAR_RECHAZO(error_de(c.archivo("cortado.xlsx")));
    }
}

TEST(LibrosHostiles, UnaRelacionQueSaleDelPaqueteSeRechazaSinLeerNadaDeFuera) {
    CarpetaTemporal c;
    // El mismo texto en el disco, junto al libro, y dentro del zip con un nombre que sale.
    fs::create_directories(c.archivo("xl"));
    // A perfectly valid sheet: if the reader reached it by any route, the result would be
    // "(leído)" and the test would fail.
    const std::string hoja_secreta =
        hoja_xml(R"(<row r="15"><c r="B15" t="inlineStr"><is><t>SECRETO</t></is></c></row>)");
    escribir_archivo(c.archivo("secreto.xml"), hoja_secreta);
    const std::string ns = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string tipo =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    for (const std::string& destino : std::vector<std::string>{
             "../../secreto.xml", "../../../../../../../../" + c.archivo("secreto.xml"),
             "/../secreto.xml", "worksheets/../../../secreto.xml",
             "file://" + c.archivo("secreto.xml")}) {
        SCOPED_TRACE(destino);
        const std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns +
                                 "\"><Relationship Id=\"rId1\" Type=\"" + tipo + "\" Target=\"" +
                                 destino + "\"/></Relationships>";
        // The normal sheet is left blank and the relations are replaced, so the only way to a
        // sheet with content is the hostile target.
        auto partes = paquete_minimo("", "", "", libro_xml(), rels);
        // The same names also exist as entries of the zip, which covers a reader that looks the
        // target up literally instead of going to disk.
        partes.push_back({"../secreto.xml", hoja_secreta});
        partes.push_back({"../../secreto.xml", hoja_secreta});
        const std::string m = error_de(c, partes);
        ESPERAR_RECHAZO(m);
    }
}

TEST(LibrosHostiles, UnaEntradaConPuntoPuntoQueNadieUsaNoSaleDelPaquete) {
    // Leer un libro nunca extrae nada: una entrada ajena con "../" se ignora o se rechaza,
    // y en ningún caso aparece un archivo fuera.
    CarpetaTemporal c;
    fs::create_directories(c.archivo("dentro"));
    auto partes = paquete_minimo(hoja_xml(kFilaBanco));
    partes.push_back({"../../fuera.txt", "escapado"});
    partes.push_back({"xl/../../fuera2.txt", "escapado"});
    const std::string ruta = c.archivo("dentro/reporte.xlsx");
    escribir_archivo(ruta, zip_en_memoria(partes));
    // Either outcome is accepted here; what counts is the state of the disk afterwards.
    const std::string m = error_de(ruta);
    if (m != "(leído)") {
        EXPECT_TRUE(es_mensaje_en_espanol(m)) << m;
    }
    // Extracted beside the book, xl/../../fuera2.txt would land in this folder, which must still
    // hold only "dentro".
    EXPECT_EQ(archivos_de(c.ruta()), (std::vector<std::string>{"dentro"}));
    EXPECT_EQ(archivos_de(c.archivo("dentro")), (std::vector<std::string>{"reporte.xlsx"}));
}

TEST(LibrosHostiles, UnaParteCifradaSeRechaza) {
    CarpetaTemporal c;
    auto partes = paquete_minimo(hoja_xml(kFilaBanco));
    // Bit 0 of the flags of a zip entry marks it as encrypted.
    for (auto& p : partes)
        if (p.nombre == "xl/worksheets/sheet1.xml") p.banderas = 1;
    ESPERAR_RECHAZO(error_de(c, partes));
}

TEST(LibrosHostiles, UnLibroBinarioAntiguoOProtegidoSeRechazaConSuPropioMensaje) {
    // .xls de Excel 97–2003 y .xlsx protegido con contraseña: ambos son contenedores OLE2.
    CarpetaTemporal c;
    // Only the signature is real; the rest is zeros, so the format has to be recognised from the
    // first bytes and not from the name, which is different in each round.
    std::string ole2 = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    ole2.resize(4096, '\0');
    for (const char* nombre : {"reporte.xls", "protegido.xlsx"}) {
        SCOPED_TRACE(nombre);
        escribir_archivo(c.archivo(nombre), ole2);
        const std::string m = error_de(c.archivo(nombre));
        ESPERAR_RECHAZO(m);
        // A generic "not a zip" would not help the user; the message has to mention the old
        // format.
        EXPECT_NE(m.find(".xls"), std::string::npos) << m;
    }
}

TEST(LibrosHostiles, ArchivoVacioCarpetaYRutaInexistenteSeRechazan) {
    CarpetaTemporal c;
    escribir_archivo(c.archivo("vacio.xlsx"), "");
    fs::create_directories(c.archivo("carpeta.xlsx"));
    // None of these gives a package to open: an empty file, a folder, a missing path and a device
    // that ends at once.
    for (const std::string& ruta :
         std::vector<std::string>{c.archivo("vacio.xlsx"), c.archivo("carpeta.xlsx"),
                                  c.archivo("no_existe.xlsx"), std::string("/dev/null")}) {
        SCOPED_TRACE(ruta);
        ESPERAR_RECHAZO(error_de(ruta));
    }
}

TEST(LibrosHostiles, ReferenciasDeCeldaFueraDeLaHojaSeRechazan) {
    CarpetaTemporal c;
    // XFE is one column past the last, XFD, and 1048577 one row past the last. 4294967311 is 2^32
    // + 15, so a row kept in 32 bits without an overflow check would wrap round to 15 and look
    // valid.
    for (const char* ref :
         {"XFE15", "ZZZZ15", "A1048577", "B99999999999999999999", "B4294967311"}) {
        SCOPED_TRACE(ref);
        const std::string fila =
            std::string(R"(<row r="15"><c r=")") + ref + R"("><v>1</v></c></row>)";
        ESPERAR_RECHAZO(error_de(c, paquete_minimo(hoja_xml(fila))));
    }
    // The same limits on the row itself, with cells that carry no reference so that r is the only
    // source of the number. 4294967297 is 2^32 + 1 and would wrap to row 1.
    for (const char* fila : {R"(<row r="1048577"><c><v>1</v></c></row>)",
                             R"(<row r="4294967297"><c><v>1</v></c></row>)"}) {
        SCOPED_TRACE(fila);
        ESPERAR_RECHAZO(error_de(c, paquete_minimo(hoja_xml(fila))));
    }
}

TEST(LibrosHostiles, LaUltimaCeldaDeLaHojaSeLee) {
    CarpetaTemporal c;
    // Counterpart of the previous test: the last valid position must still be accepted. XFD is
    // 24·676 + 6·26 + 4 = 16384, and the row is 2^20. It opens from memory and walks the cells
    // directly, without the report layer.
    const auto libro = velkor::xlsx::LibroXlsx::desde_memoria(zip_en_memoria(
        paquete_minimo(hoja_xml(R"(<row r="1048576"><c r="XFD1048576"><v>7</v></c></row>)"))));
    std::vector<velkor::xlsx::Celda> celdas;
    const auto resumen =
        libro.recorrer_hoja(0, [&](const velkor::xlsx::Celda& x) { celdas.push_back(x); });
    ASSERT_EQ(celdas.size(), 1u);
    EXPECT_EQ(celdas[0].fila, 1048576u);
    EXPECT_EQ(celdas[0].columna, 16384u);
    EXPECT_EQ(resumen.ultima_fila, 1048576u);
}

TEST(LibrosHostiles, UnIndiceDeTextoCompartidoFueraDeLaTablaSeRechaza) {
    CarpetaTemporal c;
    // Un índice vacío (<v/>) no remite a nada: es una celda vacía, no un rechazo.
    for (const char* indice : {"1", "-1", "4294967296", "18446744073709551616", "uno"}) {
        // The table holds a single text, so 0 is the only valid index. 4294967296 is 2^32 and
        // 18446744073709551616 is 2^64: cut to 32 or 64 bits both become 0 and would silently give
        // "BANCO".
        SCOPED_TRACE(indice);
        const std::string fila =
            std::string(R"(<row r="15"><c r="B15" t="s"><v>)") + indice + "</v></c></row>";
        ESPERAR_RECHAZO(error_de(c, paquete_minimo(hoja_xml(fila), cadenas_xml({"BANCO"}))));
    }
}

TEST(LibrosHostiles, UnEstiloInexistenteDejaElValorComoNumero) {
    CarpetaTemporal c;
    // None of these names an existing style. They range from one past the end to 2^32 − 1, a
    // number beyond 64 bits, a negative one and one that is not a number. A style affects only how
    // a value is shown, so the 1500 must come through in every case.
    for (const char* estilo : {"1", "7", "4294967295", "99999999999999999999", "-1", "x"}) {
        SCOPED_TRACE(estilo);
        const std::string fila =
            std::string(
                R"(<row r="15"><c r="B15" t="inlineStr"><is><t>BANCO</t></is></c><c r="F15" s=")") +
            estilo + R"("><v>1500</v></c></row>)";
        const std::string ruta = c.archivo("estilo.xlsx");
        escribir_archivo(ruta, zip_en_memoria(paquete_minimo(hoja_xml(fila), cadenas_xml({}),
                                                             estilos_xml({14}))));
        // Turns a rejection into a failure of this one case, so the remaining styles are still
        // tried.
        try {
            const auto [info, filas] = parsear_reporte(ruta);
            ASSERT_EQ(filas.size(), 1u);
            EXPECT_EQ(filas[0].valor, 1500.0);
        } catch (const ErrorXlsx& e) {
            ADD_FAILURE() << "un estilo inexistente no debe impedir leer el valor: " << e.what();
        }
    }
}

TEST(LibrosHostiles, UtfOchoMalFormadoEnUnaParteSeRechaza) {
    CarpetaTemporal c;
    // In order: a lead byte without its continuation, a surrogate, a five-byte form, an overlong
    // slash and a byte that never occurs in UTF-8. The first literal is split because "A" is a
    // hexadecimal digit and would otherwise be taken as part of the escape.
    for (const char* malo : {"PE\xC3\x28"
                             "A",
                             "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "\xC0\xAF", "\xFF"}) {
        SCOPED_TRACE(malo);
        // Once in the shared table and once inline in the sheet, since the two texts arrive in
        // different parts.
        ESPERAR_RECHAZO(error_de(
            c, paquete_minimo(hoja_xml(R"(<row r="15"><c r="B15" t="s"><v>0</v></c></row>)"),
                              cadenas_xml({malo}))));
        const std::string fila = std::string(R"(<row r="15"><c r="B15" t="inlineStr"><is><t>)") +
                                 malo + "</t></is></c></row>";
        ESPERAR_RECHAZO(error_de(c, paquete_minimo(hoja_xml(fila))));
    }
}

TEST(LibrosHostiles, UnaParteEnLatinUnoDeclaradaSeLeeBienOSeRechaza) {
    CarpetaTemporal c;
    // D1 is Ñ in ISO-8859-1, and on its own it is not valid UTF-8.
    std::string sst =
        cadenas_xml({"PE\xD1"
                     "A"});
    // Changes the declared encoding so that it matches the bytes. It relies on cadenas_xml writing
    // "UTF-8" in its declaration; if it did not, replace would throw.
    sst.replace(sst.find("UTF-8"), 5, "ISO-8859-1");
    const std::string m = error_de(
        c,
        paquete_minimo(
            hoja_xml(R"(<row r="15"><c r="B15" t="s"><v>0</v></c><c r="F15"><v>1</v></c></row>)"),
            sst));
    // Rejecting is acceptable as long as the message is in Spanish; what must not happen is a
    // successful reading with the letter garbled.
    if (m != "(leído)") {
        EXPECT_TRUE(es_mensaje_en_espanol(m)) << m;
        return;
    }
    // Reads again the file that error_de has just left at this path, and the name must come out
    // converted, with Ñ as C3 91.
    const auto [info, filas] = parsear_reporte(c.archivo("reporte.xlsx"));
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].tercero,
              "PE\xC3\x91"
              "A");
}

TEST(LibrosHostiles, UnReporteHostilNoImpideGuardarElLibroMaestro) {
    // La copia del reporte es la única parte cuyo fallo no detiene el guardado: el libro sale
    // con dos hojas y un aviso.
    CarpetaTemporal c;
    std::string ole2 = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    ole2.resize(1024, '\0');
    escribir_archivo(c.archivo("antiguo.xls"), ole2);
    auto partes = paquete_minimo(hoja_xml(kFilaBanco));
    for (auto& p : partes)
        if (p.nombre == "xl/worksheets/sheet1.xml") p.banderas = 1;
    escribir_archivo(c.archivo("cifrado.xlsx"), zip_en_memoria(partes));
    // A folder with the extension of a book, as a third source that cannot be copied.
    fs::create_directories(c.archivo("carpeta.xlsx"));
    // The rows of the master book come from here and not from the report, which is why the book
    // can still be written.
    const std::vector<velkor::clasificacion::RegistroProcesado> registros = {
        {"BANCO", "Saldo", 1500.0, "Certificado Tributario 2024", "Activos", "Bancos", ""}};
    for (const std::string& origen : std::vector<std::string>{
             c.archivo("antiguo.xls"), c.archivo("cifrado.xlsx"), c.archivo("carpeta.xlsx")}) {
        SCOPED_TRACE(origen);
        const std::string salida = c.archivo("Libro_Maestro.xlsx");
        // Joins the notices into one text, one per line, so that the count of line breaks below is
        // the number of notices.
        std::string linea;
        for (const std::string& aviso : velkor::libro::generar_excel_maestro(
                 origen, velkor::reporte::InfoContribuyente{}, registros, salida))
            linea += aviso + "\n";
        EXPECT_EQ(linea.rfind("Error al duplicar original: ", 0), 0u) << linea;
        EXPECT_EQ(std::count(linea.begin(), linea.end(), '\n'), 1) << linea;
        EXPECT_TRUE(es_mensaje_en_espanol(linea)) << linea;
        // Opened with the project's own reader: the file must be a readable book, and it has two
        // sheets because the copy is left out.
        const auto libro = velkor::xlsx::LibroXlsx::abrir(salida);
        EXPECT_EQ(libro.numero_hojas(), 2u);
    }
}

// Una celda dañada en una columna que las partidas no miran no impide la corrida, y la copia
// del reporte falla: libro de dos hojas y el mismo aviso, con o sin la lectura
// de la corrida.
TEST(LibrosHostiles, UnaCeldaDanadaFueraDeLasPartidasSoloImpideLaCopia) {
    struct Caso {
        const char* nombre;
        const char* celda;
        // The reference of the damaged cell, which the notice must name so that the user can find
        // it.
        const char* en_el_aviso;
    };
    const std::vector<Caso> casos = {
        {"número no válido en D", R"(<c r="D15"><v>abc</v></c>)", "D15"},
        {"tipo desconocido en I", R"(<c r="I15" t="x"><v>1</v></c>)", "I15"},
        {"texto compartido inexistente en D", R"(<c r="D15" t="s"><v>99</v></c>)", "D15"},
        {"valor lógico no válido en BM", R"(<c r="BM15" t="b"><v>2</v></c>)", "BM15"},
    };
    const std::vector<velkor::clasificacion::RegistroProcesado> registros = {
        {"BANCO", "Saldo", 1500.0, "Certificado Tributario 2024", "Activos", "Bancos", ""}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        const std::string ruta = c.archivo("reporte.xlsx");
        std::string fila = kFilaBanco;
        // La celda dañada va en su lugar de la fila: D antes de E, las demás al final.
        const bool antes_de_e = std::string(caso.celda).find("D15") != std::string::npos;
        // Cells of a row are kept in ascending column order, so that the damage is the only
        // irregularity in the sheet.
        fila.insert(antes_de_e ? fila.find("<c r=\"E15\"") : fila.find("</row>"), caso.celda);
        escribir_archivo(ruta, zip_en_memoria(paquete_minimo(hoja_xml(fila))));

        const auto [info, filas] = parsear_reporte(ruta);
        ASSERT_EQ(filas.size(), 1u);
        const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(ruta);
        EXPECT_EQ(leido.filas, filas);
        // The two results of one reading are separate: the rows are complete and equal to those of
        // parsear_reporte, while the copy is marked as not read.
        EXPECT_FALSE(leido.copia.leida());

        // Writes the book and returns its number of sheets with all its notices, so that two ways
        // of generating it can be compared in one go.
        auto libro_de = [&](const velkor::reporte::CopiaReporte* copia) {
            const std::string salida = c.archivo("Libro_Maestro.xlsx");
            std::string avisos;
            for (const std::string& aviso :
                 velkor::libro::generar_excel_maestro(ruta, info, registros, salida, copia))
                avisos += aviso + "\n";
            return std::make_pair(velkor::xlsx::LibroXlsx::abrir(salida).numero_hojas(), avisos);
        };
        // With a null pointer the generator has no earlier copy to use and must meet the damaged
        // cell by itself.
        const auto sin_lectura = libro_de(nullptr);
        EXPECT_EQ(sin_lectura.first, 2u);
        EXPECT_NE(sin_lectura.second.find(caso.en_el_aviso), std::string::npos)
            << sin_lectura.second;
        // Handing over the failed copy must give the same sheets and, word for word, the same
        // notices.
        EXPECT_EQ(libro_de(&leido.copia), sin_lectura);
    }
}

TEST(LibrosHostiles, TextosQueXmlNoAdmiteNoDejanIlegibleElLibroMaestro) {
    // Los textos del libro vienen también de RAG.csv, que puede traer cualquier UTF-8 bien
    // formado: los no caracteres U+FFFE y U+FFFF y los controles no caben en XML tal cual.
    CarpetaTemporal c;
    // Each text is tried alone, so a failure shows which one; PrintToString makes the invisible
    // ones legible in the trace.
    for (const std::string raro : {"\xEF\xBF\xBE", "\xEF\xBF\xBF", "\x01", "\x1F", "\x0B"}) {
        SCOPED_TRACE(testing::PrintToString(raro));
        // Every text field of the record carries the character, as does the taxpayer's name, so
        // that no column escapes the check.
        const std::vector<velkor::clasificacion::RegistroProcesado> registros = {
            {"BANCO" + raro, "Saldo" + raro, 1.0, "Certificado" + raro, "Activos" + raro,
             "Bancos" + raro, "Placa" + raro}};
        velkor::reporte::InfoContribuyente info;
        info.nombre = "MARÍA" + raro;
        // The source report does not exist, which leaves only the sheets built from these texts;
        // the notices about the missing copy are not the concern here.
        const std::string salida = c.archivo("Libro_Maestro.xlsx");
        (void)velkor::libro::generar_excel_maestro(c.archivo("no_existe.xlsx"), info, registros,
                                                   salida);
        try {
            const auto libro = velkor::xlsx::LibroXlsx::abrir(salida);
            // Opening the book is not enough: each sheet is walked to its end so that all its XML
            // is parsed, and the cells themselves are discarded.
            for (std::size_t h = 0; h < libro.numero_hojas(); ++h)
                libro.recorrer_hoja(h, [](const velkor::xlsx::Celda&) {});
        } catch (const ErrorXlsx& e) {
            ADD_FAILURE() << "el Libro Maestro escrito no se puede leer: " << e.what();
        }
    }
}

}  // namespace

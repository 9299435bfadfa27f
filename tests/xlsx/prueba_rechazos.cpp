// Lo que no es un libro, está dañado o es hostil se rechaza con un mensaje en español,
// sin colgarse ni agotar la memoria.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "paquetes_xlsx.h"

using namespace velkor;
using namespace velkor::prueba;

namespace {

// Feeds damaged, oversized or hostile workbooks to LibroXlsx and checks the text of the error that
// comes back. Input is built in memory, as a hand-made workbook from PartesLibro or a raw ZIP from
// zip_con, and some tests then patch the ZIP header bytes. The path has two stages, opening (abrir
// or desde_memoria) and reading the active sheet (leer_activa), and several tests pin down which
// of the two must fail. error_de turns a rejection into its message, with an empty string meaning
// that nothing was rejected, and contiene looks for the expected fragment in it. The last test
// instead compares whole readings made with and without a separate decompression thread.
bool contiene(const std::string& s, const std::string& aguja) {
    return s.find(aguja) != std::string::npos;
}

// Replaces the whole XML of the sheet, root element included; the other parts keep the defaults of
// PartesLibro. Tests that only need their own rows inside a good sheet set `datos` instead.
std::string libro_con_hoja(const std::string& hoja) {
    PartesLibro p;
    p.hoja = hoja;
    return libro_a_mano(p);
}

// Marca como cifradas (bit 0 de las banderas) todas las entradas de un ZIP.
std::string marcar_cifrado(std::string z) {
    // Headers are found by their signature at each byte offset, not by walking the records. The
    // bound keeps i + 8, the furthest byte touched, inside the string.
    for (std::size_t i = 0; i + 10 < z.size(); ++i) {
        // The flags sit at offset 6 of a local header and at offset 8 of a central directory
        // record, so both copies are marked and keep agreeing. The OR leaves the other flag bits
        // as they were.
        if (z.compare(i, 4, "PK\x03\x04") == 0) z[i + 6] = static_cast<char>(z[i + 6] | 1);
        if (z.compare(i, 4, "PK\x01\x02") == 0) z[i + 8] = static_cast<char>(z[i + 8] | 1);
    }
    // The data itself stays unencrypted: only the flag tells the reader that the entry is
    // encrypted.
    return z;
}

}  // namespace

// The files cover different reasons for not being a workbook: no content, another binary format,
// plain text, a ZIP signature with no ZIP behind it, and sound ZIPs holding something else. The
// docx case even has a proper main document relationship, but it leads to word/document.xml.
TEST(Rechazos, ArchivosQueNoSonLibros) {
    CarpetaTemporal dir;
    escribir_archivo(dir.archivo("vacio.xlsx"), "");
    // The 8 signature bytes of an OLE2 compound file plus 504 zeros make 512 bytes, the size of
    // that format's header. The signature alone has to be enough to recognise the old format.
    escribir_archivo(dir.archivo("viejo.xls"),
                     std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    escribir_archivo(dir.archivo("texto.xlsx"), "Tercero;Detalle;Valor\nBanco;Saldo;100\n");
    escribir_archivo(dir.archivo("pk.xlsx"), "PK\x03\x04 no es un zip de verdad");
    escribir_archivo(
        dir.archivo("docx.xlsx"),
        zip_con(
            {{"[Content_Types].xml", "<Types/>"},
             {"_rels/.rels",
              "<Relationships xmlns=\"" VELKOR_NS_PAQUETE "\">"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
             {"word/document.xml", "<w:document xmlns:w=\"w\"/>"}}));
    escribir_archivo(dir.archivo("zip.xlsx"), zip_con({{"hola.txt", "hola"}}));
    // The folder carries the .xlsx extension, so the extension cannot be what gives it away.
    std::filesystem::create_directories(dir.archivo("carpeta.xlsx"));

    // `mensaje` is a fragment of the expected error, not the full text. None of the fragments is
    // empty, so a file that opened without error would give "" and fail the check.
    struct Caso {
        std::string ruta;
        const char* mensaje;
    } casos[] = {
        {dir.archivo("no-existe.xlsx"), "El archivo no existe: "},
        {"", "El archivo no existe"},
        {dir.archivo("carpeta.xlsx"), "La ruta es una carpeta, no un libro de Excel"},
        {dir.archivo("vacio.xlsx"), "El archivo está vacío"},
        {dir.archivo("viejo.xls"), "formato antiguo de Excel (.xls)"},
        {dir.archivo("texto.xlsx"),
         "no es un libro de Excel (.xlsx): su contenido no es un paquete ZIP"},
        {dir.archivo("pk.xlsx"), "no es un libro de Excel (.xlsx)"},
        {dir.archivo("docx.xlsx"), "no es un libro de Excel (.xlsx)"},
        {dir.archivo("zip.xlsx"), "no es un libro de Excel (.xlsx)"},
    };
    // The nonexistent path, the empty path and the folder are not regular files, so they are only
    // tried through abrir; the rest are also read into memory and must give the same fragment.
    for (const auto& c : casos) {
        const auto e = error_de([&] { xlsx::LibroXlsx::abrir(c.ruta); });
        EXPECT_TRUE(contiene(e, c.mensaje)) << c.ruta << " → " << e;
        // Desde memoria el mismo contenido da el mismo diagnóstico (salvo los de la ruta).
        if (std::filesystem::is_regular_file(c.ruta)) {
            const auto em = error_de([&] { xlsx::LibroXlsx::desde_memoria(leer_archivo(c.ruta)); });
            EXPECT_TRUE(contiene(em, c.mensaje)) << c.ruta << " (memoria) → " << em;
        }
    }
    // The message for an old .xls has a second part, the advice on what can be read, which the
    // table above does not check.
    EXPECT_TRUE(contiene(error_de([&] { xlsx::LibroXlsx::abrir(dir.archivo("viejo.xls")); }),
                         "Solo se leen libros .xlsx"));
}

// Each case breaks one link in the chain from workbook to relationship to sheet part, or the XML
// of one part. The message must name what is wrong.
TEST(Rechazos, PartesQueFaltanODanadas) {
    PartesLibro sin_hojas;
    sin_hojas.libro = "<workbook xmlns=\"" VELKOR_NS_HOJA "\"><sheets/></workbook>";
    PartesLibro hoja_mal;
    // The row is never closed, so the closing sheetData tag does not match the open element.
    hoja_mal.hoja =
        "<worksheet xmlns=\"" VELKOR_NS_HOJA "\"><sheetData><row></sheetData></worksheet>";
    // This XML is well formed; only its root element is wrong for a sheet, so it must get a
    // different message from the broken XML above.
    PartesLibro otra_raiz;
    otra_raiz.hoja = "<styleSheet xmlns=\"" VELKOR_NS_HOJA "\"/>";
    PartesLibro cadenas_mal;
    cadenas_mal.cadenas = "<sst xmlns=\"" VELKOR_NS_HOJA "\"><si><t>a</si></sst>";
    // The target climbs four levels while the workbook part sits one folder deep, in xl/, so it
    // would leave the package root. The sheet asks for rId9 so that it resolves through the
    // relationship given in `extra`.
    PartesLibro fuera;
    fuera.libro = "<workbook xmlns=\"" VELKOR_NS_HOJA "\" xmlns:r=\"" VELKOR_NS_REL
                  "\">"
                  R"(<sheets><sheet name="H" sheetId="1" r:id="rId9"/></sheets></workbook>)";
    fuera.extra = {
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" VELKOR_NS_PAQUETE "\">"
         R"(<Relationship Id="rId9" Type="x/worksheet" Target="../../../../etc/passwd"/></Relationships>)"}};
    // The sheet refers to rId5, which has no relationship. The error has to carry the sheet's
    // name, the one thing the user can recognise.
    PartesLibro sin_relacion;
    sin_relacion.libro =
        "<workbook xmlns=\"" VELKOR_NS_HOJA "\" xmlns:r=\"" VELKOR_NS_REL
        "\">"
        R"(<sheets><sheet name="Perdida" sheetId="1" r:id="rId5"/></sheets></workbook>)";

    // `al_abrir` says at which stage the rejection must come: true when desde_memoria has to
    // throw, false when the book opens and only reading the active sheet fails. Shared strings are
    // therefore checked on opening, and sheet contents later.
    struct Caso {
        std::string bytes;
        const char* mensaje;
        bool al_abrir;
    } casos[] = {
        {libro_a_mano(sin_hojas), "El libro no tiene ninguna hoja", true},
        {libro_a_mano(hoja_mal), "«xl/worksheets/sheet1.xml» del libro no es XML válido", false},
        {libro_a_mano(otra_raiz), "«xl/worksheets/sheet1.xml» no es una hoja", false},
        {libro_a_mano(cadenas_mal), "«xl/sharedStrings.xml» del libro no es XML válido", true},
        {libro_a_mano(fuera), "apunta fuera del paquete", false},
        {libro_a_mano(sin_relacion), "no se encuentra la parte de la hoja «Perdida»", false},
        {zip_con(
             {{"xl/workbook.xml",
               "<workbook xmlns=\"" VELKOR_NS_HOJA "\" xmlns:r=\"" VELKOR_NS_REL "\">"
               R"(<sheets><sheet name="H" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
              {"xl/_rels/workbook.xml.rels",
               "<Relationships xmlns=\"" VELKOR_NS_PAQUETE "\">"
               R"(<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"}}),
         "le falta la parte «xl/worksheets/sheet1.xml»", false},
    };
    // The stage is checked from both sides: reaching the line after desde_memoria is wrong for an
    // `al_abrir` case, and landing in the catch is wrong for the others. Reading goes through
    // error_de, so its error becomes text instead of passing for an opening failure.
    for (const auto& c : casos) {
        std::string e;
        try {
            const auto libro = xlsx::LibroXlsx::desde_memoria(c.bytes);
            EXPECT_FALSE(c.al_abrir) << c.mensaje << ": se abrió";
            e = error_de([&] { leer_activa(libro); });
        } catch (const xlsx::ErrorXlsx& x) {
            EXPECT_TRUE(c.al_abrir) << c.mensaje << ": falló al abrir";
            e = x.what();
        }
        EXPECT_TRUE(contiene(e, c.mensaje)) << c.mensaje << " → " << e;
    }
}

TEST(Rechazos, DoctypeYEntidadesEnCualquierParte) {
    // Fully expanded, lol3 would be only 10 × 10 × 3 = 300 characters. No size limit could stop
    // that, so the rejection has to come from the declaration itself.
    const std::string bomba =
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>)";
    PartesLibro en_hoja;
    en_hoja.hoja =
        bomba +
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol3;</t></is></c></row></sheetData></worksheet>)";
    PartesLibro en_cadenas;
    en_cadenas.cadenas = bomba + "<sst><si><t>&lol3;</t></si></sst>";
    PartesLibro externa;
    externa.estilos =
        R"(<!DOCTYPE s [<!ENTITY x SYSTEM "file:///etc/passwd">]><styleSheet>&x;</styleSheet>)";
    // The same message is required whether the declaration is in the sheet, the shared strings or
    // the styles, and whether its entity is internal or points to an external file.
    for (const auto* p : {&en_hoja, &en_cadenas, &externa}) {
        const auto bytes = libro_a_mano(*p);
        const auto e = error_de([&] { leer_activa_de_bytes(bytes); });
        EXPECT_TRUE(contiene(e, "declaración DOCTYPE o de entidades")) << e;
    }
}

TEST(Rechazos, AnidamientoProfundo) {
    std::string hoja = "<worksheet xmlns=\"" VELKOR_NS_HOJA "\"><sheetData>";
    // None of the elements is closed, so the text is also malformed at its end. Expecting the
    // depth message proves that the parser stops on the way down, long before it gets there.
    for (int i = 0; i < 100000; ++i) hoja += "<a>";
    const auto e = error_de([&] { leer_activa_de_bytes(libro_con_hoja(hoja)); });
    EXPECT_TRUE(contiene(e, "anida elementos a más de 128 niveles")) << e;
}

TEST(Rechazos, ParteQueDescomprimeDemasiado) {
    // 3 MiB de datos reales con límite de 2 MiB: se corta al pasar el límite.
    std::string hoja = "<worksheet xmlns=\"" VELKOR_NS_HOJA "\"><sheetData>";
    // Row numbers and values change from row to row, which keeps the sheet from shrinking like a
    // run of one repeated character; here the size limit must trip, not the compression ratio.
    for (std::uint32_t f = 1; hoja.size() < (3u << 20); ++f)
        hoja += "<row r=\"" + std::to_string(f) + "\"><c r=\"A" + std::to_string(f) + "\"><v>" +
                std::to_string(f * 7919u) + "</v></c></row>";
    hoja += "</sheetData></worksheet>";
    xlsx::Limites lim;
    lim.max_bytes_hoja = 2u << 20;
    // Opening stays outside error_de on purpose: it must succeed, since the sheet's limit only
    // applies once the sheet is read.
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_con_hoja(hoja), lim);
    const auto e = error_de([&] { leer_activa(libro); });
    EXPECT_TRUE(contiene(e, "«xl/worksheets/sheet1.xml» del libro descomprime más de 2 MiB")) << e;
    // Con los límites normales la misma hoja se lee.
    EXPECT_EQ(error_de([&] { leer_activa_de_bytes(libro_con_hoja(hoja)); }), "");

    // Shared strings answer to max_bytes_parte, not to max_bytes_hoja, and are loaded on opening,
    // so here desde_memoria itself must throw.
    PartesLibro grande;
    grande.cadenas = "<sst xmlns=\"" VELKOR_NS_HOJA "\"><si><t>" + std::string(3u << 20, 'x') +
                     "</t></si></sst>";
    lim.max_bytes_parte = 1u << 20;
    EXPECT_TRUE(
        contiene(error_de([&] { xlsx::LibroXlsx::desde_memoria(libro_a_mano(grande), lim); }),
                 "«xl/sharedStrings.xml» del libro descomprime más de 1 MiB"));
}

TEST(Rechazos, BombaDeCompresion) {
    // 40 MiB de espacios comprimen más de 500 a 1: se corta por la tasa a los 8 MiB, sin
    // llegar al límite de tamaño.
    std::string hoja = "<worksheet xmlns=\"" VELKOR_NS_HOJA "\">" + std::string(40u << 20, ' ') +
                       "<sheetData/></worksheet>";
    const auto bytes = libro_con_hoja(hoja);
    // clear() alone keeps the capacity; shrink_to_fit asks for the 40 MiB to be given back before
    // reading starts.
    hoja.clear();
    hoja.shrink_to_fit();
    // Precondition of the test: 40 MiB packed into less than 1 MiB is a ratio above 40 to 1. Had
    // the entry been stored uncompressed, the ratio check would have nothing to detect.
    ASSERT_LT(bytes.size(), 1u << 20);
    const auto e = error_de([&] { leer_activa_de_bytes(bytes); });
    EXPECT_TRUE(contiene(e, "tasa de compresión sospechosa")) << e;
}

TEST(Rechazos, DemasiadasEntradas) {
    std::vector<std::pair<std::string, std::string>> entradas;
    // One entry more than the 10000 allowed. The ZIP holds no workbook part either, so the
    // expected message also shows that entries are counted before the workbook is looked for.
    for (int i = 0; i < 10001; ++i) entradas.emplace_back("x/" + std::to_string(i), "");
    const auto e = error_de([&] { xlsx::LibroXlsx::desde_memoria(zip_con(entradas)); });
    EXPECT_TRUE(contiene(e, "demasiadas partes (10001; se admiten hasta 10000)")) << e;
}

TEST(Rechazos, EntradaCifrada) {
    // The default parts make a good workbook, so the flag set by marcar_cifrado is the only reason
    // to reject it.
    PartesLibro p;
    const auto e =
        error_de([&] { xlsx::LibroXlsx::desde_memoria(marcar_cifrado(libro_a_mano(p))); });
    EXPECT_TRUE(contiene(e, "está cifrada")) << e;
}

TEST(Rechazos, TamanosDelEncabezadoQueMienten) {
    // Cada entrada declara 5 bytes descomprimidos; la hoja real ocupa 3 MiB. El límite se
    // aplica a los bytes que de verdad salen, no a lo que dice el encabezado.
    std::string hoja = "<worksheet xmlns=\"" VELKOR_NS_HOJA "\"><sheetData>";
    for (std::uint32_t f = 1; hoja.size() < (3u << 20); ++f)
        hoja +=
            "<row r=\"" + std::to_string(f) + "\"><c><v>" + std::to_string(f) + "</v></c></row>";
    hoja += "</sheetData></worksheet>";
    std::string z = libro_con_hoja(hoja);
    // The uncompressed size is at offset 22 of a local header and offset 24 of a central record.
    // Both are changed to the same value so that the two headers do not contradict each other. The
    // explicit length 4 is needed because the little-endian 5 contains zero bytes, where a plain
    // literal would be cut.
    for (std::size_t i = 0; i + 30 < z.size(); ++i) {
        if (z.compare(i, 4, "PK\x03\x04") == 0) z.replace(i + 22, 4, std::string("\x05\0\0\0", 4));
        if (z.compare(i, 4, "PK\x01\x02") == 0) z.replace(i + 24, 4, std::string("\x05\0\0\0", 4));
    }
    xlsx::Limites lim;
    lim.max_bytes_hoja = 1u << 20;
    std::string e;
    // Either stage may reject the file, so both errors end up in `e`. What matters is that the
    // message is the 1 MiB limit and not a complaint about the false sizes.
    try {
        const auto libro = xlsx::LibroXlsx::desde_memoria(z, lim);
        e = error_de([&] { leer_activa(libro); });
    } catch (const xlsx::ErrorXlsx& x) {
        e = x.what();
    }
    EXPECT_TRUE(contiene(e, "descomprime más de 1 MiB")) << e;
}

TEST(Rechazos, ZipTruncadoOConBytesCambiados) {
    // The central directory is at the end of a ZIP, so half a file has lost it. Only the fact of
    // being rejected is checked, not the wording.
    const std::string bueno = libro_a_mano(PartesLibro{});
    EXPECT_NE(error_de([&] { xlsx::LibroXlsx::desde_memoria(bueno.substr(0, bueno.size() / 2)); }),
              "");
    // Cada byte cambiado a su turno: nunca un fallo que no sea ErrorXlsx.
    for (std::size_t i = 0; i < bueno.size(); i += 7) {
        // Each round starts from a fresh copy, so there is one altered byte at a time, at
        // positions 0, 7, 14 and so on. XOR with a nonzero value guarantees that the byte really
        // changes.
        std::string z = bueno;
        z[i] = static_cast<char>(z[i] ^ 0x5A);
        try {
            // A successful read is accepted too, because some bytes do not affect the result. Any
            // other exception type escapes the catch and fails the test.
            leer_activa_de_bytes(z);
        } catch (const xlsx::ErrorXlsx&) {
        }
    }
}

TEST(Rechazos, TextoDeCeldaDesmedido) {
    PartesLibro p;
    // The text is split into two runs of 3000 bytes. Neither passes the 5000 limit alone, but
    // together they make 6000, so the limit must count the accumulated text of the cell.
    p.datos = R"(<row r="1"><c r="B1" t="inlineStr"><is><r><t>)" + std::string(3000, 'a') +
              "</t></r><r><t>" + std::string(3000, 'b') + "</t></r></is></c></row>";
    xlsx::Limites lim;
    lim.max_bytes_celda = 5000;
    const auto libro = xlsx::LibroXlsx::desde_memoria(libro_a_mano(p), lim);
    const auto e = error_de([&] { leer_activa(libro); });
    EXPECT_TRUE(
        contiene(e, "La celda B1 de la parte «xl/worksheets/sheet1.xml» tiene un texto de más de"))
        << e;
    // Exactly 6000 bytes with a limit of 6000 is accepted: the limit is inclusive. en(1, 2) is row
    // 1, column 2, that is, B1.
    lim.max_bytes_celda = 6000;
    EXPECT_EQ(
        leer_activa(xlsx::LibroXlsx::desde_memoria(libro_a_mano(p), lim)).en(1, 2)->texto.size(),
        6000u);
}

TEST(Rechazos, MasHojasORelacionesQuePartes) {
    std::string hojas;
    // The 20 entries repeat the same name and relationship, so a few bytes of XML could demand the
    // same sheet many times without adding parts to the ZIP.
    for (int i = 0; i < 20; ++i) hojas += "<sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/>";
    PartesLibro muchas_hojas;
    muchas_hojas.libro = "<workbook xmlns=\"" VELKOR_NS_HOJA "\" xmlns:r=\"" VELKOR_NS_REL
                         "\"><sheets>" +
                         hojas + "</sheets></workbook>";
    xlsx::Limites lim;
    // max_entradas bounds ZIP entries, declared sheets and relationships alike. The hand-made book
    // must therefore stay within 10 parts, or the error would be about those instead.
    lim.max_entradas = 10;
    EXPECT_TRUE(
        contiene(error_de([&] { xlsx::LibroXlsx::desde_memoria(libro_a_mano(muchas_hojas), lim); }),
                 "declara más de 10 hojas"));
    std::string rels;
    for (int i = 0; i < 20; ++i)
        rels += "<Relationship Id=\"r" + std::to_string(i) + "\" Type=\"x/y\" Target=\"a.xml\"/>";
    // This ZIP has a single entry, well under the limit, so only the 20 relationships inside it
    // can trip the check. Their target does not exist, but the count is rejected first.
    const auto z = zip_con({{"_rels/.rels", "<Relationships xmlns=\"" VELKOR_NS_PAQUETE "\">" +
                                                rels + "</Relationships>"}});
    EXPECT_TRUE(contiene(error_de([&] { xlsx::LibroXlsx::desde_memoria(z, lim); }),
                         "«_rels/.rels» del libro declara más de 10 relaciones"));
}

namespace {

// Hoja de unos 3 MiB; la fila `fila` lleva `especial` en vez de sus celdas.
std::string hoja_grande(std::uint32_t fila = 0, const std::string& especial = "") {
    std::string hoja = "<worksheet xmlns=\"" VELKOR_NS_HOJA "\"><sheetData>";
    // Rows count from 1, so the default `fila` of 0 matches none and gives a sound sheet. The loop
    // stops by size, not by row count, so a shorter `especial` may shift the total slightly.
    for (std::uint32_t f = 1; hoja.size() < (3u << 20); ++f) {
        const std::string n = std::to_string(f);
        hoja += "<row r=\"" + n + "\">";
        hoja += f == fila ? especial
                          : "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>texto " + n +
                                "</t></is></c><c r=\"B" + n + "\"><v>" + std::to_string(f * 7919u) +
                                ".5</v></c>";
        hoja += "</row>";
    }
    return hoja + "</sheetData></worksheet>";
}

// Cambia la suma de comprobación de la entrada `nombre` en su encabezado local y en el
// índice central, que así siguen concordando: solo la descompresión lo nota, al final.
std::string cambiar_crc(std::string z, const std::string& nombre) {
    // The name follows the fixed part of each header: 30 bytes in the local one, 46 in the central
    // one. The bound covers the longer case. The checksum is at offsets 14 and 16 respectively,
    // and the same XOR on its low byte keeps both copies equal.
    for (std::size_t i = 0; i + 46 + nombre.size() < z.size(); ++i) {
        if (z.compare(i, 4, "PK\x03\x04") == 0 && z.compare(i + 30, nombre.size(), nombre) == 0)
            z[i + 14] = static_cast<char>(z[i + 14] ^ 0x55);
        if (z.compare(i, 4, "PK\x01\x02") == 0 && z.compare(i + 46, nombre.size(), nombre) == 0)
            z[i + 16] = static_cast<char>(z[i + 16] ^ 0x55);
    }
    return z;
}

// La hoja activa entera (cada campo de cada celda y el resumen), o el mensaje del rechazo.
std::string lectura(const std::string& bytes, xlsx::Limites lim) {
    std::string r;
    try {
        const auto h = leer_activa(xlsx::LibroXlsx::desde_memoria(bytes, lim));
        for (const auto& c : h.celdas) {
            char numero[64];
            // %a writes the double in hexadecimal without rounding, so two readings give the same
            // text only if the numbers match exactly. Decimal output could hide a difference in
            // the last bits.
            std::snprintf(numero, sizeof numero, "%a", c.valor.numero);
            r += std::to_string(c.fila) + "," + std::to_string(c.columna) + "," +
                 std::to_string(static_cast<int>(c.valor.tipo)) + "," + numero + "," +
                 std::to_string(c.valor.entero) + c.valor.texto + "\n";
        }
        // "fin" is added only after a complete reading, and "rechazo: " only after an error, so
        // the caller can tell the two outcomes apart from the text alone.
        r += "fin " + std::to_string(h.resumen.ultima_fila) + "," +
             std::to_string(h.resumen.ultima_columna);
    } catch (const xlsx::ErrorXlsx& e) {
        r = std::string("rechazo: ") + e.what();
    }
    return r;
}

}  // namespace

TEST(Rechazos, LaDescompresionEnOtroHiloLeeYFallaIgualQueEnUno) {
    // Con una hoja grande la descompresión va adelantada en otro hilo: lo leído y el primer
    // error deben ser los de la lectura en un solo hilo, sea de XML, de una celda, de la
    // suma de comprobación (que solo se sabe al final) o del límite de tamaño, y en
    // cualquier orden entre ellos.
    const std::string hoja = "xl/worksheets/sheet1.xml";
    // A cell with no type attribute is numeric, so "12x" is well-formed XML with an invalid value:
    // an error of the cell, not of the parser.
    auto celda_mala = [](std::uint32_t f) {
        return "<c r=\"B" + std::to_string(f) + "\"><v>12x</v></c>";
    };
    const std::string grande = hoja_grande();
    // The row count serves to place errors by size. With 3 MiB of rows, 19/30 of them is about 1.9
    // MiB, just short of the 2 MiB limit, while `final` falls near 3 MiB, well past it. The margin
    // of 5 rows keeps `final` inside the sheet even if the special row changes the total a little.
    std::uint32_t filas = 0;
    for (std::size_t i = grande.find("<row"); i != std::string::npos;
         i = grande.find("<row", i + 1))
        ++filas;
    // Justo antes de los 2 MiB del límite, con la descompresión ya llegando a él.
    const std::uint32_t mitad = filas / 2, antes_del_limite = filas * 19 / 30, final = filas - 5;
    const auto sana = libro_con_hoja(grande);
    // `max_bytes_hoja` of 0 means leaving the default limit. Some cases carry two faults, and
    // `mensaje` names the one that comes first in the sheet: the checksum loses to broken XML
    // because it is only known at the end, and the size limit wins or loses by where the bad cell
    // lies.
    struct Caso {
        const char* que;
        std::string bytes;
        std::uint64_t max_bytes_hoja;
        const char* mensaje;  // nullptr: se lee
    } casos[] = {
        {"sana", sana, 0, nullptr},
        {"XML roto al principio", libro_con_hoja(hoja_grande(2, "<c>")), 0, "no es XML válido"},
        {"celda mala a la mitad", libro_con_hoja(hoja_grande(mitad, celda_mala(mitad))), 0,
         "de la parte «xl/worksheets/sheet1.xml» tiene un número no válido («12x»)"},
        {"XML roto al final", libro_con_hoja(hoja_grande(final, "</x>")), 0,
         "tiene etiquetas que no cierran"},
        {"suma de comprobación", cambiar_crc(sana, hoja), 0, "no pasa la suma de comprobación"},
        {"XML roto antes de la suma", cambiar_crc(libro_con_hoja(hoja_grande(final, "</x>")), hoja),
         0, "tiene etiquetas que no cierran"},
        {"límite", sana, 2u << 20, "descomprime más de 2 MiB"},
        {"celda mala antes del límite",
         libro_con_hoja(hoja_grande(antes_del_limite, celda_mala(antes_del_limite))), 2u << 20,
         "tiene un número no válido"},
        {"límite antes de la celda mala", libro_con_hoja(hoja_grande(final, celda_mala(final))),
         2u << 20, "descomprime más de 2 MiB"},
    };
    for (const auto& c : casos) {
        xlsx::Limites en_un_hilo, aparte;
        // A threshold that no sheet size exceeds keeps decompression in the reading thread.
        // `aparte` keeps the default threshold, and that is the only difference between the two.
        en_un_hilo.inflado_aparte_desde = UINT64_MAX;
        if (c.max_bytes_hoja) en_un_hilo.max_bytes_hoja = aparte.max_bytes_hoja = c.max_bytes_hoja;
        // The single-thread result is the reference. Once the other reading has been found equal,
        // checking the expected message on `uno` covers both. Failure output is cut to 300
        // characters because a complete reading lists all the cells of the sheet.
        const std::string uno = lectura(c.bytes, en_un_hilo);
        EXPECT_EQ(lectura(c.bytes, aparte), uno) << c.que;
        if (c.mensaje)
            EXPECT_TRUE(contiene(uno, std::string("rechazo: ")) && contiene(uno, c.mensaje))
                << c.que << " → " << uno.substr(0, 300);
        else
            EXPECT_TRUE(contiene(uno, "fin ")) << c.que << " → " << uno.substr(0, 300);
    }
}

// Genera las semillas de fuzz/corpus/: libros reales hechos con libxlsxwriter (tal cual y
// vueltos a empaquetar sin compresión, para que las mutaciones caigan sobre el XML), sus
// partes XML para fuzz_xlsx_partes, y entradas pequeñas para los demás objetivos.
//
// Uso, en una construcción de fuzzing:  build-fuzz/generar_semillas fuzz/corpus
#include <xlsxwriter.h>
#include <zip.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "zip_escritor.h"

namespace fs = std::filesystem;
using velkor::pruebas::EntradaZip;

namespace {

// Creates the corpus folder when needed and replaces an existing seed. Binary mode keeps line
// endings and NUL bytes as given.
void guardar(const fs::path& ruta, const std::string& bytes) {
    fs::create_directories(ruta.parent_path());
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Partes del zip en orden del archivo.
std::vector<std::pair<std::string, std::string>> partes(const fs::path& ruta) {
    int err = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
    if (!z) throw std::runtime_error("zip_open");
    std::vector<std::pair<std::string, std::string>> r;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        // st.size is the uncompressed size and zip_fread delivers inflated bytes, so the buffer
        // takes the whole part.
        std::string datos(st.size, '\0');
        zip_fread(f, datos.data(), st.size);
        zip_fclose(f);
        // st.name belongs to the open archive; it is copied into a std::string here, before
        // zip_discard releases it.
        r.emplace_back(st.name, std::move(datos));
    }
    zip_discard(z);
    return r;
}

// Writes the same report in either mode. With constant memory, libxlsxwriter flushes a row once a
// later one starts and stores strings inside the sheet instead of the shared table, so cells must
// be written in row order.
void escribir_reporte(const fs::path& ruta, bool memoria_constante) {
    lxw_workbook_options op{};
    op.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(ruta.c_str(), &op);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
    lxw_format* fecha = workbook_add_format(wb);
    format_set_num_format(fecha, "yyyy-mm-dd hh:mm:ss");
    // Rows and columns count from 0 in this library: row 13 below is row 14 of the sheet, and
    // column 5 is F.
    worksheet_write_string(ws, 0, 0, "Reporte de información exógena", nullptr);
    worksheet_write_string(ws, 2, 0, "Año al que se refiere la consulta:", nullptr);
    worksheet_write_number(ws, 2, 2, 2024, nullptr);
    worksheet_write_string(ws, 3, 0, "Identificación:", nullptr);
    worksheet_write_string(ws, 3, 1, "CC 1.020.304.050", nullptr);
    worksheet_write_string(ws, 3, 2, "None", nullptr);
    worksheet_write_string(ws, 4, 0, "Nombres / Razón Social:", nullptr);
    worksheet_write_string(ws, 4, 2, "  MARÍA JOSÉ PEÑA ÁLVAREZ  ", nullptr);
    const char* titulos[] = {"", "Tercero", "", "", "Detalle", "Valor", "Uso", "Información"};
    // Starts at column B, so titulos[0] is unused. Empty titles leave no cell, because the library
    // ignores an empty string without a format.
    for (int c = 1; c < 8; ++c) worksheet_write_string(ws, 13, c, titulos[c], nullptr);
    worksheet_write_string(ws, 14, 1, "BANCOLOMBIA S.A.", nullptr);
    worksheet_write_string(ws, 14, 4, "Saldo a 31 de diciembre", nullptr);
    worksheet_write_number(ws, 14, 5, 15234567.89, nullptr);
    worksheet_write_string(ws, 14, 6, "Cuenta de ahorros", nullptr);
    worksheet_write_string(ws, 15, 1, "DAVIVIENDA", nullptr);
    worksheet_write_string(ws, 15, 4, "Intereses", nullptr);
    worksheet_write_string(ws, 15, 5, "$ 1.234.567,89", nullptr);
    worksheet_write_string(ws, 16, 4, "Tope de facturación", nullptr);
    // The library does not calculate formulas, so the stored result is given by hand: 15234567.89
    // + 1234567.89 = 16469135.78, although F16 holds its amount as text.
    worksheet_write_formula_num(ws, 16, 5, "=F15+F16", nullptr, 16469135.78);
    worksheet_write_boolean(ws, 17, 1, 1, nullptr);
    worksheet_write_string(ws, 17, 4, "Patrimonio bruto", nullptr);
    worksheet_write_number(ws, 17, 5, 0, nullptr);
    lxw_datetime dt = {2024, 12, 31, 23, 59, 58.0};
    worksheet_write_datetime(ws, 18, 1, &dt, fecha);
    // Written as a string, so it stays text that begins with an equals sign and does not become a
    // formula.
    worksheet_write_string(ws, 18, 4, "=HIPERVINCULO()", nullptr);
    worksheet_write_number(ws, 18, 5, 1e-7, nullptr);
    worksheet_write_string(ws, 18, 7, "Placa ABC123", nullptr);
    // Merging does not work in constant memory mode, so only the normal variant has a merged
    // range.
    if (!memoria_constante) worksheet_merge_range(ws, 19, 1, 19, 4, "Combinada", nullptr);
    worksheet_write_formula_str(ws, 20, 5, "=1/0", nullptr, "#DIV/0!");
    // Writes the file and frees the workbook with its sheets and formats; none of those pointers
    // may be used afterwards.
    workbook_close(wb);
}

void escribir_dos_hojas(const fs::path& ruta) {
    lxw_workbook* wb = workbook_new(ruta.c_str());
    lxw_worksheet* a = workbook_add_worksheet(wb, "Primera");
    lxw_worksheet* b = workbook_add_worksheet(wb, "Activa");
    worksheet_write_string(a, 0, 0, "no es la activa", nullptr);
    worksheet_write_string(b, 14, 1, "Tercero", nullptr);
    worksheet_write_number(b, 14, 5, 42, nullptr);
    // The last cell a sheet can have, XFD1048576, given as indexes from 0.
    worksheet_write_string(b, 1048575, 16383, "esquina", nullptr);
    // Makes the second sheet the active one, so a reader that simply takes the first gets the
    // wrong data.
    worksheet_activate(b);
    workbook_close(wb);
}

void escribir_vacio(const fs::path& ruta) {
    lxw_workbook* wb = workbook_new(ruta.c_str());
    workbook_add_worksheet(wb, nullptr);
    workbook_close(wb);
}

// El mismo libro con cada parte guardada sin comprimir, sin el tema ni las propiedades del
// documento (que el lector no mira): semillas pequeñas cuyo XML muta directamente.
std::string sin_compresion(const fs::path& ruta) {
    std::vector<EntradaZip> e;
    for (auto& [nombre, datos] : partes(ruta)) {
        if (nombre.starts_with("docProps/") || nombre.starts_with("xl/theme/")) continue;
        e.push_back({nombre, datos, false});
    }
    return velkor::pruebas::zip_en_memoria(e);
}

// Hoja activa, cadenas compartidas, estilos y libro, separados por NUL.
std::string partes_xml(const fs::path& ruta, const std::string& hoja) {
    // Indexing by name gives an empty string for a part the package lacks, so the separators still
    // hold the other pieces in place. Each '\0' is a char; the literal "\0" would append nothing.
    std::map<std::string, std::string> m;
    for (auto& [nombre, datos] : partes(ruta)) m[nombre] = datos;
    return m["xl/worksheets/" + hoja] + '\0' + m["xl/sharedStrings.xml"] + '\0' +
           m["xl/styles.xml"] + '\0' + m["xl/workbook.xml"];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s CARPETA_CORPUS\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    // The process id keeps simultaneous runs from sharing a folder.
    const fs::path tmp =
        fs::temp_directory_path() / ("velkor-semillas-" + std::to_string(getpid()));
    fs::create_directories(tmp);

    // Pairs each workbook with the file of its active sheet, which is sheet2.xml for dos_hojas.
    struct Libro {
        const char* nombre;
        std::string hoja;
    };
    escribir_reporte(tmp / "reporte.xlsx", false);
    escribir_reporte(tmp / "reporte_memoria_constante.xlsx", true);
    escribir_dos_hojas(tmp / "dos_hojas.xlsx");
    escribir_vacio(tmp / "vacio.xlsx");
    for (const Libro& l :
         {Libro{"reporte", "sheet1.xml"}, Libro{"reporte_memoria_constante", "sheet1.xml"},
          Libro{"dos_hojas", "sheet2.xml"}, Libro{"vacio", "sheet1.xml"}}) {
        const fs::path origen = tmp / (std::string(l.nombre) + ".xlsx");
        for (const char* objetivo : {"xlsx", "reporte"}) {
            guardar(corpus / objetivo / (std::string(l.nombre) + ".xlsx"), leer(origen));
            guardar(corpus / objetivo / (std::string(l.nombre) + "_sin_compresion.xlsx"),
                    sin_compresion(origen));
        }
        guardar(corpus / "xlsx_partes" / l.nombre, partes_xml(origen, l.hoja));
    }

    guardar(corpus / "csv" / "rag",
            "Consecutivo;Nombre / Razón Social;Detalle;Documento Requerido;Grupo;Subgrupo\r\n"
            "1;BANCOLOMBIA;Saldo;Certificado Tributario [A.G];Activos;Bancos\r\n"
            "2;GLOBAL;\"Intereses; rendimientos\";\"Certificado \"\"X\"\"\";Ingresos;Rentas de "
            "Capital\r\n");
    // Mixes a byte order mark, a line break inside quotes, a blank line, padded fields and a lone
    // carriage return.
    guardar(corpus / "csv" / "comas_bom", "\xEF\xBB\xBFPalabra,Campo,\"a\nb\"\n\n  x , y \r z");
    // Leaves a quote open and ends with a valid two-byte UTF-8 character followed by a lone 0xF1,
    // which is not valid UTF-8.
    guardar(corpus / "csv" / "comilla_abierta", "a;b\n\"sin cerrar;c\nd\xC3\xB1\xF1");
    // The explicit length keeps the leading NUL, where a plain literal would end.
    guardar(corpus / "csv_ida_vuelta" / "nuevo", std::string("\x00", 1) +
                                                     "1\x1F"
                                                     "BANCO\x1F"
                                                     "Saldo; a favor\x1E"
                                                     "2\x1F  \x1F\"q\"");
    // The literal is split because a hex escape takes every hex digit that follows: "\x051" would
    // be a single escape.
    guardar(corpus / "csv_ida_vuelta" / "comas_sin_salto",
            "\x05"
            "1\x1F"
            "a,b\x1F"
            "linea\r\nlinea\x1E"
            " ");
    guardar(corpus / "anos" / "formas",
            "\x07\xE9"
            "Certificado [A.G] y [A.G. - 1], [ a.g.+1] [AG] Radicado 20251130");
    guardar(corpus / "anos" / "ano_corto", std::string("\x00\x01", 2) + "[AG-[AG]] 0 1 2");
    guardar(corpus / "tokenizar" / "textos",
            "BANCO UNO Saldo\nSALDO A FAVOR\nPensión voluntaria COMPAÑÍA S.A.S.\nStraße 5004");
    // limpiar_valor: el primer byte elige el tipo (ver comprobar_reporte.cpp).
    guardar(corpus / "limpiar_valor" / "texto_miles", "\x01$ 1.234.567,89");
    guardar(corpus / "limpiar_valor" / "texto_punto",
            "\x01"
            "0.125");
    guardar(corpus / "limpiar_valor" / "texto_exponente", "\x01-1.5e-05");
    // Length 9 keeps the zero bytes after the type byte.
    guardar(corpus / "limpiar_valor" / "numero",
            std::string("\x02\x00\x00\x00\x00\x00\x00\xF0\x3F", 9));
    guardar(corpus / "limpiar_valor" / "fecha",
            std::string("\x04\x00\x00\x00\x00\x40\xE2\xE6\x40", 9));
    // Goes last, since every workbook seed is read from this folder.
    fs::remove_all(tmp);
    return 0;
}

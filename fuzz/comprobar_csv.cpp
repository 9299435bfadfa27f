/*
 * Tests the CSV reader and the CSV appender by running them on arbitrary bytes and judging what
 * comes back. In the first check the bytes become a temporary file, the table read from it must
 * satisfy general rules, and for plain ASCII input it must also equal the output of a small parser
 * written independently here. In the second check the bytes are cut into records and appended one
 * by one, while a prediction of how each should be read is collected; the file is then read once
 * and compared with the prediction. Both return an empty string on success and a description
 * otherwise.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "conocimiento/csv.h"
#include "texto/texto.h"

namespace velkor::comprobar {

namespace {

// Binary mode keeps CR and LF exactly as given. The stream closes when the function returns, so
// the bytes are on file before the reader opens it.
void escribir_archivo(const std::string& ruta, std::string_view bytes) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Decides whether the reference parser may judge an input. Empty input passes, so an empty file is
// compared too and must give an empty table.
bool solo_ascii_simple(std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (!((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r')) return false;
    }
    return true;
}

bool blanco_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string recortar_ascii(std::string_view s) {
    std::size_t a = 0, z = s.size();
    while (a < z && blanco_ascii(s[a])) ++a;
    while (z > a && blanco_ascii(s[z - 1])) --z;
    return std::string(s.substr(a, z - a));
}

// Lector de referencia, escrito aparte a partir de las reglas y solo para texto ASCII
// (donde decodificar no cambia nada y el espacio en blanco es espacio, tab, CR y LF).
conocimiento::TablaCsv referencia(std::string_view s) {
    // Works in two phases: split into physical lines, dropping blank ones and rejoining the rest
    // with LF, then parse cells from the rejoined text. Because the split ignores quotes, a blank
    // line inside a quoted cell disappears as well.
    std::vector<std::string_view> lineas;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t k = i;
        while (k < s.size() && s[k] != '\r' && s[k] != '\n') ++k;
        lineas.push_back(s.substr(i, k - i));
        // CR LF counts as one break: in "a\r\nb" k stops at 1, moves to 2, and the next line
        // starts at 3. A lone CR or a lone LF also ends a line.
        if (k < s.size() && s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') ++k;
        i = k + 1;
    }
    std::string texto;
    bool hay = false;
    char delim = ';';
    for (const std::string_view l : lineas) {
        if (recortar_ascii(l).empty()) continue;
        if (!hay) {
            std::size_t pc = 0, co = 0;
            for (char c : l) {
                pc += c == ';';
                co += c == ',';
            }
            // Only the first non-blank line chooses the delimiter, counting inside quotes too. A
            // tie goes to the semicolon, so "a,b;c" splits into "a,b" and "c", and a line with
            // neither character also selects it.
            delim = pc >= co ? ';' : ',';
            hay = true;
        }
        texto.append(l);
        texto.push_back('\n');
    }
    conocimiento::TablaCsv tabla;
    if (!hay) return tabla;
    const std::size_t n = texto.size();
    std::size_t p = 0;
    conocimiento::FilaCsv fila;
    for (;;) {
        std::string celda;
        // A quote opens a quoted cell only as the very first character. After a leading space it
        // is ordinary text.
        if (p < n && texto[p] == '"') {
            ++p;
            while (p < n) {
                if (texto[p] == '"') {
                    if (p + 1 < n && texto[p + 1] == '"') {
                        celda.push_back('"');
                        p += 2;
                        continue;
                    }
                    // Text between the closing quote and the next delimiter still belongs to the
                    // cell, so "x"y reads as xy.
                    ++p;
                    break;
                }
                celda.push_back(texto[p++]);
            }
        }
        while (p < n && texto[p] != delim && texto[p] != '\n') celda.push_back(texto[p++]);
        fila.push_back(recortar_ascii(celda));
        // Kept lines end in LF, so the text runs out here only when a quote was never closed. The
        // cell has then swallowed the rest, and the pending row is stored after the loop.
        if (p >= n) break;
        if (texto[p] == delim) {
            ++p;
            continue;
        }
        ++p;
        tabla.push_back(std::move(fila));
        fila.clear();
        // The normal end, just after the last LF. Going round again would add a row holding one
        // empty cell.
        if (p >= n) return tabla;
    }
    tabla.push_back(std::move(fila));
    return tabla;
}

std::string mostrar_tabla(const conocimiento::TablaCsv& t) {
    std::string r = "[";
    for (const auto& f : t) {
        r += "[";
        for (const auto& c : f) r += mostrar(c, 40) + ",";
        r += "]";
        if (r.size() > 600) return r + "...";
    }
    return r + "]";
}

}  // namespace

std::string csv(std::string_view bytes) {
    const std::string ruta = ruta_temporal("entrada.csv");
    escribir_archivo(ruta, bytes);
    conocimiento::TablaCsv tabla;
    try {
        tabla = conocimiento::leer_csv_universal(ruta);
    } catch (const std::exception& e) {
        return std::string("leer_csv_universal lanzó: ") + e.what();
    } catch (...) {
        return "leer_csv_universal lanzó algo que no es std::exception";
    }
    std::remove(ruta.c_str());

    // A single NUL anywhere makes the whole file unreadable, which must show as an empty table and
    // not as an exception.
    if (bytes.find('\0') != std::string_view::npos && !tabla.empty())
        return "un archivo con NUL no dio la tabla vacía";
    for (std::size_t f = 0; f < tabla.size(); ++f) {
        if (tabla[f].empty()) return "registro " + std::to_string(f) + " sin celdas";
        for (const std::string& c : tabla[f]) {
            if (!utf8_bien_formado(c)) return "celda con UTF-8 mal formado: " + mostrar(c);
            if (c.find('\0') != std::string::npos) return "celda con NUL";
            if (texto::recortar(c) != c) return "celda sin recortar: " + mostrar(c);
            if (texto::longitud(c) > 131072) return "celda de más de 131.072 caracteres";
        }
    }
    // The byte order mark is set aside first, so a file with only that mark and blanks counts as
    // blank and must give no records.
    std::string_view sin_bom = bytes;
    if (sin_bom.substr(0, 3) == "\xEF\xBB\xBF") sin_bom.remove_prefix(3);
    if (!tabla.empty() && texto::recortar(texto::decodificar_utf8(sin_bom)).empty())
        return "un archivo de solo espacio en blanco dio registros";

    if (solo_ascii_simple(bytes)) {
        const conocimiento::TablaCsv esperada = referencia(bytes);
        if (tabla != esperada) {
            return "la tabla difiere de la de referencia para " + mostrar(bytes) +
                   "\n  leída:    " + mostrar_tabla(tabla) +
                   "\n  esperada: " + mostrar_tabla(esperada);
        }
    }
    return "";
}

namespace {

// Lo que debe leerse de vuelta de una celda escrita: las líneas en blanco interiores de una
// celda entre comillas desaparecen (el lector las quita antes de analizar), cada salto
// vuelve como un LF, lo mal formado como U+FFFD, y todo recortado.
std::string celda_esperada(std::string_view cruda) {
    // Decoding comes before splitting, so malformed bytes are already U+FFFD when blank pieces are
    // judged. For "a\n\nb" the pieces are "a", "" and "b"; the middle one is dropped and the
    // result is "a\nb". For "a\r\n" the pieces are "a" and "", and the final trim leaves "a".
    const std::string c = texto::decodificar_utf8(cruda);
    std::vector<std::string> trozos;
    std::size_t i = 0;
    for (;;) {
        std::size_t k = c.find_first_of("\r\n", i);
        if (k == std::string::npos) {
            trozos.push_back(c.substr(i));
            break;
        }
        trozos.push_back(c.substr(i, k - i));
        if (c[k] == '\r' && k + 1 < c.size() && c[k + 1] == '\n') ++k;
        i = k + 1;
    }
    std::string r = trozos.front();
    for (std::size_t t = 1; t < trozos.size(); ++t) {
        // El primer y el último trozo comparten línea con el resto del registro.
        const bool interior = t + 1 < trozos.size();
        if (interior && texto::recortar(trozos[t]).empty()) continue;
        r += "\n" + trozos[t];
    }
    return texto::recortar(r);
}

}  // namespace

// The first byte selects the starting file through its low three bits, and the rest is split into
// records by 0x1E and cells by 0x1F. With 5 the file has commas and no final break, with 2 it has
// semicolons and a final CR LF, and with 0 or 4 there is no file.
std::string csv_ida_vuelta(std::string_view bytes) {
    if (bytes.empty()) return "";
    const auto modo = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    const std::string ruta = ruta_temporal("ida_vuelta.csv");
    // The path is reused between calls, so a leftover file would spoil the modes that must start
    // with none.
    std::remove(ruta.c_str());
    const conocimiento::FilaCsv encabezado = {"Consecutivo", "Nombre", "Detalle"};
    conocimiento::TablaCsv esperada;
    // Archivo previo: con comas o con punto y coma, con o sin salto al final.
    if (modo & 3) {
        const char d = (modo & 1) ? ',' : ';';
        std::string previo = "Consecutivo" + std::string(1, d) + "Nombre" + d + "Detalle";
        if (!(modo & 4)) previo += "\r\n";
        escribir_archivo(ruta, previo);
    }
    // The header is expected in either case: written above as the earlier file, or created by the
    // first append from the same names.
    esperada.push_back(encabezado);

    const auto registros = partir(bytes, '\x1E');
    for (std::size_t r = 0; r < registros.size() && r < 8; ++r) {
        conocimiento::FilaCsv celdas;
        const auto trozos = partir(registros[r], '\x1F');
        for (std::size_t k = 0; k < trozos.size() && k < 8; ++k) {
            std::string c(trozos[k]);
            // NUL is removed because one would make the reader return an empty table for the whole
            // file, hiding the result for the other cells.
            std::erase(c, '\0');
            celdas.push_back(std::move(c));
        }
        try {
            conocimiento::agregar_registro_csv(ruta, encabezado, celdas);
        } catch (const std::exception& e) {
            return std::string("agregar_registro_csv lanzó: ") + e.what();
        }
        conocimiento::FilaCsv leida;
        // A lone cell of spaces is written as a blank line and predicts no record. A lone "\n"
        // also trims to nothing, but it contains a break, so a record with one empty cell is still
        // expected.
        for (const auto& c : celdas) leida.push_back(celda_esperada(c));
        // Un registro de una sola celda en blanco es una línea en blanco: no se lee.
        if (leida.size() == 1 && leida[0].empty() &&
            celdas[0].find_first_of("\r\n\";,") == std::string::npos)
            continue;
        esperada.push_back(std::move(leida));
    }
    conocimiento::TablaCsv tabla;
    try {
        tabla = conocimiento::leer_csv_universal(ruta);
    } catch (...) {
        return "leer_csv_universal lanzó";
    }
    std::remove(ruta.c_str());
    if (tabla != esperada) {
        return "lo agregado no se lee de vuelta (modo " + std::to_string(modo & 7) +
               ")\n  leída:    " + mostrar_tabla(tabla) +
               "\n  esperada: " + mostrar_tabla(esperada);
    }
    return "";
}

}  // namespace velkor::comprobar

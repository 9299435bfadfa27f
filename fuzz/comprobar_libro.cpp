/*
 * Tests the writing of the Libro Maestro by generating it from arbitrary bytes, reading it back
 * and comparing. Bytes that do not start with "PK" become the texts of the records and the source
 * report is absent; otherwise they are saved as the report, parsed, and its rows become the
 * records. The written book is checked for sheets, third-party names and, where possible, an exact
 * copy of the report's active sheet. On the report path a second book is then made from a
 * single-pass reading and must match the first, so the first file has to stay in place until the
 * end.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "comprobaciones.h"
#include "comprobar_comun.h"
#include "libro/libro.h"
#include "reporte/reporte.h"
#include "texto/texto.h"
#include "xlsx/xlsx.h"

namespace velkor::comprobar {

namespace {

using MapaCeldas = std::map<std::pair<std::uint32_t, std::uint32_t>, xlsx::Valor>;

// Cells of type vacio are left out, so a cell reported as empty and one not reported at all
// compare the same. The map is ordered by row and then column, which lets two sheets be compared
// in step.
MapaCeldas celdas_de(const xlsx::LibroXlsx& l, std::size_t hoja) {
    MapaCeldas m;
    l.recorrer_hoja(hoja, [&](const xlsx::Celda& c) {
        if (c.valor.tipo != xlsx::TipoValor::vacio) m[{c.fila, c.columna}] = c.valor;
    });
    return m;
}

// The tolerance is relative: for values near 1,000,000 it allows a difference of about 1e-8.
// Rounding to 16 digits stays well below that. Testing equality first also accepts two equal
// infinities, whose difference would be NaN.
bool casi_igual(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

// La copia guarda cada valor de la hoja activa en su sitio y con su tipo. Los números salen
// con 16 cifras (lo que escribe libxlsxwriter) y las fechas con su hora al milisegundo.
std::string comparar_copia(const MapaCeldas& origen, const MapaCeldas& copia) {
    // This pass finds values that were lost or changed. It cannot see extra ones, which is why the
    // copy is walked afterwards.
    for (const auto& [pos, v] : origen) {
        const std::string donde = " en la fila " + std::to_string(pos.first) + ", columna " +
                                  std::to_string(pos.second) + " de la copia";
        const auto it = copia.find(pos);
        const bool vacio_en_origen = (v.tipo == xlsx::TipoValor::texto && v.texto.empty());
        if (it == copia.end()) {
            // An empty text in the report may be missing from the copy, since nothing visible is
            // lost. If the copy does have that cell, it must still be a text.
            if (vacio_en_origen) continue;
            return "falta un valor" + donde;
        }
        const xlsx::Valor& c = it->second;
        if (c.tipo != v.tipo) return "cambió el tipo de un valor" + donde;
        switch (v.tipo) {
            case xlsx::TipoValor::texto:
            case xlsx::TipoValor::error:
                if (c.texto != v.texto)
                    return "cambió el texto " + mostrar(v.texto) + " a " + mostrar(c.texto) + donde;
                break;
            case xlsx::TipoValor::fecha_hora:
                // Dates are numbers of days, and a day has 86,400,000 milliseconds, so the allowed
                // difference is one millisecond.
                if (std::fabs(c.numero - v.numero) > 1.0 / 86400000.0)
                    return "cambió una fecha" + donde;
                break;
            default:
                if (!casi_igual(c.numero, v.numero)) return "cambió un número" + donde;
        }
    }
    for (const auto& [pos, v] : copia)
        if (!origen.count(pos)) return "la copia tiene un valor que el reporte no tiene";
    return "";
}

// Lee entero el libro escrito (si el escritor dejó XML inválido, el lector lo rechaza) y
// compara lo que vuelve con lo que se escribió.
std::string releer(const std::string& ruta, std::size_t hojas_esperadas,
                   const std::vector<clasificacion::RegistroProcesado>& registros,
                   const MapaCeldas* origen) {
    try {
        const auto l = xlsx::LibroXlsx::abrir(ruta);
        // The count is checked before the names because it also bounds the index into the array of
        // names; callers pass 2 or 3.
        if (l.numero_hojas() != hojas_esperadas)
            return "el Libro Maestro tiene " + std::to_string(l.numero_hojas()) +
                   " hojas y se esperaban " + std::to_string(hojas_esperadas);
        const char* nombres[] = {"Documentos a solicitar", "Grupos y Subgrupos",
                                 "Reporte Original DIAN"};
        for (std::size_t h = 0; h < l.numero_hojas(); ++h)
            if (l.nombre_hoja(h) != nombres[h]) return "hoja mal nombrada";
        (void)celdas_de(l, 0);

        // Hoja 2: la columna B de las filas de detalle es el tercero tal cual.
        std::multiset<std::string> terceros, escritos;
        // Multisets ignore the order in which the sheet groups the records but still count
        // repetitions: a name present twice must come back twice. Empty names are left out because
        // they leave no text to find.
        for (const auto& r : registros)
            if (!r.tercero.empty()) terceros.insert(r.tercero);
        // Rows and columns count from 1, so column 2 is B, and the first four rows are skipped
        // because they hold no detail.
        for (const auto& [pos, v] : celdas_de(l, 1))
            if (pos.second == 2 && pos.first > 4) escritos.insert(v.texto);
        if (terceros != escritos) return "los terceros de la hoja de grupos no vuelven iguales";

        // A null origin means there is no copy to compare: the report was absent or unreadable, or
        // the writer warned that it could not copy it.
        if (origen) {
            // The empty callback is deliberate: only the merged ranges returned by the walk matter
            // here, and the cells are read separately below.
            const auto copia = l.recorrer_hoja(2, [](const xlsx::Celda&) {});
            if (!copia.combinados.empty()) return "la copia tiene rangos combinados";
            const std::string f = comparar_copia(*origen, celdas_de(l, 2));
            if (!f.empty()) return f;
        }
    } catch (const std::exception& e) {
        return std::string("el Libro Maestro escrito no se puede releer: ") + e.what();
    }
    return "";
}

// Strict equality, with no tolerance: both books come from the same writer and the same values, so
// even the numbers must agree exactly. Passing both end iterators makes maps of different sizes
// unequal.
bool mismas_celdas(const MapaCeldas& a, const MapaCeldas& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.tipo == y.second.tipo &&
               x.second.texto == y.second.texto && x.second.numero == y.second.numero &&
               x.second.solo_hora == y.second.solo_hora;
    });
}

// La lectura de un trabajo (partidas y copia en una pasada) lee lo que lee parsear_reporte, y
// el libro escrito con su copia, sin reabrir el reporte, es el mismo que el que lo relee:
// las mismas hojas y celdas y el mismo aviso.
std::string comparar_lectura_unica(const std::string& origen, bool leido,
                                   const reporte::InfoContribuyente& info,
                                   const std::vector<reporte::FilaExogena>& filas,
                                   const std::vector<clasificacion::RegistroProcesado>& registros,
                                   const std::string& salida, const std::string& linea) {
    reporte::LecturaReporte una;
    try {
        una = reporte::leer_reporte(origen);
    } catch (const xlsx::ErrorXlsx&) {
        // Rejection must agree as well. If parsear_reporte also refused the file there is nothing
        // more to compare, and the check passes.
        return leido ? "leer_reporte rechazó un reporte que parsear_reporte lee" : "";
    } catch (const std::exception& e) {
        return std::string("leer_reporte lanzó algo que no es ErrorXlsx: ") + e.what();
    }
    if (!leido) return "leer_reporte leyó un reporte que parsear_reporte rechaza";
    if (!(una.info == info) || una.filas != filas) return "leer_reporte dio otras partidas";
    // A different file name keeps the first book intact, because both are opened together below.
    const std::string otra = ruta_temporal("Libro_Maestro_una_lectura.xlsx");
    std::string linea_una;
    try {
        for (const std::string& aviso :
             libro::generar_excel_maestro(origen, info, registros, otra, &una.copia))
            linea_una += aviso + "\n";
    } catch (const std::exception& e) {
        return std::string("con la copia de la lectura, generar_excel_maestro falló: ") + e.what();
    }
    // The warning has to match too, so a report whose copy fails must fail with the same text
    // whether it is reopened or taken from memory.
    if (linea_una != linea)
        return "con la copia de la lectura, otro aviso: " + mostrar(linea_una) + " en lugar de " +
               mostrar(linea);
    try {
        const auto a = xlsx::LibroXlsx::abrir(salida);
        const auto b = xlsx::LibroXlsx::abrir(otra);
        if (a.numero_hojas() != b.numero_hojas())
            return "con la copia de la lectura, otro número de hojas";
        for (std::size_t h = 0; h < a.numero_hojas(); ++h)
            if (!mismas_celdas(celdas_de(a, h), celdas_de(b, h)))
                return "con la copia de la lectura, otras celdas en la hoja " +
                       std::to_string(h + 1);
    } catch (const xlsx::ErrorXlsx& e) {
        return std::string("el libro escrito con la copia de la lectura no se relee: ") + e.what();
    }
    return "";
}

}  // namespace

std::string libro(std::string_view bytes) {
    const std::string origen = ruta_temporal("origen.xlsx");
    const std::string salida = ruta_temporal("Libro_Maestro.xlsx");
    {
        // The inner block closes the stream, so the file is complete before anything opens it.
        std::ofstream f(origen, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    reporte::InfoContribuyente info;
    std::vector<clasificacion::RegistroProcesado> registros;
    bool leido = false;
    // An xlsx file is a zip, and zips normally begin with "PK". Shorter input is fine, as substr
    // returns whatever there is.
    if (bytes.substr(0, 2) != "PK") {
        // No es un libro: los bytes son los textos de los registros, como los traería un
        // RAG.csv (UTF-8 bien formado, cualquier carácter salvo NUL, que deja ilegible el
        // archivo entero), y el reporte de origen falta.
        for (const std::string_view r : partir(bytes, '\x1E')) {
            if (registros.size() == 50) break;
            auto t = partir(r, '\x1F');
            // Missing fields become empty views and extra ones are dropped, so indexes 0 to 6 are
            // valid below.
            t.resize(7);
            auto txt = [&](std::size_t i) {
                std::string limpio = texto::decodificar_utf8(t[i]);
                std::erase(limpio, '\0');
                return limpio;
            };
            // The amount comes from the length of the third field, which keeps it finite and
            // repeatable: 4 bytes give 4002.0.
            registros.push_back({txt(0), txt(1), static_cast<double>(t[2].size()) * 1000.5, txt(3),
                                 txt(4), txt(5), txt(6)});
        }
        info.nombre = registros.empty() ? "" : registros[0].tercero;
        // Removes the file written just above, since this path needs a missing report. The book
        // should then have two sheets, without the copy.
        std::remove(origen.c_str());
        try {
            (void)libro::generar_excel_maestro(origen, info, registros, salida);
        } catch (const std::runtime_error& e) {
            // Excel admits at most 32,767 characters in a cell. The accepted failure is recognised
            // by that figure in the message, so changing its wording or number format in the
            // writer would turn it into a reported failure.
            if (std::string_view(e.what()).find("32.767") != std::string_view::npos) return "";
            return std::string("generar_excel_maestro falló: ") + e.what();
        }
        return releer(salida, 2, registros, nullptr);
    }
    MapaCeldas celdas_origen;
    std::vector<reporte::FilaExogena> filas_leidas;
    try {
        auto [i, filas] = reporte::parsear_reporte(origen);
        filas_leidas = filas;
        {
            // The active sheet is read separately from the parser to serve as the expected copy.
            // It sits inside the same try, so an ErrorXlsx here also leads to the unreadable case,
            // with leido still false.
            const auto l = xlsx::LibroXlsx::abrir(origen);
            celdas_origen = celdas_de(l, l.hoja_activa());
        }
        info = i;
        for (const reporte::FilaExogena& f : filas) {
            if (registros.size() == 300) break;
            // Los textos del reporte recorren todas las columnas del libro.
            registros.push_back(
                {f.tercero, f.detalle, f.valor, f.detalle, f.uso, f.info_adic, f.info_adic});
        }
        leido = true;
    } catch (const xlsx::ErrorXlsx&) {
        // With an unreadable report one fixed record is used, so the writer still has a detail row
        // to produce and releer a name to look for.
        registros.push_back({"BANCO", "Saldo", 1.5, "Certificado [A.G]", "Activos", "Bancos", ""});
    } catch (const std::exception& e) {
        return std::string("parsear_reporte lanzó algo que no es ErrorXlsx: ") + e.what();
    }

    std::string linea;
    try {
        for (const std::string& aviso :
             libro::generar_excel_maestro(origen, info, registros, salida))
            linea += aviso + "\n";
    } catch (const std::runtime_error& e) {
        // Un texto del reporte que ninguna celda admite hace fallar el guardado con su motivo.
        const std::string m = e.what();
        if (m.find("32.767") != std::string::npos) return "";
        return "generar_excel_maestro falló: " + m;
    } catch (const std::exception& e) {
        return std::string("generar_excel_maestro lanzó algo que no es runtime_error: ") + e.what();
    }
    // At most one warning is accepted, and it must start with the known prefix. The next two
    // conditions tie it to the reading: an unreadable report must leave one, and a readable one
    // may do so only because of the cell limit.
    const auto saltos = std::count(linea.begin(), linea.end(), '\n');
    if (saltos > 1 || (!linea.empty() && linea.rfind("Error al duplicar original: ", 0) != 0))
        return "avisos inesperados: " + mostrar(linea);
    if (!leido && linea.empty()) return "un reporte ilegible no dejó su aviso";
    if (leido && !linea.empty() && linea.find("32.767") == std::string::npos)
        return "un reporte legible no se pudo copiar: " + mostrar(linea);
    // A readable report means three sheets even when its copy failed with a warning. In that case
    // only the comparison of contents is skipped, through the null pointer.
    const std::string fallo =
        releer(salida, leido ? 3 : 2, registros, leido && linea.empty() ? &celdas_origen : nullptr);
    if (!fallo.empty()) return fallo;
    return comparar_lectura_unica(origen, leido, info, filas_leidas, registros, salida, linea);
}

}  // namespace velkor::comprobar

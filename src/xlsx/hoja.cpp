/*
 * Turns the XML events of one worksheet part into typed cells, handed to _por_celda in row and
 * column order. inicio opens a cell and marks where its text goes, fin closes it, and
 * _terminar_celda builds the value with the shared strings, style classes and date system found in
 * _ctx. A cell without a value waits in _pendiente until later input shows that it is not repeated
 * with one. Cells in columns nobody asked for are still checked for order and counted in resumen,
 * but not delivered. Damaged or out-of-limits input ends in ErrorXlsx.
 */
#include "xlsx/hoja.h"

#include <charconv>
#include <cstring>

#include "xlsx/valores.h"

namespace velkor::xlsx::interno {

namespace {

// `s` ya sin espacio XML alrededor.
bool leer_entero_recortado(std::string_view s, std::uint64_t& v) {
    // The whole text must be a number: from_chars takes no sign for an unsigned type, reports
    // overflow in ec, and leaves ptr short of the end for something like "12a".
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool leer_entero(std::string_view s, std::uint64_t& v) {
    return leer_entero_recortado(sin_espacio_xml(s), v);
}

std::string nombre_celda(std::uint32_t fila, std::uint32_t columna) {
    return letras_de_columna(columna) + std::to_string(fila);
}

// ¿Solo espacio XML (o nada)? Casi siempre lo dice el primer carácter.
inline bool solo_espacio_xml(const std::string& s) {
    for (const char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

[[noreturn]] void fuera_de_limites(std::string_view ref) {
    throw ErrorXlsx("La celda «" + std::string(ref) +
                    "» está fuera de los límites de una hoja (1.048.576 filas y 16.384 "
                    "columnas): se rechaza el libro.");
}

}  // namespace

std::string ManejadorHoja::_nombre_celda() const {
    return nombre_celda(_celda.fila, _celda.columna);
}

// Names the cell from _celda, so the row and column must be stored there before anything that can
// fail this way.
void ManejadorHoja::_fallar_celda(const std::string& que) const {
    throw ErrorXlsx("El libro está dañado: la celda " + _nombre_celda() + " de la parte «" +
                    _parte + "» " + que + ".");
}

void ManejadorHoja::_texto_excesivo() const {
    // The shift turns bytes into whole KiB: a limit of 1048576 is shown as 1024.
    throw ErrorXlsx("La celda " + _nombre_celda() + " de la parte «" + _parte +
                    "» tiene un texto de más de " + std::to_string(_ctx.max_bytes_celda >> 10) +
                    " KiB, que ninguna hoja de cálculo escribe: se rechaza.");
}

// Only the first element is checked as the root. After that, _en_celda splits the work: inside a
// cell only value elements matter, and outside it only c, row and mergeCell do.
void ManejadorHoja::inicio(std::string_view nombre, const char** atributos) {
    if (!_raiz_vista) {
        _raiz_vista = true;
        // Una hoja de macros de Excel (xm:macrosheet) guarda sus celdas como una hoja común.
        if (nombre == "chartsheet" || nombre == "dialogsheet")
            throw ErrorXlsx(std::string(_ctx.es_activa ? "La hoja activa «" : "La hoja «") +
                            _ctx.nombre_hoja +
                            "» no es una hoja de cálculo: no tiene celdas que leer.");
        if (nombre != "worksheet" && nombre != "macrosheet")
            throw ErrorXlsx("El libro está dañado: la parte «" + _parte + "» no es una hoja.");
        return;
    }
    if (_en_celda) {
        if (!_entregar) {
            // Sin armar el valor, basta saber si la celda trae uno (por si se repite).
            if (nombre == "v") {
                _tiene_v = true;
                _v.clear();
                _captura = &_v;
                _quiere_texto = true;
            } else if (nombre == "is") {
                _tiene_is = true;
            }
            return;
        }
        if (nombre == "v") {
            _tiene_v = true;
            _v.clear();
            _captura = &_v;
            _quiere_texto = true;
        } else if (nombre == "is") {
            // Here the inline text itself is not gathered: the presence of <is> is enough to count
            // the cell as having a value.
            _tiene_is = true;
            _en_en_linea = true;
        } else if (_en_en_linea) {
            // A counter rather than a flag, so that a <t> is taken only when every open <rPh> has
            // been closed.
            if (nombre == "rPh") {
                ++_en_fonetica;
            } else if (nombre == "t" && _en_fonetica == 0) {
                // Each rich-text run has its own <t>. _t holds just the current one and fin
                // appends it to _en_linea_texto, so runs "Ho" and "la" end up as "Hola".
                _t.clear();
                _captura = &_t;
                _quiere_texto = true;
            }
        }
        return;
    }
    if (nombre == "c") {
        _empezar_celda(atributos);
    } else if (nombre == "row") {
        const char* r = atributo(atributos, "r");
        if (r) {
            std::uint64_t f = 0;
            if (!leer_entero(r, f) || f == 0)
                throw ErrorXlsx(
                    "El libro está dañado: la parte «" + _parte + "» tiene una fila con " +
                    (*r ? "número no válido («" + std::string(r) + "»)." : "el número vacío."));
            if (f > kMaxFilas) fuera_de_limites(std::string("fila ") + r);
            _fila = static_cast<std::uint32_t>(f);
        } else {
            // Checked before adding, so _fila never goes past kMaxFilas. A row without a number
            // follows the last row seen, which may have been set by a cell's reference: after a
            // cell B7 it is row 8.
            if (_fila >= kMaxFilas) fuera_de_limites("fila " + std::to_string(_fila + 1ULL));
            ++_fila;
        }
        // Column 0 means that no cell has been read in this row, so a first cell without a
        // reference falls in column 1.
        _columna_previa = 0;
    } else if (nombre == "mergeCell") {
        const char* ref = atributo(atributos, "ref");
        if (!ref) return;
        const std::string_view s(ref);
        RangoCombinado rango{};
        std::string_view fuera;
        const auto estado = leer_rango(s, rango, fuera);
        if (estado == EstadoReferencia::fuera_de_limites) fuera_de_limites(fuera);
        if (estado != EstadoReferencia::valida)
            throw ErrorXlsx("El libro está dañado: " +
                            (s.empty() ? std::string("un rango combinado vacío")
                                       : "el rango combinado «" + std::string(s) + "»") +
                            " de la parte «" + _parte + "» no es válido.");
        // The limit is tested before storing, so the list never grows beyond max_combinados.
        if (resumen.combinados.size() >= _ctx.max_combinados)
            throw ErrorXlsx("La parte «" + _parte + "» del libro tiene más de " +
                            std::to_string(_ctx.max_combinados) +
                            " rangos combinados: se rechaza.");
        resumen.combinados.push_back(rango);
    }
}

// Settles the position first, then the order check, the waiting cell, and only then the type and
// style. The order matters: the waiting cell must go out before this one, and _celda must hold the
// new position before _fallar_celda can name it.
void ManejadorHoja::_empezar_celda(const char** atributos) {
    const char* r = nullptr;
    const char* t = nullptr;
    const char* s = nullptr;
    // One pass over the name and value pairs, which end in a null pointer. All three names wanted
    // have a single letter, so longer ones are dropped after looking at two characters.
    for (const char** a = atributos; *a; a += 2) {
        const char* n = a[0];
        if (n[0] != '\0' && n[1] == '\0') {
            if (n[0] == 'r')
                r = a[1];
            else if (n[0] == 't')
                t = a[1];
            else if (n[0] == 's')
                s = a[1];
        }
    }
    std::uint32_t fila = 0, columna = 0;
    if (r) {
        const auto estado = leer_referencia(r, fila, columna);
        if (estado == EstadoReferencia::fuera_de_limites) fuera_de_limites(r);
        if (estado != EstadoReferencia::valida)
            throw ErrorXlsx("El libro está dañado: " +
                            (*r ? "la referencia de celda «" + std::string(r) + "»"
                                : std::string("una referencia de celda vacía")) +
                            " de la parte «" + _parte + "» no es válida.");
    } else {
        // Sin referencia, la celda sigue a la anterior de su fila.
        fila = _fila == 0 ? 1 : _fila;
        columna = _columna_previa + 1;
        // The column past the last has no valid name, so the message writes it as the last one
        // plus one, as in "XFD3+1".
        if (columna > kMaxColumnas) fuera_de_limites(nombre_celda(fila, kMaxColumnas) + "+1");
    }
    if (fila < _ultima_fila || (fila == _ultima_fila && columna <= _ultima_columna)) {
        // La misma celda otra vez, cuando la primera no traía valor: vale la nueva.
        if (fila != _ultima_fila || columna != _ultima_columna || !_ultima_sin_valor)
            throw ErrorXlsx("El libro está dañado: en la parte «" + _parte + "» la celda " +
                            nombre_celda(fila, columna) + " aparece después de " +
                            nombre_celda(_ultima_fila, _ultima_columna) +
                            "; las celdas deben ir en orden de fila y columna.");
        // The repeated cell replaces the waiting one, which is dropped without being delivered: an
        // empty B2 followed by a B2 with 7 gives a single B2 with 7.
        _hay_pendiente = false;
    }
    // A different cell has arrived, so the empty one before it is final. Delivering it now keeps
    // the cells in order.
    if (_hay_pendiente) _entregar_pendiente();
    _fila = fila;
    _columna_previa = columna;
    _celda.fila = fila;
    _celda.columna = columna;
    // Bit 0 of the mask is column 1, so a mask of 5 asks for columns A and C. Columns above 64
    // have no bit and need todas_las_columnas; testing the limit first also avoids a shift wider
    // than the mask.
    _entregar =
        _ctx.todas_las_columnas || (columna <= 64 && ((_ctx.columnas >> (columna - 1)) & 1u) != 0);
    _en_celda = true;
    _tiene_v = _tiene_is = false;
    _en_linea_texto.clear();
    // A cell that will not be delivered needs only these two types, the ones whose rule for being
    // empty differs. Its type, style and value are not validated.
    if (!_entregar) {
        _es_str = t && t[0] == 's' && t[1] == 't' && t[2] == 'r' && t[3] == '\0';
        _es_en_linea = t && t[0] == 'i' && std::strcmp(t, "inlineStr") == 0;
        return;
    }

    // A missing or empty type counts as "n".
    _tipo = Tipo::numero;
    if (t && t[0] != '\0' && std::strcmp(t, "n") != 0) {
        if (std::strcmp(t, "s") == 0)
            _tipo = Tipo::compartido;
        else if (std::strcmp(t, "str") == 0)
            _tipo = Tipo::formula;
        else if (std::strcmp(t, "inlineStr") == 0)
            _tipo = Tipo::en_linea;
        else if (std::strcmp(t, "b") == 0)
            _tipo = Tipo::booleano;
        else if (std::strcmp(t, "e") == 0)
            _tipo = Tipo::error;
        else if (std::strcmp(t, "d") == 0)
            _tipo = Tipo::iso;
        else
            _fallar_celda("tiene un tipo desconocido («" + std::string(t) + "»)");
    }
    _estilo = 0;
    if (s) {
        std::uint64_t e = 0;
        // Un estilo ilegible o inexistente se trata como «General»: el valor sigue siendo legible.
        _estilo = leer_entero(s, e) && e <= UINT32_MAX ? static_cast<std::uint32_t>(e) : UINT32_MAX;
    }
    _en_fonetica = 0;
    _en_en_linea = false;
}

void ManejadorHoja::fin(std::string_view nombre) {
    if (!_en_celda) {
        // No more cells can follow, so an empty one still waiting is final.
        if (nombre == "sheetData") _entregar_pendiente();
        return;
    }
    if (nombre == "v") {
        _quiere_texto = false;
    } else if (nombre == "t" && _quiere_texto) {
        _quiere_texto = false;
        // An escape has to contain "_x", so text without it is appended directly, sparing a
        // decoded copy.
        if (_t.find("_x") == std::string::npos)
            _en_linea_texto += _t;
        else
            _en_linea_texto += decodificar_escapes(_t);
    } else if (nombre == "rPh") {
        if (_en_fonetica) --_en_fonetica;
    } else if (nombre == "is") {
        _en_en_linea = false;
    } else if (nombre == "c") {
        _en_celda = false;
        _quiere_texto = false;
        _terminar_celda();
    }
}

void ManejadorHoja::terminar() {
    // Covers a waiting cell that the end of sheetData did not deliver. If it already went out,
    // this does nothing.
    _entregar_pendiente();
}

void ManejadorHoja::_entregar_pendiente() {
    if (!_hay_pendiente) return;
    // Lowered before the call, so the cell cannot go out twice even if _por_celda throws.
    _hay_pendiente = false;
    _por_celda(_pendiente);
}

// Records position and emptiness for both kinds of cell, because the next _empezar_celda needs
// them to judge order and repeats. Only a cell that is to be delivered has its value built.
void ManejadorHoja::_terminar_celda() {
    // Sin valor: ni <is> ni un <v> con algo (de un t="str", ni siquiera espacios).
    if (!_entregar) {
        // Sin armar el valor: vacía en los mismos casos en que el valor armado lo sería.
        _ultima_sin_valor =
            _es_en_linea ? !_tiene_is : !_tiene_v || (!_es_str && solo_espacio_xml(_v));
        _ultima_fila = _celda.fila;
        _ultima_columna = _celda.columna;
        // Rows never go down, so the latest is the largest; columns start again in each row and
        // need the comparison. Empty cells count too.
        resumen.ultima_fila = _celda.fila;
        if (_celda.columna > resumen.ultima_columna) resumen.ultima_columna = _celda.columna;
        return;
    }
    // _celda is reused from one cell to the next, so every field is reset; otherwise an empty cell
    // would carry the previous value.
    Valor& v = _celda.valor;
    v.tipo = TipoValor::vacio;
    v.texto.clear();
    v.numero = 0;
    v.entero = false;
    v.solo_hora = false;
    switch (_tipo) {
        case Tipo::numero: {
            if (!_tiene_v) break;
            const std::string_view s = sin_espacio_xml(_v);
            if (s.empty()) break;
            if (!leer_numero(s, v.numero, v.entero, v.texto))
                _fallar_celda("tiene un número no válido («" + std::string(s) + "»)");
            v.tipo = TipoValor::numero;
            const auto* clases = _ctx.clases_de_estilo;
            // With no style table, or an index beyond its end, the value stays a plain number.
            const ClaseFormato clase =
                clases && _estilo < clases->size() ? (*clases)[_estilo] : ClaseFormato::numero;
            // Un tiempo transcurrido ([h]:mm:ss) es una duración: queda como número.
            if (clase == ClaseFormato::fecha || clase == ClaseFormato::hora) {
                // 1462 is the distance in days between the two date systems: serial 0 of a 1904
                // book becomes 1462, which is 1 January 1904 in the 1900 system.
                const double serial = v.numero + (_ctx.fecha_1904 ? 1462.0 : 0.0);
                // Fuera del calendario de Excel (negativo o pasado 9999) se deja el número.
                if (v.numero >= 0 && serial < kFinDeFechas) {
                    v.tipo = TipoValor::fecha_hora;
                    // Solo hora lo decide la serie ya en el sistema 1900 (en un libro 1904 el 0
                    // es el 1 de enero de 1904), salvo que el formato sea de hora.
                    v.solo_hora = serial < 1 || (clase == ClaseFormato::hora && v.numero < 1);
                    v.numero = serial;
                    v.entero = false;
                    v.texto.clear();
                }
            }
            break;
        }
        case Tipo::compartido: {
            // <v/> sin índice: una celda vacía (así la escribe Excel a veces).
            if (!_tiene_v) break;
            const std::string_view s = sin_espacio_xml(_v);
            if (s.empty()) break;
            std::uint64_t i = 0;
            if (!leer_entero_recortado(s, i))
                _fallar_celda("remite a un texto compartido con índice no válido («" + _v + "»)");
            // Indexes start at 0, so with three shared strings the last valid one is 2.
            if (!_ctx.cadenas || i >= _ctx.cadenas->tamano())
                _fallar_celda("remite al texto compartido " + std::to_string(i) +
                              ", que no existe");
            v.tipo = TipoValor::texto;
            v.texto.assign((*_ctx.cadenas)[static_cast<std::size_t>(i)]);
            break;
        }
        case Tipo::formula:
            if (!_tiene_v) break;
            v.tipo = TipoValor::texto;
            // Swapped to avoid a copy, with its spaces intact. v.texto was cleared above, so _v is
            // left empty.
            v.texto.swap(_v);
            break;
        case Tipo::en_linea:
            if (!_tiene_is) break;
            v.tipo = TipoValor::texto;
            v.texto.swap(_en_linea_texto);
            break;
        case Tipo::booleano: {
            const std::string_view s = sin_espacio_xml(_v);
            // An absent or blank value leaves the cell empty instead of making it false.
            if (!_tiene_v || s.empty()) break;
            if (s == "1" || s == "true")
                v.numero = 1;
            else if (s == "0" || s == "false")
                v.numero = 0;
            else
                _fallar_celda("tiene un valor lógico no válido («" + std::string(s) + "»)");
            v.tipo = TipoValor::booleano;
            break;
        }
        case Tipo::error:
            if (!_tiene_v || sin_espacio_xml(_v).empty()) break;
            v.tipo = TipoValor::error;
            v.texto.assign(sin_espacio_xml(_v));
            break;
        case Tipo::iso: {
            const std::string_view s = sin_espacio_xml(_v);
            if (!_tiene_v || s.empty()) break;
            double serial = 0;
            bool solo_hora = false;
            if (serial_desde_iso(s, serial, solo_hora)) {
                v.tipo = TipoValor::fecha_hora;
                v.numero = serial;
                v.solo_hora = solo_hora;
            } else {
                // Una fecha fuera del calendario de Excel se conserva como texto.
                v.tipo = TipoValor::texto;
                v.texto.assign(s);
            }
            break;
        }
    }
    _ultima_fila = _celda.fila;
    _ultima_columna = _celda.columna;
    resumen.ultima_fila = _celda.fila;
    if (_celda.columna > resumen.ultima_columna) resumen.ultima_columna = _celda.columna;
    _ultima_sin_valor = v.tipo == TipoValor::vacio;
    if (_ultima_sin_valor) {
        // A copy, because the next cell overwrites _celda before it is known whether this one is
        // repeated.
        _pendiente = _celda;
        _hay_pendiente = true;
        return;
    }
    // A cell with a value goes out at once: a later repeat of it is an error, so there is nothing
    // to wait for.
    _por_celda(_celda);
}

}  // namespace velkor::xlsx::interno

/*
 * Holds the data behind two tables, the season's reports and the concepts awaiting a decision,
 * together with the proxy that sorts and searches the first. A report enters queued through
 * agregar(), changes state through poner_estado() and receives its figures through
 * poner_resultado(); data() derives every cell from that record on request, so no formatted text
 * is stored. FiltroClientes searches the displayed text but sorts by kRolOrden, which is why
 * data() answers both roles for the same cell. ModeloConceptos keeps the user's edits in a map by
 * concept key, apart from its rows, so that rebuilding the list with poner() does not lose them.
 */
#include "ventanas/modelo_clientes.h"

#include <QBrush>
#include <QFileInfo>
#include <algorithm>

#include "proceso/destino_libros.h"
#include "resumen/indicadores.h"
#include "ventanas/estilo.h"
#include "ventanas/paleta.h"

namespace velkor::ventanas {

using estilo::q;
using estilo::s;

// Yields a path only when the report was read and the run ended in libro_escrito; a destination
// left by any other ending is not handed out as if a book were there.
std::string ClienteTemporada::libro() const {
    if (!resultado || resultado->error_lectura) return {};
    return resultado->corrida.fin == proceso::FinCorrida::libro_escrito ? resultado->corrida.destino
                                                                        : std::string();
}

// Canonical decomposition splits an accented letter into base plus mark, and dropping the marks
// leaves the base: "Día" becomes "dia". The ñ decomposes too, so "Peña" and "pena" compare equal.
// Both sides of a comparison must go through this function.
QString plegar(const QString& texto) {
    const QString d = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(d.size());
    for (const QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing) r += c;
    return r.toCaseFolded();
}

namespace {

// Indexed by ColumnaCliente, so the order must follow that enum. An extra title does not compile,
// but a missing one would leave a null entry at the end.
const char* const kTitulos[num_columnas_cliente] = {"Contribuyente",
                                                    "NIT/CC",
                                                    "Año gravable",
                                                    "Filas",
                                                    "Por revisar",
                                                    "Patrimonio bruto",
                                                    "Ingresos brutos",
                                                    "Consumos con tarjeta",
                                                    "Compras con factura electrónica",
                                                    "Debe declarar",
                                                    "Motivo",
                                                    "Vence",
                                                    "Días restantes",
                                                    "Estado"};

QString texto_estado(const ClienteTemporada& c) {
    switch (c.estado) {
        case EstadoCliente::en_cola:
            return QStringLiteral("En cola");
        case EstadoCliente::procesando:
            return QStringLiteral("Procesando…");
        case EstadoCliente::listo:
            break;
    }
    // Reaching this point means the state is listo, and the dereference relies on such a row
    // having a result; poner_resultado() stores the result before setting that state.
    const proceso::ResultadoCliente& r = *c.resultado;
    // A read failure is looked at first because the run's ending says nothing useful about a
    // report that could not be read.
    if (r.error_lectura)
        return QStringLiteral("No se pudo leer el reporte: ") + q(*r.error_lectura);
    switch (r.corrida.fin) {
        case proceso::FinCorrida::libro_escrito:
            if (r.sin_encabezado_de_exogena)
                return QStringLiteral("Libro escrito; aviso: ") +
                       q(reporte::aviso_no_exogena(s(QFileInfo(q(c.reporte)).fileName())));
            return QStringLiteral("Libro escrito");
        case proceso::FinCorrida::sin_partidas:
            return QStringLiteral("Sin libro: el reporte no tiene partidas");
        // Any ending other than the two above is told as a failed write, along with the run's own
        // error text.
        default:
            return QStringLiteral("No se pudo escribir el Libro Maestro: ") + q(r.corrida.error);
    }
}

// Sin_partidas is a normal ending without a book, so it does not count as an error. The state
// check comes first because it is what guarantees the result dereferenced next.
bool con_error(const ClienteTemporada& c) {
    if (c.estado != EstadoCliente::listo) return false;
    return c.resultado->error_lectura ||
           (c.resultado->corrida.fin != proceso::FinCorrida::libro_escrito &&
            c.resultado->corrida.fin != proceso::FinCorrida::sin_partidas);
}

// Los datos del reporte leído, o nada.
const proceso::ResultadoCliente* leido(const ClienteTemporada& c) {
    // The state is not consulted, so a row that is queued again keeps showing its earlier figures
    // until a new result replaces them.
    if (!c.resultado || c.resultado->error_lectura) return nullptr;
    return &*c.resultado;
}

// Needs a report that was read and a run that produced indicators; callers take null as "leave the
// cell empty". The pointer refers into the model's own row and lasts only while that row stays
// put.
const resumen::Indicadores* indicadores(const ClienteTemporada& c) {
    const proceso::ResultadoCliente* r = leido(c);
    if (!r || !r->corrida.indicadores) return nullptr;
    return &*r->corrida.indicadores;
}

// Días de hoy al vencimiento, si hay fecha.
std::optional<long long> dias_restantes(const ClienteTemporada& c) {
    if (!c.vencimiento || !c.vencimiento->fecha) return std::nullopt;
    // Today's date is read at each call, so the count moves with the calendar without touching the
    // model. data() treats a negative count as overdue.
    return resumen::dias_entre(resumen::fecha_de_hoy(), *c.vencimiento->fecha);
}

// De dónde sale la fecha, o por qué no hay (el texto del resumen).
QString explicacion_vencimiento(const resumen::Vencimiento& v) {
    if (!v.fecha) return q("Sin fecha: " + v.razon);
    return q(resumen::fecha_larga(*v.fecha) + " — dígitos " + v.digitos + " del NIT/CC, " +
             v.fuente);
}

QString texto_decision(const resumen::Indicadores& i) {
    return i.debe_declarar.empty() ? QStringLiteral("sin indicación") : q(i.debe_declarar);
}

// Sí primero, luego No, luego sin indicación; lo no procesado al final.
int rango_decision(const ClienteTemporada& c) {
    const resumen::Indicadores* i = indicadores(c);
    // Rank 3 covers both unprocessed and unreadable reports, while 2 means that indicators exist
    // but give no yes or no.
    if (!i) return 3;
    if (i->debe_declarar == resumen::kDebeDeclararSi) return 0;
    if (i->debe_declarar == resumen::kDebeDeclararNo) return 1;
    return 2;
}

}  // namespace

int ModeloClientes::rowCount(const QModelIndex& padre) const {
    // A valid parent is a cell, and cells in a flat table have no children; answering 0 keeps
    // views from treating it as a tree.
    return padre.isValid() ? 0 : static_cast<int>(_clientes.size());
}

int ModeloClientes::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : num_columnas_cliente;
}

QVariant ModeloClientes::headerData(int seccion, Qt::Orientation o, int rol) const {
    if (o == Qt::Horizontal && rol == Qt::DisplayRole && seccion >= 0 &&
        seccion < num_columnas_cliente)
        return QString::fromUtf8(kTitulos[seccion]);
    return QAbstractTableModel::headerData(seccion, o, rol);
}

// Display and sort share one switch: kRolOrden gets raw numbers where DisplayRole gets text, since
// as text "10" would sort before "9". An invalid QVariant means that there is nothing to show.
QVariant ModeloClientes::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount()) return {};
    const ClienteTemporada& c = _clientes[static_cast<std::size_t>(indice.row())];
    const proceso::ResultadoCliente* r = leido(c);
    const resumen::Indicadores* ind = indicadores(c);
    const int col = indice.column();
    // Takes a pointer to member so that the four money columns share one rule: empty without
    // indicators, the plain double for sorting, formatted pesos for display.
    auto pesos = [&](double resumen::Indicadores::*campo) -> QVariant {
        if (!ind) return {};
        if (rol == kRolOrden) return (*ind).*campo;
        return q(resumen::formatear_pesos((*ind).*campo));
    };
    if (rol == Qt::DisplayRole || rol == kRolOrden) {
        switch (col) {
            case col_contribuyente:
                // Until the report has been read there is no taxpayer name, so the file name
                // identifies the row; it also stays there when reading fails.
                if (r) return q(r->info.nombre);
                return QFileInfo(q(c.reporte)).fileName();
            case col_nit:
                return r ? q(r->info.nit) : QString();
            case col_ano:
                if (!r) return {};
                return rol == kRolOrden ? QVariant(r->info.ano_gravable)
                                        : QVariant(QString::number(r->info.ano_gravable));
            case col_filas:
                if (!r) return {};
                return rol == kRolOrden ? QVariant(static_cast<qulonglong>(r->filas))
                                        : QVariant(QString::number(r->filas));
            case col_por_revisar: {
                if (!r) return {};
                const auto n = static_cast<qulonglong>(r->pendientes.size());
                return rol == kRolOrden ? QVariant(n) : QVariant(QString::number(n));
            }
            case col_patrimonio:
                return pesos(&resumen::Indicadores::patrimonio_bruto);
            case col_ingresos:
                return pesos(&resumen::Indicadores::ingresos_brutos);
            case col_consumos:
                return pesos(&resumen::Indicadores::consumos_tarjeta);
            case col_compras:
                return pesos(&resumen::Indicadores::compras_factura);
            case col_debe_declarar:
                if (rol == kRolOrden) return rango_decision(c);
                return ind ? texto_decision(*ind) : QString();
            case col_motivo:
                return ind ? q(ind->motivo) : QString();
            case col_vence:
                if (!c.vencimiento) return {};
                // A due date record without a date shows "Sin fecha" but has no sort key;
                // FiltroClientes::lessThan() recognises that invalid key and sends the row to the
                // end.
                if (!c.vencimiento->fecha)
                    return rol == kRolOrden ? QVariant() : QVariant(QStringLiteral("Sin fecha"));
                // The key is a count of days, so dates order numerically whatever text is
                // displayed.
                if (rol == kRolOrden)
                    return QVariant(
                        static_cast<qlonglong>(resumen::dias_desde_1970(*c.vencimiento->fecha)));
                return q(resumen::fecha_iso(*c.vencimiento->fecha));
            case col_dias: {
                const auto dias = dias_restantes(c);
                if (!dias) return {};
                return rol == kRolOrden ? QVariant(static_cast<qlonglong>(*dias))
                                        : QVariant(QString::number(*dias));
            }
            case col_estado:
                return texto_estado(c);
            default:
                return {};
        }
    }
    if (rol == Qt::ToolTipRole) {
        if (col == col_motivo && ind) return q(ind->motivo);
        if ((col == col_vence || col == col_dias) && c.vencimiento) {
            const auto dias = dias_restantes(c);
            // The days cell explains the count and its source only if there is a date; otherwise
            // it falls through to the same explanation as the due date, which gives the reason for
            // its absence.
            if (col == col_dias && dias)
                return q(resumen::texto_dias_restantes(*dias) + " (" + c.vencimiento->fuente + ")");
            return explicacion_vencimiento(*c.vencimiento);
        }
        if (col == col_estado) return texto_estado(c);
        // Other cells, and a reason cell without indicators, show the report's path, which tells
        // apart files with the same name in different folders.
        return q(c.reporte);
    }
    if (rol == Qt::ForegroundRole) {
        if (col == col_debe_declarar && ind) {
            // Indicators exist here, so the rank is 0, 1 or 2: amber for yes, green for no, slate
            // for no indication.
            const int rango = rango_decision(c);
            return QBrush(rango == 0   ? paleta::ambar
                          : rango == 1 ? paleta::verde
                                       : paleta::pizarra);
        }
        if ((col == col_vence || col == col_dias) && c.vencimiento) {
            const auto dias = dias_restantes(c);
            if (!dias) return QBrush(paleta::pizarra);
            // Only a date already past turns red; one that falls today gives 0 and keeps the
            // default colour.
            if (*dias < 0) return QBrush(paleta::rojo);
            return {};
        }
        // The error is tested before the missing header, so a row with both is painted red and not
        // amber.
        if (col == col_estado && con_error(c)) return QBrush(paleta::rojo);
        if (col == col_estado && c.resultado && c.resultado->sin_encabezado_de_exogena)
            return QBrush(paleta::ambar);
        return {};
    }
    // The range relies on the columns from col_ano to col_compras being contiguous in the enum; a
    // text column inserted between them would be right-aligned too.
    if (rol == Qt::TextAlignmentRole && ((col >= col_ano && col <= col_compras) || col == col_dias))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Rows shift when an earlier one is removed, so work that outlives a single call should hold the
// id and ask for the row here each time.
int ModeloClientes::fila_de(std::uint64_t id) const {
    for (std::size_t i = 0; i < _clientes.size(); ++i)
        if (_clientes[i].id == id) return static_cast<int>(i);
    return -1;
}

const ClienteTemporada* ModeloClientes::cliente(std::uint64_t id) const {
    const int f = fila_de(id);
    // The pointer goes into the vector: adding or removing a report may invalidate it, so it
    // should not be kept across those calls.
    return f < 0 ? nullptr : &_clientes[static_cast<std::size_t>(f)];
}

bool ModeloClientes::agregar(const std::string& reporte) {
    // Paths are compared by the key from llave_ruta() and not as written, and the check runs
    // before beginInsertRows() so that a rejected report signals nothing to the views.
    const std::string llave = proceso::llave_ruta(reporte);
    for (const ClienteTemporada& c : _clientes)
        if (proceso::llave_ruta(c.reporte) == llave) return false;
    const int n = rowCount();
    // The new row is announced at index n, the current count, before push_back(); with 3 clients
    // it is row 3. Views and the proxy need the vector to change between the begin and end calls.
    beginInsertRows({}, n, n);
    ClienteTemporada c;
    // The counter only grows, so a removed client's id is not given to another. A result that
    // arrives late for a removed row finds no match instead of landing on a different client.
    c.id = _siguiente_id++;
    c.reporte = reporte;
    _clientes.push_back(std::move(c));
    endInsertRows();
    return true;
}

void ModeloClientes::_cambio(int fila) {
    // The whole row is announced because a result changes nearly every column, and the proxy may
    // have to filter or sort it again.
    emit dataChanged(index(fila, 0), index(fila, num_columnas_cliente - 1));
}

void ModeloClientes::poner_estado(std::uint64_t id, EstadoCliente estado) {
    const int f = fila_de(id);
    if (f < 0) return;
    // Only the state changes here. Pass listo only for a row that already has a result, because
    // texto_estado() and con_error() dereference it in that state.
    _clientes[static_cast<std::size_t>(f)].estado = estado;
    _cambio(f);
}

void ModeloClientes::poner_resultado(std::uint64_t id, proceso::ResultadoCliente resultado,
                                     std::optional<resumen::Vencimiento> vencimiento) {
    const int f = fila_de(id);
    if (f < 0) return;
    ClienteTemporada& c = _clientes[static_cast<std::size_t>(f)];
    // Result and due date are in place before the state becomes listo and the views are told, so a
    // repaint triggered by _cambio() sees a complete row.
    c.resultado = std::move(resultado);
    c.vencimiento = std::move(vencimiento);
    c.estado = EstadoCliente::listo;
    _cambio(f);
}

void ModeloClientes::quitar(std::uint64_t id) {
    const int f = fila_de(id);
    if (f < 0) return;
    beginRemoveRows({}, f, f);
    _clientes.erase(_clientes.begin() + f);
    endRemoveRows();
}

FiltroClientes::FiltroClientes(QObject* padre) : QSortFilterProxyModel(padre) {
    setSortRole(ModeloClientes::kRolOrden);
    // Affects text keys only; numeric keys are compared as numbers.
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void FiltroClientes::poner_texto(const QString& texto) {
    // The search text is folded once here, while each cell is folded as it is examined. Text made
    // only of spaces ends up empty and lets every row through.
    _plegado = plegar(texto.trimmed());
    invalidateFilter();
}

bool FiltroClientes::filterAcceptsRow(int fila, const QModelIndex& padre) const {
    if (_plegado.isEmpty()) return true;
    const QAbstractItemModel* m = sourceModel();
    for (int col = 0; col < m->columnCount(padre); ++col) {
        // DisplayRole makes the search match what is on screen, so "sin fecha" finds the rows
        // without a due date and amounts match as formatted.
        const QString t = m->index(fila, col, padre).data(Qt::DisplayRole).toString();
        if (plegar(t).contains(_plegado)) return true;
    }
    return false;
}

bool FiltroClientes::lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const {
    const int col = izquierda.column();
    if (col == col_vence || col == col_dias) {
        // With keys 5, none and -3, ascending gives -3, 5, none and descending gives 5, -3, none.
        // When both are missing neither is less than the other, which keeps the ordering
        // consistent.
        const bool sin_i = !izquierda.data(sortRole()).isValid();
        const bool sin_d = !derecha.data(sortRole()).isValid();
        // En orden descendente Qt pregunta al revés: lo vacío debe ser "menor" para ir al final.
        if (sin_i || sin_d)
            return sortOrder() == Qt::AscendingOrder ? sin_d && !sin_i : sin_i && !sin_d;
    }
    return QSortFilterProxyModel::lessThan(izquierda, derecha);
}

}  // namespace velkor::ventanas

namespace velkor::ventanas {

namespace {

// Follows the order of ColumnaConcepto, which indexes it in headerData().
const char* const kTitulosConceptos[num_columnas_concepto] = {
    "Tercero", "Detalle",  "Clientes", "Monto total", "Documento propuesto",
    "Grupo",   "Subgrupo", "Origen",   "Motivo"};

}  // namespace

int ModeloConceptos::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(_filas.size());
}

int ModeloConceptos::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : num_columnas_concepto;
}

QVariant ModeloConceptos::headerData(int seccion, Qt::Orientation o, int rol) const {
    if (o == Qt::Horizontal && rol == Qt::DisplayRole && seccion >= 0 &&
        seccion < num_columnas_concepto)
        return QString::fromUtf8(kTitulosConceptos[seccion]);
    return QAbstractTableModel::headerData(seccion, o, rol);
}

Qt::ItemFlags ModeloConceptos::flags(const QModelIndex& indice) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(indice);
    // Document, group and subgroup are editable as a contiguous range of the enum; setData()
    // accepts those same three columns and has to change along with it.
    if (indice.column() >= cc_doc && indice.column() <= cc_subgrupo) f |= Qt::ItemIsEditable;
    return f;
}

QVariant ModeloConceptos::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount()) return {};
    const FilaConcepto& f = _filas[static_cast<std::size_t>(indice.row())];
    // EditRole returns the same text as DisplayRole so that an editor opens with the current value
    // instead of blank, and the tooltip shows in full what a narrow column cuts off.
    if (rol == Qt::DisplayRole || rol == Qt::EditRole || rol == Qt::ToolTipRole) {
        switch (indice.column()) {
            case cc_tercero:
                return q(f.tercero);
            case cc_detalle:
                return q(f.detalle);
            case cc_clientes:
                return QString::number(f.clientes);
            case cc_total:
                return q(resumen::formatear_pesos(f.total, true));
            case cc_doc:
                return f.doc;
            case cc_grupo:
                return f.grupo;
            case cc_subgrupo:
                return f.subgrupo;
            case cc_origen:
                return f.origen;
            case cc_motivo:
                return f.motivo;
            default:
                return {};
        }
    }
    if (rol == Qt::TextAlignmentRole &&
        (indice.column() == cc_clientes || indice.column() == cc_total))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool ModeloConceptos::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    if (rol != Qt::EditRole || !indice.isValid() || indice.row() >= rowCount()) return false;
    FilaConcepto& f = _filas[static_cast<std::size_t>(indice.row())];
    const QString t = valor.toString();
    switch (indice.column()) {
        case cc_doc:
            f.doc = t;
            break;
        case cc_grupo:
            f.grupo = t;
            break;
        case cc_subgrupo:
            f.subgrupo = t;
            break;
        default:
            return false;
    }
    // All three fields are saved even if one was edited, so the other two are fixed as they were
    // then: after changing only the group, a later poner() also restores the old document and
    // subgroup over any new proposal.
    _ediciones[f.llave] = {f.doc, f.grupo, f.subgrupo};
    emit dataChanged(indice, indice);
    return true;
}

void ModeloConceptos::poner(std::vector<FilaConcepto> filas) {
    beginResetModel();
    _filas = std::move(filas);
    // Edits are laid over the new rows by key, since positions may differ from the previous list.
    // Doing it inside the reset means that views do not see the bare proposal first. Edits for
    // keys absent from this list stay in the map.
    for (FilaConcepto& f : _filas) {
        const auto e = _ediciones.find(f.llave);
        if (e == _ediciones.end()) continue;
        f.doc = e->second.doc;
        f.grupo = e->second.grupo;
        f.subgrupo = e->second.subgrupo;
    }
    endResetModel();
}

void ModeloConceptos::olvidar_edicion(const std::pair<std::string, std::string>& llave) {
    // Clears only the saved edit: a row already on display keeps its text until the next poner().
    // A key without an edit is simply ignored.
    _ediciones.erase(llave);
}

}  // namespace velkor::ventanas

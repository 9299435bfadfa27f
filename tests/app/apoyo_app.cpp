/*
 * Writes report workbooks, gives a test its own folder of files and answers the dialogs a user
 * would otherwise have to attend to. The scripted interaction logs each call in llamadas and then
 * takes its reply from a queue filled beforehand, so a test sets the answers first, runs the
 * action and inspects the log afterwards. Concept dialogs follow another path: a timer finds them
 * among the open windows and presses the button chosen by a callback. Text read back from a
 * workbook lets the result be compared with what was expected.
 */
#include "apoyo_app.h"
#include "apoyo_widgets.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <stdexcept>

#include "ventanas/estilo.h"
#include "ventanas/modal_concepto_nuevo.h"
#include "xlsx/xlsx.h"

namespace velkor::prueba {

// Rows and columns count from zero: the headings at row 13 appear in Excel as row 14, and the
// first entry of filas goes just below. An absent nombre, nit or ano leaves both its label and its
// value unwritten, without moving the rows that follow.
void escribir_reporte(const std::string& ruta, const std::optional<std::string>& nombre,
                      const std::optional<std::string>& nit, const std::optional<int>& ano,
                      const std::vector<FilaReporte>& filas) {
    escribir_libro(ruta, [&](lxw_workbook* libro) {
        lxw_worksheet* hoja = workbook_add_worksheet(libro, "Reporte");
        worksheet_write_string(hoja, 0, 0, "REPORTE DE INFORMACIÓN EXÓGENA", nullptr);
        if (ano) {
            worksheet_write_string(hoja, 4, 0, "Año al que se refiere la consulta:", nullptr);
            worksheet_write_number(hoja, 4, 2, *ano, nullptr);
        }
        if (nit) {
            worksheet_write_string(hoja, 6, 0, "Número de Identificación:", nullptr);
            worksheet_write_string(hoja, 6, 2, nit->c_str(), nullptr);
        }
        if (nombre) {
            worksheet_write_string(hoja, 7, 0, "Nombres / Razón Social:", nullptr);
            worksheet_write_string(hoja, 7, 2, nombre->c_str(), nullptr);
        }
        const char* titulos[] = {"", "Informante", "", "", "Concepto", "Valor", "Uso", "Info"};
        // Empty titles are skipped, so only columns 1, 4, 5, 6 and 7 receive a heading cell.
        for (int c = 1; c < 8; ++c) {
            if (*titulos[c])
                worksheet_write_string(hoja, 13, static_cast<lxw_col_t>(c), titulos[c], nullptr);
        }
        lxw_row_t r = 14;
        for (const auto& f : filas) {
            worksheet_write_string(hoja, r, 1, f.tercero.c_str(), nullptr);
            worksheet_write_string(hoja, r, 4, f.detalle.c_str(), nullptr);
            worksheet_write_number(hoja, r, 5, f.valor, nullptr);
            // An empty uso or info_adic leaves no cell at all, instead of a cell with empty text.
            if (!f.uso.empty()) worksheet_write_string(hoja, r, 6, f.uso.c_str(), nullptr);
            if (!f.info_adic.empty())
                worksheet_write_string(hoja, r, 7, f.info_adic.c_str(), nullptr);
            ++r;
        }
    });
}

Entorno::Entorno() = default;

std::string Entorno::ruta(const std::string& nombre) const {
    return _dir.archivo(nombre);
}

std::function<std::string(const std::string&)> Entorno::ubicador() const {
    const std::string base = _dir.ruta();
    // The base path is captured by value, so the returned function does not depend on this object
    // being alive.
    return [base](const std::string& nombre) { return base + "/" + nombre; };
}

void Entorno::escribir(const std::string& nombre, const std::string& contenido) const {
    escribir_archivo(ruta(nombre), contenido);
}

std::string Entorno::leer(const std::string& nombre) const {
    return leer_archivo(ruta(nombre));
}

void Entorno::copiar_recurso(const std::string& nombre) const {
    // Without overwrite_existing, copy_file would fail when the destination already exists.
    std::filesystem::copy_file(std::string(VELKOR_DIR_FUENTE) + "/recursos/" + nombre, ruta(nombre),
                               std::filesystem::copy_options::overwrite_existing);
}

void PruebaConGuion::armar_escena() {
    _e = std::make_unique<Entorno>();
    _guion = std::make_unique<InteraccionGuion>();
    // Takes a reference to the script, which therefore has to be created first.
    _instalada = std::make_unique<ventanas::InteraccionInstalada>(*_guion);
}

void PruebaConGuion::soltar_escena() {
    // Reverse order of creation: the installation goes before the script it was given. Resetting
    // an empty pointer does nothing, so a second call is harmless.
    _instalada.reset();
    _guion.reset();
    _e.reset();
}

void InteraccionGuion::informar(QWidget*, const QString& titulo, const QString& texto) {
    llamadas.push_back({"informar", titulo, texto, {}, {}, {}});
}

void InteraccionGuion::advertir(QWidget*, const QString& titulo, const QString& texto) {
    llamadas.push_back({"advertir", titulo, texto, {}, {}, {}});
}

void InteraccionGuion::error(QWidget*, const QString& titulo, const QString& texto) {
    llamadas.push_back({"error", titulo, texto, {}, {}, {}});
}

namespace {

// Primera respuesta de la cola; sin respuestas, cancelar.
std::optional<QString> sacar(std::deque<std::optional<QString>>& cola) {
    // An exhausted queue and a stored nullopt both mean cancel, but only the latter uses up an
    // entry. With {"a", nullopt}, the first call returns "a", the second cancels and empties the
    // queue, and later ones cancel too.
    if (cola.empty()) return std::nullopt;
    const bool elegido = cola.front().has_value();
    // Copied before pop_front, which destroys the element.
    const QString ruta = elegido ? *cola.front() : QString();
    cola.pop_front();
    if (!elegido) return std::nullopt;
    return ruta;
}

}  // namespace

bool InteraccionGuion::preguntar(QWidget*, const QString& titulo, const QString& texto) {
    llamadas.push_back({"preguntar", titulo, texto, {}, {}, {}});
    // With no answers left the reply is no.
    if (respuestas_preguntar.empty()) return false;
    const bool r = respuestas_preguntar.front();
    respuestas_preguntar.pop_front();
    return r;
}

std::optional<QString> InteraccionGuion::elegir_archivo_abrir(QWidget*, const QString& titulo,
                                                              const QString& filtro) {
    llamadas.push_back({"abrir", titulo, {}, filtro, {}, {}});
    // Thrown after logging and before taking an answer, so the attempt is recorded and the queue
    // stays intact. The failure remains set and repeats on later calls.
    if (fallo_abrir) throw std::runtime_error(*fallo_abrir);
    return sacar(respuestas_abrir);
}

std::optional<QString> InteraccionGuion::elegir_archivo_guardar(QWidget*, const QString& titulo,
                                                                const QString& nombre_inicial,
                                                                const QString& filtro,
                                                                const QString& extension) {
    // The fourth value changes with the type: here the initial name, in "abrir" the filter, in
    // "abrir_con" the path.
    llamadas.push_back({"guardar", titulo, {}, nombre_inicial, filtro, extension});
    return sacar(respuestas_guardar);
}

std::optional<QString> InteraccionGuion::elegir_carpeta(QWidget*, const QString& titulo) {
    llamadas.push_back({"carpeta", titulo, {}, {}, {}, {}});
    return sacar(respuestas_carpeta);
}

void InteraccionGuion::abrir_con_aplicacion(const QString& ruta) {
    llamadas.push_back({"abrir_con", {}, {}, ruta, {}, {}});
    if (fallo_abridor) throw std::runtime_error(*fallo_abridor);
}

std::optional<QString> InteraccionGuion::elegir_carpeta(QWidget*, const QString& titulo,
                                                        const QString& inicial) {
    // Shares type and answer queue with the overload lacking inicial, so replies are used in call
    // order whichever is called.
    llamadas.push_back({"carpeta", titulo, {}, inicial, {}, {}});
    return sacar(respuestas_carpeta);
}

std::vector<Llamada> InteraccionGuion::de_tipo(const std::string& tipo) const {
    std::vector<Llamada> r;
    for (const auto& l : llamadas) {
        if (l.tipo == tipo) r.push_back(l);
    }
    return r;
}

Contestador::Contestador(std::function<Gesto(const std::string&, const std::string&)> decidir)
    : _decidir(std::move(decidir)) {
    _reloj.setInterval(5);
    // The timer also fires inside the nested event loop of a modal dialog, which is how it gets
    // answered while the caller waits. Passing this as context drops the connection when the
    // object is destroyed.
    QObject::connect(&_reloj, &QTimer::timeout, this, [this] { revisar(); });
    _reloj.start();
}

void Contestador::revisar() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<ventanas::ModalConceptoNuevo*>(w);
        if (!d || !d->isVisible() || d->property("contestado").toBool()) continue;
        // Marked before acting, so a later tick that finds the dialog still visible does not
        // answer it twice.
        d->setProperty("contestado", true);
        vistos.emplace_back(d->tercero, d->detalle);
        switch (_decidir(d->tercero, d->detalle)) {
            case Gesto::confirmar:
                hijo<QPushButton>(d, "btn_confirmar")->click();
                break;
            case Gesto::una_vez:
                hijo<QPushButton>(d, "btn_una_vez")->click();
                break;
            case Gesto::cerrar:
                d->close();
                break;
        }
        // One dialog per tick: the click or close may have destroyed widgets whose pointers remain
        // in the list being walked.
        return;
    }
}

std::vector<std::string> textos_del_libro(const std::string& ruta) {
    std::vector<std::string> textos;
    const auto libro = xlsx::LibroXlsx::abrir(ruta);
    for (std::size_t i = 0; i < libro.numero_hojas(); ++i) {
        libro.recorrer_hoja(i, [&](const xlsx::Celda& c) {
            // Numbers and other non-text cells are left out; the texts follow sheet order, and
            // repeated ones are kept.
            if (c.valor.tipo == xlsx::TipoValor::texto) textos.push_back(c.valor.texto);
        });
    }
    return textos;
}

}  // namespace velkor::prueba

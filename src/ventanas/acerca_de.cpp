/*
 * Builds the whole dialog in its constructor, from a banner with the version through a grid of
 * data files to a close button, and shows it before returning. The caller's struct is read only
 * during construction and no reference to it is kept. The grid grows with the file list: one row
 * counter places the files, then the years, then an empty row that takes the spare height.
 */
#include "ventanas/acerca_de.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ventanas/estilo.h"
#include "ventanas/paleta.h"
#include "ventanas/pantalla.h"

namespace velkor::ventanas {

namespace {

using estilo::q;

constexpr QSize kTamano(560, 340);

}  // namespace

std::string enumerar_anos(const std::vector<int>& anos) {
    if (anos.empty()) return "ninguno";
    std::string t;
    for (std::size_t i = 0; i < anos.size(); ++i) {
        // The separator goes before each year except the first, and the last one gets " y ". With
        // {2024, 2025}, i = 1 gives i + 1 == 2, the size, so the result is "2024 y 2025" with no
        // comma. Order and duplicates stay as given.
        if (i > 0) t += i + 1 == anos.size() ? " y " : ", ";
        t += std::to_string(anos[i]);
    }
    return t;
}

DialogoAcercaDe::DialogoAcercaDe(QWidget* parent, const DatosAcercaDe& datos) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg_acerca_de"));
    // The dialog deletes itself when closed, so it has to be created with new, and a pointer to it
    // is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Acerca de Velkor Tax"));
    setWindowModality(Qt::WindowModal);
    estilo::fondo(this, paleta::fondo_dialogo);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* banda = new QWidget(this);
    estilo::fondo(banda, paleta::azul_marino);
    auto* capa_banda = new QVBoxLayout(banda);
    capa_banda->setContentsMargins(20, 10, 20, 10);
    capa_banda->setSpacing(2);
    capa_banda->addWidget(estilo::etiqueta(QStringLiteral("VELKOR INSIGHTS"),
                                           estilo::georgia(14, true), paleta::oro,
                                           paleta::azul_marino));
    auto* lbl_version =
        estilo::etiqueta(QStringLiteral("Velkor Tax • versión ") + q(datos.version),
                         estilo::segoe(9, true), paleta::blanco, paleta::azul_marino);
    lbl_version->setObjectName(QStringLiteral("lbl_version"));
    capa_banda->addWidget(lbl_version);
    capa->addWidget(banda);

    auto* cuerpo = new QWidget(this);
    estilo::fondo(cuerpo, paleta::fondo_dialogo);
    auto* rejilla = new QGridLayout(cuerpo);
    rejilla->setContentsMargins(20, 14, 20, 10);
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(6);
    rejilla->addWidget(
        estilo::etiqueta(QStringLiteral("Archivos de datos en uso:"), estilo::segoe(9, true),
                         paleta::azul_marino, paleta::fondo_dialogo),
        0, 0, 1, 2);
    // Row 0 holds the heading across both columns, so the files start at row 1.
    int fila = 1;
    for (const auto& [nombre, ruta] : datos.archivos) {
        rejilla->addWidget(estilo::etiqueta(q(nombre) + QStringLiteral(":"), estilo::segoe(9, true),
                                            paleta::pizarra, paleta::fondo_dialogo),
                           fila, 0, Qt::AlignTop);
        // La ruta con los separadores del sistema, seleccionable para copiarla; si el
        // archivo aún no existe se dice (se crea al primer guardado).
        QString texto = QDir::toNativeSeparators(q(ruta));
        // The check uses the original path, because texto is what gets the suffix; the entry and
        // its tooltip then both show it.
        if (!QFileInfo::exists(q(ruta))) texto += QStringLiteral(" (aún no existe)");
        // Una entrada de solo lectura: la ruta se puede seleccionar y copiar entera, y una
        // ruta larga no ensancha la ventana más allá de la pantalla.
        auto* ent = new QLineEdit(texto, cuerpo);
        ent->setObjectName(QStringLiteral("ent_ruta_") + q(nombre));
        ent->setReadOnly(true);
        ent->setFont(estilo::segoe(9));
        // Setting the text leaves the cursor at the end, which would show only the tail of a long
        // path; position 0 shows its start.
        ent->setCursorPosition(0);
        ent->setToolTip(texto);
        // Measured after setFont, since it depends on the entry's own font: with an average of 6
        // pixels per character, the minimum is 144 pixels. The column stretch below adds whatever
        // width is left.
        ent->setMinimumWidth(QFontMetrics(ent->font()).averageCharWidth() * 24);
        rejilla->addWidget(ent, fila, 1);
        ++fila;
    }
    rejilla->addWidget(
        estilo::etiqueta(QStringLiteral("Años de UVT conocidos:"), estilo::segoe(9, true),
                         paleta::pizarra, paleta::fondo_dialogo),
        fila, 0, Qt::AlignTop);
    auto* lbl_uvt = estilo::etiqueta(q(enumerar_anos(datos.anos_uvt)), estilo::segoe(9),
                                     paleta::tinta, paleta::fondo_dialogo);
    lbl_uvt->setObjectName(QStringLiteral("lbl_anos_uvt"));
    lbl_uvt->setWordWrap(true);
    rejilla->addWidget(lbl_uvt, fila, 1);
    rejilla->setColumnStretch(1, 1);
    // With two files, fila ends at 3: the years sit in row 3 and the empty row 4 stretches, which
    // keeps the rows above packed at the top.
    rejilla->setRowStretch(fila + 1, 1);
    capa->addWidget(cuerpo, 1);

    auto* fila_botones = new QHBoxLayout;
    fila_botones->setContentsMargins(20, 6, 20, 14);
    fila_botones->addStretch(1);
    auto* btn_cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_cerrar->setObjectName(QStringLiteral("btn_cerrar"));
    estilo::boton_plano(btn_cerrar, estilo::segoe(9, true), paleta::blanco,
                        paleta::azul_marino_secundario, paleta::azul_marino, 14, 6);
    btn_cerrar->setDefault(true);
    // accept goes through QDialog::done, which also honours WA_DeleteOnClose, so this button
    // destroys the dialog.
    connect(btn_cerrar, &QPushButton::clicked, this, &QDialog::accept);
    fila_botones->addWidget(btn_cerrar);
    capa->addLayout(fila_botones);

    resize(kTamano);
    // open returns at once instead of waiting for the user, so the lines below still run with the
    // dialog visible.
    open();
    pantalla::ajustar(this, kTamano, parent ? parent->window() : nullptr);
    // Puts the initial focus on the button instead of leaving it to fall on one of the path
    // entries.
    btn_cerrar->setFocus();
}

}  // namespace velkor::ventanas

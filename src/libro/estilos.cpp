#include <charconv>
#include <stdexcept>

#include "libro/interno.h"

namespace velkor::libro {

namespace {

constexpr lxw_color_t COLOR_PRIMARY_NAVY = 0x0E2A47;
constexpr lxw_color_t COLOR_SECONDARY_NAVY = 0x1B3B6F;
constexpr lxw_color_t COLOR_HEADER_GREEN = 0xDCEAD8;
constexpr lxw_color_t COLOR_TEXT_GREEN = 0x1E4D2B;
constexpr lxw_color_t COLOR_BG_GROUP1 = 0xEDF2F7;
constexpr lxw_color_t COLOR_BG_GROUP2 = 0xF8FAFC;
constexpr lxw_color_t GRIS_SUBTITULO = 0x5A6A80;
constexpr lxw_color_t BLANCO = 0xFFFFFF;
constexpr lxw_color_t AZUL_TOTAL = 0x1E3A8A;
constexpr lxw_color_t MARCO_CELDA = 0xD1D5DB;
constexpr lxw_color_t LINEA_SUBTOTAL = 0x94A3B8;
constexpr lxw_color_t MARCO_TOTAL = 0xCBD5E1;

constexpr const char* kFormatoPesos = "$#,##0";

enum class Fuente {
    main_title,
    subtitle,
    tbl_header,
    doc_header,
    group,
    subgroup,
    subtotal,
    grouptotal,
    regular
};

void poner_fuente(lxw_format* f, Fuente fuente) {
    struct Datos {
        double tam;
        bool negrita;
        lxw_color_t color;  // LXW_COLOR_UNSET: el color automático de la aplicación
    };
    static constexpr Datos tabla[] = {
        {13, true, COLOR_PRIMARY_NAVY},
        {10, true, GRIS_SUBTITULO},
        {10, true, BLANCO},
        {11, true, COLOR_TEXT_GREEN},
        {11, true, COLOR_PRIMARY_NAVY},
        {10, true, COLOR_SECONDARY_NAVY},
        {10, true, COLOR_PRIMARY_NAVY},
        {11, true, BLANCO},
        {10, false, LXW_COLOR_UNSET},
    };
    const Datos& d = tabla[static_cast<int>(fuente)];
    format_set_font_name(f, "Segoe UI");
    format_set_font_size(f, d.tam);
    if (d.negrita) format_set_bold(f);
    if (d.color != LXW_COLOR_UNSET) format_set_font_color(f, d.color);
}

void poner_relleno(lxw_format* f, lxw_color_t color) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    // Con patrón sólido libxlsxwriter guarda el color de fondo como color del patrón.
    format_set_bg_color(f, color);
}

void poner_thin_border(lxw_format* f) {
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, MARCO_CELDA);
}

void poner_border_subtotal(lxw_format* f) {
    format_set_top(f, LXW_BORDER_THIN);
    format_set_top_color(f, LINEA_SUBTOTAL);
    format_set_bottom(f, LXW_BORDER_DOUBLE);
    format_set_bottom_color(f, COLOR_PRIMARY_NAVY);
}

void poner_border_grouptotal(lxw_format* f) {
    format_set_left(f, LXW_BORDER_THIN);
    format_set_right(f, LXW_BORDER_THIN);
    format_set_top(f, LXW_BORDER_THIN);
    format_set_left_color(f, MARCO_TOTAL);
    format_set_right_color(f, MARCO_TOTAL);
    format_set_top_color(f, MARCO_TOTAL);
    format_set_bottom(f, LXW_BORDER_DOUBLE);
    format_set_bottom_color(f, BLANCO);
}

// Alineación de un tipo de fila: horizontal opcional, vertical al centro, sangría opcional.
void poner_alineacion(lxw_format* f, uint8_t horizontal, uint8_t sangria) {
    if (horizontal != LXW_ALIGN_NONE) format_set_align(f, horizontal);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (sangria) format_set_indent(f, sangria);
}

}  // namespace

Estilos crear_estilos(lxw_workbook* libro) {
    auto nuevo = [libro] {
        lxw_format* f = workbook_add_format(libro);
        if (!f)
            throw std::runtime_error("No hay memoria suficiente para crear los estilos del libro.");
        return f;
    };
    Estilos e{};

    e.titulo = nuevo();
    poner_fuente(e.titulo, Fuente::main_title);
    e.subtitulo = nuevo();
    poner_fuente(e.subtitulo, Fuente::subtitle);

    e.encabezado = nuevo();
    e.encabezado_izq = nuevo();
    e.encabezado_centro = nuevo();
    const uint8_t horizontales[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER};
    lxw_format* encabezados[] = {e.encabezado, e.encabezado_izq, e.encabezado_centro};
    for (int i = 0; i < 3; ++i) {
        poner_fuente(encabezados[i], Fuente::tbl_header);
        poner_relleno(encabezados[i], COLOR_PRIMARY_NAVY);
        // libxlsxwriter convierte en "left" una alineación centrada con sangría, y la sangría
        // no actúa sobre un texto centrado: C4 va centrado y sin sangría.
        poner_alineacion(encabezados[i], horizontales[i],
                         horizontales[i] == LXW_ALIGN_CENTER ? 0 : 1);
    }

    e.documento = nuevo();
    poner_fuente(e.documento, Fuente::doc_header);
    poner_relleno(e.documento, COLOR_HEADER_GREEN);
    poner_alineacion(e.documento, LXW_ALIGN_NONE, 1);

    e.entidad = nuevo();
    poner_fuente(e.entidad, Fuente::regular);
    poner_alineacion(e.entidad, LXW_ALIGN_NONE, 2);
    poner_thin_border(e.entidad);

    e.grupo = nuevo();
    poner_fuente(e.grupo, Fuente::group);
    poner_relleno(e.grupo, COLOR_BG_GROUP1);
    poner_alineacion(e.grupo, LXW_ALIGN_NONE, 1);

    e.subgrupo = nuevo();
    poner_fuente(e.subgrupo, Fuente::subgroup);
    poner_relleno(e.subgrupo, COLOR_BG_GROUP2);
    poner_alineacion(e.subgrupo, LXW_ALIGN_NONE, 1);

    e.detalle_a = nuevo();
    poner_fuente(e.detalle_a, Fuente::regular);
    poner_alineacion(e.detalle_a, LXW_ALIGN_NONE, 2);
    poner_thin_border(e.detalle_a);
    e.detalle_b = nuevo();
    poner_fuente(e.detalle_b, Fuente::regular);
    poner_alineacion(e.detalle_b, LXW_ALIGN_NONE, 0);
    poner_thin_border(e.detalle_b);
    e.detalle_c = nuevo();
    poner_fuente(e.detalle_c, Fuente::regular);
    format_set_num_format(e.detalle_c, kFormatoPesos);
    poner_alineacion(e.detalle_c, LXW_ALIGN_RIGHT, 0);
    poner_thin_border(e.detalle_c);

    // En las filas de subtotal y total la columna B no lleva valor ni alineación: solo la
    // fuente, el relleno y el borde de la fila.
    e.subtotal_a = nuevo();
    poner_fuente(e.subtotal_a, Fuente::subtotal);
    poner_alineacion(e.subtotal_a, LXW_ALIGN_RIGHT, 0);
    poner_border_subtotal(e.subtotal_a);
    e.subtotal_b = nuevo();
    poner_fuente(e.subtotal_b, Fuente::subtotal);
    poner_border_subtotal(e.subtotal_b);
    e.subtotal_c = nuevo();
    poner_fuente(e.subtotal_c, Fuente::subtotal);
    format_set_num_format(e.subtotal_c, kFormatoPesos);
    poner_alineacion(e.subtotal_c, LXW_ALIGN_RIGHT, 0);
    poner_border_subtotal(e.subtotal_c);

    e.total_a = nuevo();
    poner_fuente(e.total_a, Fuente::grouptotal);
    poner_relleno(e.total_a, AZUL_TOTAL);
    poner_alineacion(e.total_a, LXW_ALIGN_RIGHT, 0);
    poner_border_grouptotal(e.total_a);
    e.total_b = nuevo();
    poner_fuente(e.total_b, Fuente::grouptotal);
    poner_relleno(e.total_b, AZUL_TOTAL);
    poner_border_grouptotal(e.total_b);
    e.total_c = nuevo();
    poner_fuente(e.total_c, Fuente::grouptotal);
    poner_relleno(e.total_c, AZUL_TOTAL);
    format_set_num_format(e.total_c, kFormatoPesos);
    poner_alineacion(e.total_c, LXW_ALIGN_RIGHT, 0);
    poner_border_grouptotal(e.total_c);

    // La tercera hoja no tiene estilos propios; solo las fechas y horas llevan formato para
    // que se vean como tales y no como su número de serie.
    e.fecha_hora = nuevo();
    format_set_num_format(e.fecha_hora, "yyyy-mm-dd hh:mm:ss");
    e.hora = nuevo();
    format_set_num_format(e.hora, "hh:mm:ss");
    return e;
}

std::string texto_entero(long long n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

}  // namespace velkor::libro

#include <cstring>
#include <optional>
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
struct Alineacion {
    uint8_t horizontal;  // LXW_ALIGN_NONE: sin alineación horizontal
    uint8_t sangria;
};

void poner_alineacion(lxw_format* f, Alineacion a) {
    if (a.horizontal != LXW_ALIGN_NONE) format_set_align(f, a.horizontal);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (a.sangria) format_set_indent(f, a.sangria);
}

enum class Borde { ninguno, fino, subtotal, grouptotal };

// Un estilo del libro: lo que no se da queda como en el formato por omisión. `Destino` es
// el conjunto de formatos que recibe el estilo (el del Libro Maestro o el de una tabla).
template <typename Destino>
struct Receta {
    lxw_format* Destino::*estilo;
    std::optional<Fuente> fuente;
    lxw_color_t relleno;  // LXW_COLOR_UNSET: sin relleno
    const char* formato;  // nullptr: General
    std::optional<Alineacion> alineacion;
    Borde borde;
};

constexpr lxw_color_t kSinRelleno = LXW_COLOR_UNSET;
constexpr Alineacion solo_sangria(uint8_t sangria) {
    return {LXW_ALIGN_NONE, sangria};
}
constexpr Alineacion kDerecha = {LXW_ALIGN_RIGHT, 0};

// En el orden en que se crean los formatos.
const Receta<Estilos> kRecetas[] = {
    {&Estilos::titulo, Fuente::main_title, kSinRelleno, nullptr, std::nullopt, Borde::ninguno},
    {&Estilos::subtitulo, Fuente::subtitle, kSinRelleno, nullptr, std::nullopt, Borde::ninguno},
    {&Estilos::encabezado, Fuente::tbl_header, COLOR_PRIMARY_NAVY, nullptr, solo_sangria(1),
     Borde::ninguno},
    {&Estilos::encabezado_izq, Fuente::tbl_header, COLOR_PRIMARY_NAVY, nullptr,
     Alineacion{LXW_ALIGN_LEFT, 1}, Borde::ninguno},
    // libxlsxwriter convierte en "left" una alineación centrada con sangría, y la sangría no
    // actúa sobre un texto centrado: C4 va centrado y sin sangría.
    {&Estilos::encabezado_centro, Fuente::tbl_header, COLOR_PRIMARY_NAVY, nullptr,
     Alineacion{LXW_ALIGN_CENTER, 0}, Borde::ninguno},
    {&Estilos::documento, Fuente::doc_header, COLOR_HEADER_GREEN, nullptr, solo_sangria(1),
     Borde::ninguno},
    {&Estilos::entidad, Fuente::regular, kSinRelleno, nullptr, solo_sangria(2), Borde::fino},
    {&Estilos::grupo, Fuente::group, COLOR_BG_GROUP1, nullptr, solo_sangria(1), Borde::ninguno},
    {&Estilos::subgrupo, Fuente::subgroup, COLOR_BG_GROUP2, nullptr, solo_sangria(1),
     Borde::ninguno},
    {&Estilos::detalle_a, Fuente::regular, kSinRelleno, nullptr, solo_sangria(2), Borde::fino},
    {&Estilos::detalle_b, Fuente::regular, kSinRelleno, nullptr, solo_sangria(0), Borde::fino},
    {&Estilos::detalle_c, Fuente::regular, kSinRelleno, kFormatoPesos, kDerecha, Borde::fino},
    // En las filas de subtotal y total la columna B no lleva valor ni alineación: solo la
    // fuente, el relleno y el borde de la fila.
    {&Estilos::subtotal_a, Fuente::subtotal, kSinRelleno, nullptr, kDerecha, Borde::subtotal},
    {&Estilos::subtotal_b, Fuente::subtotal, kSinRelleno, nullptr, std::nullopt, Borde::subtotal},
    {&Estilos::subtotal_c, Fuente::subtotal, kSinRelleno, kFormatoPesos, kDerecha, Borde::subtotal},
    {&Estilos::total_a, Fuente::grouptotal, AZUL_TOTAL, nullptr, kDerecha, Borde::grouptotal},
    {&Estilos::total_b, Fuente::grouptotal, AZUL_TOTAL, nullptr, std::nullopt, Borde::grouptotal},
    {&Estilos::total_c, Fuente::grouptotal, AZUL_TOTAL, kFormatoPesos, kDerecha, Borde::grouptotal},
    // La tercera hoja no tiene estilos propios; solo las fechas y horas llevan formato para
    // que se vean como tales y no como su número de serie.
    {&Estilos::fecha_hora, std::nullopt, kSinRelleno, "yyyy-mm-dd hh:mm:ss", std::nullopt,
     Borde::ninguno},
    {&Estilos::hora, std::nullopt, kSinRelleno, "hh:mm:ss", std::nullopt, Borde::ninguno},
};

// Tabla con el aspecto del Libro Maestro: títulos como la fila 4, datos como el detalle.
const Receta<FormatosTabla> kRecetasTabla[] = {
    {&FormatosTabla::encabezado, Fuente::tbl_header, COLOR_PRIMARY_NAVY, nullptr,
     Alineacion{LXW_ALIGN_LEFT, 1}, Borde::ninguno},
    {&FormatosTabla::texto, Fuente::regular, kSinRelleno, nullptr, solo_sangria(0), Borde::fino},
    {&FormatosTabla::pesos, Fuente::regular, kSinRelleno, kFormatoPesos, kDerecha, Borde::fino},
    {&FormatosTabla::miles, Fuente::regular, kSinRelleno, "#,##0", kDerecha, Borde::fino},
    {&FormatosTabla::entero, Fuente::regular, kSinRelleno, "0", kDerecha, Borde::fino},
};

template <typename Destino>
lxw_format* crear_formato(lxw_workbook* libro, const Receta<Destino>& r) {
    lxw_format* f = workbook_add_format(libro);
    if (!f) throw std::runtime_error("No hay memoria suficiente para crear los estilos del libro.");
    if (r.fuente) poner_fuente(f, *r.fuente);
    if (r.relleno != kSinRelleno) poner_relleno(f, r.relleno);
    if (r.formato) format_set_num_format(f, r.formato);
    if (r.alineacion) poner_alineacion(f, *r.alineacion);
    switch (r.borde) {
        case Borde::ninguno:
            break;
        case Borde::fino:
            poner_thin_border(f);
            break;
        case Borde::subtotal:
            poner_border_subtotal(f);
            break;
        case Borde::grouptotal:
            poner_border_grouptotal(f);
            break;
    }
    return f;
}

template <typename Destino>
bool misma_receta(const Receta<Destino>& a, const Receta<Destino>& b) {
    const auto misma_alineacion = [](const std::optional<Alineacion>& x,
                                     const std::optional<Alineacion>& y) {
        if (!x || !y) return !x && !y;
        return x->horizontal == y->horizontal && x->sangria == y->sangria;
    };
    const bool mismo_formato = (a.formato == nullptr) == (b.formato == nullptr) &&
                               (!a.formato || std::strcmp(a.formato, b.formato) == 0);
    return a.fuente == b.fuente && a.relleno == b.relleno && mismo_formato &&
           misma_alineacion(a.alineacion, b.alineacion) && a.borde == b.borde;
}

template <typename Destino, std::size_t N>
Destino aplicar_recetas(lxw_workbook* libro, const Receta<Destino> (&recetas)[N]) {
    Destino d{};
    for (std::size_t i = 0; i < N; ++i) {
        // Dos estilos de la misma receta comparten el formato. libxlsxwriter solo recuerda el
        // índice del primero de dos formatos iguales que se usa: el otro lo volvería a buscar
        // (copia y dispersión del formato entero) en cada celda. El libro sale igual: los dos
        // tendrían el mismo índice.
        const Receta<Destino>* igual = nullptr;
        for (std::size_t j = 0; j < i && !igual; ++j)
            if (misma_receta(recetas[j], recetas[i])) igual = &recetas[j];
        d.*recetas[i].estilo = igual ? d.*igual->estilo : crear_formato(libro, recetas[i]);
    }
    return d;
}

}  // namespace

Estilos crear_estilos(lxw_workbook* libro) {
    return aplicar_recetas(libro, kRecetas);
}

FormatosTabla crear_formatos_tabla(lxw_workbook* libro) {
    return aplicar_recetas(libro, kRecetasTabla);
}

lxw_format* crear_variante(lxw_workbook* libro, lxw_format* Estilos::*estilo,
                           const char* formato_numero) {
    for (const Receta<Estilos>& r : kRecetas) {
        if (r.estilo != estilo) continue;
        Receta<Estilos> variante = r;
        variante.formato = formato_numero;
        return crear_formato(libro, variante);
    }
    throw std::logic_error("crear_variante: estilo sin receta");
}

}  // namespace velkor::libro

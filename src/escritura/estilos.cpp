// Los formatos de celda de los libros del programa, armados de una receta por estilo.
#include <xlsxwriter.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "escritura/formatos.h"
#include "escritura/marca.h"

namespace velkor::escritura {

namespace {

constexpr lxw_color_t kAzulMarino = marca::azul_marino;
constexpr lxw_color_t kAzulMarinoSecundario = marca::azul_marino_secundario;
constexpr lxw_color_t kVerde = marca::verde;
constexpr lxw_color_t kFondoClaro = marca::fondo_claro;
constexpr lxw_color_t kBlanco = marca::blanco;
constexpr lxw_color_t kLineaSubtotal = marca::pizarra_clara;
constexpr lxw_color_t kMarcoTotal = marca::borde;
// Tonos propios del libro.
constexpr lxw_color_t kVerdeEncabezado = 0xDCEAD8;
constexpr lxw_color_t kFondoGrupo = 0xEDF2F7;
constexpr lxw_color_t kGrisSubtitulo = 0x5A6A80;
constexpr lxw_color_t kAzulTotal = 0x1E3A8A;
constexpr lxw_color_t kMarcoCelda = 0xD1D5DB;

constexpr const char* kFormatoPesos = "$#,##0";

enum class Fuente {
    titulo,
    subtitulo,
    encabezado_tabla,
    documento,
    grupo,
    subgrupo,
    subtotal,
    total_grupo,
    normal
};

void poner_fuente(lxw_format* f, Fuente fuente) {
    struct Datos {
        double tam;
        bool negrita;
        lxw_color_t color;  // LXW_COLOR_UNSET: el color automático de la aplicación
    };
    static constexpr Datos tabla[] = {
        {13, true, kAzulMarino}, {10, true, kGrisSubtitulo}, {10, true, kBlanco},
        {11, true, kVerde},      {11, true, kAzulMarino},    {10, true, kAzulMarinoSecundario},
        {10, true, kAzulMarino}, {11, true, kBlanco},        {10, false, LXW_COLOR_UNSET},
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

void poner_borde_fino(lxw_format* f) {
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, kMarcoCelda);
}

void poner_borde_subtotal(lxw_format* f) {
    format_set_top(f, LXW_BORDER_THIN);
    format_set_top_color(f, kLineaSubtotal);
    format_set_bottom(f, LXW_BORDER_DOUBLE);
    format_set_bottom_color(f, kAzulMarino);
}

void poner_borde_total_grupo(lxw_format* f) {
    format_set_left(f, LXW_BORDER_THIN);
    format_set_right(f, LXW_BORDER_THIN);
    format_set_top(f, LXW_BORDER_THIN);
    format_set_left_color(f, kMarcoTotal);
    format_set_right_color(f, kMarcoTotal);
    format_set_top_color(f, kMarcoTotal);
    format_set_bottom(f, LXW_BORDER_DOUBLE);
    format_set_bottom_color(f, kBlanco);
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

enum class Borde { ninguno, fino, subtotal, total_grupo };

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
    {&Estilos::titulo, Fuente::titulo, kSinRelleno, nullptr, std::nullopt, Borde::ninguno},
    {&Estilos::subtitulo, Fuente::subtitulo, kSinRelleno, nullptr, std::nullopt, Borde::ninguno},
    {&Estilos::encabezado, Fuente::encabezado_tabla, kAzulMarino, nullptr, solo_sangria(1),
     Borde::ninguno},
    {&Estilos::encabezado_izq, Fuente::encabezado_tabla, kAzulMarino, nullptr,
     Alineacion{LXW_ALIGN_LEFT, 1}, Borde::ninguno},
    // libxlsxwriter convierte en "left" una alineación centrada con sangría, y la sangría no
    // actúa sobre un texto centrado: C4 va centrado y sin sangría.
    {&Estilos::encabezado_centro, Fuente::encabezado_tabla, kAzulMarino, nullptr,
     Alineacion{LXW_ALIGN_CENTER, 0}, Borde::ninguno},
    {&Estilos::documento, Fuente::documento, kVerdeEncabezado, nullptr, solo_sangria(1),
     Borde::ninguno},
    {&Estilos::entidad, Fuente::normal, kSinRelleno, nullptr, solo_sangria(2), Borde::fino},
    {&Estilos::grupo, Fuente::grupo, kFondoGrupo, nullptr, solo_sangria(1), Borde::ninguno},
    {&Estilos::subgrupo, Fuente::subgrupo, kFondoClaro, nullptr, solo_sangria(1), Borde::ninguno},
    {&Estilos::detalle_a, Fuente::normal, kSinRelleno, nullptr, solo_sangria(2), Borde::fino},
    {&Estilos::detalle_b, Fuente::normal, kSinRelleno, nullptr, solo_sangria(0), Borde::fino},
    {&Estilos::detalle_c, Fuente::normal, kSinRelleno, kFormatoPesos, kDerecha, Borde::fino},
    // En las filas de subtotal y total la columna B no lleva valor ni alineación: solo la
    // fuente, el relleno y el borde de la fila.
    {&Estilos::subtotal_a, Fuente::subtotal, kSinRelleno, nullptr, kDerecha, Borde::subtotal},
    {&Estilos::subtotal_b, Fuente::subtotal, kSinRelleno, nullptr, std::nullopt, Borde::subtotal},
    {&Estilos::subtotal_c, Fuente::subtotal, kSinRelleno, kFormatoPesos, kDerecha, Borde::subtotal},
    {&Estilos::total_a, Fuente::total_grupo, kAzulTotal, nullptr, kDerecha, Borde::total_grupo},
    {&Estilos::total_b, Fuente::total_grupo, kAzulTotal, nullptr, std::nullopt, Borde::total_grupo},
    {&Estilos::total_c, Fuente::total_grupo, kAzulTotal, kFormatoPesos, kDerecha,
     Borde::total_grupo},
    // La tercera hoja no tiene estilos propios; solo las fechas y horas llevan formato para
    // que se vean como tales y no como su número de serie.
    {&Estilos::fecha_hora, std::nullopt, kSinRelleno, "yyyy-mm-dd hh:mm:ss", std::nullopt,
     Borde::ninguno},
    {&Estilos::hora, std::nullopt, kSinRelleno, "hh:mm:ss", std::nullopt, Borde::ninguno},
};

// Tabla con el aspecto del Libro Maestro: títulos como la fila 4, datos como el detalle.
const Receta<FormatosTabla> kRecetasTabla[] = {
    {&FormatosTabla::encabezado, Fuente::encabezado_tabla, kAzulMarino, nullptr,
     Alineacion{LXW_ALIGN_LEFT, 1}, Borde::ninguno},
    {&FormatosTabla::texto, Fuente::normal, kSinRelleno, nullptr, solo_sangria(0), Borde::fino},
    {&FormatosTabla::pesos, Fuente::normal, kSinRelleno, kFormatoPesos, kDerecha, Borde::fino},
    {&FormatosTabla::miles, Fuente::normal, kSinRelleno, "#,##0", kDerecha, Borde::fino},
    {&FormatosTabla::entero, Fuente::normal, kSinRelleno, "0", kDerecha, Borde::fino},
    {&FormatosTabla::fecha, Fuente::normal, kSinRelleno, "yyyy-mm-dd", kDerecha, Borde::fino},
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
            poner_borde_fino(f);
            break;
        case Borde::subtotal:
            poner_borde_subtotal(f);
            break;
        case Borde::total_grupo:
            poner_borde_total_grupo(f);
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

}  // namespace velkor::escritura

// Hoja 3, "Reporte Original DIAN": los valores guardados de la hoja activa del reporte.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "libro/interno.h"
#include "reporte/copia_reporte.h"
#include "xlsx/combinados.h"
#include "xlsx/xlsx.h"

namespace velkor::libro {

namespace {

constexpr const char* kNombre = kHojaReporte;

// Solo los literales de error que toda aplicación acepta en una fórmula. Cualquier otro
// texto marcado como error en un archivo ajeno se copia como texto: escribirlo como
// fórmula dejaría a un archivo hostil meter fórmulas arbitrarias en el libro.
bool es_literal_de_error(std::string_view s) {
    static constexpr std::string_view conocidos[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                     "#NAME?", "#NUM!",   "#N/A"};
    return std::find(std::begin(conocidos), std::end(conocidos), s) != std::end(conocidos);
}

void escribir_error(lxw_worksheet* hoja, lxw_row_t f, lxw_col_t c, const std::string& literal) {
    // La fórmula del literal muestra el error en la aplicación; el resultado guardado es el
    // mismo literal, para los visores que no recalculan.
    comprobar(
        worksheet_write_formula_str(hoja, f, c, ("=" + literal).c_str(), nullptr, literal.c_str()),
        kNombre, f, c);
}

// Una fecha u hora lleva el formato del libro; sin `e` (la copia en otro hilo, que no toca
// formatos) no debería llegar ninguna, y si llega se corta la copia con un aviso en lugar de
// escribirla distinta.
void copiar_celda(lxw_worksheet* hoja, const Estilos* e, const xlsx::Celda& celda) {
    const lxw_row_t f = celda.fila - 1;
    const lxw_col_t c = static_cast<lxw_col_t>(celda.columna - 1);
    const xlsx::Valor& v = celda.valor;
    switch (v.tipo) {
        case xlsx::TipoValor::vacio:
            return;
        case xlsx::TipoValor::texto:
            if (!v.texto.empty()) escribir_texto(hoja, kNombre, f, c, v.texto, nullptr);
            return;
        case xlsx::TipoValor::numero:
            if (std::isfinite(v.numero))
                comprobar(worksheet_write_number(hoja, f, c, v.numero, nullptr), kNombre, f, c);
            else
                escribir_error(hoja, f, c, "#NUM!");
            return;
        case xlsx::TipoValor::booleano:
            comprobar(worksheet_write_boolean(hoja, f, c, v.numero != 0.0, nullptr), kNombre, f, c);
            return;
        case xlsx::TipoValor::fecha_hora:
            if (!e) throw std::logic_error("una fecha en la copia sin formatos");
            if (std::isfinite(v.numero))
                comprobar(worksheet_write_number(hoja, f, c, v.numero,
                                                 v.solo_hora ? e->hora : e->fecha_hora),
                          kNombre, f, c);
            else
                escribir_error(hoja, f, c, "#NUM!");
            return;
        case xlsx::TipoValor::error:
            if (es_literal_de_error(v.texto))
                escribir_error(hoja, f, c, v.texto);
            else
                escribir_texto(hoja, kNombre, f, c, v.texto, nullptr);
            return;
    }
}

// Después de leer el reporte entero: la hoja de copia, detrás de las que ya tiene el libro.
lxw_worksheet* agregar_hoja_copia(lxw_workbook* libro, std::string_view nombre_contribuyente) {
    lxw_worksheet* hoja = workbook_add_worksheet(libro, kNombre);
    if (!hoja) throw std::runtime_error("no se pudo crear la hoja «Reporte Original DIAN»");
    // Los reportes son anchos: apaisada, con la fila 1 repetida en cada página.
    preparar_impresion(hoja, kNombre, {.horizontal = true, .ultima_fila_repetida = 0},
                       nombre_contribuyente);
    return hoja;
}

// La copia ya no se usará (otra hoja falló): se deja de escribir.
struct CopiaCortada {};

// Pasos 3 y 4: los valores y los anchos. `origen` es el reporte abierto, cuando `copia` no
// trae los valores; `cortar`, si se da, se mira en cada celda.
void llenar_copia(lxw_worksheet* hoja, const Estilos* e, const reporte::CopiaReporte& copia,
                  const xlsx::LibroXlsx* origen, const std::atomic<bool>* cortar) {
    // Cada valor en su posición, desde lo guardado o, si no cupo, con una segunda lectura en
    // flujo. Las celdas van en orden de fila, como exige el modo de memoria constante. Bajo un
    // rango combinado solo la celda superior izquierda tiene valor: lo que el archivo guarde
    // en las demás no se ve en ninguna aplicación y no se copia.
    xlsx::CeldasOcultas ocultas(copia.combinados());
    auto copiar_visible = [&](const xlsx::Celda& celda) {
        if (cortar && cortar->load(std::memory_order_relaxed)) throw CopiaCortada{};
        if (celda.fila == 0 || celda.columna == 0) return;
        if (ocultas.oculta(celda.fila, celda.columna)) return;
        copiar_celda(hoja, e, celda);
    };
    if (copia.con_valores())
        copia.recorrer(copiar_visible);
    else
        origen->recorrer_hoja(origen->hoja_activa(), copiar_visible);

    // Ancho L + 3 entre 12 y 60; columnas vecinas de igual ancho van en un tramo.
    const std::uint32_t columnas = std::max<std::uint32_t>(1, copia.ultima_columna());
    auto ancho_de = [&](std::uint32_t c) {
        return static_cast<double>(std::clamp<std::size_t>(copia.largo(c) + 3, 12, 60));
    };
    std::uint32_t inicio = 0;
    for (std::uint32_t c = 1; c <= columnas; ++c) {
        if (c == columnas || ancho_de(c) != ancho_de(inicio)) {
            fijar_ancho(hoja, kNombre, static_cast<lxw_col_t>(inicio),
                        static_cast<lxw_col_t>(c - 1), ancho_de(inicio));
            inicio = c;
        }
    }
}

void copiar(lxw_workbook* libro, const Estilos& e, const std::string& ruta,
            std::string_view nombre_contribuyente, std::size_t tope_bytes,
            const reporte::CopiaReporte* leida) {
    // La hoja activa entera se lee antes de crear la hoja de copia, para que un
    // reporte ilegible deje el libro con dos hojas y no con una copia a medias. Con la
    // lectura de la corrida (`leida`) el reporte no se vuelve a abrir: la copia es el
    // archivo tal como se clasificó. Si no, se lee aquí; esa lectura guarda los valores,
    // mide el largo de texto de las filas 1 a 40 y junta los rangos combinados, que van al
    // final del archivo.
    std::optional<xlsx::LibroXlsx> origen;
    reporte::CopiaReporte propia;
    const reporte::CopiaReporte* copia = leida;
    if (!copia || !copia->con_valores()) {
        // Los valores de la corrida no cupieron en el tope: tampoco cabrán ahora, así que
        // se mide sin guardarlos y se relee para copiarlos.
        const std::size_t tope = copia && copia->leida() ? 0 : tope_bytes;
        origen.emplace(xlsx::LibroXlsx::abrir(ruta));
        propia = reporte::leer_copia_reporte(*origen, tope);
        copia = &propia;
    }
    lxw_worksheet* hoja = agregar_hoja_copia(libro, nombre_contribuyente);
    llenar_copia(hoja, &e, *copia, origen ? &*origen : nullptr, nullptr);
}

// El aviso de un fallo de `paso`, o nada si salió bien.
template <class Paso>
std::optional<std::string> como_aviso(Paso&& paso) {
    try {
        paso();
        return std::nullopt;
    } catch (const std::exception& ex) {
        return "Error al duplicar original: " + std::string(ex.what());
    } catch (...) {
        return std::string("Error al duplicar original: error desconocido");
    }
}

}  // namespace

std::optional<std::string> copiar_reporte_original(lxw_workbook* libro, const Estilos& e,
                                                   const std::string& ruta,
                                                   std::string_view nombre_contribuyente,
                                                   std::size_t tope_bytes,
                                                   const reporte::CopiaReporte* leida) {
    return como_aviso([&] { copiar(libro, e, ruta, nombre_contribuyente, tope_bytes, leida); });
}

struct CopiaEnOtroHilo::Estado {
    std::atomic<bool> cortar{false};
    std::optional<std::string> aviso;
    std::exception_ptr fallo;  // lo que ni el aviso pudo contar (sin memoria para armarlo)
    std::thread hilo;
};

bool CopiaEnOtroHilo::posible(const reporte::CopiaReporte* leida) {
    return leida && leida->con_valores() && !leida->con_fechas();
}

CopiaEnOtroHilo::CopiaEnOtroHilo(lxw_workbook* libro, std::string_view nombre_contribuyente,
                                 const reporte::CopiaReporte& leida)
    : _e(std::make_unique<Estado>()) {
    Estado& estado = *_e;
    lxw_worksheet* hoja = nullptr;
    estado.aviso = como_aviso([&] { hoja = agregar_hoja_copia(libro, nombre_contribuyente); });
    if (!hoja) return;
    // Sin formatos (`e` nulo): el hilo no toca nada que las otras hojas usen.
    auto llenar = [&estado, hoja, copia = &leida] {
        try {
            estado.aviso =
                como_aviso([&] { llenar_copia(hoja, nullptr, *copia, nullptr, &estado.cortar); });
        } catch (...) {
            estado.fallo = std::current_exception();
        }
    };
    try {
        estado.hilo = std::thread(llenar);
    } catch (const std::system_error&) {
        // Sin otro hilo se llena aquí: cada hoja va en su temporal, el libro sale igual.
        llenar();
    }
}

CopiaEnOtroHilo::~CopiaEnOtroHilo() {
    if (!_e->hilo.joinable()) return;
    _e->cortar.store(true, std::memory_order_relaxed);
    _e->hilo.join();
}

std::optional<std::string> CopiaEnOtroHilo::esperar() {
    if (_e->hilo.joinable()) _e->hilo.join();
    if (_e->fallo) std::rethrow_exception(_e->fallo);
    return std::move(_e->aviso);
}

}  // namespace velkor::libro

// Hoja 1, "Documentos a solicitar": una sección por documento con sus entidades informantes.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "clasificacion/orden.h"
#include "libro/interno.h"
#include "texto/texto.h"

namespace velkor::libro {

namespace {

constexpr std::size_t kAdelanto = 8;
constexpr std::string_view kSangria = "      ";
constexpr std::string_view kVinieta = "\u2022 ";
constexpr std::string_view kRaya = " \u2014 ";
constexpr std::string_view kTextoPila =
    " \u2014 (O solicitar a su Operador PILA: MiPlanilla, SOI, Aportes en L\u00ednea, Arus, etc.)";

// El texto recortado de `s`, sin copiarlo cuando sus extremos son ASCII que no es espacio
// (nada que recortar); si no, recortado en `aparte`, que lo guarda.
std::string_view recortado(const std::string& s, std::string& aparte) {
    if (!s.empty()) {
        const auto a = static_cast<unsigned char>(s.front());
        const auto z = static_cast<unsigned char>(s.back());
        if (a < 0x80 && z < 0x80 && !texto::es_espacio(a) && !texto::es_espacio(z)) return s;
    }
    aparte = texto::recortar(s);
    return aparte;
}

// Deja en `linea` la línea de la entidad, con su sangría y su viñeta. `linea` y `aparte` se
// reutilizan de un registro al siguiente: la mayoría de las líneas no piden memoria.
void linea_entidad(const clasificacion::RegistroProcesado& r, bool predial_o_vehicular,
                   bool seguridad_social, std::string& linea, std::string& aparte) {
    linea.assign(kSangria);
    linea += kVinieta;
    linea += recortado(r.tercero, aparte);
    if (predial_o_vehicular) {
        const std::string_view i = recortado(r.info_adic, aparte);
        if (!i.empty() && i != "None" && i != "N/A") {
            linea += kRaya;
            linea += i;
            return;
        }
    }
    if (seguridad_social) linea += kTextoPila;
}

}  // namespace

void escribir_hoja_documentos(lxw_worksheet* hoja, const Estilos& e,
                              const reporte::InfoContribuyente& info,
                              const std::vector<clasificacion::RegistroProcesado>& registros) {
    const char* nombre = kHojaDocumentos;
    preparar_impresion(hoja, nombre, {.horizontal = false, .ultima_fila_repetida = 3}, info.nombre);

    escribir_texto(hoja, nombre, 0, 0,
                   "INFORME DE SOPORTES Y DOCUMENTOS REQUERIDOS - RENTA AG " +
                       texto::entero(info.ano_gravable),
                   e.titulo);
    escribir_texto(hoja, nombre, 1, 0,
                   "Contribuyente: " + info.nombre + " | NIT/CC: " + info.nit +
                       " | Velkor Insights Tax Advisory",
                   e.subtitulo);
    comprobar(worksheet_set_row(hoja, 3, 25, nullptr), nombre, 3, 0);
    escribir_texto(hoja, nombre, 3, 0, "Documento Soporte Requerido / Tercero Informante",
                   e.encabezado);

    // Cada registro recibe el número de su documento; los índices se ordenan por la
    // posición del documento y, dentro de él, conservan el orden de la lista.
    std::unordered_map<std::string_view, std::uint32_t> id_doc;
    std::vector<std::string_view> docs;
    std::vector<std::uint32_t> doc_de(registros.size());
    for (std::size_t k = 0; k < registros.size(); ++k) {
        auto [it, nuevo] =
            id_doc.try_emplace(registros[k].doc, static_cast<std::uint32_t>(docs.size()));
        if (nuevo) docs.push_back(registros[k].doc);
        doc_de[k] = it->second;
    }
    const std::vector<std::string_view> orden = clasificacion::ordenar_documentos(docs);
    std::vector<std::uint32_t> rango(docs.size());
    for (std::size_t p = 0; p < orden.size(); ++p)
        rango[id_doc.at(orden[p])] = static_cast<std::uint32_t>(p);
    std::vector<std::uint32_t> indices(registros.size());
    std::iota(indices.begin(), indices.end(), 0u);
    std::stable_sort(indices.begin(), indices.end(), [&](std::uint32_t a, std::uint32_t b) {
        return rango[doc_de[a]] < rango[doc_de[b]];
    });
    doc_de = {};

    lxw_row_t fila = 4;
    std::size_t k = 0;
    std::unordered_set<std::string> vistas;
    std::string linea, aparte;
    while (k < indices.size()) {
        const std::string& doc = registros[indices[k]].doc;
        comprobar(worksheet_set_row(hoja, fila, 22, nullptr), nombre, fila, 0);
        escribir_texto(hoja, nombre, fila, 0, std::string(kVinieta) + doc, e.documento);
        ++fila;

        const std::string mayus = texto::a_mayusculas(doc);
        const bool predial =
            texto::contiene(mayus, "PREDIAL") || texto::contiene(mayus, "VEHICULAR");
        const bool social = texto::contiene(mayus, "SEGURIDAD SOCIAL") ||
                            texto::contiene(mayus, "APORTES A SEGURIDAD");
        vistas.clear();
        for (; k < indices.size() && registros[indices[k]].doc == doc; ++k) {
            // Los registros se visitan salteados: se piden a la caché unos pasos antes.
            if (k + kAdelanto < indices.size()) {
                const clasificacion::RegistroProcesado& siguiente =
                    registros[indices[k + kAdelanto]];
                __builtin_prefetch(&siguiente.tercero);
                __builtin_prefetch(&siguiente.doc);
            }
            linea_entidad(registros[indices[k]], predial, social, linea, aparte);
            // Buscar antes de insertar: una línea repetida no se copia al conjunto.
            if (vistas.contains(linea)) continue;
            vistas.insert(linea);
            comprobar(worksheet_set_row(hoja, fila, 19, nullptr), nombre, fila, 0);
            escribir_texto(hoja, nombre, fila, 0, linea, e.entidad);
            ++fila;
        }
    }
    fijar_ancho(hoja, nombre, 0, 0, 115);
}

}  // namespace velkor::libro

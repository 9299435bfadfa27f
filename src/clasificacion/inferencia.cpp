// Inferencia de último recurso. Cada cadena es una tabla de filas que se prueban de arriba
// abajo; la primera cuya prueba se cumple aplica su subtabla (también de arriba abajo) y el
// resto de la cadena se salta. Las tablas se leen fila por fila contra los criterios del
// asesor: cambiar una regla es cambiar un dato, no un if.
#include "clasificacion/inferencia.h"

#include <optional>
#include <string_view>
#include <vector>

#include "texto/texto.h"

namespace velkor::clasificacion {

namespace {

using Lista = std::vector<std::string_view>;

// Prueba de una fila: se cumple si vale alguna de las alternativas (la bandera de banco, o
// t_u contiene alguna de `en_tercero`, o d_u alguna de `en_detalle`; sin alternativas vale
// siempre), y además d_u contiene alguna de `y_detalle` (si hay) y ninguna de `sin_detalle`.
struct Prueba {
    bool banco = false;
    Lista en_tercero = {};
    Lista en_detalle = {};
    Lista y_detalle = {};
    Lista sin_detalle = {};
};

struct Textos {
    std::string_view t_u;
    std::string_view d_u;
    bool banco;
};

const Lista kPalabrasBanco = {
    "BANCO",        "BBVA",
    "BANCOLOMBIA",  "DAVIVIENDA",
    "POPULAR",      "BOGOTA",
    "BOGOTÁ",       "OCCIDENTE",
    "GNB",          "AV VILLAS",
    "COOPERATIVA",  "CONGENTE",
    "SISTECREDITO", "CREDIFINANCIERA",
    "SCOTIABANK",   "COLPATRIA",
    "FALABELLA",    "SERFINANZA",
    "PICHINCHA",
};

// La alternativa que hace cumplir la prueba, con su palabra (vacía si la prueba no tiene
// alternativas y vale siempre); nada si la prueba no se cumple.
std::optional<Disparo> cumple(const Prueba& p, const Textos& x) {
    if ((!p.y_detalle.empty() && !texto::contiene_alguna(x.d_u, p.y_detalle)) ||
        texto::contiene_alguna(x.d_u, p.sin_detalle))
        return std::nullopt;
    if (!p.banco && p.en_tercero.empty() && p.en_detalle.empty()) return Disparo{};
    if (p.banco && x.banco) return buscar_disparo(x.t_u, kPalabrasBanco, true);
    if (auto d = buscar_disparo(x.t_u, p.en_tercero, true)) return d;
    return buscar_disparo(x.d_u, p.en_detalle, false);
}

template <class R>
struct Opcion {
    Prueba prueba;
    R resultado;
};

template <class R>
struct Fila {
    std::string_view nombre;  // A1, B3, C6…: el nombre con que el asesor cita la fila
    Prueba prueba;
    std::vector<Opcion<R>> subtabla;
};

template <class R>
struct Aplicada {
    R resultado;
    Disparo disparo;  // la palabra de la prueba de la fila, con el nombre de la fila
};

// La primera fila que se cumple decide con la primera opción de su subtabla que se cumple.
// nullopt: ninguna fila aplica (o ninguna opción de su subtabla se cumple).
template <class R>
std::optional<Aplicada<R>> aplicar_cadena(const std::vector<Fila<R>>& cadena, const Textos& x) {
    for (const Fila<R>& fila : cadena) {
        std::optional<Disparo> d = cumple(fila.prueba, x);
        if (!d) continue;
        d->fila = fila.nombre;
        for (const Opcion<R>& op : fila.subtabla) {
            if (cumple(op.prueba, x)) return Aplicada<R>{op.resultado, std::move(*d)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

struct GrupoSub {
    std::string_view grupo;
    std::string_view subgrupo;
};
// En las cadenas A y B, una opción puede aplicar sin fijar grupo ni subgrupo (std::nullopt).
using Asignacion = std::optional<GrupoSub>;

Opcion<Asignacion> fijar(std::string_view g, std::string_view s, Prueba p = {}) {
    return {std::move(p), GrupoSub{g, s}};
}
const Opcion<Asignacion> kNadaSeFija{{}, std::nullopt};

// Cadena A: grupo y subgrupo.
const std::vector<Fila<Asignacion>> kCadenaA = {
    {"A1",
     {.en_detalle = {"CUENTAS POR PAGAR DE CLIENTES", "1315", "1317", "CUENTAS POR COBRAR", "2206",
                     "ACTIVOS PROVEEDORES", "2201", "DEPÓSITOS JUDICIALES", "2211"}},
     {fijar("Activos", "CXC (Cuentas por Cobrar)")}},
    {"A2",
     {.en_detalle = {"TOTAL SALDO A FAVOR", "SALDO A FAVOR"}},
     {fijar("Activos", "CXC (Cuentas por Cobrar)")}},
    {"A3", {.en_detalle = {"PATRIMONIO BRUTO DECLARADO"}}, {fijar("Patrimonio", "Patrimonio")}},
    {"A4", {.en_detalle = {"1480", "VEHÍCULO", "VEHICULO"}}, {fijar("Activos", "Activos Fijos")}},
    {"A5", {.en_detalle = {"1476", "CATASTRAL", "PREDIAL"}}, {fijar("Activos", "Activos Fijos")}},
    {"A6",
     {.en_detalle = {"CDT", "INVERSION", "1020", "1010"}},
     {
         fijar("N/A", "N/A", {.en_detalle = {"EFECTUADA", "INVERSIÓN EFECTUADA"}}),
         fijar("Activos", "Inversiones"),
     }},
    {"A7",
     {.banco = true, .en_detalle = {"CUENTAS BANCARIAS"}},
     {
         fijar("N/A", "N/A", {.en_detalle = {"MOVIMIENTO"}}),
         fijar("Activos", "Bancos", {.sin_detalle = {"RETENCI", "5004", "5007", "1315"}}),
         kNadaSeFija,  // quedan los valores iniciales y decide la cadena B
     }},
};

// Cadena B: reemplaza lo de la cadena A cuando alguna fila aplica.
const std::vector<Fila<Asignacion>> kCadenaB = {
    {"B1",
     {.en_detalle = {"RETENCIÓN", "RETENCION", "5004", "5007", "5016", "5046"}},
     {fijar("Activos", "Retenciones")}},
    {"B2",
     {.en_detalle = {"1032"}, .y_detalle = {"RETENCI", "PRACTICADA"}},
     {fijar("Activos", "Retenciones")}},
    {"B3",
     {.en_detalle = {"2276", "SALARIO", "PRESTACIONES", "CESANT"}},
     {
         fijar("INCRNGO", "Aportes Salud", {.en_detalle = {"SALUD"}}),
         fijar("INCRNGO", "Aportes Pensión", {.en_detalle = {"PENSION", "PENSIÓN"}}),
         fijar("Ingresos", "Rentas Laborales"),
     }},
    {"B4",
     {.en_detalle = {"SERVICIOS", "HONORARIOS", "5004", "5002"}},
     {fijar("Ingresos", "Ingresos por Honorarios / Servicios")}},
    {"B5",
     {.en_tercero = {"COLPENSIONES", "PORVENIR", "PROTECCION", "PROTECCIÓN", "COLFONDOS", "SKANDIA",
                     "FONDO DE PENSIONES", "EPS", "NUEVA EPS", "SANITAS", "SURA"}},
     {
         fijar("INCRNGO", "Aportes Pensión", {.en_detalle = {"PENSION", "PENSIÓN", "JUBILAC"}}),
         fijar("INCRNGO", "Aportes Salud", {.en_detalle = {"SALUD", "EPS"}}),
         fijar("INCRNGO", "Aportes Pensión"),
     }},
};

// Cadena C: documento, con la notación de años {ag}, {ag+1}, {ag-1}.
using Plantilla = std::string_view;
Opcion<Plantilla> doc(Plantilla d, Prueba p = {}) {
    return {std::move(p), d};
}

const std::vector<Fila<Plantilla>> kCadenaC = {
    {"C1",
     {.en_detalle = {"2206", "CUENTAS POR COBRAR", "CARTERA"}},
     {
         doc("Certificado Tributario {ag}", {.banco = true}),
         doc("Certificado de Saldo de Cartera / Cuentas por Cobrar {ag}"),
     }},
    {"C2",
     {.en_tercero = {"COLPENSIONES", "PORVENIR", "PROTECCION", "PROTECCIÓN", "COLFONDOS", "SKANDIA",
                     "EPS", "SANITAS", "SURA", "COMPENSAR"},
      .en_detalle = {"SEGURIDAD SOCIAL", "APORTES OBLIGATORIOS"}},
     {doc("Certificado de aportes a seguridad social {ag}")}},
    {"C3",
     {.en_tercero = {"NOTAR"}, .en_detalle = {"NOTARIA"}},
     {
         doc("Copia de Escritura Pública de Compra {ag}",
             {.en_detalle = {"COMPRA", "ADQUISICION"}}),
         doc("Certificado de Ingresos y Retenciones - Notaría {ag}"),
     }},
    {"C4",
     {.en_tercero = {"TRANSITO", "DATRANS"}, .en_detalle = {"1480", "VEHÍCULO", "VEHICULO"}},
     {
         doc("Recibo Impuesto Vehicular {ag+1}", {.en_detalle = {"AVALUO", "AVALÚO"}}),
         doc("Certificado de Ingresos y Retenciones {ag}"),
     }},
    {"C5",
     {.en_detalle = {"CATASTRAL", "PREDIAL", "1476"}},
     {doc("Recibo Impuesto Predial {ag+1}")}},
    {"C6",
     {.banco = true, .en_detalle = {"CUENTAS BANCARIAS"}},
     {
         doc("Certificado de Ingresos y Retenciones Laborales {ag}",
             {.en_detalle = {"2276", "SALARIO"}}),
         doc("Certificado Tributario {ag}"),
     }},
    {"C7",
     {.en_detalle = {"2276", "LABORAL", "SALARIO"}},
     {doc("Certificado de Ingresos y Retenciones Laborales {ag}")}},
    {"C8", {.en_detalle = {"PATRIMONIO BRUTO DECLARADO"}}, {doc("Declaración de Renta {ag-1}")}},
    {"C9", {.en_detalle = {"TOTAL SALDO A FAVOR"}}, {doc("Declaración de Renta {ag}")}},
};

constexpr Plantilla kDocInicial = "Certificado de Ingresos y Retenciones {ag}";

// Sustituye {ag}, {ag+1} y {ag-1} por los años en decimal.
std::string expandir(Plantilla plantilla, int ag) {
    struct Marca {
        std::string_view texto;
        int desplazamiento;
    };
    static constexpr Marca kMarcas[] = {{"{ag}", 0}, {"{ag+1}", 1}, {"{ag-1}", -1}};
    std::string out;
    std::size_t i = 0;
    while (i < plantilla.size()) {
        bool hecho = false;
        if (plantilla[i] == '{') {
            for (const Marca& m : kMarcas) {
                if (plantilla.substr(i, m.texto.size()) == m.texto) {
                    out += texto::entero(ag + m.desplazamiento);
                    i += m.texto.size();
                    hecho = true;
                    break;
                }
            }
        }
        if (!hecho) out += plantilla[i++];
    }
    return out;
}

}  // namespace

bool es_banco(const std::string& t_u) {
    return texto::contiene_alguna(t_u, kPalabrasBanco);
}

ResultadoInferencia inferir_por_palabras(const std::string& t_u, const std::string& d_u, int ag) {
    const Textos x{t_u, d_u, es_banco(t_u)};
    GrupoSub gs{"Ingresos", "Rentas no Laborales"};
    std::optional<Disparo> por_grupo;
    for (const auto* cadena : {&kCadenaA, &kCadenaB}) {
        // Una opción que aplica sin fijar nada no cuenta como motivo.
        if (auto a = aplicar_cadena(*cadena, x); a && a->resultado) {
            gs = *a->resultado;
            por_grupo = std::move(a->disparo);
        }
    }
    Plantilla d = kDocInicial;
    std::optional<Disparo> por_documento;
    if (auto c = aplicar_cadena(kCadenaC, x)) {
        d = c->resultado;
        por_documento = std::move(c->disparo);
    }
    return {expandir(d, ag), std::string(gs.grupo), std::string(gs.subgrupo), std::move(por_grupo),
            std::move(por_documento)};
}

}  // namespace velkor::clasificacion

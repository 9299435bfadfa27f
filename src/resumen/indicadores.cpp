#include "resumen/indicadores.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "clasificacion/cascada.h"
#include "conocimiento/csv.h"
#include "texto/texto.h"

namespace velkor::resumen {

namespace {

// Entero de dígitos ASCII y nada más; "52.374" o "2025a" no cuentan, para no adivinar.
std::optional<long long> entero_positivo(std::string_view s) {
    long long n = 0;
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size() || n <= 0) return std::nullopt;
    return n;
}

// Suma en precisión extendida, sin los montos no finitos; se lee en centavos enteros.
class Suma {
  public:
    void sumar(double v) {
        if (std::isfinite(v)) _total += v;
    }
    long double centavos() const { return std::round(_total * 100.0L); }
    double pesos() const { return static_cast<double>(centavos() / 100.0L); }

  private:
    long double _total = 0.0L;
};

// Fila en que el reporte muestra un límite, no una cifra del contribuyente.
bool es_tope_impreso(const std::string& detalle_en_mayusculas) {
    const std::string d = texto::recortar(detalle_en_mayusculas);
    return d.rfind("TOPE ", 0) == 0;
}

long long en_uvt(long double centavos, long long uvt) {
    return static_cast<long long>(std::floor(centavos / (static_cast<long double>(uvt) * 100.0L)));
}

struct Tope {
    const char* nombre;  // sujeto del motivo
    const char* verbo;
    long long uvts;
    bool estricto;  // ">" en lugar de "≥"
};

constexpr Tope kPatrimonio = {"Patrimonio bruto", "supera", 4500, true};
constexpr Tope kIngresos = {"Ingresos brutos", "igualan o superan", 1400, false};
constexpr Tope kConsumos = {"Consumos con tarjeta de crédito", "superan", 1400, true};
constexpr Tope kCompras = {"Compras con factura electrónica", "superan", 1400, true};

}  // namespace

TablaUvt leer_tabla_uvt(const std::string& ruta) {
    TablaUvt tabla;
    for (const conocimiento::FilaCsv& fila : conocimiento::leer_csv_universal(ruta)) {
        if (fila.size() < 2) continue;
        const auto ano = entero_positivo(fila[0]);
        const auto valor = entero_positivo(fila[1]);
        if (!ano || !valor || *ano > 9999) continue;
        // Un año repetido: vale la última línea, la que el asesor agregó después.
        tabla[static_cast<int>(*ano)] = *valor;
    }
    return tabla;
}

std::string formatear_miles(long long n) {
    const bool negativo = n < 0;
    unsigned long long m =
        negativo ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string digitos = std::to_string(m);
    std::string r;
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        if (i > 0 && (digitos.size() - i) % 3 == 0) r += '.';
        r += digitos[i];
    }
    return negativo ? "-" + r : r;
}

std::string formatear_pesos(double valor, bool centavos) {
    if (!std::isfinite(valor) || std::fabs(valor) >= 9e15) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, valor);
        return "$" + std::string(buf, r.ptr);
    }
    // En centavos enteros, o en pesos redondeados cuando no se piden.
    const long long n = std::llround(centavos ? valor * 100.0 : valor);
    const long long magnitud = n < 0 ? -n : n;
    std::string r = (n < 0 ? "-$" : "$") + formatear_miles(centavos ? magnitud / 100 : magnitud);
    if (centavos && magnitud % 100 != 0) {
        r += ',';
        r += static_cast<char>('0' + magnitud % 100 / 10);
        r += static_cast<char>('0' + magnitud % 10);
    }
    return r;
}

Indicadores calcular_indicadores(const std::vector<clasificacion::RegistroProcesado>& registros,
                                 int ano_gravable, const TablaUvt& tabla_uvt) {
    Suma patrimonio, deudas, ingresos, ganancia_ocasional, consumos, compras;
    for (const clasificacion::RegistroProcesado& r : registros) {
        // Una fila informativa no es un bien, una deuda ni un ingreso del contribuyente, aunque
        // alguien la haya puesto en uno de esos grupos; las retenciones son un crédito contra
        // el impuesto, no un bien.
        if (!clasificacion::es_fila_informativa(r.tercero, r.detalle)) {
            if (r.grupo == "Activos" && r.subgrupo != "Retenciones") patrimonio.sumar(r.valor);
            if (r.grupo == "Pasivos") deudas.sumar(r.valor);
            if (r.grupo == "Ingresos") {
                ingresos.sumar(r.valor);
                if (r.subgrupo == "Posible Ganancia Ocasional") ganancia_ocasional.sumar(r.valor);
            }
        }
        const std::string detalle = texto::a_mayusculas(r.detalle);
        // El reporte imprime los topes mismos como filas ("Tope de consumos con tarjeta de
        // crédito (1.400 UVT)"): sumarlos como consumos o compras haría disparar el tope.
        if (es_tope_impreso(detalle)) continue;
        if (texto::contiene(detalle, "CONSUMOS CON TARJETA")) consumos.sumar(r.valor);
        // Suelen ser filas informativas del grupo "N/A": cuentan igual.
        if (texto::contiene(detalle, "FACTURACIÓN ELECTRÓNICA") &&
            texto::contiene(detalle, "COMPRA"))
            compras.sumar(r.valor);
    }

    Indicadores ind;
    ind.patrimonio_bruto = patrimonio.pesos();
    ind.deudas = deudas.pesos();
    ind.ingresos_brutos = ingresos.pesos();
    ind.ganancia_ocasional = ganancia_ocasional.pesos();
    ind.consumos_tarjeta = consumos.pesos();
    ind.compras_factura = compras.pesos();

    const auto it = tabla_uvt.find(ano_gravable);
    if (it == tabla_uvt.end()) {
        ind.motivo = "UVT del año " + std::to_string(ano_gravable) + " no disponible";
        return ind;
    }
    const long long uvt = it->second;
    ind.uvt = uvt;
    ind.en_uvt = CifrasEnUvt{en_uvt(patrimonio.centavos(), uvt), en_uvt(deudas.centavos(), uvt),
                             en_uvt(ingresos.centavos(), uvt), en_uvt(consumos.centavos(), uvt),
                             en_uvt(compras.centavos(), uvt)};

    std::string motivo;
    auto evaluar = [&](const Tope& tope, const Suma& suma, std::string aclaracion = "") {
        const long double c = suma.centavos();
        const long double limite = static_cast<long double>(tope.uvts) * uvt * 100.0L;
        if (tope.estricto ? !(c > limite) : !(c >= limite)) return;
        const long long cifra = en_uvt(c, uvt);
        std::string frase = std::string(tope.nombre) + " de " + formatear_miles(cifra) + " UVT";
        // Un peso por encima del tope aún redondea a la cifra del tope: los pesos muestran
        // por qué "supera".
        if (tope.estricto && cifra == tope.uvts)
            frase += " (" + formatear_pesos(suma.pesos(), true) + ")";
        frase += std::string(" ") + tope.verbo + " " + formatear_miles(tope.uvts) + " UVT";
        if (tope.estricto && cifra == tope.uvts)
            frase += " (" + formatear_pesos(static_cast<double>(tope.uvts * uvt), true) + ")";
        frase += aclaracion;
        if (!motivo.empty()) motivo += "; ";
        motivo += frase;
    };
    evaluar(kPatrimonio, patrimonio);
    // La ganancia ocasional se declara aparte: el asesor debe ver cuánto de los ingresos lo es.
    evaluar(kIngresos, ingresos,
            ganancia_ocasional.centavos() == 0
                ? ""
                : " (incluye " + formatear_pesos(ganancia_ocasional.pesos(), true) +
                      " de posible ganancia ocasional)");
    evaluar(kConsumos, consumos);
    evaluar(kCompras, compras);

    if (motivo.empty()) {
        ind.debe_declarar = kDebeDeclararNo;
        ind.motivo =
            "Ningún tope superado con lo reportado; verifique consignaciones, responsabilidad de "
            "IVA y residencia";
    } else {
        ind.debe_declarar = kDebeDeclararSi;
        ind.motivo = std::move(motivo);
    }
    return ind;
}

}  // namespace velkor::resumen

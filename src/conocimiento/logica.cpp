#include "conocimiento/logica.h"

#include "conocimiento/csv.h"
#include "texto/texto.h"

namespace velkor::conocimiento {

namespace {

const FilaCsv& encabezado_logica() {
    static const FilaCsv encabezado = {"Palabra Clave", "Ubicación / Campo",
                                       "Lógica Humana / Fiscal", "Documento a Solicitar"};
    return encabezado;
}

}  // namespace

std::vector<ReglaLogica> cargar_logica_reglas(const std::string& ruta) {
    const TablaCsv tabla = leer_csv_universal(ruta);
    std::vector<ReglaLogica> reglas;
    // El primer registro es el encabezado, diga lo que diga.
    for (std::size_t k = 1; k < tabla.size(); ++k) {
        const FilaCsv& f = tabla[k];
        // Shorter rows are dropped silently, which keeps f[0] to f[3] valid below; cells past the
        // fourth are ignored.
        if (f.size() < 4) continue;
        // El lector ya recorta; recortar de nuevo no cambia nada y deja clara la regla.
        reglas.push_back({texto::recortar(f[0]), texto::recortar(f[1]), texto::recortar(f[2]),
                          texto::recortar(f[3])});
    }
    return reglas;
}

void guardar_regla_logica(const std::string& ruta, const std::string& palabra,
                          const std::string& ubicacion, const std::string& logica_humana,
                          const std::string& doc_requerido) {
    agregar_registro_csv(ruta, encabezado_logica(),
                         {palabra, ubicacion, logica_humana, doc_requerido});
}

}  // namespace velkor::conocimiento

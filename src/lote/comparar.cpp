// velkor-lote --comparar: dos reportes de un cliente, clasificados con la base actual sin
// revisión, en un libro que muestra qué cambió entre ellos.
#include <array>
#include <exception>
#include <iostream>

#include "clasificacion/base_conocimiento.h"
#include "comparacion/comparacion.h"
#include "lote/modos.h"
#include "reporte/reporte.h"

namespace velkor::lote {

// Las rutas se comprueban antes de leer nada: un error de uso no escribe ni lee archivos.
void validar_comparacion(const Opciones& o, const std::string& ruta_base) {
    // leer_opciones moves the two paths after --comparar into `comparar`, so whatever remains here
    // is extra: with `--comparar a.xlsx b.xlsx c.xlsx`, `reportes` holds only c.xlsx.
    if (!o.reportes.empty())
        throw ErrorUso("--comparar compara exactamente dos reportes; sobra «" + o.reportes.front() +
                       "».");
    if (o.revision)
        throw ErrorUso("--comparar no escribe un archivo de revisión; quite --revision.");
    if (o.resumen) throw ErrorUso("--comparar no escribe un resumen de clientes; quite --resumen.");
    // The null test comes first because the right-hand side dereferences `salida`.
    if (!o.salida || !termina_en_xlsx(*o.salida))
        throw ErrorUso("--comparar necesita -o COMPARACION.xlsx, el libro que escribe.");
    // Keys are compared instead of the raw text, so another spelling of the same file is still
    // caught before the workbook could replace an input.
    const std::string salida = llave_ruta(*o.salida);
    if (salida == llave_ruta(ruta_base) || salida == llave_ruta(o.comparar->first) ||
        salida == llave_ruta(o.comparar->second))
        throw ErrorUso("la salida «" + *o.salida +
                       "» es la base de conocimiento o uno de los reportes que se comparan.");
}

int ejecutar_comparacion(const Opciones& o, const std::string& ruta_base) {
    // También la base por omisión: una que no se lee deja las filas en inferencia. Se carga
    // antes de leer los reportes para avisarlo primero, con la lectura de la propia carga.
    clasificacion::BaseConocimiento base(ruta_base);
    base.recargar();
    if (auto problema = base.aviso_ilegible())
        std::cerr << "velkor-lote: aviso: " << *problema << '\n';

    const std::array<const std::string*, 2> rutas = {&o.comparar->first, &o.comparar->second};
    std::array<comparacion::ReporteLeido, 2> reportes;
    for (std::size_t i = 0; i < rutas.size(); ++i) {
        try {
            std::tie(reportes[i].info, reportes[i].filas) = reporte::parsear_reporte(*rutas[i]);
        } catch (const std::exception& e) {
            std::cerr << "velkor-lote: no se pudo leer el reporte «" << *rutas[i]
                      << "»: " << describir_fallo(e) << '\n';
            return 1;
        }
    }

    const comparacion::Comparacion c = comparacion::comparar_reportes(
        reportes[0], reportes[1], base.db(), base.motor(), o.hilos.value_or(0));
    if (auto aviso = comparacion::aviso_nit_distinto(c))
        std::cerr << "velkor-lote: atención: " << *aviso << "; se comparan de todos modos.\n";
    // Dados al revés, cada «Nuevo» sería un «Ya no aparece» y cada diferencia tendría el signo
    // cambiado.
    const int ano_anterior = reportes[0].info.ano_gravable;
    const int ano_actual = reportes[1].info.ano_gravable;
    if (ano_anterior > ano_actual)
        std::cerr << "velkor-lote: atención: el reporte ANTERIOR es del año " << ano_anterior
                  << " y el ACTUAL del " << ano_actual
                  << "; ¿se dieron al revés? Se comparan en el orden dado.\n";
    try {
        comparacion::escribir_libro_comparacion(c, *o.salida);
    } catch (const std::exception& e) {
        std::cerr << "velkor-lote: no se pudo escribir la comparación en «" << *o.salida
                  << "»: " << describir_fallo(e) << '\n';
        return 1;
    }

    std::array<std::size_t, 4> por_estado{};
    for (const comparacion::FilaComparacion& f : c.filas)
        ++por_estado[static_cast<std::size_t>(f.estado)];
    std::cout << *rutas[0] << " + " << *rutas[1] << " → " << *o.salida
              << " | conceptos: " << c.filas.size() << " | nuevos: " << por_estado[0]
              << " | ya no aparecen: " << por_estado[1] << " | cambiaron: " << por_estado[2]
              << " | iguales: " << por_estado[3] << '\n';
    return 0;
}

}  // namespace velkor::lote

// Lo que el programa de escritorio tiene en memoria, sin ventanas: las rutas de los datos, la
// base de conocimiento, el reporte cargado y la corrida en curso. La ventana principal lo
// muestra y lo cambia; cuándo se recarga la base y cómo se arma la corrida se decide aquí.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clasificacion/base_conocimiento.h"
#include "conocimiento/ruta_recurso.h"
#include "proceso/proceso.h"
#include "reporte/copia_reporte.h"
#include "reporte/reporte.h"
#include "resumen/plazos.h"

namespace velkor::proceso {

/// Tamaño y hora de modificación de un archivo: cambian cuando otro lo escribe. Las de un
/// archivo que falta son -1.
struct FirmaArchivo {
    std::int64_t bytes = -1;
    std::int64_t hora = -1;
    bool operator==(const FirmaArchivo&) const = default;
};
FirmaArchivo firma_de_archivo(const std::string& ruta);

/// El reporte leído que espera su corrida: la corrida no vuelve a abrir el archivo.
struct ReporteCargado {
    std::string ruta;
    reporte::InfoContribuyente info;
    std::vector<reporte::FilaExogena> filas;
    reporte::CopiaReporte copia;  ///< lo que la lectura juntó para la tercera hoja del libro
};

class EstadoEscritorio {
  public:
    using Ubicador = std::function<std::string(const std::string&)>;
    /// Un RAG.csv de este tamaño o más (unos 5.000 registros, más de una décima de segundo de
    /// carga) se carga fuera del hilo de la ventana; uno menor, como el que se distribuye, en
    /// el acto.
    static constexpr std::uintmax_t kBytesCargaEnSegundoPlano = std::uintmax_t{1} << 20;

    /// Ubica los archivos de datos con `ubicar` (una vez; de nuevo solo si cambia la carpeta
    /// compartida), salvo RAG.csv y Logica.csv mientras haya una carpeta compartida en uso:
    /// esos, en ella. La base queda vacía hasta la primera recarga; `cargar` como en
    /// BaseConocimiento.
    explicit EstadoEscritorio(Ubicador ubicar,
                              clasificacion::BaseConocimiento::Cargador cargar = nullptr);

    /// El ubicador con la carpeta compartida, para las ventanas que abre el escritorio.
    const Ubicador& ubicador() const { return _ubicar; }
    const conocimiento::RutasDatos& rutas() const { return _rutas; }
    /// Si cambió la carpeta compartida y no hay corrida (la base es de ella), vuelve a ubicar
    /// las rutas. Devuelve true si con eso la base pasó a otro RAG.csv: quedó vacía y la
    /// próxima recarga lo lee entero.
    bool refrescar_rutas();

    clasificacion::BaseConocimiento& base() { return _base; }
    const clasificacion::BaseConocimiento& base() const { return _base; }
    /// La base pasa del umbral de la carga en otro hilo.
    bool base_grande() const { return _base.bytes() >= kBytesCargaEnSegundoPlano; }
    /// Anota el RAG.csv como está ahora: lo hace cada recarga al empezar.
    void anotar_recarga() { _firma_cargada = firma_de_archivo(_base.ruta()); }
    /// RAG.csv no es el de la última recarga (tamaño u hora): otro lo cambió.
    bool base_cambio() const { return firma_de_archivo(_base.ruta()) != _firma_cargada; }

    const std::optional<ReporteCargado>& reporte() const { return _reporte; }
    /// Lee el reporte y pasa a ser el cargado; devuelve si no parece un reporte de exógena
    /// (LecturaReporte::sin_encabezado_de_exogena). Si la lectura falla, lanza y el cargado
    /// sigue siendo el de antes.
    bool cargar_reporte(const std::string& ruta);

    /// Hay una corrida en curso: mientras tanto la base es de ella.
    bool ocupado() const { return _ocupado; }
    void poner_ocupado(bool ocupado) { _ocupado = ocupado; }
    /// Un cambio de RAG.csv llegó durante la corrida y se atiende al terminarla.
    bool recarga_pendiente() const { return _recarga_pendiente; }
    void poner_recarga_pendiente(bool pendiente) { _recarga_pendiente = pendiente; }

    /// La corrida del reporte cargado (ejecutar_corrida) con la base, UVT.csv leído ahora y
    /// todo clasificado antes de revisar, en varios hilos: así el diálogo sabe cuántos
    /// conceptos quedan. Con `recargar_base` falso la base no se recarga dentro de ella (una
    /// base grande se recarga aparte). Sin reporte cargado no hace nada.
    ResultadoCorrida correr(Revisor& revisor,
                            std::function<std::optional<std::string>(const std::string&)> destino,
                            bool recargar_base);
    /// El vencimiento de la declaración del reporte cargado, con Plazos.csv leído ahora.
    std::optional<resumen::Vencimiento> vencimiento() const;

  private:
    Ubicador _ubicar;
    conocimiento::RutasDatos _rutas;
    clasificacion::BaseConocimiento _base;
    FirmaArchivo _firma_cargada{-2, -2};  // ningún archivo: la primera revisión recarga
    std::optional<ReporteCargado> _reporte;
    bool _ocupado = false;
    bool _recarga_pendiente = false;
};

}  // namespace velkor::proceso

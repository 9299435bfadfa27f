// Ubicación de los archivos de datos del programa (RAG.csv, Logica.csv, icono, logo).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velkor::conocimiento {

/// Carpetas donde se buscan y se guardan los archivos de datos.
struct LugaresDatos {
    std::string programa;                   ///< carpeta del ejecutable
    bool programa_escribible = true;        ///< si este usuario puede crear archivos allí
    std::vector<std::string> distribuidos;  ///< carpetas de los datos instalados, en orden
    std::string usuario;                    ///< carpeta de datos del usuario ("" si no hay)
};

/// Los lugares de este programa: su carpeta; los datos instalados en
/// <programa>/../share/velkor-tax (una instalación en cualquier prefijo) y en la carpeta de
/// datos compilada; la carpeta de datos del usuario (sistema::carpeta_datos_usuario).
LugaresDatos lugares_datos();

/// Devuelve la ruta completa del archivo de datos `nombre_archivo`, con los lugares de
/// lugares_datos().
///
/// Busca, en este orden: junto al ejecutable en marcha; en las carpetas de datos instalados;
/// en el directorio de trabajo (ruta absoluta). Si no está en ninguno, devuelve la ruta junto
/// al ejecutable, que aún no existe: el primer agregado lo creará allí. Solo se prueba la
/// existencia (un directorio con ese nombre también cuenta). No guarda caché y nunca falla.
///
/// Los archivos a los que el programa agrega (RAG.csv, Logica.csv) no pueden vivir donde el
/// usuario no puede escribir (una instalación del sistema, Program Files): si la carpeta del
/// ejecutable no se puede escribir, su ruta es la de la carpeta de datos del usuario. La
/// primera vez esa copia nace del archivo que se distribuye (si hay uno) y después nunca se
/// pisa. Es lo único que la búsqueda crea; si no puede, sigue la búsqueda de siempre.
std::string obtener_ruta_recurso(const std::string& nombre_archivo);

/// Carpeta de conocimiento compartida (la de la firma, quizá en la red): mientras esté puesta,
/// obtener_ruta_recurso da RAG.csv y Logica.csv en ella, y los demás archivos de datos donde
/// siempre. Vacía, los lugares de siempre (la carpeta personal). Vale para todo el proceso.
void usar_carpeta_compartida(const std::string& carpeta);
/// La carpeta puesta con usar_carpeta_compartida, o vacía.
std::string carpeta_compartida();

/// Deja lista una carpeta para compartir el conocimiento: copia en ella RAG.csv y Logica.csv
/// de los que se distribuyen con el programa si allí no están, y nunca reemplaza los que ya
/// tiene (son lo que la firma aprendió). Lanza sistema::ErrorArchivo en español si la carpeta
/// no existe, no es una carpeta o no se puede escribir en ella.
void preparar_carpeta_compartida(const std::string& carpeta);

/// obtener_ruta_recurso con los lugares dados.
std::string ubicar_recurso(const std::string& nombre_archivo, const LugaresDatos& lugares);

/// Las rutas de los archivos de datos de un programa, ubicadas una sola vez (al arrancar):
/// cada uso toma la misma ruta en lugar de volver a buscarla. Solo la carpeta compartida las
/// cambia (RAG.csv y Logica.csv pasan a ella o vuelven): ver refrescar_rutas.
struct RutasDatos {
    std::string rag;     ///< RAG.csv
    std::string logica;  ///< Logica.csv
    std::string uvt;     ///< UVT.csv
    std::string plazos;  ///< Plazos.csv
    std::string icono;   ///< velkor_icon.ico
    std::string logo;    ///< velkor_logo_small.png
    /// La carpeta compartida en uso cuando se ubicaron (carpeta_compartida()).
    std::string compartida;
};

/// Ubica cada archivo de datos con `ubicar` (obtener_ruta_recurso, o el de una prueba).
RutasDatos ubicar_datos(
    const std::function<std::string(const std::string&)>& ubicar = &obtener_ruta_recurso);

/// Si desde que se ubicaron `rutas` cambió la carpeta compartida, las vuelve a ubicar con
/// `ubicar` y devuelve true; si no, no busca nada (es barato llamarla en cada uso).
bool refrescar_rutas(RutasDatos& rutas,
                     const std::function<std::string(const std::string&)>& ubicar);

/// Un ubicador que responde con las rutas ya ubicadas, para quien recibe uno (las ventanas).
/// Un nombre que no es de los cinco se ubica con `otros`.
std::function<std::string(const std::string&)> ubicador_de(
    const RutasDatos& rutas,
    std::function<std::string(const std::string&)> otros = &obtener_ruta_recurso);

/// Directorio que contiene el ejecutable en marcha.
std::string directorio_programa();

}  // namespace velkor::conocimiento

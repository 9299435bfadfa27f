// Apoyo común de las pruebas: carpetas temporales, archivos leídos y escritos enteros, libros
// pequeños escritos con libxlsxwriter y el encabezado de RAG.csv tal como lo escribe el
// programa.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::prueba {

/// Encabezado de RAG.csv, con su CR LF, escrito aquí a mano para que las pruebas no dependan
/// del que trae el programa.
inline const std::string kEncabezadoRag =
    "Consecutivo;Nombre / Razón Social;Detalle;Documento Requerido;Grupo;Subgrupo\r\n";

/// Carpeta temporal propia de la prueba (nombre al azar, creada en exclusiva), borrada al salir
/// aunque la prueba haya dejado sin permiso de escritura la carpeta o alguna de sus subcarpetas.
class CarpetaTemporal {
  public:
    CarpetaTemporal();
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    const std::string& ruta() const { return _ruta; }
    /// Ruta de `nombre` dentro de la carpeta (puede llevar subcarpetas: "a/b.xlsx").
    std::string archivo(const std::string& nombre) const { return _ruta + "/" + nombre; }

  private:
    std::string _ruta;
};

/// Bytes del archivo, o "" si no se puede abrir (así se comprueba que un archivo no existe).
std::string leer_archivo(const std::filesystem::path& ruta);
/// Crea o reemplaza el archivo con esos bytes; lanza std::runtime_error si no puede, para
/// que un dato de prueba que no se escribió no pase inadvertido.
void escribir_archivo(const std::filesystem::path& ruta, std::string_view bytes);
/// Nombres (sin carpeta) de lo que hay en la carpeta, ordenados; vacío si no es una carpeta.
std::vector<std::string> archivos_de(const std::filesystem::path& carpeta);

#ifndef _WIN32
/// Corre `cuerpo` como un usuario sin privilegios, para que una prueba de un permiso negado
/// (archivo sin lectura, carpeta sin escritura) valga también cuando las pruebas corren como
/// root, que lee y escribe en todo. Sin root corre `cuerpo` tal cual. Con root, la carpeta
/// `propia` (creada por la prueba; nada fuera de ella) pasa entera al usuario nobody y `cuerpo`
/// corre en un proceso hijo con la identidad de nobody; los fallos de las comprobaciones del
/// hijo se muestran en la salida y hacen fallar la prueba.
void como_usuario_sin_privilegios(const CarpetaTemporal& propia,
                                  const std::function<void()>& cuerpo);
#endif

/// Fija el día desde el que el programa cuenta los días restantes (la variable VELKOR_HOY,
/// "AAAA-MM-DD", que heredan también los procesos que la prueba lanza); nullptr la quita y
/// vale el día del reloj.
void fijar_hoy(const char* valor);

/// Texto escapado para ir dentro de un elemento o de un atributo XML entre comillas dobles.
std::string escapar_xml(std::string_view texto);

/// Escribe un libro con libxlsxwriter: `llenar` recibe el libro recién creado. Devuelve la
/// ruta; lanza std::runtime_error si no se puede crear o cerrar.
std::string escribir_libro(const std::string& ruta,
                           const std::function<void(lxw_workbook*)>& llenar,
                           bool memoria_constante = false);

}  // namespace velkor::prueba

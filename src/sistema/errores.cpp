// La tabla de frases de los errores del sistema y el mensaje de un fallo de archivo.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "sistema/archivos.h"

namespace velkor::sistema {

std::string describir_excepcion(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "el archivo es demasiado grande para la memoria disponible";
    return e.what();
}

std::string describir_error(int codigo) {
    switch (codigo) {
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case ENOENT:
            return "la carpeta no existe";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case EISDIR:
            return "la ruta es una carpeta";
        case ENOSPC:
            return "no queda espacio en el disco";
#ifdef EDQUOT
        case EDQUOT:
            return "se agotó la cuota de disco";
#endif
        case EROFS:
            return "el sistema de archivos es de solo lectura";
        case ENAMETOOLONG:
            return "la ruta es demasiado larga";
#ifdef ELOOP
        case ELOOP:
            return "demasiados enlaces simbólicos en la ruta";
#endif
        case EIO:
            return "error de entrada/salida";
        case EFBIG:
            return "el archivo es demasiado grande";
        case EBUSY:
#ifdef _WIN32
            // Lo que archivos_windows.cpp da cuando otro programa (Excel) tiene abierto el archivo.
            return "el archivo está abierto en otro programa, ciérrelo y vuelva a intentar";
#endif
#ifdef ETXTBSY
        case ETXTBSY:
#endif
        case EAGAIN:  // un archivo que otro tiene prestado (lease) y no devolvió a tiempo
            return "el archivo está en uso";
        case EEXIST:
            return "ya existe un archivo con ese nombre";
        case EMFILE:
        case ENFILE:
            return "hay demasiados archivos abiertos";
        default:
            return "error del sistema " + std::to_string(codigo) + " (" + std::strerror(codigo) +
                   ")";
    }
}

void lanzar_error(std::string_view accion, const std::string& ruta, int codigo) {
    // accion must be an infinitive: "abrir", "a.txt" and EACCES give "No se pudo abrir el archivo
    // «a.txt»: permiso denegado." The raw code travels along in the exception.
    throw ErrorArchivo("No se pudo " + std::string(accion) + " el archivo «" + ruta +
                           "»: " + describir_error(codigo) + ".",
                       codigo);
}

}  // namespace velkor::sistema

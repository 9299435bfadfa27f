// Armado del Libro Maestro y guardado seguro: temporal en la carpeta destino y reemplazo.
#include "libro/libro.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#include "libro/interno.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velkor {

namespace {

namespace fs = std::filesystem;

std::string causa_del_sistema(int codigo) {
    switch (codigo) {
        case ENOENT:
            return "la carpeta no existe";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case EACCES:
        case EPERM:
            return "no hay permiso de escritura";
        case EROFS:
            return "el disco es de solo lectura";
        case ENOSPC:
            return "no queda espacio en el disco";
        case EISDIR:
            return "la ruta de destino es una carpeta";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case EBUSY:
        case ETXTBSY:
            return "el archivo está en uso";
        default:
            return "error del sistema " + libro::texto_entero(codigo);
    }
}

// Archivo temporal en la carpeta destino. Se reserva con creación exclusiva (nunca pisa
// otro archivo) y se borra al destruirse salvo que ya se haya renombrado sobre el destino.
class ArchivoTemporal {
  public:
    explicit ArchivoTemporal(const fs::path& destino) {
        fs::path carpeta = destino.parent_path();
        if (carpeta.empty()) carpeta = ".";
        std::random_device azar;
        for (int intento = 0; intento < 16; ++intento) {
            char sufijo[17];
            std::snprintf(sufijo, sizeof sufijo, "%08x%08x", azar(), azar());
            fs::path ruta = carpeta / (std::string(".velkor-libro-") + sufijo + ".tmp");
            errno = 0;
            std::FILE* f = std::fopen(ruta.c_str(), "wx");
            if (f) {
                std::fclose(f);
                _ruta = ruta;
                return;
            }
            if (errno != EEXIST) {
                throw std::runtime_error("No se puede escribir en la carpeta «" + carpeta.string() +
                                         "»: " + causa_del_sistema(errno) + ".");
            }
        }
        throw std::runtime_error("No se pudo reservar un archivo temporal en la carpeta «" +
                                 carpeta.string() + "».");
    }
    ArchivoTemporal(const ArchivoTemporal&) = delete;
    ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;
    ~ArchivoTemporal() {
        if (!_ruta.empty()) {
            std::error_code ec;
            fs::remove(_ruta, ec);
        }
    }

    const fs::path& ruta() const { return _ruta; }

    /// Lleva el contenido al disco antes del reemplazo: un corte de luz no deja el destino
    /// vacío ni a medias.
    void sincronizar() const {
#if defined(__unix__) || defined(__APPLE__)
        int fd = ::open(_ruta.c_str(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
#endif
    }

    void reemplazar(const fs::path& destino) {
        std::error_code ec;
        fs::rename(_ruta, destino, ec);
        if (ec) {
            throw std::runtime_error("No se pudo reemplazar «" + destino.string() +
                                     "»: " + causa_del_sistema(ec.value()) + ".");
        }
        _ruta.clear();
    }

  private:
    fs::path _ruta;
};

struct CerrarSinGuardar {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};
using Libro = std::unique_ptr<lxw_workbook, CerrarSinGuardar>;

}  // namespace

namespace libro {

void guardar_libro(const std::string& destino_texto, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar) {
    if (destino_texto.empty()) throw std::runtime_error("La ruta de destino está vacía.");
    const fs::path destino(destino_texto);
    std::error_code ec;
    if (fs::is_directory(destino, ec)) {
        throw std::runtime_error("La ruta de destino «" + destino_texto + "» es una carpeta.");
    }
#if defined(__unix__) || defined(__APPLE__)
    // El renombrado reemplazaría también un libro protegido contra escritura (en Windows el
    // mismo guardado fallaría): un archivo que el usuario marcó de solo lectura no se pisa.
    if (fs::exists(destino, ec) && ::access(destino_texto.c_str(), W_OK) != 0 && errno == EACCES) {
        throw std::runtime_error("No se puede reemplazar «" + destino_texto +
                                 "»: el archivo es de solo lectura.");
    }
#endif
    ArchivoTemporal temporal(destino);

    lxw_workbook_options opciones{};
    opciones.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    Libro libro(workbook_new_opt(temporal.ruta().c_str(), &opciones));
    if (!libro) throw std::runtime_error("No hay memoria suficiente para crear el libro.");

    llenar(libro.get());

    // workbook_close escribe y libera el libro, tenga éxito o no.
    const lxw_error err = workbook_close(libro.release());
    if (err != LXW_NO_ERROR) {
        throw std::runtime_error("No se pudo escribir el libro: " + describir_error_lxw(err) + ".");
    }
    temporal.sincronizar();
    temporal.reemplazar(destino);
}

}  // namespace libro

void generar_excel_maestro(const std::string& file_path_origen, const InfoContribuyente& info,
                           const std::vector<RegistroProcesado>& registros,
                           const std::string& output_path) {
    // Memoria constante: cada fila va al disco al empezar la siguiente, así el libro no
    // crece en memoria con el número de registros. Las tres hojas se escriben en orden de fila.
    libro::guardar_libro(output_path, true, [&](lxw_workbook* w) {
        const libro::Estilos estilos = libro::crear_estilos(w);
        libro::escribir_hoja_documentos(w, estilos, info, registros);
        libro::escribir_hoja_grupos(w, estilos, info, registros);
        libro::copiar_reporte_original(w, estilos, file_path_origen, info.nombre);
    });
}

}  // namespace velkor

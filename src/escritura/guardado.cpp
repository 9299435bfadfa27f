// Guardado seguro de un libro: temporal en la carpeta destino, comprobado antes del reemplazo.
#include "escritura/guardado.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "escritura/celdas.h"
#include "escritura/temporales.h"
#include "escritura/zip_diferido.h"
#include "sistema/archivos.h"
#include "sistema/rutas.h"
#include "xlsx/xlsx.h"

namespace velkor::escritura {

namespace {

namespace fs = std::filesystem;

struct CerrarSinGuardar {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};
using Libro = std::unique_ptr<lxw_workbook, CerrarSinGuardar>;

// Un temporal nuestro anterior a esta ejecución quedó de un guardado que murió a mitad
// (kill -9, corte de luz) y ya nadie lo va a usar. Un minuto de margen: el núcleo guarda la
// hora de un archivo con un reloj más grueso, y otra copia del programa pudo empezar a
// guardar justo antes de que esta arrancara.
const fs::file_time_type kTemporalesViejosAntesDe =
    fs::file_time_type::clock::now() - std::chrono::minutes(1);

// Temporales de un reemplazo (".velkor-" y 16 dígitos hexadecimales, ".tmp") y los de las
// versiones anteriores del guardado (".velkor-libro-" y 16 dígitos, ".tmp").
bool es_nombre_de_temporal(const std::string& nombre) {
    for (const std::string_view prefijo :
         {std::string_view(".velkor-"), std::string_view(".velkor-libro-")}) {
        if (nombre.size() != prefijo.size() + 16 + 4 ||
            nombre.compare(0, prefijo.size(), prefijo) != 0 ||
            nombre.compare(nombre.size() - 4, 4, ".tmp") != 0)
            continue;
        bool hex = true;
        for (std::size_t i = prefijo.size(); i < prefijo.size() + 16; ++i) {
            const char c = nombre[i];
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
        if (hex) return true;
    }
    return false;
}

// Borra los temporales de libro que dejó en la carpeta un guardado anterior que no terminó.
// Solo los de nuestro nombre, archivos comunes y anteriores a esta ejecución: el de otra
// copia del programa que está guardando ahora mismo es más nuevo.
void limpiar_temporales_viejos(const fs::path& carpeta) {
    // Una vez por carpeta en cada ejecución: lo que se borra es anterior a su comienzo, y lo
    // que aparezca después en la carpeta es de un guardado posterior, que no se toca. Un lote
    // de cientos de libros en una carpeta no la recorre entera por cada libro.
    // Por su ruta absoluta: "." es otra carpeta si el programa cambia de carpeta actual.
    static std::mutex cerrojo;
    static std::set<fs::path> limpias;
    {
        std::error_code ec_ruta;
        fs::path llave = fs::absolute(carpeta, ec_ruta);
        if (ec_ruta) llave = carpeta;
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo);
        if (!limpias.insert(std::move(llave)).second) return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (!es_nombre_de_temporal(it->path().filename().string())) continue;
        std::error_code ec_entrada;
        if (!it->is_regular_file(ec_entrada) || it->is_symlink(ec_entrada)) continue;
        const auto cuando = it->last_write_time(ec_entrada);
        if (ec_entrada || cuando >= kTemporalesViejosAntesDe) continue;
        fs::remove(it->path(), ec_entrada);
    }
}

// Lo que cada hoja recibió, según libxlsxwriter: su nombre y la fila más alta con una celda.
struct HojaEscrita {
    std::string nombre;
    std::uint32_t filas = 0;
};

std::vector<HojaEscrita> hojas_escritas(lxw_workbook* w) {
    std::vector<HojaEscrita> r;
    lxw_worksheet* hoja = nullptr;
    LXW_FOREACH_WORKSHEET(hoja, w) {
        // Sin celdas, la fila mínima queda en su valor inicial, mayor que la máxima.
        const bool con_celdas = hoja->dim_rowmin <= hoja->dim_rowmax;
        r.push_back({hoja->name ? hoja->name : "",
                     con_celdas ? static_cast<std::uint32_t>(hoja->dim_rowmax) + 1 : 0});
    }
    return r;
}

[[noreturn]] void libro_incompleto(const std::string& problema) {
    throw std::runtime_error(
        "el libro quedó incompleto al escribirlo (¿falta espacio en el disco?) y no se usó; "
        "el archivo anterior no se tocó. Detalle: " +
        problema);
}

// libxlsxwriter no informa todos sus fallos de escritura (un disco lleno bajo sus
// temporales deja partes vacías o cortadas y workbook_close devuelve éxito). Sin temporales
// propios que lo digan, el libro terminado se lee con el lector propio antes de reemplazar
// nada: abre, cada parte se descomprime entera y cada hoja llega hasta la fila que se escribió.
void verificar_libro(const std::string& ruta, const std::vector<HojaEscrita>& esperadas) {
    std::string problema;
    try {
        const xlsx::LibroXlsx libro = xlsx::LibroXlsx::abrir(ruta);
        libro.comprobar_partes();
        if (libro.numero_hojas() != esperadas.size()) {
            problema = "tiene " + std::to_string(libro.numero_hojas()) + " hojas de las " +
                       std::to_string(esperadas.size()) + " escritas";
        }
        for (std::size_t i = 0; problema.empty() && i < esperadas.size(); ++i) {
            const auto resumen = libro.recorrer_columnas(i, 0, [](const xlsx::Celda&) {});
            if (libro.nombre_hoja(i) != esperadas[i].nombre ||
                resumen.ultima_fila != esperadas[i].filas)
                problema = "la hoja «" + esperadas[i].nombre + "» llega hasta la fila " +
                           std::to_string(resumen.ultima_fila) + " de las " +
                           std::to_string(esperadas[i].filas) + " escritas";
        }
    } catch (const xlsx::ErrorXlsx& e) {
        problema = e.what();
    }
    if (!problema.empty()) libro_incompleto(problema);
}

struct CerrarZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Verdadero si el archivo terminado es el paquete de esas partes: abre con la comprobación de
// cada encabezado local contra el directorio central, y cada entrada, en orden, tiene el
// tamaño y el CRC-32 de lo que entregó su temporal. El zip calcula ese CRC de lo que recibió y
// comprueba sus propias escrituras, así que descomprimir de nuevo no agregaría nada.
bool es_el_paquete_armado(const std::string& ruta, const std::vector<ParteEntregada>& partes) {
    int error = 0;
    const std::unique_ptr<zip_t, CerrarZip> zip(
        zip_open(ruta.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip || zip_get_num_entries(zip.get(), 0) != static_cast<zip_int64_t>(partes.size()))
        return false;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (!partes[i].entera || zip_stat_index(zip.get(), i, 0, &st) != 0 ||
            (st.valid & (ZIP_STAT_SIZE | ZIP_STAT_CRC)) != (ZIP_STAT_SIZE | ZIP_STAT_CRC) ||
            st.size != partes[i].bytes || st.crc != partes[i].crc)
            return false;
    }
    return true;
}

}  // namespace

void guardar_libro(const std::string& destino_texto, bool memoria_constante,
                   const std::function<void(lxw_workbook*)>& llenar,
                   const std::function<void(const std::string&)>& antes_de_verificar,
                   std::size_t tope_temporales) {
    if (destino_texto.empty()) throw std::runtime_error("La ruta de destino está vacía.");
    const fs::path destino = sistema::ruta_desde_utf8(destino_texto);
    std::error_code ec;
    if (fs::is_directory(destino, ec)) {
        throw std::runtime_error("La ruta de destino «" + destino_texto + "» es una carpeta.");
    }
    // El renombrado reemplazaría también un libro protegido contra escritura (en Windows el
    // mismo guardado fallaría): un archivo que el usuario marcó de solo lectura no se pisa.
    if (sistema::es_solo_lectura(destino_texto)) {
        throw std::runtime_error("No se puede reemplazar «" + destino_texto +
                                 "»: el archivo es de solo lectura.");
    }
    sistema::ReemplazoAtomico temporal(destino_texto);
    fs::path carpeta = destino.parent_path();
    if (carpeta.empty()) carpeta = ".";
    limpiar_temporales_viejos(carpeta);

    // Los temporales de trabajo de libxlsxwriter van en memoria o junto al destino, nunca a
    // TMPDIR: un solo disco decide si el libro cabe. Vive más que el libro.
    TemporalesDeGuardado temporales(tope_temporales);
    std::string carpeta_de_trabajo = sistema::utf8_de_ruta(carpeta);
    lxw_workbook_options opciones{};
    opciones.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    opciones.tmpdir = carpeta_de_trabajo.data();
    Libro libro(workbook_new_opt(temporal.ruta_temporal().c_str(), &opciones));
    if (!libro) throw std::runtime_error("No hay memoria suficiente para crear el libro.");

    llenar(libro.get());
    const std::vector<HojaEscrita> escritas = hojas_escritas(libro.get());

    // workbook_close escribe y libera el libro, tenga éxito o no.
    // Las partes grandes se comprimen en otros hilos mientras se escriben las demás.
    temporales.empezar_cierre();
    lxw_error err = LXW_NO_ERROR;
    {
        const CompresionEnParalelo compresion;
        err = workbook_close(libro.release());
    }
    temporales.terminar();
    // Un temporal que no se pudo escribir explica también un fallo posterior del cierre.
    if (!temporales.fallo().empty()) libro_incompleto(temporales.fallo());
    if (err != LXW_NO_ERROR) {
        throw std::runtime_error("No se pudo escribir el libro: " + describir_error_lxw(err) + ".");
    }
    if (antes_de_verificar) antes_de_verificar(temporal.ruta_temporal());
    // Con los temporales propios ningún fallo de escritura pasa sin verse: basta comprobar que
    // el archivo es el paquete armado (el CRC de xl/workbook.xml ya fija los nombres y el orden
    // de las hojas). Si no lo es (o la biblioteca usó los suyos), se lee entero, y esa lectura
    // dice qué le falta.
    if (temporales.creados() == 0 ||
        !es_el_paquete_armado(temporal.ruta_temporal(), temporales.partes()))
        verificar_libro(temporal.ruta_temporal(), escritas);
    temporal.confirmar();
}

}  // namespace velkor::escritura

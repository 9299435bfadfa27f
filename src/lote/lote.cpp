// Cada reporte es una corrida del programa de escritorio en la que todo diálogo de
// revisión se cierra sin respuesta: cada fila conserva la clasificación de la cascada,
// nada se aprende y la base de conocimiento nunca se escribe.
#include "lote/lote.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <tuple>

#include "clasificacion/base_conocimiento.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"
#include "conocimiento/ruta_recurso.h"
#include "libro/libro.h"
#include "lote/filtro_errores.h"
#include "lote/modos.h"
#include "proceso/cliente.h"
#include "proceso/destino_libros.h"
#include "proceso/proceso.h"
#include "proceso/revision.h"
#include "reporte/reporte.h"
#include "resumen/resumen.h"
#include "sistema/archivos.h"
#include "sistema/procesadores.h"
#include "sistema/rutas.h"
#include "texto/texto.h"

namespace fs = std::filesystem;

namespace velkor::lote {

namespace {

constexpr const char* ayuda =
    "Uso: velkor-lote [--base RUTA] [-o|--salida RUTA] [--revision RUTA.csv]\n"
    "                 [--resumen RUTA.csv|RUTA.xlsx] [--reemplazar] REPORTE.xlsx [REPORTE.xlsx …]\n"
    "     velkor-lote [--base RUTA] --comparar ANTERIOR.xlsx ACTUAL.xlsx -o COMPARACION.xlsx\n"
    "     velkor-lote [--base RUTA] --aprender REVISION.csv [REPORTE.xlsx …]\n"
    "\n"
    "Procesa reportes de exógena sin ventanas y escribe un Libro Maestro por reporte.\n"
    "Cada reporte se procesa como en el programa de escritorio con todas las revisiones\n"
    "cerradas sin respuesta: cada fila conserva la clasificación de la cascada, nada se\n"
    "aprende y la base de conocimiento no se escribe.\n"
    "\n"
    "Opciones:\n"
    "  --base RUTA          base de conocimiento a usar. Por omisión, el RAG.csv que usaría\n"
    "                       el programa de escritorio.\n"
    "  -o, --salida RUTA    con un solo reporte y RUTA terminada en .xlsx, el libro que se\n"
    "                       escribe; si no, una carpeta (se crea si falta) que recibe cada\n"
    "                       libro con su nombre sugerido. Por omisión, la carpeta de cada\n"
    "                       reporte. Un libro nunca reemplaza a otro: si el nombre ya\n"
    "                       existe o lo tomó otro libro del lote, recibe \" (2)\", \" (3)\"…\n"
    "                       antes de la extensión, y la salida de errores lo dice.\n"
    "  --reemplazar         reemplaza los Libros Maestros que ya existan con ese nombre\n"
    "                       (nunca uno escrito en este mismo lote).\n"
    "  --revision RUTA.csv  escribe los conceptos que el programa de escritorio habría\n"
    "                       puesto a revisión, uno por concepto y reporte, en el formato de\n"
    "                       la base (punto y coma, CR LF; con BOM UTF-8 y coma decimal,\n"
    "                       para una hoja de cálculo en español), con una línea de encabezado:\n"
    "                       reporte, año gravable, tercero, detalle, documento propuesto,\n"
    "                       grupo, subgrupo, origen, confianza y motivo (en qué se basó la\n"
    "                       propuesta). Reemplaza el archivo si existe; un reporte que\n"
    "                       falla no aporta registros. Corregido en una hoja de cálculo,\n"
    "                       se devuelve con --aprender.\n"
    "  --resumen RUTA       escribe un resumen de clientes con una fila por reporte, en el\n"
    "                       orden dado: contribuyente, filas, patrimonio bruto, deudas,\n"
    "                       ingresos brutos, consumos con tarjeta, compras con factura\n"
    "                       electrónica, sus cifras en UVT del año (UVT.csv, junto al\n"
    "                       programa) y si debe declarar renta, con el motivo; y cuándo vence\n"
    "                       la declaración según los dígitos del NIT/CC, con los días que\n"
    "                       faltan (una fecha de Plazos.csv, junto al programa, reemplaza la\n"
    "                       del calendario; VELKOR_HOY=AAAA-MM-DD fija el día de la cuenta).\n"
    "                       RUTA termina en .csv (punto y coma, coma decimal, para una hoja\n"
    "                       de cálculo en español) o en .xlsx. Se escribe aunque algún\n"
    "                       reporte falle, con el error en la columna Libro Maestro, y\n"
    "                       reemplaza el archivo.\n"
    "                       Es una indicación según lo que reportaron terceros: confírmela\n"
    "                       con los soportes del cliente.\n"
    "  --aprender REVISION.csv\n"
    "                       antes de todo lo demás, aprende en la base cada concepto de un\n"
    "                       archivo de --revision corregido en una hoja de cálculo (Documento\n"
    "                       Propuesto, Grupo y Subgrupo), como «Confirmar y Aprender». Se\n"
    "                       omiten, diciendo por qué, las filas con documento, grupo o\n"
    "                       subgrupo vacío, las que la base ya tiene igual y las mal formadas.\n"
    "                       Acepta ; o , con o sin BOM, en UTF-8.\n"
    "  --comparar ANTERIOR.xlsx ACTUAL.xlsx\n"
    "                       en lugar de Libros Maestros, escribe en -o un libro con la hoja\n"
    "                       «Comparación»: cada concepto (tercero y detalle) con su valor en\n"
    "                       cada reporte, la diferencia, su estado (Nuevo, Ya no aparece,\n"
    "                       Cambió, Igual) y los totales por grupo. Clasifica con la base\n"
    "                       sin revisión: nada se aprende.\n"
    "  --hilos N            clasifica en N hilos. Por omisión, tantos como procesadores\n"
#ifdef _WIN32
    "                       tiene el equipo.\n"
#else
    "                       puede usar este proceso (los que dejan taskset o el contenedor).\n"
#endif
    "  -h, --help           muestra esta ayuda.\n"
    "  --version            muestra la versión del programa.\n"
    "  --                   lo que sigue son reportes aunque empiece con «-» (un reporte\n"
    "                       llamado «-2024.xlsx»: velkor-lote -- -2024.xlsx).\n"
    "\n"
    "La salida estándar lleva una línea por reporte: el libro escrito, las filas, las filas\n"
    "por origen y los conceptos por revisar. Un reporte sin partidas no produce libro y no\n"
    "es un fallo. Un reporte que no se puede leer se informa en la salida de errores y el\n"
    "lote sigue con el siguiente.\n"
    "\n"
    "En --revision y en un --resumen .csv, una celda de texto que empieza por =, +, -, @,\n"
    "tabulador o retorno lleva un ' delante, para que la hoja de cálculo no la tome por\n"
    "fórmula; --aprender lo quita al leer. Un archivo de solo lectura nunca se reemplaza.\n"
    "\n"
    "Estado de salida: 0 si todos los reportes se procesaron, 1 si alguno falló (o si\n"
    "--aprender no pudo usar su archivo o guardar un concepto), 2 si la línea de órdenes\n"
    "es incorrecta.\n";

// El revisor del lote: cierra sin respuesta cada concepto que el diálogo habría mostrado, así
// la clasificación de la cascada queda en pie. Con --revision anota el concepto en el momento
// como registro del archivo de revisión, así la memoria no crece con los conceptos de un
// reporte de decenas de miles de filas.
class RevisorSinRespuesta final : public proceso::Revisor {
  public:
    /// Con `nombre_reporte`, cada concepto se anota con ese nombre de reporte; sin él, nada.
    explicit RevisorSinRespuesta(std::optional<std::string> nombre_reporte)
        : _nombre_reporte(std::move(nombre_reporte)) {}
    /// Los conceptos anotados, en el formato del archivo de revisión.
    const std::string& registros() const { return _registros; }

    std::optional<proceso::ResultadoRevision> revisar(
        const reporte::FilaExogena& fila, const clasificacion::Clasificacion& clasificacion,
        int ano_gravable, const proceso::ServiciosRevision& /*servicios*/) override {
        if (_nombre_reporte)
            _registros +=
                proceso::registro_revision(*_nombre_reporte, fila, clasificacion, ano_gravable);
        return std::nullopt;
    }

  private:
    std::optional<std::string> _nombre_reporte;
    std::string _registros;
};

// Línea de avance en la salida de errores, solo si es una terminal y hay varios reportes.
// Se borra antes de cualquier otra línea para no mezclarse con ella.
class Progreso {
  public:
    explicit Progreso(std::size_t total)
        : _total(total), _activo(total > 1 && errores_en_terminal()) {}
    ~Progreso() { limpiar(); }
    void mostrar(std::size_t indice, const std::string& reporte) {
        if (!_activo) return;
        std::cerr << "\r\x1b[K[" << indice << '/' << _total << "] Procesando " << reporte << "…"
                  << std::flush;
        _visible = true;
    }
    bool activo() const { return _activo; }
    void limpiar() {
        if (!_visible) return;
        std::cerr << "\r\x1b[K" << std::flush;
        _visible = false;
    }

  private:
    std::size_t _total;
    bool _activo;
    bool _visible = false;
};

// Lo que un reporte del lote dice (en orden, a la salida estándar o a la de errores) y deja
// para el resumen y la revisión, guardado mientras corre para decirlo en su turno.
class HechoDelReporte {
  public:
    std::ostream& salida() { return en(false); }
    std::ostream& errores() { return en(true); }
    void decir() const {
        for (const auto& [a_errores, texto] : _dicho)
            (a_errores ? std::cerr : std::cout) << texto.str();
    }
    std::optional<resumen::FilaResumen> fila_resumen;
    std::string revision;
    bool fallo = false;

  private:
    std::ostream& en(bool a_errores) {
        if (_dicho.empty() || _dicho.back().first != a_errores)
            _dicho.emplace_back(a_errores, std::ostringstream());
        return _dicho.back().second;
    }
    std::deque<std::pair<bool, std::ostringstream>> _dicho;
};

// Un reporte de más de esto (unas decenas de miles de filas) se procesa solo.
constexpr std::uintmax_t kReporteGrande = std::uintmax_t{2} << 20;

// Los libros del lote: con -o y un solo reporte .xlsx, ese archivo; con -o otra cosa, una
// carpeta; sin -o, junto a cada reporte. Ningún libro pisa otro del lote, un reporte que el
// lote lee, la base, el archivo de revisión ni el resumen; sin --reemplazar, tampoco un archivo
// que ya existía (un libro guardado desde el programa de escritorio con respuestas del asesor,
// o el de otro cliente cuyo nombre sugerido coincide): el nuevo se numera.
proceso::DestinoLibros destinos_del_lote(const Opciones& o, const std::string& ruta_base) {
    proceso::ModoSalida modo = proceso::ModoSalida::junto_al_reporte;
    fs::path salida;
    if (o.salida) {
        modo = (o.reportes.size() == 1 && termina_en_xlsx(*o.salida))
                   ? proceso::ModoSalida::archivo
                   : proceso::ModoSalida::carpeta;
        salida = sistema::ruta_desde_utf8(*o.salida);
    }
    std::vector<std::string> reservadas = o.reportes;
    reservadas.push_back(ruta_base);
    if (o.revision) reservadas.push_back(*o.revision);
    if (o.resumen) reservadas.push_back(*o.resumen);
    proceso::DestinoLibros d(
        modo, salida, reservadas,
        o.reemplazar ? proceso::Existentes::reemplazar : proceso::Existentes::conservar);
    if (modo == proceso::ModoSalida::archivo && d.reservada(salida))
        throw ErrorUso("la salida «" + *o.salida +
                       "» es la base de conocimiento, el archivo de revisión, el "
                       "resumen o el reporte que se procesa.");
    return d;
}

bool existe_en_disco(const fs::path& ruta) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(ruta, ec));
}

// Con -o LIBRO.xlsx y sin --reemplazar, un archivo que ya existe no se pisa: " (2)", " (3)"…
fs::path numerar_si_existe(const fs::path& ruta) {
    if (!existe_en_disco(ruta)) return ruta;
    for (long long n = 2;; ++n) {
        fs::path otro = ruta.parent_path() / ruta.stem();
        otro += " (" + texto::entero(n) + ")";
        otro += ruta.extension();
        if (!existe_en_disco(otro)) return otro;
    }
}

// El renombrado del reemplazo pisaría también un archivo que el usuario marcó de solo
// lectura: se niega con la misma frase que el Libro Maestro.
void negar_si_solo_lectura(const std::string& ruta) {
    if (sistema::es_solo_lectura(ruta))
        throw std::runtime_error("No se puede reemplazar «" + ruta +
                                 "»: el archivo es de solo lectura.");
}

// Un reporte que se lee por un descriptor o desde un dispositivo (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N) no tiene una carpeta propia donde dejar su libro, aunque el descriptor
// sea de un archivo común.
bool llega_por_descriptor(const std::string& reporte) {
#ifdef _WIN32
    (void)reporte;
    return false;
#else
    std::error_code ec;
    fs::path carpeta = sistema::ruta_desde_utf8(reporte).parent_path();
    if (carpeta.empty()) carpeta = ".";
    const fs::path real = fs::weakly_canonical(fs::absolute(carpeta, ec), ec);
    if (ec) return false;
    const std::string s = sistema::utf8_de_ruta(real);
    // /dev/fd es /proc/self/fd; /dev/shm y otras carpetas de /dev sí guardan archivos.
    return s == "/dev" || s == "/proc" || texto::empieza_con(s, "/proc/");
#endif
}

std::string resumen_origenes(const proceso::EstadisticasCorrida& e) {
    std::string s;
    for (const auto& [origen, n] : e.filas_por_origen) {
        if (!s.empty()) s += ", ";
        s += std::string(clasificacion::texto_origen(origen)) + " " +
             texto::entero(static_cast<long long>(n));
    }
    return s;
}

}  // namespace

const char* texto_ayuda() {
    return ayuda;
}

Opciones leer_opciones(const std::vector<std::string>& argumentos) {
    Opciones o;
    bool solo_reportes = false;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (solo_reportes || a.size() < 2 || a[0] != '-') {
            o.reportes.push_back(a);
            continue;
        }
        if (a == "--") {
            solo_reportes = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            o.ayuda = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        if (a == "--reemplazar") {
            o.reemplazar = true;
            continue;
        }
        if (a == "--comparar") {
            if (i + 2 >= argumentos.size())
                throw ErrorUso(
                    "la opción --comparar necesita dos reportes: ANTERIOR.xlsx ACTUAL.xlsx.");
            o.comparar.emplace(argumentos[i + 1], argumentos[i + 2]);
            i += 2;
            continue;
        }
        if (a == "--hilos" || a.rfind("--hilos=", 0) == 0) {
            std::string valor;
            if (a == "--hilos") {
                if (i + 1 >= argumentos.size())
                    throw ErrorUso("la opción --hilos necesita un número.");
                valor = argumentos[++i];
            } else {
                valor = a.substr(8);
            }
            unsigned n = 0;
            const auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
            if (ec != std::errc() || fin != valor.data() + valor.size() || n == 0)
                throw ErrorUso("la opción --hilos necesita un número entero mayor que cero.");
            o.hilos = n;
            continue;
        }
        struct OpcionConRuta {
            std::string_view corta, larga;
            std::optional<std::string> Opciones::*campo;
        };
        static const OpcionConRuta con_ruta[] = {{"", "--base", &Opciones::base},
                                                 {"-o", "--salida", &Opciones::salida},
                                                 {"", "--revision", &Opciones::revision},
                                                 {"", "--aprender", &Opciones::aprender},
                                                 {"", "--resumen", &Opciones::resumen}};
        bool reconocida = false;
        for (const auto& op : con_ruta) {
            std::optional<std::string> valor;
            if (a == op.larga || (!op.corta.empty() && a == op.corta)) {
                if (i + 1 >= argumentos.size())
                    throw ErrorUso("la opción " + a + " necesita una ruta.");
                valor = argumentos[++i];
            } else if (a.size() > op.larga.size() && a.compare(0, op.larga.size(), op.larga) == 0 &&
                       a[op.larga.size()] == '=') {
                valor = a.substr(op.larga.size() + 1);
            } else {
                continue;
            }
            if (valor->empty())
                throw ErrorUso("la opción " + std::string(op.larga) +
                               " necesita una ruta no vacía.");
            o.*op.campo = std::move(valor);
            reconocida = true;
            break;
        }
        if (!reconocida) throw ErrorUso("opción desconocida: " + a);
    }
    if (!o.ayuda && !o.version && o.reportes.empty() && !o.comparar && !o.aprender)
        throw ErrorUso("falta al menos un REPORTE.xlsx.");
    if (o.resumen && !resumen::es_ruta_de_resumen(*o.resumen))
        throw ErrorUso("el resumen debe terminar en .csv o en .xlsx: «" + *o.resumen + "».");
    return o;
}

int ejecutar_lote(const Opciones& o) {
    const std::string ruta_base = o.base ? *o.base : conocimiento::obtener_ruta_recurso("RAG.csv");
    // Los errores de uso se dicen antes de aprender nada; lo aprendido vale para lo que sigue.
    if (o.aprender) validar_aprendizaje(o, ruta_base);
    if (o.comparar) {
        validar_comparacion(o, ruta_base);
        if (o.aprender) {
            if (const int estado = ejecutar_aprendizaje(*o.aprender, ruta_base)) return estado;
        }
        return ejecutar_comparacion(o, ruta_base);
    }
    if (o.revision) {
        if (llave_ruta(*o.revision) == llave_ruta(ruta_base))
            throw ErrorUso("el archivo de revisión no puede ser la base de conocimiento.");
        for (const std::string& r : o.reportes)
            if (llave_ruta(*o.revision) == llave_ruta(r))
                throw ErrorUso("el archivo de revisión no puede ser uno de los reportes.");
        // Reemplazarlo borraría el archivo que el asesor corrigió a mano.
        if (o.aprender && llave_ruta(*o.revision) == llave_ruta(*o.aprender))
            throw ErrorUso("el archivo de revisión no puede ser el archivo de --aprender.");
    }
    if (o.resumen) {
        const std::string llave = llave_ruta(*o.resumen);
        if (llave == llave_ruta(ruta_base) || (o.revision && llave == llave_ruta(*o.revision)))
            throw ErrorUso(
                "el resumen no puede ser la base de conocimiento ni el archivo de "
                "revisión.");
        for (const std::string& r : o.reportes)
            if (llave == llave_ruta(r))
                throw ErrorUso("el resumen no puede ser uno de los reportes.");
        // Reemplazarlo borraría el archivo que el asesor corrigió a mano.
        if (o.aprender && llave == llave_ruta(*o.aprender))
            throw ErrorUso("el resumen no puede ser el archivo de --aprender.");
    }
    proceso::DestinoLibros destinos = destinos_del_lote(o, ruta_base);
    if (o.aprender) {
        // Si no se pudo aprender, los libros saldrían sin las correcciones: no se procesan.
        const int estado = ejecutar_aprendizaje(*o.aprender, ruta_base);
        if (estado != 0 || o.reportes.empty()) return estado;
    }

    // Una carpeta de salida que no se puede crear (p. ej. una ruta más larga de lo que admite
    // el sistema) hace fallar cada reporte con la razón, no el lote con un error sin traducir.
    std::optional<std::string> error_carpeta;
    if (destinos.modo() == proceso::ModoSalida::carpeta) {
        std::error_code ec;
        fs::create_directories(destinos.salida(), ec);
        std::error_code ec_carpeta;
        if (!fs::is_directory(destinos.salida(), ec_carpeta))
            error_carpeta = "no se pudo crear la carpeta de salida «" +
                            sistema::utf8_de_ruta(destinos.salida()) +
                            "»: " + sistema::describir_error(ec ? ec.value() : ENOTDIR) + ".";
    }

    // También la base por omisión: una que no se lee deja las filas en inferencia. El aviso
    // sale de la lectura de la propia carga en cuanto termina, y va antes que cualquier otra
    // cosa que diga el lote (avisar_base); mientras tanto se va leyendo el primer reporte.
    // Una sola carga para todo el lote (ver recargar_base más abajo). Corre en otro hilo
    // mientras se lee el primer reporte: nada de lo que se hace antes de la primera corrida
    // la usa.
    clasificacion::BaseConocimiento base(ruta_base);
    base.recargar_en_otro_hilo();
    bool base_avisada = false;
    auto avisar_base = [&] {
        if (base_avisada) return;
        base_avisada = true;
        if (auto p = base.aviso_ilegible()) std::cerr << "velkor-lote: aviso: " << *p << '\n';
    };
    // Salga como salga el lote, también por un error inesperado, el aviso no se pierde.
    struct AlSalir {
        std::function<void()> f;
        ~AlSalir() {
            try {
                f();
            } catch (...) {
            }
        }
    } aviso_al_salir{avisar_base};
    // La base la toman los reportes que corren a la vez: se espera una vez, bajo cerrojo. Sin
    // respuestas nadie la cambia, así que todos la usan a la vez. Una carga que falló falla
    // igual para cada reporte que la pida, no solo para el primero.
    bool base_lista = false;
    std::exception_ptr fallo_de_carga;
    std::mutex cerrojo_base;
    auto base_cargada = [&]() -> clasificacion::BaseConocimiento& {
        const std::lock_guard<std::mutex> bajo_cerrojo(cerrojo_base);
        if (!base_lista && !fallo_de_carga) {
            try {
                base.adoptar();
                base_lista = true;
            } catch (...) {
                fallo_de_carga = std::current_exception();
            }
        }
        if (fallo_de_carga) std::rethrow_exception(fallo_de_carga);
        return base;
    };

    std::string revision;
    // Con BOM, como el resumen: un doble clic en Excel muestra las tildes.
    if (o.revision) revision = proceso::inicio_archivo_revision();

    // El resumen lee UVT.csv y Plazos.csv una vez por lote; sin --resumen no se calcula nada.
    resumen::TablaUvt tabla_uvt;
    resumen::TablaPlazos plazos;
    if (o.resumen) {
        tabla_uvt = resumen::leer_tabla_uvt(conocimiento::obtener_ruta_recurso("UVT.csv"));
        plazos = resumen::leer_tabla_plazos(conocimiento::obtener_ruta_recurso("Plazos.csv"));
    }
    std::vector<resumen::FilaResumen> resumen;
    // Los procesadores que este proceso puede usar se cuentan una vez por lote (leerlo pide
    // abrir varios archivos de /sys y /proc), no una por reporte.
    const unsigned hilos = o.hilos ? *o.hilos : sistema::hilos_disponibles();

    // Los libros se nombran en el orden dado aunque los reportes corran a la vez: cada uno
    // elige el suyo en su turno, y pasa el turno también si no llegó a elegirlo.
    std::mutex cerrojo_turno;
    std::condition_variable cambio_turno;
    std::size_t turno = 0;
    auto en_su_turno = [&](std::size_t i, const std::function<void()>& hacer) {
        std::unique_lock<std::mutex> bajo_cerrojo(cerrojo_turno);
        cambio_turno.wait(bajo_cerrojo, [&] { return turno == i; });
        if (hacer) hacer();
        ++turno;
        cambio_turno.notify_all();
    };

    // Un reporte, de principio a fin; lo que dice y deja queda en `hecho` para decirlo en su
    // orden. `hilos_corrida`: los de su clasificación.
    auto procesar = [&](std::size_t i, unsigned hilos_corrida, HechoDelReporte& hecho) {
        const std::string& reporte = o.reportes[i];
        bool turno_pasado = false;
        struct PasarTurno {
            std::function<void()> f;
            ~PasarTurno() { f(); }
        } pasar_turno{[&] {
            if (!turno_pasado) en_su_turno(i, {});
        }};

        // Sin -o el libro va a la carpeta del reporte: un reporte que no es un archivo común
        // (/dev/stdin, una tubería) dejaría el libro en /dev/ o en cualquier parte.
        std::optional<std::string> impedimento = error_carpeta;
        std::error_code ec_reporte;
        if (!impedimento && destinos.modo() == proceso::ModoSalida::junto_al_reporte &&
            fs::exists(reporte, ec_reporte) && !fs::is_regular_file(reporte, ec_reporte))
            impedimento = "el reporte «" + reporte +
                          "» no es un archivo común: sin -o no hay una carpeta donde escribir su "
                          "libro.";
        if (!impedimento && destinos.modo() == proceso::ModoSalida::junto_al_reporte &&
            llega_por_descriptor(reporte))
            impedimento = "el reporte «" + reporte +
                          "» se lee por un descriptor o un dispositivo: sin -o no hay una carpeta "
                          "donde escribir su libro.";
        if (impedimento) {
            hecho.errores() << "velkor-lote: " << *impedimento << '\n';
            if (o.resumen) {
                resumen::FilaResumen f;
                f.reporte = reporte;
                std::string frase = *impedimento;
                frase[0] = static_cast<char>(frase[0] - 'a' + 'A');  // "el"/"no" → "El"/"No"
                f.error = std::move(frase);
                hecho.fila_resumen = std::move(f);
            }
            hecho.fallo = true;
            return;
        }

        // Una sola lectura del reporte da las partidas y la copia de la tercera hoja.
        reporte::LecturaReporte leido;
        std::optional<std::string> error_lectura;
        try {
            leido = reporte::leer_reporte(reporte);
        } catch (const std::exception& e) {
            error_lectura = describir_fallo(e);
        }
        if (error_lectura) {
            hecho.errores() << "velkor-lote: no se pudo leer el reporte «" << reporte
                            << "»: " << *error_lectura << '\n';
            if (o.resumen) {
                hecho.fila_resumen = proceso::fila_de_resumen_ilegible(reporte, *error_lectura);
            }
            hecho.fallo = true;
            return;
        }
        RevisorSinRespuesta revisor(o.revision ? std::optional<std::string>(sistema::utf8_de_ruta(
                                                     sistema::ruta_desde_utf8(reporte).filename()))
                                               : std::nullopt);
        proceso::OpcionesCorrida opciones;
        opciones.ruta_rag = ruta_base;
        opciones.revisor = &revisor;
        // Una sola carga para todo el lote: sin respuestas nada se guarda en el índice ni
        // en el archivo, así que recargar antes de cada reporte daría lo mismo.
        opciones.recargar_base = false;
        // Sin respuestas el índice no cambia: clasificar todas las filas a la vez, en
        // varios hilos, da lo mismo que hacerlo fila por fila.
        opciones.hilos = hilos_corrida;
        if (o.resumen) opciones.tabla_uvt = &tabla_uvt;
        opciones.copia = &leido.copia;
        const reporte::InfoContribuyente& info = leido.info;
        const std::vector<reporte::FilaExogena>& filas = leido.filas;
        fs::path destino;
        opciones.elegir_destino = [&](const std::string& sugerencia) {
            // Las rutas se eligen en el orden dado: lo que ya existía y lo que tomaron los
            // libros anteriores del lote se ve igual que si corrieran uno tras otro.
            en_su_turno(i, [&] {
                // La ruta que tomaría el libro si nada la ocupara, y si ya había algo allí.
                fs::path primera;
                if (destinos.modo() == proceso::ModoSalida::archivo) {
                    primera = destinos.salida();
                } else {
                    fs::path carpeta = destinos.modo() == proceso::ModoSalida::carpeta
                                           ? destinos.salida()
                                           : sistema::ruta_desde_utf8(reporte).parent_path();
                    if (carpeta.empty()) carpeta = ".";
                    primera = carpeta / sistema::ruta_desde_utf8(sugerencia);
                }
                const bool ya_existia =
                    !o.reemplazar && existe_en_disco(primera) && !destinos.reservada(primera);
                destino = destinos.para(reporte, sugerencia);
                if (destinos.modo() == proceso::ModoSalida::archivo && !o.reemplazar)
                    destino = numerar_si_existe(destino);
                if (ya_existia && destino != primera)
                    hecho.errores() << "velkor-lote: «" << sistema::utf8_de_ruta(primera)
                                    << "» ya existe: el libro de «" << reporte
                                    << "» se escribe en «" << sistema::utf8_de_ruta(destino)
                                    << "» (con --reemplazar se reemplazaría).\n";
            });
            turno_pasado = true;
            return std::optional<std::string>(sistema::utf8_de_ruta(destino));
        };
        clasificacion::BaseConocimiento& conocimiento = base_cargada();
        proceso::ResultadoCorrida corrida;
        try {
            corrida = proceso::ejecutar_corrida(reporte, info, filas, conocimiento.db(),
                                                conocimiento.motor(), opciones);
        } catch (const std::exception& e) {
            corrida.fin = proceso::FinCorrida::libro_fallido;
            corrida.error = describir_fallo(e);
        }
        if (leido.sin_encabezado_de_exogena)
            hecho.errores() << "velkor-lote: aviso: " << reporte::aviso_no_exogena(reporte)
                            << "; se procesó igual\n";
        if (o.resumen)
            hecho.fila_resumen =
                proceso::fila_de_resumen(reporte, info, filas.size(), corrida, plazos);
        if (corrida.fin == proceso::FinCorrida::sin_partidas) {
            hecho.salida() << reporte << " → sin libro: el reporte no tiene partidas | filas: 0\n";
            return;
        }
        if (corrida.fin != proceso::FinCorrida::libro_escrito) {
            hecho.errores() << "velkor-lote: no se pudo escribir el Libro Maestro de «" << reporte
                            << "»"
                            << (destino.empty() ? ""
                                                : " en «" + sistema::utf8_de_ruta(destino) + "»")
                            << ": " << corrida.error << '\n';
            hecho.fallo = true;
            return;
        }
        for (const std::string& aviso : corrida.avisos)
            hecho.errores() << "velkor-lote: «" << reporte << "»: " << aviso << '\n';
        const proceso::EstadisticasCorrida& estadisticas = corrida.estadisticas;
        hecho.salida() << reporte << " → " << sistema::utf8_de_ruta(destino)
                       << " | filas: " << filas.size()
                       << " | por origen: " << resumen_origenes(estadisticas)
                       << " | conceptos por revisar: " << estadisticas.conceptos_revisados << '\n';
        hecho.revision = revisor.registros();
    };

    // Varios reportes a la vez, en el orden dado, tantos como hilos: un reporte chico deja
    // casi todos los procesadores libres. Uno grande corre solo, con todos, y su memoria no
    // se suma a la de otros. Cada uno se dice entero, en su orden, al terminar los anteriores.
    const auto es_grande = [&](std::size_t i) {
        std::error_code ec;
        const auto bytes = fs::file_size(sistema::ruta_desde_utf8(o.reportes[i]), ec);
        return !ec && bytes > kReporteGrande;
    };
    // Antes que los hilos que los llenan: al salir por una excepción, cada future espera al suyo.
    std::vector<HechoDelReporte> hechos(o.reportes.size());
    std::vector<std::future<void>> en_curso(o.reportes.size());
    std::size_t lanzados = 0;
    constexpr std::size_t kNinguno = static_cast<std::size_t>(-1);
    std::size_t grande = kNinguno;  // el reporte grande que corre, si hay uno
    std::size_t fallos = 0;
    Progreso progreso(o.reportes.size());
    for (std::size_t i = 0; i < o.reportes.size(); ++i) {
        // El aviso va antes que la línea de avance.
        if (progreso.activo()) avisar_base();
        progreso.mostrar(i + 1, o.reportes[i]);
        if (grande != kNinguno && grande < i) grande = kNinguno;
        while (lanzados < o.reportes.size() && lanzados < i + hilos && grande == kNinguno) {
            const bool es = hilos > 1 && es_grande(lanzados);
            if (es && lanzados > i) break;  // cuando hayan terminado los anteriores
            const std::size_t k = lanzados++;
            if (es) grande = k;
            // Los que van a correr a la vez se reparten los hilos de la clasificación.
            const auto a_la_vez = std::min<std::size_t>(hilos, o.reportes.size() - i);
            const unsigned hilos_corrida =
                es ? hilos : std::max(1u, hilos / static_cast<unsigned>(a_la_vez));
            en_curso[k] = std::async(std::launch::async, [&, k, hilos_corrida] {
                procesar(k, hilos_corrida, hechos[k]);
            });
        }
        en_curso[i].get();
        // Cada salida de esta vuelta va después del aviso de la base.
        avisar_base();
        progreso.limpiar();
        hechos[i].decir();
        if (hechos[i].fila_resumen) resumen.push_back(std::move(*hechos[i].fila_resumen));
        if (hechos[i].fallo) ++fallos;
        revision += hechos[i].revision;
        hechos[i] = HechoDelReporte();
    }
    progreso.limpiar();
    std::cout.flush();
    // Si ningún reporte llegó a la corrida, un fallo de la carga se informa igual.
    avisar_base();
    base_cargada();

    bool fallo_de_archivo = false;
    if (o.resumen) {
        try {
            negar_si_solo_lectura(*o.resumen);
            resumen::escribir_resumen(*o.resumen, resumen, resumen::fecha_de_hoy());
        } catch (const std::exception& e) {
            std::cerr << "velkor-lote: no se pudo escribir el resumen: " << describir_fallo(e)
                      << '\n';
            fallo_de_archivo = true;
        }
    }
    if (o.revision) {
        try {
            // Temporal en la misma carpeta, al disco y renombrado: un fallo no deja un archivo
            // a medias ni destruye el anterior.
            negar_si_solo_lectura(*o.revision);
            sistema::reemplazar_archivo(*o.revision, revision);
        } catch (const std::exception& e) {
            std::cerr << "velkor-lote: no se pudo escribir el archivo de revisión: "
                      << describir_fallo(e) << '\n';
            fallo_de_archivo = true;
        }
    }
    return fallos == 0 && !fallo_de_archivo ? 0 : 1;
}

}  // namespace velkor::lote

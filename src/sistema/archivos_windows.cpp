// Operaciones de archivos sobre Windows. Las rutas llegan en UTF-8 y se abren con la API ancha
// (CreateFileW…), así sirven también fuera de la página de códigos ANSI. Los errores de Windows
// se traducen a errno para que las frases sean las mismas en todos los sistemas.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sistema/archivos.h"
#include "sistema/aviso_espera.h"
#include "sistema/rutas.h"

namespace velkor::sistema {

namespace {

std::wstring ancha(const std::string& utf8) {
    return ruta_desde_utf8(utf8).native();
}

class Manejador {
  public:
    explicit Manejador(HANDLE h) : _h(h) {}
    Manejador(const Manejador&) = delete;
    Manejador& operator=(const Manejador&) = delete;
    ~Manejador() {
        if (valido()) CloseHandle(_h);
    }
    HANDLE get() const { return _h; }
    bool valido() const { return _h != INVALID_HANDLE_VALUE; }
    DWORD cerrar() {
        const BOOL r = CloseHandle(_h);
        _h = INVALID_HANDLE_VALUE;
        return r ? 0 : GetLastError();
    }
    void soltar() { _h = INVALID_HANDLE_VALUE; }

  private:
    HANDLE _h;
};

constexpr DWORD kCompartir = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE abrir(const std::string& ruta, DWORD acceso, DWORD disposicion, DWORD banderas = 0) {
    return CreateFileW(ancha(ruta).c_str(), acceso, kCompartir, nullptr, disposicion,
                       FILE_ATTRIBUTE_NORMAL | banderas, nullptr);
}

DWORD atributos(const std::string& ruta) {
    return GetFileAttributesW(ancha(ruta).c_str());
}

std::string carpeta_de(const std::string& ruta) {
    const auto barra = ruta.find_last_of("/\\");
    if (barra == std::string::npos) {
        // "C:libro.xlsx" es relativo a la carpeta actual de la unidad C:.
        return ruta.size() >= 2 && ruta[1] == ':' ? ruta.substr(0, 2) : ".";
    }
    if (barra == 0 || (barra == 2 && ruta[1] == ':')) return ruta.substr(0, barra + 1);
    return ruta.substr(0, barra);
}

// Traduce un error de Windows a errno. Con la ruta distingue los casos que Windows junta:
// "no se encontró la ruta" cuando una parte es un archivo, y "acceso denegado" sobre una
// carpeta o un archivo de solo lectura.
int a_errno(DWORD error, const std::string& ruta = {}) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            if (!ruta.empty()) {
                for (std::string c = carpeta_de(ruta); !c.empty() && c != ".";) {
                    const DWORD a = atributos(c);
                    if (a != INVALID_FILE_ATTRIBUTES) {
                        if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
                        break;
                    }
                    const std::string arriba = carpeta_de(c);
                    if (arriba == c) break;
                    c = arriba;
                }
            }
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            if (!ruta.empty()) {
                const DWORD a = atributos(ruta);
                if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
            }
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        default:
            return EIO;
    }
}

// Escribe todo con una sola llamada a WriteFile (el bucle solo cubre escrituras parciales). Si
// falla a medias, recorta lo escrito: lo nuestro es lo último del archivo.
DWORD escribir_todo(HANDLE h, std::string_view buf) {
    std::size_t hecho = 0;
    while (hecho < buf.size()) {
        const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(buf.size() - hecho, 1u << 30));
        DWORD escritos = 0;
        if (!WriteFile(h, buf.data() + hecho, pedir, &escritos, nullptr)) {
            const DWORD err = GetLastError();
            LARGE_INTEGER tam{};
            if (hecho > 0 && GetFileSizeEx(h, &tam) &&
                tam.QuadPart >= static_cast<LONGLONG>(hecho)) {
                LARGE_INTEGER fin{};
                fin.QuadPart = tam.QuadPart - static_cast<LONGLONG>(hecho);
                if (SetFilePointerEx(h, fin, nullptr, FILE_BEGIN)) SetEndOfFile(h);
            }
            return err;
        }
        hecho += escritos;
    }
    return 0;
}

void escribir_y_cerrar(Manejador& h, const std::string& ruta, std::string_view buf) {
    if (const DWORD err = escribir_todo(h.get(), buf); err != 0) {
        lanzar_error("escribir en", ruta, a_errno(err, ruta));
    }
    if (const DWORD err = h.cerrar(); err != 0) lanzar_error("escribir en", ruta, a_errno(err));
}

// Reemplazo con semántica POSIX (Windows 10 1809 o posterior, NTFS): vale también si el destino
// sigue abierto por un manejador que permite borrarlo, como el del cierre de un agregado. Falso
// si el sistema no lo ofrece o no se pudo; entonces se usa MoveFileExW.
bool renombrar_posix(HANDLE origen, const std::string& destino) {
    // FILE_RENAME_INFO de Windows 10 (Flags en lugar de ReplaceIfExists), con el nombre detrás.
    struct Renombre {
        DWORD banderas;
        HANDLE raiz;
        DWORD largo;
        WCHAR nombre[1];
    };
    const std::wstring d = ancha(destino);
    std::vector<char> buf(sizeof(Renombre) + d.size() * sizeof(WCHAR));
    auto* r = reinterpret_cast<Renombre*>(buf.data());
    r->banderas = 0x1 | 0x2;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | _POSIX_SEMANTICS
    r->raiz = nullptr;
    r->largo = static_cast<DWORD>(d.size() * sizeof(WCHAR));
    std::copy(d.begin(), d.end(), r->nombre);
    constexpr auto kRenombreEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
    return SetFileInformationByHandle(origen, kRenombreEx, r, static_cast<DWORD>(buf.size()));
}

// Windows (y Wine) dan "acceso denegado" también cuando otro programa tiene abierto el destino
// sin dejar borrarlo, como Excel con el libro: se pregunta abriéndolo para borrar.
int error_de_reemplazo(DWORD error, const std::string& destino) {
    if (error == ERROR_ACCESS_DENIED) {
        HANDLE h = abrir(destino, DELETE, OPEN_EXISTING);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            return EBUSY;
        }
    }
    return a_errno(error, destino);
}

}  // namespace

ContenidoArchivo leer_archivo(const std::string& ruta) {
    ContenidoArchivo c;
    const DWORD a = atributos(ruta);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        c.estado = EstadoLectura::no_es_archivo;
        return c;
    }
    Manejador h(abrir(ruta, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!h.valido()) {
        c.codigo = a_errno(GetLastError(), ruta);
        c.estado = c.codigo == ENOENT ? EstadoLectura::falta : EstadoLectura::error;
        return c;
    }
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        c.estado = EstadoLectura::no_es_archivo;
        return c;
    }
    LARGE_INTEGER tam{};
    if (GetFileSizeEx(h.get(), &tam) && tam.QuadPart > 0) {
        c.bytes.reserve(static_cast<std::size_t>(tam.QuadPart));
    }
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
            c.codigo = a_errno(GetLastError(), ruta);
            c.estado = EstadoLectura::error;
            c.bytes.clear();
            return c;
        }
        if (n == 0) break;
        c.bytes.append(buf, n);
    }
    c.estado = EstadoLectura::leido;
    return c;
}

bool existe(const std::string& ruta) {
    return atributos(ruta) != INVALID_FILE_ATTRIBUTES;
}

bool es_solo_lectura(const std::string& ruta) {
    const DWORD a = atributos(ruta);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
           (a & FILE_ATTRIBUTE_READONLY);
}

bool se_puede_escribir_en(const std::string& carpeta) {
    // Los permisos de Windows son listas de control de acceso: se prueba creando un archivo
    // que se borra solo al cerrarse.
    const std::string prueba =
        carpeta + "/.velkor-escribible-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    HANDLE h = CreateFileW(ancha(prueba).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string carpeta_datos_usuario() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (!appdata || !*appdata) return "";
    return utf8_de_ruta(std::filesystem::path(appdata) / L"Velkor Tax");
}

ReemplazoAtomico::ReemplazoAtomico(const std::string& destino) : _destino(destino) {
    const std::string carpeta = carpeta_de(destino);
    const std::string base =
        carpeta.back() == '/' || carpeta.back() == '\\' || carpeta.back() == ':' ? carpeta
                                                                                 : carpeta + "/";
    std::random_device azar;
    for (int intento = 0; intento < 16; ++intento) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string sufijo;
        for (int i = 0; i < 4; ++i) {
            for (unsigned v = azar(), k = 0; k < 4; ++k, v >>= 4) sufijo.push_back(kHex[v & 0xF]);
        }
        std::string ruta = base + ".velkor-" + sufijo + ".tmp";
        // CREATE_NEW es la creación exclusiva de Windows (el "x" de fopen no lo es en msvcrt).
        Manejador h(abrir(ruta, GENERIC_WRITE, CREATE_NEW));
        if (h.valido()) {
            _temporal = std::move(ruta);
            return;
        }
        const int err = a_errno(GetLastError(), ruta);
        if (err != EEXIST) {
            throw ErrorArchivo("No se puede escribir en la carpeta «" + carpeta +
                                   "»: " + describir_error(err) + ".",
                               err);
        }
    }
    throw ErrorArchivo("No se pudo reservar un archivo temporal en la carpeta «" + carpeta + "».",
                       EEXIST);
}

ReemplazoAtomico::~ReemplazoAtomico() {
    if (!_temporal.empty()) DeleteFileW(ancha(_temporal).c_str());
}

void ReemplazoAtomico::conservar_permisos() {
    // En Windows los permisos vienen de la carpeta (ACL heredadas): el temporal ya los tiene.
}

void ReemplazoAtomico::escribir(std::string_view contenido) {
    Manejador h(abrir(_temporal, GENERIC_WRITE, TRUNCATE_EXISTING));
    // Los errores nombran el archivo que el usuario conoce, no el temporal oculto.
    if (!h.valido()) lanzar_error("escribir en", _destino, a_errno(GetLastError(), _temporal));
    escribir_y_cerrar(h, _destino, contenido);
}

void ReemplazoAtomico::confirmar() {
    Manejador h(abrir(_temporal, GENERIC_WRITE | DELETE | SYNCHRONIZE, OPEN_EXISTING));
    // Contenido en el disco antes del reemplazo: un corte de luz no deja el destino vacío.
    if (!h.valido() || !FlushFileBuffers(h.get())) {
        lanzar_error("escribir en", _destino, a_errno(GetLastError(), _temporal));
    }
    if (renombrar_posix(h.get(), _destino)) {
        _temporal.clear();
        return;
    }
    h.cerrar();
    // WRITE_THROUGH: vuelve cuando el cambio de nombre ya está en el disco.
    if (!MoveFileExW(ancha(_temporal).c_str(), ancha(_destino).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int err = error_de_reemplazo(GetLastError(), _destino);
        throw ErrorArchivo(
            "No se pudo reemplazar «" + _destino + "»: " + describir_error(err) + ".", err);
    }
    _temporal.clear();
}

void reemplazar_archivo(const std::string& destino, std::string_view contenido) {
    ReemplazoAtomico r(destino);
    r.escribir(contenido);
    r.confirmar();
}

bool crear_exclusivo(const std::string& ruta, std::string_view contenido) {
    // Se escribe aparte y se mueve al nombre final sin reemplazar: falla si otro lo creó antes,
    // y nadie ve nunca el archivo a medio escribir.
    static std::atomic<unsigned> contador{0};
    const std::string temporal =
        ruta + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++contador);
    Manejador h(abrir(temporal, GENERIC_WRITE, CREATE_NEW));
    if (!h.valido()) lanzar_error("crear", ruta, a_errno(GetLastError(), ruta));
    try {
        escribir_y_cerrar(h, ruta, contenido);
    } catch (...) {
        DeleteFileW(ancha(temporal).c_str());
        throw;
    }
    const BOOL movido =
        MoveFileExW(ancha(temporal).c_str(), ancha(ruta).c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD err = movido ? 0 : GetLastError();
    if (movido) return true;
    DeleteFileW(ancha(temporal).c_str());
    const int e = a_errno(err, ruta);
    if (e == EEXIST) return false;
    lanzar_error("crear", ruta, e);
}

void sobrescribir(const std::string& ruta, std::string_view contenido) {
    Manejador h(abrir(ruta, GENERIC_WRITE, TRUNCATE_EXISTING));
    if (!h.valido()) lanzar_error("abrir", ruta, a_errno(GetLastError(), ruta));
    escribir_y_cerrar(h, ruta, contenido);
}

std::string ruta_real(const std::string& ruta) {
    // Los enlaces simbólicos piden privilegios en Windows y casi no se usan: la ruta tal cual.
    return ruta;
}

unsigned cantidad_de_enlaces(const std::string& ruta) {
    Manejador h(abrir(ruta, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valido() || !GetFileInformationByHandle(h.get(), &info)) return 0;
    return info.nNumberOfLinks;
}

namespace {

// Los cierres de Windows son obligatorios y van con el archivo, no con su nombre: por eso se
// toman en el archivo de cierre aparte, que nadie lee ni reemplaza, y no en el de datos.
constexpr DWORD kByteCierre = 0;
constexpr DWORD kByteFila = 1;

bool cerrar_byte(HANDLE h, DWORD byte, DWORD banderas) {
    OVERLAPPED lugar{};
    lugar.Offset = byte;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | banderas, 0, 1, 0, &lugar);
}

void soltar_byte(HANDLE h, DWORD byte) {
    OVERLAPPED lugar{};
    lugar.Offset = byte;
    UnlockFileEx(h, 0, 1, 0, &lugar);
}

// Toma el byte; si otro lo tiene, avisa y lo espera. Bajo Wine, un cierre que tiene un programa
// de Linux (fcntl) no se espera: LockFileEx falla enseguida con ERROR_LOCK_VIOLATION, así que
// se vuelve a pedir tras una pausa corta.
DWORD tomar_byte(HANDLE h, DWORD byte, const std::string& ruta, bool& avisado) {
    if (cerrar_byte(h, byte, LOCKFILE_FAIL_IMMEDIATELY)) return 0;
    DWORD err = GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return err;
    if (!avisado) interno::avisar_espera(ruta);
    avisado = true;
    for (;;) {
        if (cerrar_byte(h, byte, 0)) return 0;
        err = GetLastError();
        if (err != ERROR_LOCK_VIOLATION) return err;
        Sleep(5);
    }
}

}  // namespace

CierreExclusivo::CierreExclusivo(const std::string& ruta) {
    _ruta_cierre = ruta_real(ruta) + ".cierre";
    HANDLE h = CreateFileW(ancha(_ruta_cierre).c_str(), GENERIC_READ | GENERIC_WRITE, kCompartir,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        _codigo = a_errno(GetLastError(), _ruta_cierre);
        return;
    }
    Manejador cierre(h);
    bool avisado = false;
    if (const DWORD err = tomar_byte(h, kByteFila, ruta, avisado); err != 0) {
        _codigo = a_errno(err, _ruta_cierre);
        return;
    }
    const DWORD err = tomar_byte(h, kByteCierre, ruta, avisado);
    soltar_byte(h, kByteFila);
    if (err != 0) {
        _codigo = a_errno(err, _ruta_cierre);
        return;
    }
    _manejador = reinterpret_cast<std::intptr_t>(h);
    cierre.soltar();
}

CierreExclusivo::~CierreExclusivo() {
    if (!tomado()) return;
    // Windows suelta el cierre al cerrar el manejador, pero sin plazo: se suelta antes a mano.
    HANDLE h = reinterpret_cast<HANDLE>(_manejador);
    soltar_byte(h, kByteCierre);
    CloseHandle(h);
}

AgregadoAlFinal::AgregadoAlFinal(const std::string& ruta) : _ruta(ruta) {
    // FILE_APPEND_DATA sin FILE_WRITE_DATA: cada WriteFile va al final en un solo paso, también
    // frente a otros procesos (el O_APPEND de msvcrt busca el final y después escribe).
    HANDLE h = abrir(ruta, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        _codigo = a_errno(GetLastError(), ruta);
        return;
    }
    _manejador = reinterpret_cast<std::intptr_t>(h);
}

AgregadoAlFinal::~AgregadoAlFinal() {
    if (abierto()) CloseHandle(reinterpret_cast<HANDLE>(_manejador));
}

void AgregadoAlFinal::agregar(std::string_view datos) {
    if (!abierto()) lanzar_error("escribir en", _ruta, EBADF);
    if (const DWORD err = escribir_todo(reinterpret_cast<HANDLE>(_manejador), datos); err != 0) {
        lanzar_error("escribir en", _ruta, a_errno(err, _ruta));
    }
}

void AgregadoAlFinal::cerrar() {
    if (!abierto()) return;
    Manejador h(reinterpret_cast<HANDLE>(_manejador));
    _manejador = kCerrado;
    if (const DWORD err = h.cerrar(); err != 0) lanzar_error("escribir en", _ruta, a_errno(err));
}

}  // namespace velkor::sistema

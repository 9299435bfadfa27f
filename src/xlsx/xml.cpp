#include "xlsx/xml.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "xlsx/paquete.h"

namespace velkor::xlsx::interno {

namespace {

// Espacios de nombres que cuentan, en sus dos formas (de transición y estricta). Las
// relaciones del paquete tienen una sola.
constexpr std::string_view kSpreadsheetMl =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kSpreadsheetMlEstricto = "http://purl.oclc.org/ooxml/spreadsheetml/main";
// Extensiones de Excel 2006: una hoja de macros (xm:macrosheet) tiene aquí su raíz y sus
// celdas en SpreadsheetML.
constexpr std::string_view kExcel2006 = "http://schemas.microsoft.com/office/excel/2006/main";
constexpr std::string_view kRelacionesPaquete =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelacionesOoxml =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelacionesOoxmlEstricto =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Si `nombre` ("espacio\x01local") es del espacio `ns`, deja su nombre local en `local`.
// Se llama por cada elemento de la hoja: una comparación de memoria, sin recorrer el nombre.
inline bool en_espacio(const char* nombre, std::string_view ns, std::string_view& local) {
    if (std::strncmp(nombre, ns.data(), ns.size()) != 0 || nombre[ns.size()] != kSeparadorNs)
        return false;
    local = std::string_view(nombre + ns.size() + 1);
    return true;
}

// Largo del espacio de nombres de `nombre` si es del vocabulario `v`; 0 si no lo es.
std::size_t espacio_propio(const char* nombre, Vocabulario v) {
    std::string_view local;
    if (v == Vocabulario::relaciones)
        return en_espacio(nombre, kRelacionesPaquete, local) ? kRelacionesPaquete.size() : 0;
    if (en_espacio(nombre, kSpreadsheetMl, local)) return kSpreadsheetMl.size();
    return en_espacio(nombre, kSpreadsheetMlEstricto, local) ? kSpreadsheetMlEstricto.size() : 0;
}

struct LiberarParser {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Estado compartido con las funciones de retorno de expat. Ninguna excepción cruza el
// código C: se guarda y el análisis se detiene.
struct Contexto {
    XML_Parser parser = nullptr;
    ManejadorXml* manejador = nullptr;
    std::string parte;
    unsigned profundidad = 0;
    unsigned max_profundidad = 0;
    bool raiz_vista = false;
    // Profundidad dentro de un elemento que se salta (extensión o espacio ajeno); 0 fuera.
    unsigned saltando = 0;
    // Nombre local de cada elemento abierto que llegó al manejador (posición en el nombre
    // de expat y largo): el cierre lo toma sin volver a comparar ni medir.
    struct Abierto {
        std::uint8_t inicio;
        std::uint8_t largo;
    };
    std::vector<Abierto> abiertos;
    std::exception_ptr error;

    void detener(std::exception_ptr e) {
        if (!error) error = std::move(e);
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL al_iniciar(void* datos, const XML_Char* nombre, const XML_Char** atributos) {
    auto* c = static_cast<Contexto*>(datos);
    if (++c->profundidad > c->max_profundidad) {
        c->detener(std::make_exception_ptr(
            ErrorXlsx("La parte «" + c->parte + "» del libro anida elementos a más de " +
                      std::to_string(c->max_profundidad) + " niveles: se rechaza.")));
        // expat aún llama al cierre de un elemento vacío: que lo tome como saltado.
        ++c->saltando;
        return;
    }
    if (c->saltando) {
        ++c->saltando;
        return;
    }
    const bool es_raiz = !c->raiz_vista;
    std::size_t largo = espacio_propio(nombre, c->manejador->vocabulario());
    std::string_view local;
    if (largo == 0 && es_raiz && c->manejador->vocabulario() == Vocabulario::hoja_de_calculo &&
        en_espacio(nombre, kExcel2006, local))
        largo = kExcel2006.size();
    local = largo ? std::string_view(nombre + largo + 1) : std::string_view();
    c->raiz_vista = true;
    if (largo == 0 || (!es_raiz && local == "extLst")) {
        c->saltando = 1;
        // La raíz llega igual, sin nombre: que el manejador diga qué parte esperaba.
        if (!es_raiz) return;
        local = {};
    }
    // Un nombre local de más de 255 bytes no es de SpreadsheetML: el cierre lo vuelve a medir.
    c->abiertos[c->profundidad] = {
        static_cast<std::uint8_t>(largo + 1),
        static_cast<std::uint8_t>(std::min<std::size_t>(local.size(), 255))};
    try {
        c->manejador->inicio(local, atributos);
    } catch (...) {
        c->detener(std::current_exception());
    }
}

void XMLCALL al_terminar(void* datos, const XML_Char* nombre) {
    auto* c = static_cast<Contexto*>(datos);
    const unsigned nivel = c->profundidad--;
    if (c->saltando) {
        --c->saltando;
        return;
    }
    const Contexto::Abierto a = c->abiertos[nivel];
    const std::string_view local = a.largo < 255 ? std::string_view(nombre + a.inicio, a.largo)
                                                 : std::string_view(nombre + a.inicio);
    try {
        c->manejador->fin(local);
    } catch (...) {
        c->detener(std::current_exception());
    }
}

void XMLCALL al_recibir_texto(void* datos, const XML_Char* s, int n) {
    auto* c = static_cast<Contexto*>(datos);
    if (c->saltando || !c->manejador->quiere_texto()) return;
    try {
        c->manejador->texto(s, static_cast<std::size_t>(n));
    } catch (...) {
        c->detener(std::current_exception());
    }
}

void rechazar_dtd(Contexto* c) {
    c->detener(std::make_exception_ptr(
        ErrorXlsx("La parte «" + c->parte +
                  "» del libro contiene una declaración DOCTYPE o de entidades, que un libro .xlsx "
                  "nunca lleva: se rechaza.")));
}

void XMLCALL al_iniciar_doctype(void* datos, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    rechazar_dtd(static_cast<Contexto*>(datos));
}

void XMLCALL al_declarar_entidad(void* datos, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
    rechazar_dtd(static_cast<Contexto*>(datos));
}

int XMLCALL al_referir_entidad_externa(XML_Parser p, const XML_Char*, const XML_Char*,
                                       const XML_Char*, const XML_Char*) {
    // Nunca se cargan entidades externas; sin DOCTYPE no debería llegarse aquí.
    (void)p;
    return XML_STATUS_ERROR;
}

class Analisis {
  public:
    Analisis(std::string_view parte, ManejadorXml& manejador, unsigned max_profundidad)
        : _parser(XML_ParserCreateNS(nullptr, kSeparadorNs)) {
        if (!_parser) throw ErrorXlsx("No hay memoria suficiente para leer el libro.");
        _c.parser = _parser.get();
        _c.manejador = &manejador;
        _c.parte = std::string(parte);
        _c.max_profundidad = max_profundidad;
        _c.abiertos.resize(std::size_t{max_profundidad} + 1);
        XML_SetUserData(_c.parser, &_c);
        XML_SetElementHandler(_c.parser, al_iniciar, al_terminar);
        XML_SetCharacterDataHandler(_c.parser, al_recibir_texto);
        XML_SetStartDoctypeDeclHandler(_c.parser, al_iniciar_doctype);
        XML_SetEntityDeclHandler(_c.parser, al_declarar_entidad);
        XML_SetExternalEntityRefHandler(_c.parser, al_referir_entidad_externa);
        XML_SetParamEntityParsing(_c.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    char* pedir(std::size_t n) {
        void* b = XML_GetBuffer(_c.parser, static_cast<int>(n));
        if (!b) revisar(XML_STATUS_ERROR);
        return static_cast<char*>(b);
    }
    void confirmar(std::size_t n, bool ultimo) {
        revisar(XML_ParseBuffer(_c.parser, static_cast<int>(n), ultimo ? XML_TRUE : XML_FALSE));
    }
    void alimentar(std::string_view s) {
        revisar(XML_Parse(_c.parser, s.data(), static_cast<int>(s.size()), XML_TRUE));
    }

  private:
    void revisar(XML_Status estado) {
        if (_c.error) std::rethrow_exception(_c.error);
        if (estado == XML_STATUS_ERROR) {
            const XML_Error codigo = XML_GetErrorCode(_c.parser);
            if (codigo == XML_ERROR_NO_MEMORY)
                throw ErrorXlsx("No hay memoria suficiente para leer la parte «" + _c.parte +
                                "» del libro.");
            const auto linea = XML_GetCurrentLineNumber(_c.parser);
            const auto columna = XML_GetCurrentColumnNumber(_c.parser);
            std::string detalle;
            switch (codigo) {
                case XML_ERROR_NO_ELEMENTS:
                    detalle = "está vacía o no tiene elementos";
                    break;
                case XML_ERROR_UNDEFINED_ENTITY:
                    detalle = "usa una entidad no definida";
                    break;
                case XML_ERROR_INVALID_TOKEN:
                    detalle = "tiene caracteres no válidos";
                    break;
                case XML_ERROR_UNKNOWN_ENCODING:
                case XML_ERROR_INCORRECT_ENCODING:
                    detalle = "tiene una codificación no admitida";
                    break;
                case XML_ERROR_TAG_MISMATCH:
                    detalle = "tiene etiquetas que no cierran";
                    break;
                case XML_ERROR_UNCLOSED_TOKEN:
                case XML_ERROR_PARTIAL_CHAR:
                    detalle = "está cortada";
                    break;
                default:
                    detalle = "tiene un error de sintaxis";
                    break;
            }
            throw ErrorXlsx("La parte «" + _c.parte + "» del libro no es XML válido: " + detalle +
                            " (línea " + std::to_string(linea) + ", columna " +
                            std::to_string(columna + 1) + ").");
        }
    }

    std::unique_ptr<XML_ParserStruct, LiberarParser> _parser;
    Contexto _c;
};

// Descompresión en otro hilo mientras expat analiza lo ya descomprimido: una cola acotada de
// trozos (kTrozos × kTrozoLectura bytes), así la memoria no crece con la parte. Los trozos
// y el error de la descompresión llegan en el mismo orden que en la lectura de un solo
// hilo: un error de XML anterior al fallo de la descompresión se ve primero, igual que
// antes. El destructor detiene y espera al hilo en todo camino, también con excepciones.
class InfladoAparte {
  public:
    struct Trozo {
        const char* datos;
        std::size_t n;
        bool ultimo;
    };

    InfladoAparte(const Paquete& paquete, std::string_view parte, std::uint64_t limite)
        : _hilo([this, &paquete, nombre = std::string(parte), limite] {
              _producir(paquete, nombre, limite);
          }) {}
    InfladoAparte(const InfladoAparte&) = delete;
    InfladoAparte& operator=(const InfladoAparte&) = delete;
    ~InfladoAparte() {
        {
            const std::lock_guard<std::mutex> l(_m);
            _detener = true;
        }
        _cambio.notify_all();
        _hilo.join();
    }

    /// El siguiente trozo, que sigue siendo válido hasta devolver(). Relanza el error de la
    /// descompresión cuando le toca.
    Trozo siguiente() {
        std::unique_lock<std::mutex> l(_m);
        _cambio.wait(l, [&] { return _consumidos < _producidos || _error; });
        if (_consumidos == _producidos) std::rethrow_exception(_error);
        const Hueco& h = _huecos[_consumidos % kTrozos];
        return {h.datos.data(), h.n, h.ultimo};
    }
    void devolver() {
        {
            const std::lock_guard<std::mutex> l(_m);
            ++_consumidos;
        }
        _cambio.notify_all();
    }

  private:
    static constexpr std::size_t kTrozos = 8;
    struct Hueco {
        std::vector<char> datos = std::vector<char>(kTrozoLectura);
        std::size_t n = 0;
        bool ultimo = false;
    };
    struct Detenido {};

    void _producir(const Paquete& paquete, const std::string& parte, std::uint64_t limite) {
        try {
            paquete.leer_en(
                parte, limite,
                [&](std::size_t) {
                    std::unique_lock<std::mutex> l(_m);
                    _cambio.wait(l,
                                 [&] { return _detener || _producidos - _consumidos < kTrozos; });
                    if (_detener) throw Detenido{};
                    return _huecos[_producidos % kTrozos].datos.data();
                },
                [&](std::size_t n, bool ultimo) {
                    {
                        const std::lock_guard<std::mutex> l(_m);
                        Hueco& h = _huecos[_producidos % kTrozos];
                        h.n = n;
                        h.ultimo = ultimo;
                        ++_producidos;
                    }
                    _cambio.notify_all();
                });
        } catch (const Detenido&) {
        } catch (...) {
            {
                const std::lock_guard<std::mutex> l(_m);
                _error = std::current_exception();
            }
            _cambio.notify_all();
        }
    }

    std::mutex _m;
    std::condition_variable _cambio;
    std::array<Hueco, kTrozos> _huecos;
    std::size_t _producidos = 0;
    std::size_t _consumidos = 0;
    bool _detener = false;
    std::exception_ptr _error;
    std::thread _hilo;  // el último: arranca con todo lo demás ya construido
};

}  // namespace

const char* atributo(const char** atributos, std::string_view nombre) {
    // Un atributo calificado lleva su espacio de nombres delante: nunca es igual a un
    // nombre local.
    for (const char** a = atributos; *a; a += 2)
        if (std::string_view(*a) == nombre) return a[1];
    return nullptr;
}

const char* atributo_de_relacion(const char** atributos, std::string_view nombre) {
    for (const char** a = atributos; *a; a += 2) {
        std::string_view local;
        if ((en_espacio(*a, kRelacionesOoxml, local) ||
             en_espacio(*a, kRelacionesOoxmlEstricto, local)) &&
            local == nombre)
            return a[1];
    }
    return nullptr;
}

void analizar_parte(const Paquete& paquete, std::string_view parte, std::uint64_t limite,
                    ManejadorXml& manejador) {
    Analisis a(parte, manejador, paquete.limites().max_profundidad);
    std::unique_ptr<InfladoAparte> aparte;
    // Una parte pequeña se descomprime pronto: otro hilo no compensaría su arranque.
    if (paquete.tamano_declarado(parte) >= paquete.limites().inflado_aparte_desde) {
        try {
            aparte = std::make_unique<InfladoAparte>(paquete, parte, limite);
        } catch (const std::system_error&) {
            // Sin otro hilo disponible se lee en este, con el mismo resultado.
        }
    }
    if (!aparte) {
        paquete.leer_en(
            parte, limite, [&](std::size_t n) { return a.pedir(n); },
            [&](std::size_t n, bool ultimo) { a.confirmar(n, ultimo); });
        return;
    }
    for (;;) {
        const InfladoAparte::Trozo t = aparte->siguiente();
        // El mismo pedido que en la lectura de un hilo, para que expat vea lo mismo.
        std::memcpy(a.pedir(kTrozoLectura), t.datos, t.n);
        a.confirmar(t.n, t.ultimo);
        aparte->devolver();
        if (t.ultimo) break;
    }
}

void analizar_texto(std::string_view xml, std::string_view parte, ManejadorXml& manejador,
                    unsigned max_profundidad) {
    Analisis a(parte, manejador, max_profundidad);
    a.alimentar(xml);
}

}  // namespace velkor::xlsx::interno

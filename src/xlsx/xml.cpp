#include "xlsx/xml.h"

#include <expat.h>

#include <exception>
#include <memory>

#include "xlsx/paquete.h"

namespace velkor::xlsx::interno {

namespace {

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
        return;
    }
    try {
        c->manejador->inicio(sin_prefijo(nombre), atributos);
    } catch (...) {
        c->detener(std::current_exception());
    }
}

void XMLCALL al_terminar(void* datos, const XML_Char* nombre) {
    auto* c = static_cast<Contexto*>(datos);
    --c->profundidad;
    try {
        c->manejador->fin(sin_prefijo(nombre));
    } catch (...) {
        c->detener(std::current_exception());
    }
}

void XMLCALL al_recibir_texto(void* datos, const XML_Char* s, int n) {
    auto* c = static_cast<Contexto*>(datos);
    if (!c->manejador->quiere_texto()) return;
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
        : _parser(XML_ParserCreate(nullptr)) {
        if (!_parser) throw ErrorXlsx("No hay memoria suficiente para leer el libro.");
        _c.parser = _parser.get();
        _c.manejador = &manejador;
        _c.parte = std::string(parte);
        _c.max_profundidad = max_profundidad;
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

}  // namespace

const char* atributo(const char** atributos, std::string_view nombre, bool con_prefijo) {
    for (const char** a = atributos; *a; a += 2) {
        std::string_view n(*a);
        const auto p = n.rfind(':');
        if (p == std::string_view::npos) {
            if (!con_prefijo && n == nombre) return a[1];
        } else if (con_prefijo && n.substr(p + 1) == nombre && n.substr(0, p) != "xmlns") {
            return a[1];
        }
    }
    return nullptr;
}

void analizar_parte(const Paquete& paquete, std::string_view parte, std::uint64_t limite,
                    ManejadorXml& manejador) {
    Analisis a(parte, manejador, paquete.limites().max_profundidad);
    paquete.leer_en(
        parte, limite, [&](std::size_t n) { return a.pedir(n); },
        [&](std::size_t n, bool ultimo) { a.confirmar(n, ultimo); });
}

void analizar_texto(std::string_view xml, std::string_view parte, ManejadorXml& manejador,
                    unsigned max_profundidad) {
    Analisis a(parte, manejador, max_profundidad);
    a.alimentar(xml);
}

}  // namespace velkor::xlsx::interno

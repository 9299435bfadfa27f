/*
 * Keeps an index and its engine up to date with one file, on the calling thread or through
 * std::async. Both routes move the base into cargar and get it back in a Cargada; for the
 * asynchronous one, adoptar puts the result in place. How the file was read travels apart, through
 * a promise, so it can be known before the load ends. Both reloads begin with adoptar, so two
 * loads never hold the base at once.
 */
#include "clasificacion/base_conocimiento.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "sistema/rutas.h"

namespace velkor::clasificacion {

namespace {

LecturaArchivo de_la_tabla(const conocimiento::TablaConMotivo& t) {
    return {t.motivo, t.codigo};
}

}  // namespace

std::optional<std::string> aviso_base_ilegible(const std::string& ruta,
                                               const LecturaArchivo& lectura, SiFalta si_falta) {
    if (lectura.motivo == conocimiento::MotivoCsv::leido) return std::nullopt;
    // Only a missing file can be silenced; the other failures give a notice whatever si_falta
    // says.
    if (lectura.motivo == conocimiento::MotivoCsv::falta && si_falta == SiFalta::callar)
        return std::nullopt;
    conocimiento::TablaConMotivo t;
    t.motivo = lectura.motivo;
    t.codigo = lectura.codigo;
    return "la base de conocimiento «" + ruta + "» " + conocimiento::describir_motivo_csv(t) +
           "; se sigue con una base vacía (solo reglas e inferencia).";
}

BaseConocimiento::BaseConocimiento(std::string ruta, Cargador cargar)
    : _ruta(std::move(ruta)), _cargar(std::move(cargar)) {
    // An already fulfilled promise makes _lectura valid from the start, so asking for the notice
    // before any reload returns at once instead of blocking.
    std::promise<LecturaArchivo> leida;
    leida.set_value(LecturaArchivo{});
    _lectura = leida.get_future().share();
}

BaseConocimiento::~BaseConocimiento() {
    // wait() and not get(), because get() would rethrow a failed load from inside a destructor.
    if (_carga.valid()) _carga.wait();
}

void BaseConocimiento::poner_ruta(std::string ruta) {
    if (ruta == _ruta) return;
    try {
        // The load of the old file has to be collected before the path changes; otherwise a later
        // adoptar would put its data under the new path.
        adoptar();
    } catch (const std::exception&) {
        // La base se vacía igual: es la de otro archivo.
    }
    _ruta = std::move(ruta);
    _db = conocimiento::RagDb{};
    _motor = MotorVectorialRAG{};
}

BaseConocimiento::Cargada BaseConocimiento::cargar(const std::string& ruta,
                                                   const Cargador& cargador, Cargada base,
                                                   std::promise<LecturaArchivo>& lectura,
                                                   LecturaArchivo anterior) {
    // Records whether the promise was fulfilled, since a second set_value would throw.
    bool dada = false;
    auto al_leer = [&](const conocimiento::TablaConMotivo& t) {
        lectura.set_value(de_la_tabla(t));
        dada = true;
    };
    try {
        if (cargador) {
            auto [db, motor] = cargador(ruta);
            base.db = std::move(db);
            base.motor = std::move(motor);
            base.como = Recarga::completa;
            // The given loader returns no reason, so the file is read once more just to learn it.
            al_leer(conocimiento::leer_csv_con_motivo(ruta));
        } else {
            base.como = recargar_rag_y_motor(ruta, base.db, base.motor, al_leer);
        }
    } catch (...) {
        // Un fallo antes de leer no es un archivo ilegible: se dice al adoptar la carga.
        if (!dada) lectura.set_value(LecturaArchivo{});
        // The promise is already fulfilled at this point, so whoever waits on the reading gets a
        // value, while the failure itself goes to the caller or, in the other thread, into _carga.
        throw;
    }
    // Sin lectura completa el archivo se leyó bien (agregados) o es el de antes (sin cambios).
    if (!dada) lectura.set_value(base.como == Recarga::agregados ? LecturaArchivo{} : anterior);
    return base;
}

std::shared_ptr<std::promise<LecturaArchivo>> BaseConocimiento::_nueva_lectura() {
    auto p = std::make_shared<std::promise<LecturaArchivo>>();
    // From here on lectura() refers to the new load; futures handed out earlier keep the previous
    // result.
    _lectura = p->get_future().share();
    return p;
}

LecturaArchivo BaseConocimiento::_lectura_anterior() const {
    // Sin carga en curso la lectura anterior ya está cumplida.
    return _lectura.get();
}

Recarga BaseConocimiento::recargar() {
    adoptar();
    // Must be taken before _nueva_lectura replaces _lectura: afterwards get() would wait for a
    // promise that this same thread has yet to fulfil, and never return.
    const LecturaArchivo anterior = _lectura_anterior();
    auto lectura = _nueva_lectura();
    Cargada c =
        cargar(_ruta, _cargar, Cargada{std::move(_db), std::move(_motor)}, *lectura, anterior);
    _db = std::move(c.db);
    _motor = std::move(c.motor);
    _ultima = c.como;
    return *_ultima;
}

void BaseConocimiento::recargar_en_otro_hilo() {
    adoptar();
    const LecturaArchivo anterior = _lectura_anterior();
    auto lectura = _nueva_lectura();
    // La base pasa a la carga, que la pone al día sin copiarla.
    _carga = std::async(std::launch::async,
                        [ruta = _ruta, cargador = _cargar, lectura, anterior,
                         base = Cargada{std::move(_db), std::move(_motor)}]() mutable {
                            return cargar(ruta, cargador, std::move(base), *lectura, anterior);
                        });
    // A moved-from object is not guaranteed to be empty, so both are reset explicitly.
    _db = conocimiento::RagDb{};
    _motor = MotorVectorialRAG{};
}

bool BaseConocimiento::carga_terminada() const {
    // The zero wait only polls. valid() goes first because waiting on a future without a state is
    // undefined.
    return _carga.valid() && _carga.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void BaseConocimiento::adoptar() {
    if (!_carga.valid()) return;
    Cargada c;
    try {
        // get() leaves _carga without a state even when it throws, so a failure is reported once
        // and cargando() turns false.
        c = _carga.get();
    } catch (...) {
        // La carga se llevó la base para ponerla al día: no queda ninguna.
        _db = conocimiento::RagDb{};
        _motor = MotorVectorialRAG{};
        throw;
    }
    _db = std::move(c.db);
    _motor = std::move(c.motor);
    _ultima = c.como;
}

std::optional<std::string> BaseConocimiento::aviso_ilegible(SiFalta si_falta) const {
    return aviso_base_ilegible(_ruta, _lectura.get(), si_falta);
}

std::uintmax_t BaseConocimiento::bytes() const {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(sistema::ruta_desde_utf8(_ruta), ec);
    // A result of 0 can therefore mean an empty file as well as one whose size could not be read.
    return ec ? 0 : n;
}

}  // namespace velkor::clasificacion

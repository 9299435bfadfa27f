// Motor de similitud: coseno de vectores TF-IDF sobre n-gramas de 1 a 3 palabras.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clasificacion/motivo.h"

namespace velkor::clasificacion {

struct RegistroVector {
    std::string texto_completo;
    std::string doc;
    std::string grupo;
    std::string subgrupo;
    conocimiento::Procedencia procedencia =
        {};  // el registro de RAG.csv, para explicar una predicción
    bool operator==(const RegistroVector&) const = default;
};

/// Vector disperso: términos en el orden de su primera aparición, con su peso.
using VectorDisperso = std::vector<std::pair<std::string, double>>;

/// Redondea un porcentaje a dos decimales con empate al par, juzgado sobre el valor exacto
/// que guarda el double (no sobre su forma decimal corta): 0.125 da 0.12, 0.375 da 0.38, y
/// 1.005, que en binario es algo menos que 1.005, da 1.0. Es el redondeo del puntaje.
double redondear_porcentaje(double p);

/// Entradas de las listas del índice por hilo al armarlo (por omisión 2^20, hasta 4 hilos).
/// El índice es el mismo con cualquier reparto; las pruebas lo bajan para que una base chica
/// se arme en varios hilos.
void fijar_listas_por_hilo(std::size_t entradas);

/// Clasificador por similitud coseno contra los conceptos aprendidos. Lee solo
/// `texto_completo` de cada registro; devuelve el registro entero como coincidencia.
///
/// Guarda solo lo que la predicción lee: un índice invertido plano (por término, los
/// registros que lo tienen con su peso), el texto de cada término una vez y los textos de
/// los registros con documentos, grupos y subgrupos repetidos guardados una sola vez, y los
/// números de término de cada registro con su cuenta (para recalcular los pesos al agregar
/// registros). Los vectores por registro no se guardan; `vector_entrenado` los reconstruye
/// del índice.
class MotorVectorialRAG {
  public:
    /// Términos de 1 a 3 palabras (A–Z y 0–9 tras pasar a mayúsculas; todo lo demás que no
    /// sea espacio en blanco corta palabras): primero los de una palabra en orden, luego los
    /// de dos, luego los de tres. Con repeticiones. "Straße" da {"STRASSE"}.
    std::vector<std::string> tokenizar_ngrama(std::string_view texto, int n_min = 1,
                                              int n_max = 3) const;
    /// Reemplaza el entrenamiento: idf = ln((1 + N) / (1 + df)) + 1 y un vector unitario por
    /// registro, en orden. Con una lista vacía el motor queda sin entrenar.
    void entrenar(const std::vector<RegistroVector>& registros_rag);
    /// Igual, y suelta cada registro en cuanto lo copió: la carga no guarda dos veces la base.
    void entrenar(std::vector<RegistroVector>&& registros_rag);
    /// Agrega registros al final del entrenamiento y queda, bit a bit, como entrenar con
    /// todos: los idf cambian con N y con ellos el peso de cada registro, que se recalcula de
    /// los términos guardados de cada uno sin volver a leer sus textos. Solo se leen los
    /// nuevos. Si falla (sin memoria) el motor queda sin entrenar.
    void agregar(const std::vector<RegistroVector>& nuevos);
    void agregar(std::vector<RegistroVector>&& nuevos);
    /// Como entrenar(&&) y agregar(&&), con los conceptos de una carga de la base (su texto y su
    /// entrada), soltando cada uno en cuanto lo copió, sin pasar antes por una lista de registros.
    void entrenar_con_conceptos(std::vector<conocimiento::ConceptoRag>&& conceptos);
    void agregar_conceptos(std::vector<conocimiento::ConceptoRag>&& conceptos);
    /// Cuenta × idf por término (1.0 si el entrenamiento no lo vio), normalizado a largo 1.
    VectorDisperso vectorizar(const std::vector<std::string>& tokens) const;
    /// Mejor registro (si la similitud sin redondear alcanza el umbral) y la similitud en
    /// porcentaje con dos decimales, haya o no registro. En empate gana el más antiguo.
    ///
    /// Búsqueda exacta del mejor con poda: recorre primero los términos de mayor aporte
    /// posible y deja de sumar registros nuevos cuando ni el aporte máximo de los términos
    /// que faltan alcanza al mejor parcial. Los candidatos que quedan se puntúan sumando
    /// sobre los términos de la consulta en su orden, así cada puntaje es el mismo double
    /// que da recorrer todos los vectores. Sin reservar memoria por consulta para los
    /// puntajes: cada consulta toma prestado un arreglo que quedó libre (hay tantos como
    /// consultas a la vez) y lo devuelve en cero. Se puede llamar desde varios hilos a la vez.
    std::pair<std::optional<RegistroVector>, double> predecir(std::string_view query_texto,
                                                              double umbral_confianza = 0.25) const;
    bool entrenado() const { return _numero_registros > 0; }

    /// Registros del entrenamiento, en orden.
    std::size_t numero_registros() const { return _numero_registros; }
    /// El registro i del entrenamiento, tal como entró.
    RegistroVector registro(std::size_t i) const;
    /// Vector del registro i reconstruido del índice: sus términos en orden de primera
    /// aparición con el peso guardado. Para pruebas y comparaciones; no es rápido.
    VectorDisperso vector_entrenado(std::size_t i) const;

    /// idf de un término visto en el entrenamiento, o nada si no lo vio.
    std::optional<double> idf(std::string_view termino) const;
    /// Número de términos distintos vistos en el entrenamiento.
    std::size_t numero_terminos() const { return _inicio.empty() ? 0 : _inicio.size() - 1; }

    /// Lista de un término en el índice: registros en orden creciente y sus pesos.
    struct Lista {
        std::span<const std::uint32_t> registros;
        std::span<const double> pesos;
    };
    /// La lista del término, o nada si el entrenamiento no lo vio.
    std::optional<Lista> lista(std::string_view termino) const;

    /// Bytes que ocupan las estructuras del motor (capacidad reservada incluida).
    std::size_t bytes_en_uso() const;

    /// De qué carga de la base viene el motor (ver rag_y_motor.h), o 0. entrenar y agregar
    /// lo borran: un motor cambiado por fuera ya no es el de esa carga.
    std::uint64_t origen() const { return _sello; }
    void marcar_origen(std::uint64_t sello) { _sello = sello; }

  private:
    std::optional<std::uint32_t> _buscar_termino(std::string_view termino) const;
    std::string_view _texto_termino(std::uint32_t t) const;
    double _idf_de(std::uint32_t t) const;
    // Con `soltar` (el mismo vector que `nuevos`), cada registro se vacía tras copiarlo.
    template <class R>
    void _agregar(const std::vector<R>& nuevos, std::vector<R>* soltar);
    // Arma el índice invertido y sus pesos desde los términos de cada registro; el índice
    // actual es el de los primeros `previos` (da su df).
    void _indexar(std::size_t previos);
    // f(término, cuenta) para cada término distinto del registro i, en orden de primera
    // aparición.
    template <class F>
    void _por_termino_de(std::size_t i, F&& f) const;

    std::size_t _numero_registros = 0;
    std::uint64_t _sello = 0;

    // Términos: el texto de todos seguido en _texto_terminos (el término t ocupa
    // [_fin_termino[t - 1], _fin_termino[t])) y una tabla hash abierta de números de término.
    std::string _texto_terminos;
    std::vector<std::size_t> _fin_termino;
    std::vector<std::uint32_t> _tabla;  // kVacio o número de término; tamaño potencia de 2

    // Índice invertido plano: el término t tiene los registros _registros[_inicio[t] ..
    // _inicio[t + 1]) en orden creciente, con sus pesos en _pesos. El df del término es el
    // largo de su lista, y de ahí sale su idf sin guardarlo.
    std::vector<std::uint32_t> _inicio;
    std::vector<std::uint32_t> _registros;
    std::vector<double> _pesos;
    std::vector<double> _peso_maximo;  // el mayor peso de la lista de cada término
    // Largo del vector de cada registro antes de normalizarlo: con él y los términos de un
    // registro salen sus pesos (cuenta × idf / largo) sin buscarlos en las listas.
    std::vector<double> _largo;
    // Suma de los cuadrados de los pesos de cada registro en los términos comunes (ver
    // es_comun): acota lo que un candidato puede sumar en los términos comunes que faltan.
    std::vector<double> _masa_comun;

    // Términos de cada registro, distintos y en orden de primera aparición, seguidos: el
    // registro i ocupa [_fin_terminos_de[i - 1], _fin_terminos_de[i]). Un término que aparece
    // más de una vez lleva el bit alto y su cuenta en la palabra siguiente. Con ellos los
    // pesos se recalculan cuando cambia N sin volver a leer los textos, y la predicción
    // puntúa a un candidato sin buscarlo en cada lista.
    std::vector<std::uint32_t> _terminos_de;
    std::vector<std::size_t> _fin_terminos_de;

    // Registros: sus textos propios (el texto que se aprende y la procedencia) seguidos en
    // _texto_registros, con el fin de cada uno en _fin_texto; documento, grupo y subgrupo
    // como números en _textos_repetidos.
    std::string _texto_registros;
    std::vector<std::size_t> _fin_texto;
    std::vector<std::uint32_t> _doc, _grupo, _subgrupo;
    std::vector<std::string> _textos_repetidos;
};

}  // namespace velkor::clasificacion

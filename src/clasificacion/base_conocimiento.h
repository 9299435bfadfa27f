// La base de conocimiento en memoria de un programa: el índice y el motor cargados de un
// RAG.csv, su recarga en el acto o en otro hilo, y por qué el archivo no se pudo leer. El
// escritorio, la ventana de temporada y velkor-lote cargan y avisan con ella, así los tres
// lo hacen igual y lo dicen con las mismas palabras.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "clasificacion/motor_vectorial.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"

namespace velkor::clasificacion {

/// Cómo terminó la lectura de un archivo de datos, sin su tabla.
struct LecturaArchivo {
    conocimiento::MotivoCsv motivo = conocimiento::MotivoCsv::leido;
    int codigo = 0;  ///< el error del sistema, si lo hubo
};

/// Si un archivo que falta se avisa: quien nombró la base se equivocó (velkor-lote --base), pero
/// la base de siempre que aún no existe se crea al primer agregado (el escritorio).
enum class SiFalta { avisar, callar };

/// La frase de una base de conocimiento que no se pudo leer como tabla (un UTF-16, un NUL, una
/// carpeta), con la que todos los programas lo dicen; o nada si se leyó (o falta y se calla).
/// Empieza en minúscula, para ir tras "velkor-lote: aviso: " o con mayúscula en un diálogo.
std::optional<std::string> aviso_base_ilegible(const std::string& ruta,
                                               const LecturaArchivo& lectura,
                                               SiFalta si_falta = SiFalta::avisar);

class BaseConocimiento {
  public:
    /// Carga completa del archivo (como cargar_rag_y_motor). Con uno dado, cada recarga es
    /// completa: las pruebas deciden así cuándo termina una carga.
    using Cargador =
        std::function<std::pair<conocimiento::RagDb, MotorVectorialRAG>(const std::string&)>;

    /// Una base vacía del archivo `ruta`; nada se lee hasta la primera recarga.
    explicit BaseConocimiento(std::string ruta, Cargador cargar = nullptr);
    /// Espera la carga en curso: su hilo usa la base.
    ~BaseConocimiento();
    BaseConocimiento(const BaseConocimiento&) = delete;
    BaseConocimiento& operator=(const BaseConocimiento&) = delete;

    const std::string& ruta() const { return _ruta; }
    /// Otro archivo (la carpeta de la base cambió): termina la carga en curso, vacía la base y
    /// la próxima recarga lee el archivo nuevo entero. La misma ruta no cambia nada.
    void poner_ruta(std::string ruta);

    conocimiento::RagDb& db() { return _db; }
    const conocimiento::RagDb& db() const { return _db; }
    MotorVectorialRAG& motor() { return _motor; }
    const MotorVectorialRAG& motor() const { return _motor; }

    /// Deja el índice y el motor como una carga completa del archivo; si desde la última
    /// carga solo creció con registros al final, lee e indexa solo esos
    /// (recargar_rag_y_motor). Antes termina la carga en curso, si la hay.
    Recarga recargar();
    /// Lo mismo en otro hilo: la base pasa a la carga, que la pone al día sin copiarla, y
    /// mientras tanto db() y motor() están vacíos. La última pedida gana: una en curso se
    /// termina antes.
    void recargar_en_otro_hilo();
    /// Hay una carga en otro hilo sin adoptar.
    bool cargando() const { return _carga.valid(); }
    /// La carga en otro hilo terminó y se puede adoptar sin esperar.
    bool carga_terminada() const;
    /// Espera la carga en curso, si la hay, y pone su resultado en db() y motor(). Si la carga
    /// falló (sin memoria), la base queda vacía y el fallo se relanza aquí.
    void adoptar();
    /// Cómo quedó al día la última recarga terminada, o nada si ninguna terminó.
    std::optional<Recarga> ultima_recarga() const { return _ultima; }

    /// Cómo se leyó el archivo en la última recarga (la de una recarga en otro hilo está lista
    /// en cuanto termina la lectura, antes que el índice). Se puede esperar desde otro hilo;
    /// antes de la primera recarga, un archivo leído.
    std::shared_future<LecturaArchivo> lectura() const { return _lectura; }
    /// aviso_base_ilegible de la última recarga; espera a que termine su lectura.
    std::optional<std::string> aviso_ilegible(SiFalta si_falta = SiFalta::avisar) const;

    /// El tamaño del archivo en bytes, o 0 si no se sabe.
    std::uintmax_t bytes() const;

  private:
    struct Cargada {
        conocimiento::RagDb db;
        MotorVectorialRAG motor;
        Recarga como = Recarga::completa;
    };
    // Pone al día `base` con el archivo y cumple `lectura` en cuanto se sabe cómo se leyó.
    static Cargada cargar(const std::string& ruta, const Cargador& cargar, Cargada base,
                          std::promise<LecturaArchivo>& lectura, LecturaArchivo anterior);
    std::shared_ptr<std::promise<LecturaArchivo>> _nueva_lectura();
    LecturaArchivo _lectura_anterior() const;

    std::string _ruta;
    Cargador _cargar;
    conocimiento::RagDb _db;
    MotorVectorialRAG _motor;
    std::future<Cargada> _carga;
    std::optional<Recarga> _ultima;
    std::shared_future<LecturaArchivo> _lectura;
};

}  // namespace velkor::clasificacion

// Apoyo de las pruebas de la ventana principal: reportes de prueba escritos con
// libxlsxwriter, una carpeta temporal de datos, la costura de diálogos con guion y un
// contestador del diálogo de revisión que lo maneja como lo haría una persona.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "ventanas/interaccion.h"

namespace velkor::prueba {

struct FilaReporte {
    std::string tercero, detalle;
    double valor = 0.0;
    std::string uso, info_adic;
};

/// Escribe un reporte de exógena: encabezado en las filas 1 a 13 (solo las etiquetas que se
/// den), títulos en la 14 y partidas desde la 15 en B, E, F, G y H.
void escribir_reporte(const std::string& ruta, const std::optional<std::string>& nombre,
                      const std::optional<std::string>& nit, const std::optional<int>& ano,
                      const std::vector<FilaReporte>& filas);

/// Carpeta temporal con los archivos de datos de una prueba.
class Entorno {
  public:
    Entorno();
    std::string ruta(const std::string& nombre) const;
    /// Ubicador para la ventana: todo archivo de datos se busca en la carpeta temporal.
    std::function<std::string(const std::string&)> ubicador() const;
    void escribir(const std::string& nombre, const std::string& contenido) const;
    std::string leer(const std::string& nombre) const;
    /// Copia un archivo de recursos/ del repositorio a la carpeta.
    void copiar_recurso(const std::string& nombre) const;

  private:
    CarpetaTemporal _dir;
};

/// Una llamada a la costura.
struct Llamada {
    std::string tipo;  // informar, advertir, error, preguntar, abrir, guardar, carpeta, abrir_con
    QString titulo, texto, extra1, extra2, extra3;
};

/// Costura con respuestas de guion: registra cada llamada y contesta en orden.
class InteraccionGuion : public ventanas::Interaccion {
  public:
    void informar(QWidget*, const QString& titulo, const QString& texto) override;
    void advertir(QWidget*, const QString& titulo, const QString& texto) override;
    void error(QWidget*, const QString& titulo, const QString& texto) override;
    bool preguntar(QWidget*, const QString& titulo, const QString& texto) override;
    std::optional<QString> elegir_archivo_abrir(QWidget*, const QString& titulo,
                                                const QString& filtro) override;
    std::optional<QString> elegir_archivo_guardar(QWidget*, const QString& titulo,
                                                  const QString& nombre_inicial,
                                                  const QString& filtro,
                                                  const QString& extension) override;
    std::optional<QString> elegir_carpeta(QWidget*, const QString& titulo) override;
    void abrir_con_aplicacion(const QString& ruta) override;
    std::optional<QString> elegir_carpeta(QWidget*, const QString& titulo,
                                          const QString& inicial) override;

    std::vector<Llamada> llamadas;
    std::deque<std::optional<QString>> respuestas_carpeta;
    std::deque<std::optional<QString>> respuestas_abrir;
    std::deque<std::optional<QString>> respuestas_guardar;
    std::deque<bool> respuestas_preguntar;
    /// Si tiene valor, el diálogo de abrir falla con esta descripción.
    std::optional<std::string> fallo_abrir;
    /// Si tiene valor, el abridor falla con esta descripción.
    std::optional<std::string> fallo_abridor;

    std::vector<Llamada> de_tipo(const std::string& tipo) const;
};

/// Base de las pruebas de la ventana principal: cada prueba arma en init() una carpeta de
/// datos nueva y la costura con guion instalada, y las suelta en cleanup().
class PruebaConGuion : public QObject {
  protected:
    void armar_escena();
    /// En el orden inverso al armado; la ventana que use la costura debe cerrarse antes.
    void soltar_escena();

    std::unique_ptr<Entorno> _e;
    std::unique_ptr<InteraccionGuion> _guion;
    std::unique_ptr<ventanas::InteraccionInstalada> _instalada;
};

/// Respuesta a un diálogo de revisión.
enum class Gesto { confirmar, una_vez, cerrar };

/// Contesta cada ModalConceptoNuevo que aparece: anota (tercero, detalle) y aplica el gesto
/// que devuelve `decidir` para él, pulsando sus botones de verdad o cerrándolo desde el
/// marco. Mientras vive revisa las ventanas de nivel superior cada pocos milisegundos.
class Contestador : public QObject {
  public:
    explicit Contestador(std::function<Gesto(const std::string&, const std::string&)> decidir);
    std::vector<std::pair<std::string, std::string>> vistos;

  private:
    void revisar();
    std::function<Gesto(const std::string&, const std::string&)> _decidir;
    QTimer _reloj;
};

/// Todos los textos de las celdas de todas las hojas de un libro escrito.
std::vector<std::string> textos_del_libro(const std::string& ruta);

}  // namespace velkor::prueba

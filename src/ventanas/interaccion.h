// Costura de los diálogos del sistema: cajas de mensaje, pregunta sí/no, diálogos de
// archivo y el abridor del libro terminado. El programa usa la implementación Qt; las
// pruebas instalan otra que contesta sin abrir nada.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace velkor::ventanas {

/// Diálogos que el programa muestra y cuya respuesta decide el flujo.
class Interaccion {
  public:
    virtual ~Interaccion() = default;

    /// Caja de información, de advertencia o de error con un solo botón.
    virtual void informar(QWidget* padre, const QString& titulo, const QString& texto) = 0;
    virtual void advertir(QWidget* padre, const QString& titulo, const QString& texto) = 0;
    virtual void error(QWidget* padre, const QString& titulo, const QString& texto) = 0;

    /// Pregunta sí/no: true solo con "Sí".
    virtual bool preguntar(QWidget* padre, const QString& titulo, const QString& texto) = 0;
    /// Lo mismo para lo que no se puede deshacer (eliminar): el botón por omisión es "No",
    /// así un Intro distraído no borra nada.
    virtual bool preguntar_sin_vuelta_atras(QWidget* padre, const QString& titulo,
                                            const QString& texto) {
        return preguntar(padre, titulo, texto);
    }

    /// Diálogo de abrir: la ruta elegida, o nada si se cancela. Empieza en la carpeta de la
    /// última elección, o en Documentos la primera vez.
    virtual std::optional<QString> elegir_archivo_abrir(QWidget* padre, const QString& titulo,
                                                        const QString& filtro) = 0;

    /// Diálogo de guardar: la ruta elegida, o nada si se cancela.
    virtual std::optional<QString> elegir_archivo_guardar(QWidget* padre, const QString& titulo,
                                                          const QString& nombre_inicial,
                                                          const QString& filtro,
                                                          const QString& extension) = 0;

    /// Diálogo de elegir una carpeta (también una de la red): la elegida, o nada si se cancela
    /// (y en una costura que no la contesta).
    virtual std::optional<QString> elegir_carpeta(QWidget* /*padre*/, const QString& /*titulo*/) {
        return std::nullopt;
    }

    /// Abre el archivo con la aplicación que el escritorio le asocia. Lanza
    /// std::runtime_error con una descripción en español si no se puede.
    virtual void abrir_con_aplicacion(const QString& ruta) = 0;

    /// Diálogo de elegir carpeta, empezando en `inicial`: la carpeta elegida, o nada si se
    /// cancela. Sin implementación propia se comporta como una cancelación.
    virtual std::optional<QString> elegir_carpeta(QWidget* padre, const QString& titulo,
                                                  const QString& inicial);
};

/// Implementación real. Abre cada diálogo con open() y un bucle de eventos local, no con
/// los ayudantes estáticos bloqueantes, para que una prueba pueda alcanzar el diálogo.
class InteraccionQt : public Interaccion {
  public:
    void informar(QWidget* padre, const QString& titulo, const QString& texto) override;
    void advertir(QWidget* padre, const QString& titulo, const QString& texto) override;
    void error(QWidget* padre, const QString& titulo, const QString& texto) override;
    bool preguntar(QWidget* padre, const QString& titulo, const QString& texto) override;
    bool preguntar_sin_vuelta_atras(QWidget* padre, const QString& titulo,
                                    const QString& texto) override;
    std::optional<QString> elegir_archivo_abrir(QWidget* padre, const QString& titulo,
                                                const QString& filtro) override;
    std::optional<QString> elegir_archivo_guardar(QWidget* padre, const QString& titulo,
                                                  const QString& nombre_inicial,
                                                  const QString& filtro,
                                                  const QString& extension) override;
    std::optional<QString> elegir_carpeta(QWidget* padre, const QString& titulo) override;
    void abrir_con_aplicacion(const QString& ruta) override;
    std::optional<QString> elegir_carpeta(QWidget* padre, const QString& titulo,
                                          const QString& inicial) override;
    /// Donde empieza el próximo diálogo de abrir.
    QString carpeta_abrir() const;

  private:
    QString _carpeta_abrir;  // la de la última elección en esta sesión
};

/// La interacción en uso (la real si nadie instaló otra).
Interaccion& interaccion();

/// Instala `nueva` mientras vive el objeto y devuelve la anterior al destruirse.
class InteraccionInstalada {
  public:
    explicit InteraccionInstalada(Interaccion& nueva);
    ~InteraccionInstalada();
    InteraccionInstalada(const InteraccionInstalada&) = delete;
    InteraccionInstalada& operator=(const InteraccionInstalada&) = delete;

  private:
    Interaccion* _anterior;
};

}  // namespace velkor::ventanas

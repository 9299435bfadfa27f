// Diálogo de revisión de un concepto predicho o inferido: el usuario confirma o corrige
// documento, grupo y subgrupo. Solo pregunta: leer los catálogos y aprender lo confirmado
// son servicios que le da la corrida.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clasificacion/cascada.h"
#include "proceso/proceso.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace velkor::ventanas {

class EtiquetaRecortada;

class ModalConceptoNuevo : public QWidget {
    Q_OBJECT

  public:
    /// Construye y muestra el diálogo como ventana transitoria de `parent`, con la entrada
    /// de toda la aplicación tomada (modal) desde antes de construir el contenido, y
    /// vuelve de inmediato. Al terminar (cualquiera de los dos botones o el cierre desde el
    /// marco) emite `terminado` y se destruye; quien espera lee la respuesta de esa señal.
    /// Lee los catálogos una vez, al abrir, con `servicios.catalogos`.
    /// Muestra además el valor reportado, si se da, y en el encabezado cuánto va de la
    /// corrida (`servicios.numero` de `servicios.total`).
    ModalConceptoNuevo(QWidget* parent, std::string tercero, std::string detalle,
                       const clasificacion::Clasificacion& inferencia, int ag,
                       proceso::ServiciosRevision servicios,
                       std::optional<double> valor = std::nullopt);

    /// Botón de confirmar: aprende la respuesta con `servicios.aprender` y termina con
    /// guardado true. Si no se pudo aprender, lo informa y el diálogo sigue abierto sin
    /// respuesta.
    void guardar_rag();
    /// Botón de usar una vez: termina con guardado false y no escribe nada.
    void rechazar();

    const std::optional<proceso::ResultadoRevision>& resultado() const { return _resultado; }

    // El concepto en revisión, tal como se recibió.
    const std::string tercero;
    const std::string detalle;
    const int ag;

  signals:
    /// Se emite una vez, justo antes de que la ventana se destruya.
    void terminado(std::optional<velkor::proceso::ResultadoRevision> resultado);

  protected:
    void closeEvent(QCloseEvent* evento) override;

  private:
    void _construir(const clasificacion::Clasificacion& inferencia);
    // Grupo elegido de la lista (no al escribirlo): si es otro grupo que el de las opciones
    // de subgrupo mostradas, las cambia y propone la primera.
    void _al_cambiar_grupo();
    // Las opciones de subgrupo pasan a ser las conocidas para `grupo` (exacto), o ninguna.
    void _actualizar_opciones_subgrupo(const std::string& grupo);

    // Catálogos leídos al abrir; una confirmación no los cambia.
    std::vector<std::string> docs_lista;
    std::vector<std::string> grupos_lista;
    std::vector<std::pair<std::string, std::vector<std::string>>> subgrupos_mapa;

    // Widgets; cada uno lleva como nombre de objeto el de su campo ("cb_doc",
    // "btn_confirmar"…), que es como lo encuentran las pruebas.
    QComboBox* cb_doc = nullptr;
    QComboBox* cb_grupo = nullptr;
    QComboBox* cb_subgrupo = nullptr;
    QLabel* lbl_titulo = nullptr;
    // En qué se basó la propuesta, en una línea bajo el encabezado (recortada con "…" si no
    // cabe; el texto entero va en la ayuda emergente). Oculta si el motivo no dice nada.
    EtiquetaRecortada* lbl_motivo = nullptr;
    EtiquetaRecortada* lbl_tercero = nullptr;
    EtiquetaRecortada* lbl_detalle = nullptr;
    QLabel* lbl_valor = nullptr;
    QLabel* lbl_avance = nullptr;  // "Concepto N de M"
    QPushButton* btn_confirmar = nullptr;
    QPushButton* btn_una_vez = nullptr;

    // Grupo (recortado) cuyas opciones de subgrupo se muestran.
    std::string _grupo_de_subgrupos;
    std::optional<proceso::ResultadoRevision> _resultado;
    proceso::ServiciosRevision _servicios;
    std::optional<double> _valor;
    bool _terminado = false;
};

/// "Concepto N de M" (o "Concepto N" sin total; nada sin número).
QString texto_avance(std::size_t numero, std::size_t total);

/// Texto del encabezado según el origen: predicción con su confianza o regla heurística.
QString titulo_revision(const clasificacion::Clasificacion& inferencia);

/// Confianza en la forma decimal más corta que se lee igual, con al menos un decimal
/// (87.5, 100.0, 33.33).
std::string formatear_confianza(double confianza);

/// Opciones de documento: cada documento conocido con sus años resueltos para `ag`, sin
/// repetidos y en orden de punto de código.
std::vector<std::string> opciones_documento(const std::vector<std::string>& docs_lista, int ag);

/// Abre el diálogo y espera en un bucle local hasta que se destruye; devuelve su respuesta.
std::optional<proceso::ResultadoRevision> revisar_con_modal(
    QWidget* parent, const std::string& tercero, const std::string& detalle,
    const clasificacion::Clasificacion& inferencia, int ag,
    const proceso::ServiciosRevision& servicios, std::optional<double> valor = std::nullopt);

/// Revisor de la corrida en el escritorio: un ModalConceptoNuevo por concepto.
class RevisorModal : public proceso::Revisor {
  public:
    explicit RevisorModal(QWidget* parent) : _parent(parent) {}
    std::optional<proceso::ResultadoRevision> revisar(
        const reporte::FilaExogena& fila, const clasificacion::Clasificacion& clasificacion,
        int ano_gravable, const proceso::ServiciosRevision& servicios) override;

  private:
    QWidget* _parent;
};

}  // namespace velkor::ventanas

// Ventana de administración del conocimiento: lista Logica.csv y RAG.csv y agrega reglas
// de lógica. Solo escribe Logica.csv; RAG.csv se muestra sin tocarlo.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "conocimiento/ruta_recurso.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace velkor {

class PuertaTraseraManager : public QWidget {
    Q_OBJECT

  public:
    /// Construye la ventana de nivel superior sobre `parent` (transitoria para él, no modal,
    /// se destruye al cerrarla), la muestra y llena ambas vistas. `ubicar` da la ruta de
    /// "RAG.csv" y "Logica.csv" y se consulta de nuevo en cada acceso, de modo que un
    /// archivo reemplazado o movido se lee donde esté en ese momento.
    explicit PuertaTraseraManager(
        std::function<std::string(const std::string&)> ubicar = &velkor::obtener_ruta_recurso,
        QWidget* parent = nullptr);

    /// Vacía ambas vistas y las llena otra vez desde los dos archivos de datos.
    void recargar_datos();
    /// Botón "➕ Agregar": valida palabra y documento, agrega la regla a Logica.csv,
    /// recarga las vistas y avisa. Los campos no se limpian. Las cajas de mensaje pasan
    /// por interaccion() (ventanas/interaccion.h), que las pruebas reemplazan.
    void agregar_regla_logica();

    // Campos que usan las operaciones de la ventana.
    QTreeWidget* tree_l = nullptr;  // reglas de lógica
    QLineEdit* ent_palabra = nullptr;
    QComboBox* cb_campo = nullptr;
    QLineEdit* ent_criterio = nullptr;
    QLineEdit* ent_doc_l = nullptr;
    QTreeWidget* tree_r = nullptr;  // registros de RAG.csv

    // Resto de la construcción, expuesto para las pruebas y las capturas.
    QLabel* lbl_titulo = nullptr;
    QTabWidget* notebook = nullptr;
    QPushButton* btn_agregar = nullptr;

  private:
    void _crear_gui();
    QWidget* _crear_pestana_logica();
    QWidget* _crear_pestana_rag();
    std::string _ruta(const char* nombre) const;

    std::function<std::string(const std::string&)> _ubicar;
};

}  // namespace velkor

// Ventana de administración del conocimiento: lista Logica.csv y RAG.csv, busca en ellos,
// agrega reglas de lógica y corrige o quita reglas y conceptos aprendidos.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conocimiento/csv.h"
#include "conocimiento/ruta_recurso.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace velkor::ventanas {

class PuertaTraseraManager : public QWidget {
    Q_OBJECT

  public:
    /// Construye la ventana de nivel superior sobre `parent` (transitoria para él, no modal,
    /// se destruye al cerrarla), la muestra y llena ambas vistas. `ubicar` da la ruta de
    /// "RAG.csv" y "Logica.csv" y se consulta de nuevo en cada acceso, de modo que un
    /// archivo reemplazado o movido se lee donde esté en ese momento.
    /// `al_guardar` se llama tras cada corrección guardada (la ventana principal recarga su
    /// base y su contador).
    explicit PuertaTraseraManager(std::function<std::string(const std::string&)> ubicar =
                                      &velkor::conocimiento::obtener_ruta_recurso,
                                  QWidget* parent = nullptr, std::function<void()> al_guardar = {});

    /// Vacía ambas vistas y las llena otra vez desde los dos archivos de datos.
    void recargar_datos();
    /// Botón "➕ Agregar": valida palabra y documento, pregunta antes de repetir una regla
    /// idéntica, agrega la regla a Logica.csv, recarga las vistas, deja los campos como al
    /// abrir y avisa. Las cajas de mensaje pasan por interaccion() (ventanas/interaccion.h),
    /// que las pruebas reemplazan.
    void agregar_regla_logica();
    /// Botones "Editar" y "Eliminar" de cada pestaña, sobre las filas elegidas. Editar abre
    /// un diálogo con los campos del registro; Eliminar pide confirmación con el número de
    /// registros, con "No" por omisión. Doble clic en una fila la edita. Guardar reescribe el
    /// archivo (reescribir_registros_csv): si cambió desde que la ventana lo leyó no se escribe
    /// nada, se avisa y se recarga.
    /// Botón "Carpeta de conocimiento compartida…": elige una carpeta (también de la red), la
    /// prepara (copia allí los archivos que se distribuyen si no los tiene, sin pisar nada),
    /// la guarda en los ajustes y desde entonces RAG.csv y Logica.csv son los de allí: la
    /// ventana se llena de nuevo y la principal recarga su base (`al_guardar`).
    void elegir_carpeta_compartida();
    /// Botón "Usar la carpeta personal" (visible con una carpeta compartida): vuelve a ella.
    void usar_carpeta_personal();
    void editar_regla();
    void eliminar_reglas();
    void editar_registro_rag();
    void eliminar_registros_rag();

  private:
    // Widgets; cada uno lleva como nombre de objeto el de su campo ("tree_l", "btn_agregar"…),
    // que es como lo encuentran las pruebas y las capturas.
    QTreeWidget* tree_l = nullptr;  // reglas de lógica
    QLineEdit* ent_palabra = nullptr;
    QComboBox* cb_campo = nullptr;
    QLineEdit* ent_criterio = nullptr;
    QLineEdit* ent_doc_l = nullptr;
    QTreeWidget* tree_r = nullptr;  // registros de RAG.csv
    QLabel* lbl_titulo = nullptr;
    QTabWidget* notebook = nullptr;
    QPushButton* btn_agregar = nullptr;
    QLabel* lbl_carpeta = nullptr;
    QPushButton* btn_carpeta_compartida = nullptr;
    QPushButton* btn_carpeta_personal = nullptr;
    void _mostrar_carpeta();
    void _cambiar_carpeta(const QString& carpeta, const QString& aviso);

    struct Pestana {
        QTreeWidget* tabla = nullptr;
        QLineEdit* buscar = nullptr;
        QLabel* cuenta = nullptr;
    };
    void _crear_gui();
    QWidget* _crear_buscador(Pestana& p, const char* sufijo);
    QWidget* _crear_acciones(const char* sufijo, void (PuertaTraseraManager::*editar)(),
                             void (PuertaTraseraManager::*eliminar)());
    void _filtrar(const Pestana& p);
    void _editar_con_doble_clic(QTreeWidget* tabla, void (PuertaTraseraManager::*editar)());
    std::vector<std::size_t> _elegidos(const QTreeWidget* tabla) const;
    /// La única fila elegida; si no hay exactamente una, avisa con `aviso`.
    std::optional<std::size_t> _unico_elegido(const QTreeWidget* tabla, const QString& aviso);
    void _eliminar(const QTreeWidget* tabla, const char* nombre,
                   const conocimiento::LecturaCsv& leida, const char* singular, const char* plural,
                   const QString& sin_eleccion);
    /// Guarda los cambios y avisa; verdadero si se guardó.
    bool _guardar(const char* nombre, const conocimiento::LecturaCsv& leida,
                  const std::vector<conocimiento::CambioRegistro>& cambios, const QString& exito);
    QWidget* _crear_pestana_logica();
    QWidget* _crear_pestana_rag();
    std::string _ruta(const char* nombre) const;

    std::function<std::string(const std::string&)> _ubicar;
    std::function<void()> _al_guardar;
    // Los archivos tal como se leyeron en el último llenado: lo que se corrige y contra lo
    // que se comprueba que nadie los cambió.
    conocimiento::LecturaCsv _logica;
    conocimiento::LecturaCsv _rag;
    Pestana _pestana_l;
    Pestana _pestana_r;
};

}  // namespace velkor::ventanas

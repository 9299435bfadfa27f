// Ventana de la temporada de declaración: muchos reportes de clientes procesados en otro
// hilo como lo hace velkor-lote (sin revisión), la tabla de clientes con sus indicadores,
// los conceptos por revisar de todos a la vez, el resumen y la comparación de dos años.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conocimiento/ruta_recurso.h"
#include "ventanas/modelo_clientes.h"

class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace velkor::ventanas {

class VentanaTemporada : public QWidget {
    Q_OBJECT
  public:
    using Ubicador = std::function<std::string(const std::string&)>;
    /// Máximo de carpetas recientes que se recuerdan.
    static constexpr int kMaxRecientes = 8;

    /// Ventana de nivel superior (no modal) hija de `padre`. `ubicar` encuentra los archivos
    /// de datos (la misma base que la ventana principal). Lee de QSettings las últimas
    /// carpetas. Los widgets llevan nombre de objeto ("btn_elegir", "tree_clientes"…).
    explicit VentanaTemporada(Ubicador ubicar, QWidget* padre = nullptr);
    ~VentanaTemporada() override;

    /// Agrega los .xlsx que están directamente en la carpeta, en orden de nombre, y empieza
    /// a procesarlos. Recuerda la carpeta.
    void agregar_carpeta(const QString& carpeta);
    /// Agrega estos reportes (o los .xlsx de las carpetas nombradas) y los procesa.
    void agregar_rutas(const QStringList& rutas);
    /// Carpeta donde se escriben los libros.
    QString carpeta_libros() const { return _carpeta_libros; }
    void poner_carpeta_libros(const QString& carpeta, bool elegida);
    /// Hay un hilo procesando reportes.
    bool procesando() const { return _hilo.joinable(); }
    /// Carpetas recientes, la más nueva primero.
    QStringList recientes() const { return _recientes; }
    const ModeloClientes& modelo() const { return *_modelo; }

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    struct Base;
    struct Tarea {
        std::uint64_t id;
        std::string reporte;
    };

    void _crear_gui();
    void _elegir_carpeta();
    void _elegir_carpeta_libros();
    void _recordar_carpeta(const QString& carpeta);
    void _guardar_ajustes() const;
    void _llenar_recientes();
    void _procesar_en_cola();
    void _procesar(std::vector<std::uint64_t> ids);
    void _al_empezar(std::size_t indice, std::size_t total, std::uint64_t id,
                     const QString& nombre);
    void _al_terminar_uno(std::uint64_t id, std::size_t hechos, proceso::ResultadoCliente r,
                          std::optional<resumen::Vencimiento> vencimiento);
    void _al_terminar_todo(bool cancelado);
    void _cancelar();
    void _actualizar_botones();
    void _abrir_libro(const QModelIndex& indice);
    void _menu_clientes(const QPoint& punto);
    std::vector<std::uint64_t> _ids_seleccionados() const;
    void _exportar_resumen();
    void _comparar();
    std::optional<std::pair<std::uint64_t, std::uint64_t>> _par_para_comparar() const;
    void _llenar_conceptos();
    void _aprender_seleccionados();

    Ubicador _ubicar;
    conocimiento::RutasDatos
        _rutas;  // ubicados al abrir la ventana; de nuevo si cambia la carpeta compartida
    ModeloClientes* _modelo = nullptr;
    FiltroClientes* _filtro = nullptr;
    QLabel* lbl_carpeta = nullptr;
    QLabel* lbl_salida = nullptr;
    QPushButton* btn_elegir = nullptr;
    QToolButton* btn_recientes = nullptr;
    QPushButton* btn_salida = nullptr;
    QLineEdit* ent_filtro = nullptr;
    QTabWidget* _pestanas = nullptr;
    QTableView* tree_clientes = nullptr;
    ModeloConceptos* _modelo_conceptos = nullptr;
    QTableView* tree_conceptos = nullptr;
    QProgressBar* _barra = nullptr;
    QLabel* lbl_progreso = nullptr;
    QPushButton* btn_procesar = nullptr;
    QPushButton* btn_cancelar = nullptr;
    QPushButton* btn_exportar = nullptr;
    QPushButton* btn_comparar = nullptr;
    QPushButton* btn_aprender = nullptr;

    QString _carpeta_reportes;
    QString _carpeta_libros;
    bool _libros_elegida = false;  // el usuario eligió la carpeta de libros
    QStringList _recientes;

    std::shared_ptr<Base> _base;  // base, tabla UVT y destinos: del hilo mientras procesa
    std::thread _hilo;
    std::atomic<bool> _cancelar_pedido{false};
    std::atomic<bool> _base_avisada{false};  // el aviso de una base que no se lee, una vez
    std::size_t _total_tanda = 0;
    bool _columnas_ajustadas = false;
};

}  // namespace velkor::ventanas

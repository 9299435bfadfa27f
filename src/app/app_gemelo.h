// Ventana principal: encabezado de marca, zona de carga del reporte, tarjeta del contribuyente
// con el contador de la base de conocimiento, botón de la corrida y pie de contacto. Lo que
// tiene en memoria (el reporte cargado, la base y la corrida) es su EstadoEscritorio.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/capacidades.h"
#include "clasificacion/base_conocimiento.h"
#include "conocimiento/ruta_recurso.h"
#include "proceso/escritorio.h"
#include "resumen/indicadores.h"
#include "resumen/plazos.h"

class QCloseEvent;
class QDropEvent;
class QFileSystemWatcher;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace velkor::ventanas {
class VentanaTemporada;
}  // namespace velkor::ventanas

namespace velkor::app {

class AppGemeloDravinExecutive : public QWidget {
    Q_OBJECT
  public:
    using Ubicador = std::function<std::string(const std::string&)>;
    /// Lee RAG.csv entero y da el índice y el motor (como cargar_rag_y_motor). Las pruebas
    /// lo dan para decidir cuándo termina una carga, y entonces cada recarga es completa; sin
    /// él, cada recarga pone al día la base ya cargada (recargar_rag_y_motor).
    using CargadorBase = clasificacion::BaseConocimiento::Cargador;
    static constexpr std::uintmax_t kBytesCargaEnSegundoPlano =
        proceso::EstadoEscritorio::kBytesCargaEnSegundoPlano;

    /// Se muestra centrada, pone el icono, carga la base de conocimiento y construye el
    /// contenido. `capacidades` dice si se pueden soltar archivos y decodificar el logo;
    /// `ubicar` encuentra los archivos de datos por nombre (las pruebas lo dirigen a copias
    /// temporales).
    ///
    /// Cada widget lleva un nombre de objeto ("lbl_rag", "btn_run", "drop_frame"…), que es
    /// como lo encuentran las pruebas.
    explicit AppGemeloDravinExecutive(Capacidades capacidades,
                                      Ubicador ubicar = &conocimiento::obtener_ruta_recurso,
                                      CargadorBase cargar = nullptr, QWidget* padre = nullptr);
    ~AppGemeloDravinExecutive() override;

    /// El reporte cargado, la base y la corrida.
    const proceso::EstadoEscritorio& estado() const { return _estado; }
    /// El logo de 70 × 70 del encabezado, si se pudo decodificar.
    const std::optional<QImage>& logo() const { return _logo_img; }

    /// Soltar sobre la zona de carga: toma las rutas de los archivos locales soltados.
    void on_drop_file(QDropEvent* evento);
    /// Carga lo soltado o avisa que no es un libro de Excel (ruta_de_soltado).
    void atender_soltado(const std::vector<std::string>& rutas);
    /// Clic en la zona de carga: diálogo de abrir.
    void cargar_archivo();
    /// Lee el reporte de `ruta`; si falla lo informa y no cambia nada.
    void procesar_ruta_cargada(const std::string& ruta);
    /// Acción del botón de la corrida.
    void ejecutar_proceso();
    /// Botón de la temporada y Ctrl+T: la ventana de varios clientes (una sola; si ya está
    /// abierta, pasa al frente).
    void abrir_temporada();
    /// Botón de administración: abre una ventana nueva e independiente y recarga la base.
    void abrir_puerta_trasera();
    /// "Acerca de" del pie (o F1): versión, archivos de datos en uso y años de UVT.
    void abrir_acerca_de();
    /// Deja la base como una carga completa de RAG.csv; si desde la última carga el archivo
    /// solo creció con registros al final, lee e indexa solo esos. Con una base grande corre
    /// en otro hilo: el contador dice "Cargando base de conocimiento…" hasta que termina, y
    /// mientras tanto la base la tiene la carga, que la pone al día.
    void recargar_base();
    /// Cómo quedó al día la última recarga terminada, o nada si ninguna terminó.
    std::optional<clasificacion::Recarga> ultima_recarga() const {
        return _estado.base().ultima_recarga();
    }
    /// Hay una carga de la base en curso.
    bool cargando_base() const { return _estado.base().cargando(); }
    /// Espera a que termine la carga en curso, atendiendo eventos (la ventana responde), y
    /// la adopta.
    void esperar_base();
    /// Si RAG.csv cambió (tamaño u hora de modificación) desde la última recarga, la recarga con
    /// el contador; durante una corrida, al terminarla. Lo hacen el vigía de archivos, un reloj
    /// cada pocos segundos (una carpeta de red a menudo no avisa) y cada corrida al empezar.
    void revisar_base() { _al_cambiar_base(); }
    /// Las rutas de los datos en uso; si la carpeta compartida cambió (la ventana de
    /// administración), antes se vuelven a ubicar, la base pasa al RAG.csv nuevo y el vigía a
    /// su carpeta.
    const conocimiento::RutasDatos& rutas_datos();
    /// Líneas de cifras e indicación de declarar de la última corrida que escribió el
    /// libro; sin indicadores se ocultan (al cargar otro reporte). La línea del vencimiento,
    /// con los días que faltan desde hoy (fecha_de_hoy), solo para quien debe declarar.
    void mostrar_indicadores(const std::optional<resumen::Indicadores>& indicadores,
                             const std::optional<resumen::Vencimiento>& vencimiento = std::nullopt);
    /// Corre el bucle de eventos hasta que se cierra la ventana; devuelve el estado.
    int mainloop();

  protected:
    void closeEvent(QCloseEvent* evento) override;
    // La zona de carga: soltar, teclado, foco y clic.
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    void _crear_gui();
    void _avisar_archivos_ilegibles();
    void _refrescar_contador();
    void _vigilar_base();
    void _rearmar_vigia();
    void _al_cambiar_base();
    void _adoptar_carga();

    proceso::EstadoEscritorio _estado;
    Capacidades _capacidades;
    std::optional<QImage> _logo_img;
    bool _salir_al_cerrar = false;  // mainloop en curso: cerrar termina el bucle

    // Widgets, hijos de la ventana.
    QWidget* header = nullptr;
    QPushButton* btn_admin = nullptr;
    QPushButton* btn_temporada = nullptr;
    QPointer<ventanas::VentanaTemporada> _temporada;
    QLabel* lbl_logo = nullptr;
    QFrame* drop_frame = nullptr;
    QLabel* lbl_drop_icono = nullptr;
    QLabel* lbl_drop_text = nullptr;
    QGroupBox* card = nullptr;
    QLabel* lbl_nom = nullptr;
    QLabel* lbl_nit = nullptr;
    QLabel* lbl_ano = nullptr;
    QLabel* lbl_rag = nullptr;
    QLabel* lbl_patrimonio = nullptr;
    QLabel* lbl_ingresos = nullptr;
    QLabel* lbl_declarar = nullptr;
    QLabel* lbl_vence = nullptr;
    QPushButton* btn_run = nullptr;
    QWidget* footer_frame = nullptr;
    QPushButton* btn_acerca = nullptr;

    QTimer* _revisar_carga = nullptr;
    // Razones de los archivos de datos ilegibles, leídas en otro hilo (una base grande no
    // detiene la ventana); vacío si se leen bien o faltan.
    std::future<std::vector<std::string>> _razones_datos;
    // RAG.csv vigilado: un cambio desde fuera (otra copia del programa, un colega, la
    // ventana de administración) recarga la base y el contador.
    QFileSystemWatcher* _vigia = nullptr;
    QTimer* _recarga_vigia = nullptr;
    QTimer* _revisar_base = nullptr;  // tamaño y hora cada pocos segundos
};

/// Texto único de un soltado de varios archivos, como lo entrega un kit que separa los
/// nombres con espacios y envuelve entre llaves el que tiene espacios.
std::string texto_de_soltado(const std::vector<std::string>& rutas);

/// Ruta a cargar según las reglas del soltado, o nada si la extensión no es de Excel.
std::optional<std::string> ruta_de_texto_soltado(const std::string& texto);

/// Lo que se carga de un soltado de `rutas`: las reglas se aplican al texto único que daría
/// un kit de un solo texto, así que varios archivos no nombran ninguno (falla la lectura si
/// el último termina en una extensión de Excel; si no, es un aviso).
std::optional<std::string> ruta_de_soltado(const std::vector<std::string>& rutas);

}  // namespace velkor::app

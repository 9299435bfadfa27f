// La tabla de clientes de la temporada: un modelo con una fila por reporte y el filtro que
// ordena y busca sin tocar los datos (sin distinguir mayúsculas ni tildes).
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "proceso/cliente.h"

namespace velkor::ventanas {

enum class EstadoCliente { en_cola, procesando, listo };

/// Un reporte de la lista: su ruta y, una vez procesado, lo que dio.
struct ClienteTemporada {
    std::uint64_t id = 0;  // estable mientras está en la lista
    std::string reporte;   // ruta en UTF-8
    EstadoCliente estado = EstadoCliente::en_cola;
    std::optional<proceso::ResultadoCliente> resultado;  // con estado listo
    /// El de su fila del resumen; nada: "Vence" y "Días restantes" vacías.
    std::optional<resumen::Vencimiento> vencimiento;
    /// Ruta del libro escrito, o vacío.
    std::string libro() const;
};

/// Columnas de la tabla, en orden.
enum ColumnaCliente : int {
    col_contribuyente,
    col_nit,
    col_ano,
    col_filas,
    col_por_revisar,
    col_patrimonio,
    col_ingresos,
    col_consumos,
    col_compras,
    col_debe_declarar,
    col_motivo,
    col_vence,
    col_dias,
    col_estado,
    num_columnas_cliente,
};

/// Texto sin tildes y en minúsculas, para comparar lo que escribe el usuario en el filtro.
QString plegar(const QString& texto);

class ModeloClientes : public QAbstractTableModel {
    Q_OBJECT
  public:
    /// Rol con la llave de orden de cada celda (números como números, fechas como días).
    static constexpr int kRolOrden = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override;

    const std::vector<ClienteTemporada>& clientes() const { return _clientes; }
    /// Fila del cliente con ese id, o -1.
    int fila_de(std::uint64_t id) const;
    const ClienteTemporada* cliente(std::uint64_t id) const;
    /// Agrega un reporte en cola; nada si ya está en la lista. Devuelve si lo agregó.
    bool agregar(const std::string& reporte);
    void poner_estado(std::uint64_t id, EstadoCliente estado);
    void poner_resultado(std::uint64_t id, proceso::ResultadoCliente resultado,
                         std::optional<resumen::Vencimiento> vencimiento);
    void quitar(std::uint64_t id);

  private:
    void _cambio(int fila);
    std::vector<ClienteTemporada> _clientes;
    std::uint64_t _siguiente_id = 1;
};

/// Orden por la llave de cada columna y filtro que busca el texto plegado en cualquier
/// columna. En "Vence" y "Días restantes" las filas sin fecha van al final en los dos
/// sentidos: lo que interesa es lo que vence.
class FiltroClientes : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit FiltroClientes(QObject* padre = nullptr);
    void poner_texto(const QString& texto);

  protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;

  private:
    QString _plegado;
};

}  // namespace velkor::ventanas

namespace velkor::ventanas {

/// Un concepto por revisar de la temporada: una llave de concepto en todos los clientes.
struct FilaConcepto {
    std::pair<std::string, std::string> llave;
    std::string tercero, detalle;  // como en el primer cliente que lo tiene
    int ano_gravable = 0;  // el de ese cliente (los años del documento se codifican con él)
    std::size_t clientes = 0;
    double total = 0.0;
    QString doc, grupo, subgrupo;  // la propuesta, o lo que el usuario escribió
    QString origen, motivo;
};

/// Columnas de la pestaña de conceptos, en orden.
enum ColumnaConcepto : int {
    cc_tercero,
    cc_detalle,
    cc_clientes,
    cc_total,
    cc_doc,
    cc_grupo,
    cc_subgrupo,
    cc_origen,
    cc_motivo,
    num_columnas_concepto,
};

/// Los conceptos por revisar; documento, grupo y subgrupo se editan, y lo editado se conserva
/// cuando la lista se vuelve a armar mientras el concepto siga pendiente.
class ModeloConceptos : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol) override;

    /// Reemplaza la lista, con lo que el usuario ya había escrito.
    void poner(std::vector<FilaConcepto> filas);
    const std::vector<FilaConcepto>& filas() const { return _filas; }
    /// Olvida lo escrito para esa llave (ya se aprendió).
    void olvidar_edicion(const std::pair<std::string, std::string>& llave);

  private:
    struct Edicion {
        QString doc, grupo, subgrupo;
    };
    std::vector<FilaConcepto> _filas;
    std::map<std::pair<std::string, std::string>, Edicion> _ediciones;
};

}  // namespace velkor::ventanas

// Cajas editables de documento, grupo y subgrupo, las mismas en el diálogo de revisión y en
// la corrección de un registro de RAG.csv.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace velkor::cajas {

/// Enter y Escape no hacen nada propio: en un combo editable, Enter "activaría" el texto
/// escrito como si se hubiera elegido de la lista.
class SinTeclasPropias : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

/// Combo editable sin autocompletado ni inserción (el texto es el que se escribe), Segoe UI
/// 9 y 44 caracteres de ancho.
QComboBox* crear_combo(QWidget* padre, QObject* filtro);

/// Reemplaza las opciones de un combo editable sin tocar el texto que muestra.
void poner_opciones(QComboBox* cb, const QStringList& opciones);

QStringList a_lista(const std::vector<std::string>& v);

}  // namespace velkor::cajas

// La interfaz del kit en español: las traducciones de Qt y, encima, las pocas frases que a
// ellas les faltan o que en Colombia se dicen de otro modo ("archivo", no "fichero").
#pragma once

#include <QTranslator>

class QCoreApplication;

namespace velkor::ventanas {

/// Frases propias que tienen precedencia sobre las de Qt; las demás pasan a Qt.
class TraduccionPropia : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* fuente, const char* desambiguacion,
                      int n) const override;
};

/// Instala en `app` las traducciones al español de Qt (de su carpeta de traducciones o de
/// "translations" junto al programa) y las propias, y pone el español de Colombia como
/// idioma por omisión (fechas y números de los diálogos). Los traductores son hijos de `app`.
void instalar_traducciones(QCoreApplication& app);

}  // namespace velkor::ventanas

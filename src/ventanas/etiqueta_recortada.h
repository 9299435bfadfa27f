// Etiqueta de una línea que, si su texto no cabe, lo recorta con "…" al ancho que tiene y
// deja el texto entero en la ayuda emergente.
#pragma once

#include <QLabel>
#include <QString>

namespace velkor::ventanas {

class EtiquetaRecortada : public QLabel {
  public:
    explicit EtiquetaRecortada(QWidget* padre = nullptr);
    /// El texto entero; lo que se ve es su recorte al ancho actual.
    void poner_texto(const QString& texto);
    const QString& texto_completo() const { return _completo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* evento) override;
    void changeEvent(QEvent* evento) override;

  private:
    void _recortar();
    QString _completo;
};

}  // namespace velkor::ventanas

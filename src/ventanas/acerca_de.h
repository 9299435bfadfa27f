// "Acerca de Velkor Tax": la versión, los archivos de datos en uso con su ruta completa (para
// encontrar RAG.csv y respaldarlo) y los años de UVT que el programa conoce.
#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

namespace velkor::ventanas {

struct DatosAcercaDe {
    std::string version;
    /// Nombre del archivo y su ruta, en el orden en que se muestran.
    std::vector<std::pair<std::string, std::string>> archivos;
    std::vector<int> anos_uvt;
};

class DialogoAcercaDe : public QDialog {
    Q_OBJECT

  public:
    /// Construye y muestra el diálogo (modal para `parent`, destruido al cerrarse).
    DialogoAcercaDe(QWidget* parent, const DatosAcercaDe& datos);
};

/// "2023, 2024 y 2025"; "ninguno" si la lista está vacía.
std::string enumerar_anos(const std::vector<int>& anos);

}  // namespace velkor::ventanas

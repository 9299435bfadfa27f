// El aviso de las ventanas cuando un archivo de datos existe pero no se lee como tabla.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace velkor::ventanas {

/// El texto del diálogo "Atención": una frase por archivo (la de la base es
/// aviso_base_ilegible, la misma que dice velkor-lote), cada una con mayúscula, y lo que eso
/// significa para lo que se aprenda.
inline QString texto_datos_ilegibles(const std::vector<std::string>& frases) {
    QString texto;
    for (const std::string& frase : frases) {
        QString f = QString::fromStdString(frase);
        if (!f.isEmpty()) f[0] = f[0].toUpper();
        if (!texto.isEmpty()) texto += QStringLiteral("\n\n");
        texto += f;
    }
    return texto + QStringLiteral(
                       "\n\nLo que se aprenda no se podrá guardar ahí hasta que se "
                       "corrija.");
}

}  // namespace velkor::ventanas

// Comparación de dos motores en las pruebas: el mismo índice bit a bit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "clasificacion/motor_vectorial.h"

namespace velkor::prueba {

// El índice de `a` y el de `b` son el mismo bit a bit: registros, términos, idf y, para
// cada término de cada texto, la lista con sus pesos exactos.
inline void esperar_mismo_indice(const clasificacion::MotorVectorialRAG& a,
                                 const clasificacion::MotorVectorialRAG& b) {
    ASSERT_EQ(a.numero_registros(), b.numero_registros());
    ASSERT_EQ(a.numero_terminos(), b.numero_terminos());
    for (std::size_t i = 0; i < a.numero_registros(); ++i) {
        const clasificacion::RegistroVector r = a.registro(i);
        ASSERT_EQ(r, b.registro(i)) << i;
        for (const std::string& t : a.tokenizar_ngrama(r.texto_completo)) {
            const auto la = a.lista(t), lb = b.lista(t);
            ASSERT_TRUE(la && lb) << t;
            ASSERT_TRUE(std::equal(la->registros.begin(), la->registros.end(),
                                   lb->registros.begin(), lb->registros.end()))
                << t;
            ASSERT_TRUE(
                std::equal(la->pesos.begin(), la->pesos.end(), lb->pesos.begin(), lb->pesos.end()))
                << t;
            ASSERT_EQ(a.idf(t), b.idf(t)) << t;
        }
    }
}

}  // namespace velkor::prueba

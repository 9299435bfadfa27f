// Lo que la copia del reporte guarda de la lectura: cada celda con valor, en el orden de
// lectura y con todos sus campos, aunque lo guardado ocupe muchos bloques o una celda sola
// sea mayor que un bloque; y nada si no cabe en el tope.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reporte/copia_reporte.h"

using velkor::reporte::CopiaReporte;
using velkor::xlsx::Celda;
using velkor::xlsx::TipoValor;

namespace {

// Unas 12.000 celdas de todos los tipos y textos de largo variado (unos 5 MiB), con vacías
// y textos vacíos, que la copia no guarda, y textos de 3 MiB y de 1 MiB + 1 byte.
std::vector<Celda> celdas_de_prueba() {
    std::vector<Celda> r;
    for (std::uint32_t f = 1; f <= 2000; ++f) {
        for (std::uint32_t c = 1; c <= 6; ++c) {
            Celda x;
            x.fila = f;
            x.columna = c * 3;
            auto& v = x.valor;
            switch ((f + c) % 7) {
                case 0:
                    v.tipo = TipoValor::texto;
                    v.texto = std::string((f * 37 + c * 11) % 4000, static_cast<char>('a' + c));
                    break;
                case 1:
                    v.tipo = TipoValor::numero;
                    v.numero = f * 1.25 - c;
                    break;
                case 2:
                    v.tipo = TipoValor::fecha_hora;
                    v.numero = f % 2 ? 0.5 : 45000.25;
                    v.solo_hora = f % 2 != 0;
                    break;
                case 3:
                    v.tipo = TipoValor::booleano;
                    v.numero = f % 2;
                    break;
                case 4:
                    v.tipo = TipoValor::error;
                    v.texto = "#N/A";
                    break;
                case 5:
                    v.tipo = TipoValor::vacio;
                    break;
                default:
                    v.tipo = TipoValor::texto;  // texto vacío
                    break;
            }
            if (f == 700 && c == 2) v = {TipoValor::texto, std::string(3u << 20, 'G')};
            if (f == 1500 && c == 4) v = {TipoValor::texto, std::string((1u << 20) + 1, 'H')};
            r.push_back(std::move(x));
        }
    }
    return r;
}

std::string describir(const Celda& c) {
    return std::to_string(c.fila) + "," + std::to_string(c.columna) + "," +
           std::to_string(static_cast<int>(c.valor.tipo)) + "," +
           std::to_string(c.valor.solo_hora) + "," + std::to_string(c.valor.numero) + "," +
           std::to_string(c.valor.texto.size()) + ":" + c.valor.texto;
}

std::vector<std::string> recorridas(const CopiaReporte& copia) {
    std::vector<std::string> r;
    copia.recorrer([&](const Celda& c) { r.push_back(describir(c)); });
    return r;
}

}  // namespace

TEST(CopiaReporte, EntregaCadaCeldaConValorEnOrdenAunqueOcupeMuchosBloques) {
    const auto celdas = celdas_de_prueba();
    std::vector<std::string> esperadas;
    for (const auto& c : celdas) {
        const bool vacia = c.valor.tipo == TipoValor::vacio ||
                           (c.valor.tipo == TipoValor::texto && c.valor.texto.empty());
        if (!vacia) esperadas.push_back(describir(c));
    }
    CopiaReporte copia(velkor::reporte::kTopeCopiaEnMemoria);
    for (const auto& c : celdas) copia.agregar(c);
    copia.terminar({});
    ASSERT_TRUE(copia.con_valores());
    EXPECT_TRUE(copia.con_fechas());
    const auto dadas = recorridas(copia);
    ASSERT_EQ(dadas.size(), esperadas.size());
    for (std::size_t i = 0; i < dadas.size(); ++i)
        ASSERT_EQ(dadas[i], esperadas[i]) << "celda entregada número " << i;
}

TEST(CopiaReporte, LoQueNoCabeEnElTopeSeSueltaEntero) {
    const auto celdas = celdas_de_prueba();
    // 4 MiB: el tope se alcanza con varios bloques ya llenos.
    CopiaReporte copia(std::size_t{4} << 20);
    for (const auto& c : celdas) copia.agregar(c);
    copia.terminar({});
    EXPECT_TRUE(copia.leida());
    EXPECT_FALSE(copia.con_valores());
}

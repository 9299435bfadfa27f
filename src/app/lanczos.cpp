/*
 * Resizes an image in two one-dimensional passes, so the work per pixel grows with the sum of the
 * two filter widths and not with their product. calcular_pesos runs once per axis and gives each
 * destination pixel its source range and weights. The horizontal pass fills a buffer of doubles,
 * and the vertical pass reads it and is the only place where values are rounded to bytes.
 */
#include "app/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velkor::app {

namespace {

constexpr double kLobulos = 3.0;

double sinc(double x) {
    // The limit at zero is 1; the division below would give 0/0, a NaN that would spread through
    // the weights.
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x) {
    if (x <= -kLobulos || x >= kLobulos) return 0.0;
    return sinc(x) * sinc(x / kLobulos);
}

// Pesos de una dimensión: para cada píxel de destino, el primer píxel de origen y sus pesos
// normalizados (suman 1).
struct Pesos {
    std::vector<int> inicio;
    std::vector<std::vector<double>> w;
};

Pesos calcular_pesos(int n_origen, int n_destino) {
    Pesos p;
    p.inicio.resize(static_cast<std::size_t>(n_destino));
    p.w.resize(static_cast<std::size_t>(n_destino));
    const double escala = static_cast<double>(n_origen) / n_destino;
    // Going from 210 to 70 pixels, escala is 3, so ensanche is 3 and soporte 9. Going from 35 to
    // 70, escala is 0.5 but ensanche stays at 1 and soporte at 3, so the kernel never gets
    // narrower than its three lobes.
    const double ensanche = std::max(1.0, escala);
    const double soporte = kLobulos * ensanche;
    for (int i = 0; i < n_destino; ++i) {
        // The half pixel aligns centres, not corners. From 210 to 70, pixel 0 has its centre at
        // 1.5; its range -7.5 to 10.5 becomes desde 0 and hasta 11 once cut at the edge.
        const double centro = (i + 0.5) * escala;
        const int desde = std::max(0, static_cast<int>(std::floor(centro - soporte)));
        const int hasta = std::min(n_origen, static_cast<int>(std::ceil(centro + soporte)));
        std::vector<double> w;
        double suma = 0.0;
        for (int j = desde; j < hasta; ++j) {
            const double v = lanczos((j + 0.5 - centro) / ensanche);
            w.push_back(v);
            suma += v;
        }
        // Dividing by the sum keeps a flat colour flat, also at the edges, where part of the
        // kernel is cut off.
        if (suma != 0.0) {
            for (double& v : w) v /= suma;
        }
        p.inicio[static_cast<std::size_t>(i)] = desde;
        p.w[static_cast<std::size_t>(i)] = std::move(w);
    }
    return p;
}

std::uint8_t a_byte(double v) {
    // The kernel has negative lobes, so a sum can leave the byte range; without the clamp, -3
    // would wrap to 253.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

QImage redimensionar_lanczos(const QImage& origen, int ancho, int alto) {
    if (origen.isNull() || ancho <= 0 || alto <= 0) return {};
    // A fixed format of four bytes per pixel makes the offsets by 4 and the channel order below
    // hold for any input format.
    const QImage src = origen.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w0 = src.width();
    const int h0 = src.height();

    // Pasada horizontal: w0 × h0 → ancho × h0, en doble precisión.
    const Pesos ph = calcular_pesos(w0, ancho);
    // Doubles keep the negative and above-255 values of the first pass, which rounding here would
    // lose.
    std::vector<double> intermedia(static_cast<std::size_t>(ancho) * h0 * 4);
    for (int y = 0; y < h0; ++y) {
        const uchar* fila = src.constScanLine(y);
        for (int x = 0; x < ancho; ++x) {
            const auto& w = ph.w[static_cast<std::size_t>(x)];
            const int desde = ph.inicio[static_cast<std::size_t>(x)];
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < w.size(); ++k) {
                const uchar* px = fila + (desde + static_cast<int>(k)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
            }
            double* destino = &intermedia[(static_cast<std::size_t>(y) * ancho + x) * 4];
            for (int c = 0; c < 4; ++c) destino[c] = acc[c];
        }
    }

    // Pasada vertical: ancho × h0 → ancho × alto.
    const Pesos pv = calcular_pesos(h0, alto);
    QImage dst(ancho, alto, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < alto; ++y) {
        const auto& w = pv.w[static_cast<std::size_t>(y)];
        const int desde = pv.inicio[static_cast<std::size_t>(y)];
        uchar* fila = dst.scanLine(y);
        for (int x = 0; x < ancho; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < w.size(); ++k) {
                const double* px =
                    &intermedia[((static_cast<std::size_t>(desde) + k) * ancho + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
            }
            // Alfa primero: un color premultiplicado nunca puede superar su alfa.
            const std::uint8_t a = a_byte(acc[3]);
            // If the sums give alpha 100 and red 104, red is stored as 100.
            for (int c = 0; c < 3; ++c) fila[x * 4 + c] = std::min(a_byte(acc[c]), a);
            fila[x * 4 + 3] = a;
        }
    }
    // Undoes the premultiplication, so the caller receives plain RGBA.
    return dst.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace velkor::app

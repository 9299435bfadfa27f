// Los colores de la marca, en un solo lugar: las ventanas y los libros que escribe el programa
// (Libro Maestro, resumen de clientes, comparación) usan los mismos tonos. Valores 0xRRGGBB.
#pragma once

#include <cstdint>

namespace velkor::marca {

inline constexpr std::uint32_t azul_marino = 0x0E2A47;  // bandas de encabezado, títulos
inline constexpr std::uint32_t azul_marino_secundario =
    0x1B3B6F;  // botones del encabezado, subgrupos
inline constexpr std::uint32_t oro = 0xD4AF37;
inline constexpr std::uint32_t verde = 0x1E4D2B;  // lo que confirma; documentos del libro
inline constexpr std::uint32_t pizarra = 0x475569;
inline constexpr std::uint32_t pizarra_media = 0x64748B;
inline constexpr std::uint32_t pizarra_clara = 0x94A3B8;  // texto secundario; línea de subtotal
inline constexpr std::uint32_t fondo_claro = 0xF8FAFC;    // diálogos; filas alternas del libro
inline constexpr std::uint32_t borde = 0xCBD5E1;          // marcos de ventanas y de totales
inline constexpr std::uint32_t blanco = 0xFFFFFF;

}  // namespace velkor::marca

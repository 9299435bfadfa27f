// Revisión propia del índice de un paquete ZIP. libzip lee las partes; aquí se comprueba lo
// que importa para no dejarse engañar y nada más: que el directorio central esté entero y
// dentro del archivo, que cada entrada tenga su encabezado local donde dice, que ninguna se
// monte sobre otra ni sobre el directorio, y que dos nombres no designen la misma parte.
// Lo que solo difiere en campos que ningún lector usa (la hora del encabezado local, sus
// campos extra, tamaños en cero cuando hay descriptor de datos, bytes de relleno tras el
// final del directorio) no es motivo de rechazo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::xlsx::interno {

struct EntradaIndice {
    std::string nombre;                // tal como está en el directorio central (bytes crudos)
    std::uint64_t desplazamiento = 0;  // del encabezado local
    std::uint64_t comprimido = 0;
    std::uint64_t descomprimido = 0;
};

/// Lee `n` bytes desde `posicion`; falso si no hay tantos.
using LectorBytes = std::function<bool(std::uint64_t posicion, char* destino, std::size_t n)>;

/// Lee el directorio central de un archivo de `tamano` bytes y revisa cada entrada. Lanza
/// ErrorXlsx con un mensaje en español si el índice no es sano o declara más de
/// `max_entradas` entradas.
std::vector<EntradaIndice> revisar_indice_zip(const LectorBytes& leer, std::uint64_t tamano,
                                              std::size_t max_entradas);

/// Nombre de parte normalizado para buscarla: "\" como "/", sin "/" inicial y con las letras
/// ASCII en minúscula (los nombres de parte no distinguen mayúsculas).
std::string normalizar_nombre_parte(std::string_view nombre);

}  // namespace velkor::xlsx::interno

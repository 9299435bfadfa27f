// Cuántos procesadores puede usar este proceso: la máscara de afinidad y la cuota de CPU del
// cgroup (Linux), o los de la máquina en otro sistema.
#pragma once

#include <optional>
#include <string_view>

namespace velkor::sistema {

/// Procesadores en los que este proceso puede correr: los de su máscara de afinidad
/// (taskset), limitados por la cuota de CPU de su cgroup (un contenedor). Al menos 1.
unsigned hilos_disponibles();

/// Procesadores que da una cuota de CPU escrita como en cpu.max del cgroup: "cuota periodo"
/// redondeado hacia arriba ("150000 100000" da 2), o nada si no hay límite ("max 100000") o
/// el texto no se entiende.
std::optional<unsigned> procesadores_de_cuota(std::string_view cpu_max);

}  // namespace velkor::sistema

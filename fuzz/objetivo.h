// Punto de entrada de libFuzzer sobre una comprobación: ante un fallo describe la
// propiedad rota y aborta, para que libFuzzer guarde la entrada.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comprobaciones.h"

#define VELKOR_OBJETIVO_FUZZ(comprobacion)                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {      \
        const std::string fallo = velkor::comprobar::comprobacion(                             \
            std::string_view(reinterpret_cast<const char*>(datos), largo));                    \
        if (!fallo.empty()) {                                                                  \
            std::fprintf(stderr, "\nPROPIEDAD ROTA (%s): %s\n", #comprobacion, fallo.c_str()); \
            std::abort();                                                                      \
        }                                                                                      \
        return 0;                                                                              \
    }

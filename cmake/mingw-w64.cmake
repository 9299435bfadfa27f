# Compilación cruzada para Windows de 64 bits con MinGW-w64 de Debian.
# Las variantes -posix traen hilos POSIX, que std::thread necesita.
# VELKOR_WINDOWS_PREFIJO: carpeta (o lista) con las dependencias ya compiladas para Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELKOR_TRIPLETE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELKOR_TRIPLETE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELKOR_TRIPLETE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELKOR_TRIPLETE}-windres)
set(CMAKE_AR ${VELKOR_TRIPLETE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELKOR_TRIPLETE}-gcc-ranlib-posix CACHE FILEPATH "")

# El prefijo también llega a los intentos de compilación de CMake (try_compile).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELKOR_WINDOWS_PREFIJO)
set(CMAKE_FIND_ROOT_PATH /usr/${VELKOR_TRIPLETE} ${VELKOR_WINDOWS_PREFIJO})
# Programas del anfitrión; bibliotecas, cabeceras y paquetes solo de Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config solo mira los .pc del prefijo, nunca los del sistema Linux.
set(_pc "")
foreach(p IN LISTS VELKOR_WINDOWS_PREFIJO)
  list(APPEND _pc "${p}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" _pc "${_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest corre los ejecutables de prueba bajo Wine.
find_program(VELKOR_WINE wine)
if(VELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKOR_WINE})
endif()

# Compilación para Windows (MinGW-w64, cruzada desde Debian): las dependencias estáticas del
# prefijo que arma scripts/windows/construir-dependencias.

# ICU estática: FindICU solo pone el prefijo "s" de las bibliotecas estáticas con MSVC, así que
# se arma el objetivo a mano. Basta common (uc) con los datos mínimos (stubdata): las funciones
# que se usan no leen el archivo de datos de ICU.
find_path(VELKOR_ICU_INCLUDE unicode/uchar.h REQUIRED)
find_library(VELKOR_ICU_UC NAMES sicuuc REQUIRED)
find_library(VELKOR_ICU_DT NAMES sicudt REQUIRED)
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${VELKOR_ICU_UC}"
  INTERFACE_INCLUDE_DIRECTORIES "${VELKOR_ICU_INCLUDE}"
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "${VELKOR_ICU_DT};advapi32")

# La exportación estática de libzip nombra ZLIB::ZLIB sin buscarla. Por ruta completa: con -lz
# ganaría la biblioteca de importación de la DLL.
set(ZLIB_LIBRARY "/usr/${VELKOR_TRIPLETE}/lib/libz.a" CACHE FILEPATH "")
find_package(ZLIB REQUIRED)

# expat estática: sin XML_STATIC sus cabeceras declaran funciones de DLL.
find_package(EXPAT REQUIRED)
set_property(TARGET EXPAT::EXPAT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)

# libxlsxwriter y libzip estáticas piden zlib y bcrypt al final de cada enlace.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " \"${ZLIB_LIBRARY}\" -lbcrypt")

# Sin el programa de escritorio todo se enlaza estático: velkor-lote.exe y las pruebas corren
# sin DLL a su lado. Con Qt, velkor-tax.exe usa las DLL de Qt y de GCC que se instalan con él.
if(NOT VELKOR_GUI)
  add_link_options(-static)
endif()

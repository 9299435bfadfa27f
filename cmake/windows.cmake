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

# Identidad de los programas en Windows: la marca que muestra el programa y la versión del
# proyecto (la de --version y «Acerca de»), en los recursos de cada .exe y en el instalador.
set(VELKOR_PRODUCTO "Velkor Tax")
set(VELKOR_MARCA "Velkor Insights")
set(VELKOR_DERECHOS "© Velkor Insights. Todos los derechos reservados.")
foreach(parte MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${parte} STREQUAL "")
    set(_v_${parte} 0)
  else()
    set(_v_${parte} ${PROJECT_VERSION_${parte}})
  endif()
endforeach()
set(VELKOR_RC_VERSION_COMAS "${_v_MAJOR},${_v_MINOR},${_v_PATCH},${_v_TWEAK}")
set(VELKOR_RC_VERSION_PUNTOS "${_v_MAJOR}.${_v_MINOR}.${_v_PATCH}.${_v_TWEAK}")
# Los textos de los recursos van en UTF-8 (©, tildes).
string(APPEND CMAKE_RC_FLAGS " --codepage=65001")
# Lo mismo para el instalador, que lo incluye (makensis -DDATOS=…).
configure_file("${PROJECT_SOURCE_DIR}/cmake/velkor.nsh.in" "${CMAKE_BINARY_DIR}/velkor.nsh" @ONLY)

# velkor_recursos_windows(<objetivo> <descripción>): icono, manifiesto y VERSIONINFO del .exe.
function(velkor_recursos_windows objetivo descripcion)
  set(VELKOR_RC_ARCHIVO "${objetivo}.exe")
  set(VELKOR_RC_INTERNO "${objetivo}")
  set(VELKOR_RC_DESCRIPCION "${descripcion}")
  set(VELKOR_RC_MANIFIESTO "${CMAKE_CURRENT_BINARY_DIR}/${objetivo}.manifest")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${objetivo}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/velkor.manifest.in" "${VELKOR_RC_MANIFIESTO}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/velkor.rc.in" "${rc}" @ONLY)
  target_sources(${objetivo} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${VELKOR_RC_MANIFIESTO}"
                                                          "${PROJECT_SOURCE_DIR}/recursos/velkor_icon.ico")
endfunction()

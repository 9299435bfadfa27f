# Biblioteca de comprobaciones que comparten los objetivos de fuzzing y las pruebas de
# regresión. Es estática: cada ejecutable toma solo los objetos que usa.
if(NOT TARGET velkor_comprobaciones)
  find_package(ZLIB REQUIRED)
  file(GLOB velkor_fuentes_comprobaciones CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/fuzz/comprobar_*.cpp" "${PROJECT_SOURCE_DIR}/fuzz/zip_escritor.cpp")
  add_library(velkor_comprobaciones STATIC ${velkor_fuentes_comprobaciones})
  target_include_directories(velkor_comprobaciones PUBLIC "${PROJECT_SOURCE_DIR}/fuzz")
  target_link_libraries(velkor_comprobaciones PUBLIC velkor_proceso libzip::zip ZLIB::ZLIB
                        PRIVATE velkor_avisos)
endif()

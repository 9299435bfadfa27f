# Biblioteca de comprobaciones que comparten los objetivos de fuzzing y las pruebas de
# regresión. Es estática: cada ejecutable toma solo los objetos que usa.
# El escritor de zip a mano va aparte: también arma los paquetes de las pruebas, que no
# necesitan las comprobaciones.
if(NOT TARGET velkor_zip_escritor)
  find_package(ZLIB REQUIRED)
  add_library(velkor_zip_escritor STATIC "${PROJECT_SOURCE_DIR}/fuzz/zip_escritor.cpp")
  target_include_directories(velkor_zip_escritor PUBLIC "${PROJECT_SOURCE_DIR}/fuzz")
  target_link_libraries(velkor_zip_escritor PUBLIC ZLIB::ZLIB PRIVATE velkor_avisos)
endif()
if(NOT TARGET velkor_comprobaciones)
  file(GLOB velkor_fuentes_comprobaciones CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/fuzz/comprobar_*.cpp")
  add_library(velkor_comprobaciones STATIC ${velkor_fuentes_comprobaciones})
  target_include_directories(velkor_comprobaciones PUBLIC "${PROJECT_SOURCE_DIR}/fuzz")
  target_link_libraries(velkor_comprobaciones PUBLIC velkor_proceso velkor_zip_escritor libzip::zip
                        ZLIB::ZLIB PRIVATE velkor_avisos)
endif()

# Pruebas de ventanas: un ejecutable QtTest por prueba_*.cpp de la carpeta (los apoyo_*.cpp
# se comparten), en la plataforma offscreen y con la etiqueta "gui".
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
function(velkor_pruebas_gui)
  cmake_parse_arguments(P "" "" "DEPENDE" ${ARGN})
  file(GLOB pruebas CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/prueba_*.cpp")
  file(GLOB apoyo CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/apoyo_*.cpp"
                                     "${CMAKE_CURRENT_SOURCE_DIR}/apoyo_*.h")
  foreach(fuente IN LISTS pruebas)
    get_filename_component(nombre "${fuente}" NAME_WE)
    add_executable(${nombre} ${fuente} ${apoyo})
    set_target_properties(${nombre} PROPERTIES AUTOMOC ON)
    target_include_directories(${nombre} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions(${nombre} PRIVATE
      VELKOR_DIR_FIXTURES="${VELKOR_DIR_PRUEBAS}/fixtures"
      VELKOR_DIR_FUENTE="${PROJECT_SOURCE_DIR}"
      VELKOR_DIR_BUILD="${CMAKE_BINARY_DIR}")
    target_link_libraries(${nombre} PRIVATE ${P_DEPENDE} velkor_pruebas_comun velkor_avisos Qt6::Test Qt6::Widgets GTest::gtest GTest::gmock)
    add_test(NAME ${nombre} COMMAND ${nombre})
    set_tests_properties(${nombre} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8"
      LABELS gui TIMEOUT 300)
  endforeach()
endfunction()

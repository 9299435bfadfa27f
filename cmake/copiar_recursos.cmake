# Copia cada archivo de ORIGEN a DESTINO solo cuando DESTINO aún no lo tiene.
file(GLOB archivos "${ORIGEN}/*")
foreach(archivo IN LISTS archivos)
  get_filename_component(nombre "${archivo}" NAME)
  if(NOT EXISTS "${DESTINO}/${nombre}")
    file(COPY "${archivo}" DESTINATION "${DESTINO}")
  endif()
endforeach()

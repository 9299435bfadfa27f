# Windows, compilado en cruz desde Debian con MinGW-w64 y probado bajo Wine.
#   make windows        dependencias (en caché), velkor-tax.exe, velkor-lote.exe, instalador NSIS y
#                       zip portátil en dist/, y la comprobación del escritorio bajo Wine
#   make pruebas-windows  pruebas del núcleo y velkor-lote.exe bajo Wine (parte de make test)
BUILD_WINDOWS ?= build-windows
# Del CMAKE_FLAGS de Linux solo sirve el lanzador (ccache): el resto es del compilador del anfitrión.
VW_CMAKE_FLAGS := $(filter -DCMAKE_CXX_COMPILER_LAUNCHER=% -DCMAKE_C_COMPILER_LAUNCHER=%,$(CMAKE_FLAGS))
export VW_CMAKE_FLAGS
# JOBS dado en la línea de órdenes también limita la compilación de las dependencias (por
# omisión, hasta 6 trabajos: la máquina puede ser compartida).
ifeq ($(origin JOBS),command line)
export VW_JOBS := $(JOBS)
endif

.PHONY: windows pruebas-windows
PRUEBAS_EXTRA += pruebas-windows

pruebas-windows: compilar
	@VW_JOBS_PRUEBAS=$(JOBS) bash scripts/windows/pruebas-wine $(BUILD_WINDOWS) $(BUILD)

windows: compilar
	@VW_JOBS_PRUEBAS=$(JOBS) bash scripts/windows/construir $(BUILD_WINDOWS) $(BUILD)

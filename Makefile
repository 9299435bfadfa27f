# Envoltorio delgado sobre CMake. `make run` y `make test` hacen toda la preparación.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=
# Avisos como errores: apagado para `make run` (un compilador más nuevo no debe impedir usar
# el programa), encendido en `make pruebas` y `make test`.
AVISOS_ERRORES ?= OFF
# Los mk/*.mk agregan objetivos y pasos de prueba (PRUEBAS_EXTRA). Se nombran uno por uno: si
# faltara uno, make se detiene en vez de correr `make test` sin ese paso.
PRUEBAS_EXTRA :=

.PHONY: all deps configurar compilar run test pruebas formato formato-revisar limpiar

all: compilar

include mk/capturas.mk mk/fuzz.mk mk/sanitizers.mk mk/windows.mk

deps:
	@bash scripts/instalar-dependencias

configurar: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVELKOR_AVISOS_ERRORES=$(AVISOS_ERRORES) $(CMAKE_FLAGS) >/dev/null

compilar: configurar
	@cmake --build $(BUILD) -j $(JOBS)

run: compilar
	@bash scripts/ejecutar $(BUILD)

pruebas test: AVISOS_ERRORES = ON

pruebas: compilar
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 \
	    ctest --output-on-failure --no-tests=error -j $(JOBS)

test: formato-revisar pruebas $(PRUEBAS_EXTRA)

formato:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Falla si algún .cpp/.h del repositorio se aparta de .clang-format (`make formato` lo arregla).
formato-revisar: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

limpiar:
	@rm -rf $(BUILD) build-*

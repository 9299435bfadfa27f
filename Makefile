# Envoltorio delgado sobre CMake. `make run` y `make test` hacen toda la preparación.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=
# Otros mk/*.mk agregan objetivos y pasos de prueba (PRUEBAS_EXTRA).
PRUEBAS_EXTRA :=

.PHONY: all deps configurar compilar run test pruebas formato limpiar

all: compilar

-include mk/*.mk

deps:
	@bash scripts/instalar-dependencias

configurar: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

compilar: configurar
	@cmake --build $(BUILD) -j $(JOBS)

run: compilar
	@bash scripts/ejecutar $(BUILD)

pruebas: compilar
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 \
	    ctest --output-on-failure -j $(JOBS)

test: pruebas $(PRUEBAS_EXTRA)

formato:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

limpiar:
	@rm -rf $(BUILD) build-*

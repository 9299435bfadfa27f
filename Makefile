# Envoltorio delgado sobre CMake. `make run` y `make test` hacen toda la preparación.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configurar compilar run test test-nucleo fuzz capturas formato limpiar

all: compilar

deps:
	@bash scripts/instalar-dependencias

configurar: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

compilar: configurar
	@cmake --build $(BUILD) -j $(JOBS)

run: compilar
	@bash scripts/ejecutar $(BUILD)

test: compilar
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 \
	    ctest --output-on-failure -j $(JOBS)

formato:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

limpiar:
	@rm -rf $(BUILD) build-*

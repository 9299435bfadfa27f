# `make fuzz`: construye con clang los objetivos de libFuzzer (fuzz/fuzz_*.cpp) en
# build-fuzz/ y corre cada uno FUZZ_SEGUNDOS segundos desde las semillas de fuzz/corpus/.
# Lo que encuentre queda en build-fuzz/hallazgos/<objetivo>/; el corpus que crece, en
# build-fuzz/corpus/<objetivo>/ (fuera del repositorio).
# `make test` compila y enlaza cada objetivo (fuzz-compilar) sin correrlo, para que un cambio
# del núcleo que clang no acepta se vea en el momento.
FUZZ_SEGUNDOS ?= 60
BUILD_FUZZ ?= build-fuzz
# Del CMAKE_FLAGS de g++ solo sirve el lanzador (ccache).
VF_CMAKE_FLAGS := $(filter -DCMAKE_CXX_COMPILER_LAUNCHER=% -DCMAKE_C_COMPILER_LAUNCHER=%,$(CMAKE_FLAGS))

.PHONY: fuzz fuzz-compilar
PRUEBAS_EXTRA += fuzz-compilar

fuzz-compilar: deps
	@cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DVELKOR_FUZZ=ON -DVELKOR_GUI=OFF -DVELKOR_BENCH=OFF -DBUILD_TESTING=OFF \
	    -DVELKOR_AVISOS_ERRORES=OFF $(VF_CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_todos

fuzz: fuzz-compilar
	@bash fuzz/correr $(BUILD_FUZZ) $(FUZZ_SEGUNDOS)

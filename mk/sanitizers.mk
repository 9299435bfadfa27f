# Paso de `make test`: el núcleo y sus pruebas compilados con AddressSanitizer y
# UndefinedBehaviorSanitizer en build-asan/ (sin ventanas: todas las pruebas son del núcleo).
# Cualquier informe de un sanitizador hace fallar la prueba que lo produjo (UBSan no se
# recupera: -fno-sanitize-recover=all; LeakSanitizer falla al salir).
BUILD_ASAN ?= build-asan
# Pruebas que no ganan nada bajo ASan y tardan mucho: las que abren el libro en LibreOffice
# (el código propio que recorren ya lo ejercitan las demás).
ASAN_EXCLUIR ?= LibreOffice
ASAN_OPTIONS_PRUEBAS ?= halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
UBSAN_OPTIONS_PRUEBAS ?= halt_on_error=1:print_stacktrace=1

# -O1 -g1 compila en la mitad de tiempo que -O2 -g (con ASan, gtest pesa mucho) y da pilas
# con archivo y línea; sin NDEBUG, los assert también cuentan.
ASAN_BANDERAS ?= -O1 -g1

PRUEBAS_EXTRA += pruebas-asan

.PHONY: pruebas-asan

pruebas-asan: deps
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(ASAN_BANDERAS)" -DVELKOR_SANITIZERS=ON \
	    -DVELKOR_GUI=OFF -DVELKOR_BENCH=OFF -DVELKOR_AVISOS_ERRORES=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=$(ASAN_OPTIONS_PRUEBAS) UBSAN_OPTIONS=$(UBSAN_OPTIONS_PRUEBAS) \
	    LANG=C.UTF-8 LC_ALL=C.UTF-8 ctest --output-on-failure --no-tests=error -j $(JOBS) \
	    -E '$(ASAN_EXCLUIR)'

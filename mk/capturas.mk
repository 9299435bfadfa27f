# make capturas: imágenes PNG de las ventanas en $(BUILD)/capturas, sin pantalla
# (plataforma offscreen). No forma parte de make test.
.PHONY: capturas
capturas: configurar
	@cmake --build $(BUILD) -j $(JOBS) --target velkor-capturas recursos
	@mkdir -p $(BUILD)/capturas
	@QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 \
	    $(BUILD)/velkor-capturas $(BUILD)/capturas $(firstword $(wildcard ejemplos/*.xlsx))

// velkor-lote: la corrida del programa de escritorio sobre muchos reportes, sin ventanas.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "lote/filtro_errores.h"
#include "lote/lote.h"
#include "lote/modos.h"
#include "sistema/plataforma.h"
#include "sistema/version.h"

int main(int argc, char** argv) {
    using namespace velkor::lote;
    // Rutas y líneas en UTF-8 también en Windows (→, ñ, letras fuera de la página ANSI); la
    // consola recupera su página de códigos al salir por cualquier camino de main.
    const velkor::sistema::ConsolaUtf8 consola;
    try {
        const Opciones opciones = leer_opciones(velkor::sistema::argumentos_utf8(argc, argv));
        if (opciones.ayuda) {
            std::cout << texto_ayuda();
            return 0;
        }
        if (opciones.version) {
            std::cout << "velkor-lote " << velkor::kVersionPrograma << '\n';
            return 0;
        }
        // Desde aquí y hasta el final, las líneas en inglés que libxlsxwriter imprime por su
        // cuenta no llegan a la consola: cada fallo ya se dice en español.
        FiltroErrores filtro;
        const int estado = ejecutar_lote(opciones);
        // Con un fallo, su mensaje ya lo dice; sin fallos, algún libro escrito llevó un aviso.
        if (filtro.terminar() > 0 && estado == 0)
            std::cerr << "velkor-lote: aviso: la biblioteca que escribe los libros dio avisos "
                         "internos; abra los libros escritos para revisarlos.\n";
        return estado;
    } catch (const ErrorUso& e) {
        std::cerr << "velkor-lote: " << e.what()
                  << "\nUse «velkor-lote --help» para ver cómo se usa.\n";
        return 2;
    } catch (const std::bad_alloc& e) {
        std::cerr << "velkor-lote: " << describir_fallo(e) << ".\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "velkor-lote: error inesperado: " << e.what() << '\n';
        return 1;
    }
}

// La copia del reporte llenada en otro hilo mientras se llenan las hojas 1 y 2: el libro sale
// igual byte a byte que llenando las tres en orden, los avisos son los mismos, y un fallo de
// otra hoja o de un temporal escrito desde el otro hilo hace fallar el guardado.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "contenido_xlsx.h"
#include "escritura/guardado.h"
#include "libro/interno.h"
#include "libro/libro.h"
#include "reporte/reporte.h"

using prueba::CarpetaTemporal;
using prueba::celda_texto;

namespace {

const velkor::reporte::InfoContribuyente kInfo{"ANA MARÍA PÉREZ & CÍA", "52123456", 2024};

// Registros de varios documentos, grupos y subgrupos: las hojas 1 y 2 usan casi todos los
// formatos del libro, en un orden que depende de sus filas, y tardan en llenarse lo bastante
// para que la copia en el otro hilo escriba sus primeras filas mientras tanto.
const std::vector<velkor::clasificacion::RegistroProcesado> kBase = {
    {"Banco Uno", "Saldo cuenta", 1500.25, "Certificado bancario", "Activos", "Bancos", ""},
    {"Alcaldía", "Impuesto predial", 320, "Recibo predial", "Patrimonio", "Inmuebles",
     "Matrícula 50C-1"},
    {"EPS Sana", "Aportes salud", 90, "Certificado de aportes a seguridad social", "Deducciones",
     "Salud", ""},
    {"Banco Dos", "Intereses", -12.5, "Certificado bancario", "Ingresos", "Rendimientos", ""},
    {"Sin clase", "Otro", 7, "N/A", "N/A", "N/A", ""},
};

const std::vector<velkor::clasificacion::RegistroProcesado> kRegistros = [] {
    std::vector<velkor::clasificacion::RegistroProcesado> r;
    for (int i = 0; i < 600; ++i)
        for (velkor::clasificacion::RegistroProcesado x : kBase) {
            x.tercero += " " + std::to_string(i % 97);
            x.valor += i;
            r.push_back(std::move(x));
        }
    return r;
}();

std::string fila(int r, const std::string& celdas) {
    return "<row r=\"" + std::to_string(r) + "\">" + celdas + "</row>";
}
std::string celda(const std::string& ref, const std::string& atributos, const std::string& dentro) {
    return "<c r=\"" + ref + "\"" + atributos + ">" + dentro + "</c>";
}

// Un reporte de `filas` filas con textos, números, booleanos y errores; con `fila_con_fecha`,
// una sola fecha, en esa fila.
std::string filas_grandes(int filas, int fila_con_fecha = 0) {
    std::string datos = fila(1, celda_texto("A1", "NIT") + celda_texto("B1", "Tercero") +
                                    celda_texto("C1", "Valor") + celda_texto("D1", "Activo"));
    for (int r = 2; r <= filas; ++r) {
        const std::string n = std::to_string(r);
        datos +=
            fila(r, celda("A" + n, "", "<v>" + std::to_string(800000000 + r % 977) + "</v>") +
                        celda_texto("B" + n, "Tercero número " + std::to_string(r % 431)) +
                        celda("C" + n, "", "<v>" + std::to_string(r * 1.25) + "</v>") +
                        celda("D" + n, " t=\"b\"", r % 3 ? "<v>1</v>" : "<v>0</v>") +
                        (r % 101 == 0 ? celda("E" + n, " t=\"e\"", "<v>#REF!</v>") : "") +
                        (r == fila_con_fecha ? celda("F" + n, " s=\"1\"", "<v>45292.5</v>") : ""));
    }
    return datos;
}

struct Reporte {
    std::string nombre;
    std::string datos;
    std::string despues_de_datos;
    bool en_otro_hilo;  // lo que se espera de CopiaEnOtroHilo::posible
};

const std::vector<Reporte>& reportes() {
    static const std::vector<Reporte> r = {
        {"textos, números, booleanos y errores",
         fila(1, celda_texto("A1", "Título largo del reporte de exógena")) +
             fila(2, celda("A2", "", "<v>1234.5</v>") + celda("B2", " t=\"b\"", "<v>1</v>") +
                         celda("C2", " t=\"e\"", "<v>#N/A</v>") +
                         celda("D2", " t=\"e\"", "<v>#DIV/0!</v>") +
                         celda("E2", " t=\"e\"", "<v>HYPERLINK(\"x\")</v>") +
                         celda("F2", "", "<f>1+1</f><v>2</v>") + celda_texto("G2", "=SUM(A1:A2)") +
                         celda("H2", " t=\"inlineStr\"", "<is><t>a_x0000_b_x0041_</t></is>") +
                         celda("I2", "", "<v>12345678901234567890</v>") +
                         celda_texto("J2", "  espacios  ")) +
             fila(70000, celda("XFD70000", "", "<v>7</v>")),
         "", true},
        {"con fecha y hora",
         fila(1, celda_texto("A1", "Fechas")) +
             fila(2, celda("A2", " s=\"1\"", "<v>45292.5</v>") +
                         celda("B2", " s=\"2\"", "<v>0.75</v>") + celda("C2", "", "<v>3</v>")) +
             fila(3, celda("B3", " s=\"2\"", "<v>0.5</v>")) + fila(4, celda_texto("A4", "fin")),
         "", false},
        {"rangos combinados",
         fila(1, celda_texto("A1", "Título") + celda_texto("B1", "oculto")) +
             fila(2, celda_texto("A2", "oculto") + celda_texto("C2", "visible")) +
             fila(3, celda_texto("D3", "suelta")),
         "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"D3:E4\"/>"
         "</mergeCells>",
         true},
        {"valor rechazado de 40.000 caracteres",
         fila(1, celda_texto("A1", "antes")) +
             fila(2, celda_texto("A2", "uno") + celda_texto("B2", std::string(40000, 'x'))) +
             fila(3, celda_texto("A3", "nunca")),
         "", true},
        {"hoja vacía", "", "", true},
        {"20.000 filas", filas_grandes(20000), "", true},
        {"20.000 filas y una fecha en la 3", filas_grandes(20000, 3), "", false},
        {"20.000 filas y una fecha en la última", filas_grandes(20000, 20000), "", false},
    };
    return r;
}

// Las partes bajo xl/ (docProps lleva la hora del guardado) y los avisos de la copia.
struct Libro {
    std::vector<std::pair<std::string, std::string>> partes;
    std::vector<std::string> avisos;
    bool operator==(const Libro&) const = default;
};

// Al fallar, cada parte con su tamaño, y los avisos.
void PrintTo(const Libro& l, std::ostream* os) {
    for (const auto& [nombre, contenido] : l.partes)
        *os << nombre << " (" << contenido.size() << " bytes) ";
    for (const std::string& aviso : l.avisos) *os << "| " << aviso;
}

Libro partes_xl(const std::string& ruta, std::vector<std::string> avisos) {
    Libro r{{}, std::move(avisos)};
    for (const std::string& nombre : prueba::partes_del_zip(ruta))
        if (nombre.rfind("xl/", 0) == 0)
            r.partes.emplace_back(nombre, prueba::leer_parte(ruta, nombre));
    return r;
}

Libro escribir_libro(const std::string& salida, const std::string& reporte,
                     const velkor::reporte::CopiaReporte* copia, bool aparte,
                     std::size_t tope_temporales) {
    std::vector<std::string> avisos;
    velkor::escritura::guardar_libro(
        salida, true,
        [&](lxw_workbook* w) {
            avisos =
                velkor::libro::llenar_libro_maestro(w, reporte, kInfo, kRegistros, copia, aparte);
        },
        {}, tope_temporales);
    return partes_xl(salida, std::move(avisos));
}

}  // namespace

// Para cada reporte, el libro con la copia en otro hilo es el de las tres hojas en orden: con
// los temporales en memoria, todos en archivo (los dos hilos crean archivos a la vez) y con un
// tope que se acaba a mitad (los dos hilos compiten por él). Con fechas, o con una lectura que
// no guardó los valores, la copia va en orden y el libro es el mismo.
TEST(CopiaEnHilo, ElLibroEsElMismoQueLlenandoEnOrden) {
    CarpetaTemporal c;
    const std::string salida = c.archivo("libro.xlsx");
    for (const Reporte& rep : reportes()) {
        SCOPED_TRACE(rep.nombre);
        const std::string ruta = c.archivo("reporte.xlsx");
        prueba::escribir_reporte(ruta, {{"Datos", rep.datos}}, 0, rep.despues_de_datos);
        const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(ruta);
        ASSERT_TRUE(leido.copia.con_valores());
        EXPECT_EQ(velkor::libro::CopiaEnOtroHilo::posible(&leido.copia), rep.en_otro_hilo);

        const Libro esperado = escribir_libro(salida, ruta, &leido.copia, false,
                                              velkor::escritura::kTopeTemporalesEnMemoria);
        ASSERT_EQ(esperado.partes.size(), 7u);  // libro, relaciones, tres hojas, tema, estilos
        EXPECT_EQ(esperado.avisos.size(), rep.nombre.rfind("valor rechazado", 0) == 0 ? 1u : 0u);
        for (const std::size_t tope :
             {velkor::escritura::kTopeTemporalesEnMemoria, std::size_t{0}, std::size_t{150000}}) {
            SCOPED_TRACE(tope);
            EXPECT_EQ(escribir_libro(salida, ruta, &leido.copia, true, tope), esperado);
        }
        // El camino de todos los programas.
        EXPECT_EQ(partes_xl(salida, velkor::libro::generar_excel_maestro(ruta, kInfo, kRegistros,
                                                                         salida, &leido.copia)),
                  esperado);
        // Sin los valores en memoria la copia relee el reporte, en orden.
        const velkor::reporte::LecturaReporte sin_valores = velkor::reporte::leer_reporte(ruta, 40);
        if (!sin_valores.copia.con_valores()) {
            EXPECT_FALSE(velkor::libro::CopiaEnOtroHilo::posible(&sin_valores.copia));
            EXPECT_EQ(escribir_libro(salida, ruta, &sin_valores.copia, true, 0), esperado);
        }
        EXPECT_EQ(prueba::archivos_de(c.ruta()),
                  (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
    }
}

// Una hoja 2 que no se puede escribir (un grupo de 40.000 caracteres) hace fallar el guardado
// con el mismo mensaje aunque la copia se esté escribiendo en el otro hilo: se espera al hilo,
// el archivo anterior no se toca y no queda nada en la carpeta.
TEST(CopiaEnHilo, UnaHojaQueFallaEsperaAlHiloYFallaIgual) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("reporte.xlsx");
    prueba::escribir_reporte(ruta, {{"Datos", filas_grandes(20000)}});
    const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(ruta);
    ASSERT_TRUE(velkor::libro::CopiaEnOtroHilo::posible(&leido.copia));
    std::vector<velkor::clasificacion::RegistroProcesado> registros = kRegistros;
    registros.push_back({"Banco", "Saldo", 1, "Certificado", std::string(40000, 'g'), "s", ""});
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");

    auto mensaje = [&](const velkor::reporte::CopiaReporte* copia) {
        try {
            velkor::libro::generar_excel_maestro(ruta, kInfo, registros, salida, copia);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("se dio por guardado");
    };
    const std::string en_orden = mensaje(nullptr);
    EXPECT_NE(en_orden.find("de la hoja «Grupos y Subgrupos»: el texto supera"), std::string::npos)
        << en_orden;
    EXPECT_EQ(mensaje(&leido.copia), en_orden);
    EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
}

#ifdef __linux__
// Un temporal que deja de crecer mientras el otro hilo escribe la copia en él (el límite de
// tamaño de archivo del proceso, con todos los temporales en archivo) hace fallar el guardado
// con el motivo, aunque libxlsxwriter no lo vea. Las hojas 1 y 2 son pequeñas: el que falla es
// el de la copia.
TEST(CopiaEnHilo, UnTemporalQueFallaEnElOtroHiloHaceFallarElGuardado) {
    CarpetaTemporal c;
    const std::string ruta = c.archivo("reporte.xlsx");
    prueba::escribir_reporte(ruta, {{"Datos", filas_grandes(20000)}});
    const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(ruta);
    ASSERT_TRUE(velkor::libro::CopiaEnOtroHilo::posible(&leido.copia));
    const std::string salida = c.archivo("libro.xlsx");
    prueba::escribir_archivo(salida, "libro anterior");
    const std::string mensaje = prueba::mensaje_con_tope_de_archivo(
        256 * 1024, [&] { escribir_libro(salida, ruta, &leido.copia, true, 0); });
    EXPECT_EQ(mensaje,
              "el libro quedó incompleto al escribirlo (¿falta espacio en el disco?) y no se usó; "
              "el archivo anterior no se tocó. Detalle: no se pudo escribir un archivo de trabajo "
              "en la carpeta «" +
                  c.ruta() + "»: el archivo es demasiado grande");
    EXPECT_EQ(prueba::leer_archivo(salida), "libro anterior");
    EXPECT_EQ(prueba::archivos_de(c.ruta()),
              (std::vector<std::string>{"libro.xlsx", "reporte.xlsx"}));
}
#endif

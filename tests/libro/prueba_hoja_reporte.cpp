// Hoja "Reporte Original DIAN": valores de la hoja activa con su tipo, anchos de columna y
// el bloque protegido que deja una línea en la salida estándar.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "contenido_xlsx.h"
#include "escritura/guardado.h"
#include "libro/interno.h"
#include "libro/libro.h"
#include "texto/texto.h"

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::celda_texto;
using velkor::xlsx::TipoValor;

namespace {

const std::vector<velkor::clasificacion::RegistroProcesado> kRegistros = {
    {"Banco", "Saldo", 10, "Certificado", "Activos", "Bancos", ""}};

struct Resultado {
    std::string salida;
    std::string avisos;
};

Resultado escribir(const CarpetaTemporal& c, const std::string& reporte) {
    Resultado r{c.archivo("libro.xlsx"), ""};
    // Cada aviso como la línea que el programa muestra.
    for (const std::string& aviso :
         velkor::libro::generar_excel_maestro(reporte, {}, kRegistros, r.salida))
        r.avisos += aviso + "\n";
    return r;
}

std::string fila(int r, const std::string& celdas) {
    return "<row r=\"" + std::to_string(r) + "\">" + celdas + "</row>";
}
std::string celda(const std::string& ref, const std::string& atributos, const std::string& dentro) {
    return "<c r=\"" + ref + "\"" + atributos + ">" + dentro + "</c>";
}

TEST(HojaReporte, CopiaLaHojaActivaConCadaTipoDeValor) {
    CarpetaTemporal c;
    const std::string reporte = c.archivo("reporte.xlsx");
    const std::string datos =
        fila(1, celda_texto("A1", "T\u00edtulo del reporte")) +
        fila(2,
             celda_texto("A2", "=SUM(A1:A2)") + celda("B2", "", "<v>1234.5</v>") +
                 celda("C2", "", "<v>42</v>") + celda("D2", " t=\"b\"", "<v>1</v>") +
                 celda("E2", " t=\"b\"", "<v>0</v>") + celda("F2", " s=\"1\"", "<v>45292.5</v>") +
                 celda("G2", " s=\"2\"", "<v>0.75</v>") + celda("H2", " t=\"e\"", "<v>#N/A</v>") +
                 celda("I2", " t=\"e\"", "<v>HYPERLINK(\"http://x\")</v>") +
                 celda("J2", "", "<f>1+1</f><v>2</v>") + celda("K2", "", "<f>1+1</f>") +
                 celda_texto("L2", "") + celda("M2", "", "<v>0</v>") +
                 celda("N2", " t=\"str\"", "<f>\"=\"&amp;\"hola\"</f><v>=hola</v>") +
                 celda("O2", " t=\"inlineStr\"", "<is><t>a_x005F_x0041_b</t></is>") +
                 celda("P2", " t=\"e\"", "<v>#DIV/0!</v>") +
                 celda("Q2", " t=\"inlineStr\"", "<is><t>a_x0000_b</t></is>"));
    prueba::escribir_reporte(
        reporte,
        {{"Portada", fila(1, celda_texto("A1", "no es la hoja activa"))}, {"Datos", datos}}, 1,
        "<mergeCells count=\"1\"><mergeCell ref=\"A1:D1\"/></mergeCells>");
    const Resultado r = escribir(c, reporte);
    EXPECT_EQ(r.avisos, "");

    ASSERT_EQ(prueba::nombres_de_hojas(r.salida),
              (std::vector<std::string>{"Documentos a solicitar", "Grupos y Subgrupos",
                                        "Reporte Original DIAN"}));
    const auto h = prueba::leer_hoja(r.salida, 2);
    struct Esperado {
        std::uint32_t fila, col;
        TipoValor tipo;
        std::string texto;
        double numero;
    };
    const std::vector<Esperado> esperados = {
        {1, 1, TipoValor::texto, "T\u00edtulo del reporte", 0},
        {2, 1, TipoValor::texto, "=SUM(A1:A2)", 0},
        {2, 2, TipoValor::numero, "", 1234.5},
        {2, 3, TipoValor::numero, "", 42},
        {2, 4, TipoValor::booleano, "", 1},
        {2, 5, TipoValor::booleano, "", 0},
        {2, 6, TipoValor::fecha_hora, "", 45292.5},
        {2, 7, TipoValor::fecha_hora, "", 0.75},
        // Error como fórmula del literal, cuyo resultado guardado es el mismo literal.
        {2, 8, TipoValor::texto, "#N/A", 0},
        // Un "error" que no es un literal conocido se copia como texto, nunca como fórmula.
        {2, 9, TipoValor::texto, "HYPERLINK(\"http://x\")", 0},
        {2, 10, TipoValor::numero, "", 2},
        {2, 13, TipoValor::numero, "", 0},
        {2, 14, TipoValor::texto, "=hola", 0},
        {2, 15, TipoValor::texto, "a_x0041_b", 0},
        {2, 16, TipoValor::texto, "#DIV/0!", 0},
        // Un NUL (escapado en el archivo) no corta el texto.
        {2, 17, TipoValor::texto, std::string("a\0b", 3), 0},
    };
    for (const auto& e : esperados) {
        SCOPED_TRACE(std::to_string(e.fila) + "," + std::to_string(e.col));
        const auto* v = h.valor(e.fila, e.col);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->tipo, e.tipo);
        if (e.tipo == TipoValor::texto)
            EXPECT_EQ(v->texto, e.texto);
        else
            EXPECT_EQ(v->numero, e.numero);
    }
    EXPECT_TRUE(h.valor(2, 7)->solo_hora);
    EXPECT_FALSE(h.valor(2, 6)->solo_hora);
    EXPECT_EQ(h.valores.size(), esperados.size()) << "celdas de más: B1..D1, K2 o L2";
    EXPECT_TRUE(h.resumen.combinados.empty());

    // En el XML: textos como texto en línea, errores como fórmula, formatos solo en fechas.
    const auto libro = prueba::inspeccionar(r.salida);
    const auto& x = libro.hoja("Reporte Original DIAN");
    for (std::uint32_t col : {1u, 9u, 14u}) {
        EXPECT_EQ(x.celda(2, col)->tipo, "inlineStr") << col;
        EXPECT_FALSE(x.celda(2, col)->formula.has_value()) << col;
    }
    ASSERT_TRUE(x.celda(2, 8)->formula.has_value());
    EXPECT_EQ(*x.celda(2, 8)->formula, "#N/A");
    EXPECT_EQ(*x.celda(2, 16)->formula, "#DIV/0!");
    EXPECT_FALSE(x.celda(2, 10)->formula.has_value());
    EXPECT_EQ(libro.estilo_de(x, 2, 6).formato_numero, "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(libro.estilo_de(x, 2, 7).formato_numero, "hh:mm:ss");
    for (std::uint32_t col : {1u, 2u, 3u, 4u}) EXPECT_EQ(x.celda(2, col)->estilo, 0) << col;
}

TEST(HojaReporte, AnchosPorLasFilas1a40) {
    CarpetaTemporal c;
    const std::string reporte = c.archivo("reporte.xlsx");
    auto repetir = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string datos =
        fila(1, celda_texto("A1", "12345678") + celda_texto("B1", repetir("x", 20)) +
                    celda_texto("C1", repetir("y", 70)) + celda_texto("D1", "abc") +
                    celda("E1", "", "<v>0</v>") + celda_texto("F1", "123456789") +
                    celda_texto("G1", "      abcd") + celda("H1", "", "<v>1234.5</v>") +
                    celda_texto("I1", repetir("\u00f1", 20)) +
                    celda("J1", " s=\"1\"", "<v>45292.5</v>") +
                    celda("K1", " t=\"b\"", "<v>1</v>")) +
        fila(2, celda("E2", "", "<v>0</v>")) + fila(40, celda_texto("B40", repetir("z", 22))) +
        fila(41, celda_texto("D41", repetir("w", 100)) + celda_texto("L41", repetir("v", 30)));
    prueba::escribir_reporte(reporte, {{"Hoja", datos}});
    const Resultado r = escribir(c, reporte);
    EXPECT_EQ(r.avisos, "");
    const auto libro = prueba::inspeccionar(r.salida);
    const auto& x = libro.hoja("Reporte Original DIAN");
    const std::vector<double> esperados = {12, 25, 60, 12, 12, 12, 13, 12, 23, 22, 12, 12};
    for (std::uint32_t col = 1; col <= esperados.size(); ++col) {
        SCOPED_TRACE(col);
        ASSERT_TRUE(x.ancho(col).has_value());
        EXPECT_EQ(*x.ancho(col), esperados[col - 1]);
    }
    EXPECT_FALSE(x.ancho(13).has_value());
    // La fila 41 se copia aunque no cuente para el ancho.
    EXPECT_EQ(prueba::leer_hoja(r.salida, 2).texto(41, 4), repetir("w", 100));
}

TEST(HojaReporte, HojaActivaVaciaDaHojaSinValoresYColumnaAde12) {
    CarpetaTemporal c;
    const std::string reporte = c.archivo("reporte.xlsx");
    prueba::escribir_reporte(reporte, {{"Vac\u00eda", ""}});
    const Resultado r = escribir(c, reporte);
    EXPECT_EQ(r.avisos, "");
    const auto libro = prueba::inspeccionar(r.salida);
    ASSERT_EQ(libro.hojas.size(), 3u);
    const auto& x = libro.hoja("Reporte Original DIAN");
    EXPECT_TRUE(x.celdas.empty());
    EXPECT_EQ(x.anchos_por_columna, (std::vector<std::pair<std::uint32_t, double>>{{1, 12}}));
}

// Un reporte que ya no se puede leer deja el libro con dos hojas y una sola línea en la
// salida estándar; la llamada termina bien.
TEST(HojaReporte, ReporteIlegibleDaDosHojasYUnaLinea) {
    struct Caso {
        const char* nombre;
        void (*preparar)(const std::string& ruta);
    };
    const std::vector<Caso> casos = {
        {"borrado después de cargarlo", [](const std::string&) {}},
        {"reemplazado por algo que no es un libro",
         [](const std::string& ruta) { prueba::escribir_archivo(ruta, "esto no es un zip"); }},
        {"hoja dañada después de las primeras filas",
         [](const std::string& ruta) {
             prueba::escribir_reporte(
                 ruta,
                 {{"H", fila(1, celda_texto("A1", "bien")) + fila(2, celda("A2", "", "<v>1</v>")) +
                            fila(3, celda("A3", "", "<v>no es n\u00famero</v>"))}});
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        const std::string reporte = c.archivo("reporte.xlsx");
        caso.preparar(reporte);
        const Resultado r = escribir(c, reporte);
        EXPECT_EQ(prueba::nombres_de_hojas(r.salida),
                  (std::vector<std::string>{"Documentos a solicitar", "Grupos y Subgrupos"}));
        const std::string prefijo = "Error al duplicar original: ";
        EXPECT_EQ(r.avisos.rfind(prefijo, 0), 0u) << r.avisos;
        EXPECT_GT(r.avisos.size(), prefijo.size() + 1);
        EXPECT_EQ(std::count(r.avisos.begin(), r.avisos.end(), '\n'), 1);
        EXPECT_EQ(r.avisos.back(), '\n');
        // Las dos primeras hojas siguen completas.
        EXPECT_EQ(prueba::leer_hoja(r.salida, 1).texto(7, 2), "Banco");
    }
}

// Un valor que el escritor rechaza (texto de más de 32.767 caracteres) corta la copia: la
// hoja queda con lo copiado antes y con los anchos por omisión. También cuando es la primera
// celda de su fila: esa fila no llega a la hoja y el libro se guarda igual.
TEST(HojaReporte, ValorRechazadoDejaCopiaParcialSinAnchos) {
    for (const bool primera_de_su_fila : {false, true}) {
        SCOPED_TRACE(primera_de_su_fila ? "primera celda de su fila" : "tras otra celda");
        CarpetaTemporal c;
        const std::string reporte = c.archivo("reporte.xlsx");
        const std::string largo(40000, 'x');
        const std::string fila3 = primera_de_su_fila
                                      ? celda_texto("A3", largo) + celda_texto("C3", "después")
                                      : celda_texto("A3", "antes") + celda_texto("B3", largo) +
                                            celda_texto("C3", "después");
        prueba::escribir_reporte(
            reporte,
            {{"H", fila(1, celda_texto("A1", "uno")) + fila(2, celda("B2", "", "<v>2</v>")) +
                       fila(3, fila3) + fila(4, celda_texto("A4", "nunca"))}});
        const Resultado r = escribir(c, reporte);
        EXPECT_NE(r.avisos.find("Error al duplicar original: "), std::string::npos);
        EXPECT_NE(r.avisos.find(primera_de_su_fila ? "A3" : "B3"), std::string::npos) << r.avisos;
        EXPECT_NE(r.avisos.find("32.767"), std::string::npos) << r.avisos;
        const auto libro = prueba::inspeccionar(r.salida);
        ASSERT_EQ(libro.hojas.size(), 3u);
        const auto& x = libro.hoja("Reporte Original DIAN");
        EXPECT_TRUE(x.anchos_por_columna.empty());
        const auto h = prueba::leer_hoja(r.salida, 2);
        EXPECT_EQ(h.texto(1, 1), "uno");
        EXPECT_EQ(h.texto(2, 2), "2");
        if (primera_de_su_fila)
            EXPECT_EQ(h.valor(3, 1), nullptr);
        else
            EXPECT_EQ(h.texto(3, 1), "antes");
        EXPECT_EQ(h.valor(4, 1), nullptr);
        EXPECT_EQ(h.valor(3, 3), nullptr);
    }
}

// Bajo un rango combinado solo la celda superior izquierda tiene valor: lo que un archivo
// guarde en las demás no se copia ni cuenta para el ancho.
TEST(HojaReporte, LasCeldasQueEscondeUnRangoCombinadoNoSeCopianNiMiden) {
    CarpetaTemporal c;
    const std::string reporte = c.archivo("reporte.xlsx");
    const std::string largo(50, 'x');
    const std::string datos =
        fila(1, celda_texto("A1", "T\u00edtulo") + celda_texto("B1", "oculto B1") +
                    celda_texto("C1", largo) + celda("D1", "", "<v>4</v>")) +
        fila(3, celda_texto("A3", "arriba") + celda_texto("E3", "libre")) +
        fila(4, celda_texto("A4", "oculto A4") + celda_texto("B4", "visible B4")) +
        fila(5, celda("A5", " t=\"b\"", "<v>1</v>")) +
        fila(50, celda_texto("F50", "esquina") + celda_texto("G50", "oculto G50")) +
        fila(51, celda_texto("F51", "oculto F51") + celda_texto("H51", "fuera"));
    prueba::escribir_reporte(reporte, {{"Hoja", datos}}, 0,
                             "<mergeCells count=\"4\"><mergeCell ref=\"A1:D1\"/>"
                             "<mergeCell ref=\"A3:A5\"/><mergeCell ref=\"F50:G51\"/>"
                             "<mergeCell ref=\"E3\"/></mergeCells>");
    const Resultado r = escribir(c, reporte);
    EXPECT_EQ(r.avisos, "");
    const auto h = prueba::leer_hoja(r.salida, 2);
    std::vector<std::string> copiadas;
    for (const auto& [pos, v] : h.valores)
        copiadas.push_back(velkor::xlsx::letras_de_columna(pos.second) + std::to_string(pos.first) +
                           "=" + h.texto(pos.first, pos.second));
    EXPECT_EQ(copiadas, (std::vector<std::string>{"A1=T\u00edtulo", "A3=arriba", "E3=libre",
                                                  "B4=visible B4", "F50=esquina", "H51=fuera"}));
    // C1 (50 caracteres) está escondida: su columna queda en el mínimo.
    const auto libro = prueba::inspeccionar(r.salida);
    const auto& x = libro.hoja("Reporte Original DIAN");
    ASSERT_TRUE(x.ancho(3).has_value());
    EXPECT_EQ(*x.ancho(3), 12);
    EXPECT_EQ(*x.ancho(2), 13) << "B4 sí cuenta";
}

}  // namespace

namespace {

// La hoja 3 (su XML) y el aviso de la copia escrita desde `leida`, o leyendo `ruta` aquí.
std::pair<std::string, std::string> copia_de(const CarpetaTemporal& c, const std::string& ruta,
                                             std::size_t tope,
                                             const velkor::reporte::CopiaReporte* leida) {
    const std::string salida = c.archivo("copia.xlsx");
    std::string aviso;
    velkor::escritura::guardar_libro(salida, true, [&](lxw_workbook* w) {
        const auto estilos = velkor::escritura::crear_estilos(w);
        aviso = velkor::libro::copiar_reporte_original(w, estilos, ruta, "Ana", tope, leida)
                    .value_or("");
    });
    return {prueba::leer_parte(salida, "xl/worksheets/sheet1.xml"), aviso};
}

}  // namespace

// La copia se escribe desde lo que guardó la lectura (la de la corrida o la suya propia); si
// no cabe en el tope, relee el reporte. Todos los caminos, y el corte a mitad de la lectura,
// dan la misma hoja byte a byte y el mismo aviso.
TEST(HojaReporte, DesdeMemoriaOReleyendoLaHojaEsLaMisma) {
    CarpetaTemporal c;
    std::vector<std::pair<std::string, std::string>> reportes;
    auto agregar = [&](const std::string& nombre, const std::string& datos,
                       const std::string& despues = "") {
        const std::string ruta = c.archivo(nombre + ".xlsx");
        prueba::escribir_reporte(ruta, {{"Datos", datos}}, 0, despues);
        reportes.emplace_back(nombre, ruta);
    };
    agregar("tipos",
            fila(1, celda_texto("A1", "T\u00edtulo largo del reporte") + celda_texto("B1", "")) +
                fila(2, celda("A2", "", "<v>1234.5</v>") + celda("B2", " t=\"b\"", "<v>1</v>") +
                            celda("C2", " s=\"1\"", "<v>45292.5</v>") +
                            celda("D2", " s=\"2\"", "<v>0.75</v>") +
                            celda("E2", " t=\"e\"", "<v>#N/A</v>") +
                            celda("F2", " t=\"e\"", "<v>otro</v>") + celda("G2", "", "<f>1</f>") +
                            celda("H2", " t=\"inlineStr\"", "<is><t>a_x0000_b</t></is>") +
                            celda("I2", "", "<v>12345678901234567890</v>")) +
                fila(70000, celda("XFD70000", "", "<v>7</v>")));
    agregar("combinados",
            fila(1, celda_texto("A1", "T\u00edtulo") + celda_texto("B1", "oculto")) +
                fila(2, celda_texto("A2", "oculto") + celda_texto("C2", "visible")),
            "<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>");
    agregar("rechazado",
            fila(1, celda_texto("A1", "antes")) +
                fila(2, celda_texto("A2", "uno") + celda_texto("B2", std::string(40000, 'x'))) +
                fila(3, celda_texto("A3", "nunca")));
    for (const char* f : {"xlsx/libreoffice_varios.xlsx", "xlsx/libreoffice_1904.xlsx",
                          "xlsx/a_mano_activa_en_linea.xlsx",
                          "regresion/libro/no_caracter_ffff_solo_en_la_copia.xlsx"})
        reportes.emplace_back(f, std::string(VELKOR_DIR_FIXTURES) + "/" + f);

    for (const auto& [nombre, ruta] : reportes) {
        SCOPED_TRACE(nombre);
        const auto esperada = copia_de(c, ruta, velkor::reporte::kTopeCopiaEnMemoria, nullptr);
        EXPECT_FALSE(esperada.first.empty());
        for (const std::size_t tope :
             {velkor::reporte::kTopeCopiaEnMemoria, std::size_t{0}, std::size_t{40}}) {
            SCOPED_TRACE(tope);
            EXPECT_EQ(copia_de(c, ruta, tope, nullptr), esperada) << "leyendo aquí";
            // La lectura de la corrida con ese tope: la copia sale de ella o, si sus valores
            // no cupieron, relee el archivo.
            const velkor::reporte::LecturaReporte leido = velkor::reporte::leer_reporte(ruta, tope);
            if (tope != 40) {
                EXPECT_EQ(leido.copia.con_valores(), tope != 0);
            }
            EXPECT_EQ(copia_de(c, ruta, velkor::reporte::kTopeCopiaEnMemoria, &leido.copia),
                      esperada)
                << "desde la lectura de la corrida";
        }
        if (nombre == "rechazado") {
            EXPECT_NE(esperada.second.find("B2"), std::string::npos);
        }
    }
}

// Con la lectura de la corrida el reporte no se vuelve a abrir: aunque el archivo se borre
// o se reemplace después, la copia es el archivo tal como se leyó. Solo si sus valores no
// cupieron en memoria la copia relee el archivo, y entonces ve lo que haya.
TEST(HojaReporte, LaCopiaDeLaLecturaNoReabreElReporte) {
    struct Caso {
        const char* nombre;
        std::size_t tope;
        bool borrar;  // si no, se reemplaza por otro reporte
        bool ve_el_archivo_nuevo;
    };
    const std::vector<Caso> casos = {
        {"reemplazado, con los valores en memoria", velkor::reporte::kTopeCopiaEnMemoria, false,
         false},
        {"borrado, con los valores en memoria", velkor::reporte::kTopeCopiaEnMemoria, true, false},
        {"reemplazado, sin caber en el tope", 40, false, true},
        {"borrado, sin caber en el tope", 40, true, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal c;
        const std::string reporte = c.archivo("reporte.xlsx");
        const std::string otro = c.archivo("otro.xlsx");
        prueba::escribir_reporte(
            reporte, {{"H", fila(1, celda_texto("A1", "Reporte cargado")) +
                                fila(2, celda("B2", "", "<v>42</v>") + celda_texto("C2", "fin"))}});
        auto escribir_otro = [&](const std::string& ruta) {
            prueba::escribir_reporte(
                ruta, {{"H", fila(1, celda_texto("A1", "Otro reporte, otro ancho"))}});
        };
        escribir_otro(otro);
        // Hoja 3 y avisos del Libro Maestro de `ruta`, desde `leida` o leyendo el archivo.
        auto libro_de = [&](const std::string& ruta, const velkor::reporte::CopiaReporte* leida) {
            const std::string salida = c.archivo("libro.xlsx");
            std::string avisos;
            for (const std::string& aviso :
                 velkor::libro::generar_excel_maestro(ruta, {}, kRegistros, salida, leida))
                avisos += aviso + "\n";
            const auto hojas = prueba::nombres_de_hojas(salida);
            return std::make_pair(
                hojas.size() == 3 ? prueba::leer_parte(salida, "xl/worksheets/sheet3.xml") : "",
                avisos);
        };
        const auto del_cargado = libro_de(reporte, nullptr);
        const auto del_otro = libro_de(otro, nullptr);
        ASSERT_NE(del_cargado.first, del_otro.first);
        ASSERT_NE(del_cargado.first, "");

        const velkor::reporte::LecturaReporte leido =
            velkor::reporte::leer_reporte(reporte, caso.tope);
        if (caso.borrar)
            fs::remove(reporte);
        else
            escribir_otro(reporte);
        const auto r = libro_de(reporte, &leido.copia);
        if (caso.ve_el_archivo_nuevo && caso.borrar) {
            EXPECT_EQ(r.first, "") << "sin tercera hoja";
            EXPECT_EQ(r.second.rfind("Error al duplicar original: ", 0), 0u) << r.second;
            EXPECT_EQ(std::count(r.second.begin(), r.second.end(), '\n'), 1);
        } else {
            EXPECT_EQ(r, caso.ve_el_archivo_nuevo ? del_otro : del_cargado);
        }
    }
}

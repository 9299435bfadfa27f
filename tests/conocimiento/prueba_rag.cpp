// Base de conocimiento de conceptos: carga del índice y del motor, catálogos, agregado con
// número consecutivo y el RAG.csv que se entrega con el programa.
#include "conocimiento/rag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apoyo_comun.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"

namespace velkor {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::kEncabezadoRag;
using prueba::leer_archivo;

// Un archivo con el encabezado del programa y las líneas dadas (cada una con su CR LF).
std::string con_encabezado(const std::vector<std::string>& lineas) {
    // An empty list gives the header alone. Lines are joined as they come, without quoting, so a
    // case can hold short, long or already quoted records.
    std::string s = kEncabezadoRag;
    for (const auto& l : lineas) s += l + "\r\n";
    return s;
}

// Turns a lookup result into a value, so that a missing key shows up as a failed comparison
// against "<ninguna>" instead of a null dereference that would end the whole run.
conocimiento::EntradaRag entrada(const conocimiento::EntradaRag* e) {
    return e ? *e : conocimiento::EntradaRag{"<ninguna>", "", ""};
}

// ---------------------------------------------------------------------------------------
// Carga

// La llave con que una corrida reconoce un concepto es la del índice: lo guardado bajo ella
// se encuentra con el nombre y el detalle tal como vinieron.
TEST(LlavePar, NombreEnMayusculasYRecortadoDetalleSoloRecortadoComoEnElIndice) {
    struct Caso {
        std::string nombre, detalle, llave_nombre, llave_detalle;
    };
    // Upper-casing may change the length: "straße" becomes "STRASSE", so the key cannot be built
    // byte by byte. The detail keeps its case and its inner spaces and loses the outer ones, tabs
    // and line ends included.
    const Caso casos[] = {
        {"  banco ñandú ", " Saldo ", "BANCO ÑANDÚ", "Saldo"},
        {"straße\u00A0", "x", "STRASSE", "x"},  // mapeo completo y espacio no separable
        {"a", "\t Intereses AHORRO \r\n", "A", "Intereses AHORRO"},
        {"", "", "", ""},
    };
    for (const auto& c : casos) {
        const auto llave = conocimiento::llave_par(c.nombre, c.detalle);
        EXPECT_EQ(llave, std::make_pair(c.llave_nombre, c.llave_detalle)) << c.nombre;
        conocimiento::RagDb db;
        // Stores under the finished key and searches with the raw text. This works only if
        // normalizing a key a second time leaves it unchanged and the search applies the same
        // rules as llave_par.
        db.guardar_par(llave.first, llave.second, conocimiento::EntradaRag{"Doc", "Grupo", "Sub"});
        const conocimiento::EntradaRag* e = db.buscar_par(c.nombre, c.detalle);
        // Stops before the dereference below when the key is not found.
        ASSERT_NE(e, nullptr) << c.nombre;
        EXPECT_EQ(e->doc, "Doc");
    }
}

TEST(CargarRag, LlavePar_GanaLaUltima_LlaveDetalle_GanaLaPrimera) {
    CarpetaTemporal d;
    // Both names normalize to BANCO UNO, so the two records compete for the same pair and the same
    // detail. The pair ends with record 2 and the detail stays with record 1, which is why file
    // order matters.
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({"1;Banco Uno;Saldo;Doc A;Activos;Bancos",
                                     "2;BANCO UNO;Saldo;Doc B;Activos;Inversiones"}));
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    // Cada entrada recuerda el registro del que salió, con el nombre como se escribió.
    EXPECT_EQ(
        entrada(db.buscar_par("BANCO UNO", "Saldo")),
        (conocimiento::EntradaRag{"Doc B", "Activos", "Inversiones", {"2", "BANCO UNO", "Saldo"}}));
    EXPECT_EQ(
        entrada(db.buscar_detalle("Saldo")),
        (conocimiento::EntradaRag{"Doc A", "Activos", "Bancos", {"1", "Banco Uno", "Saldo"}}));
    // One pair plus one detail: replaced or refused entries do not add to the size.
    EXPECT_EQ(db.size(), 2u);
    // Los duplicados también entrenan.
    EXPECT_EQ(motor.numero_registros(), 2u);
}

TEST(CargarRag, ComodinDaLlaveDeDetalleYEntrenaConElDetalleSolo) {
    CarpetaTemporal d;
    // The wildcard comes first and claims the detail X. Record 2 also offers X as a detail but
    // finds it taken, so it is reachable only through its pair.
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({"1;GLOBAL;X;Doc G;Activos;Bancos",
                                     "2;BANCO UNO;X;Doc B;Pasivos;Otras Deudas"}));
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    EXPECT_EQ(entrada(db.buscar_detalle("X")).doc, "Doc G");
    EXPECT_EQ(entrada(db.buscar_par("BANCO UNO", "X")).doc, "Doc B");
    // A wildcard record stores no pair, so its name cannot be searched as if it were a real one.
    EXPECT_EQ(db.buscar_par("GLOBAL", "X"), nullptr);
    ASSERT_EQ(motor.numero_registros(), 2u);
    // The training text is the detail without the name, while the origin still keeps "GLOBAL" as
    // it was written in the file.
    EXPECT_EQ(motor.registro(0), (clasificacion::RegistroVector{
                                     "X", "Doc G", "Activos", "Bancos", {"1", "GLOBAL", "X"}}));
    EXPECT_EQ(motor.registro(1).texto_completo, "BANCO UNO X");
}

TEST(CargarRag, TamanoCuentaParesYDetallesDistintos) {
    CarpetaTemporal d;
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({"1;BANCO A;Saldo;D;G;S", "2;BANCO B;Saldo;D;G;S",
                                     "3;GLOBAL;Intereses;D;G;S"}));
    // Two pairs (BANCO A and BANCO B with Saldo) plus two details (Saldo and Intereses) make 4.
    // The second Saldo adds no detail and the wildcard adds no pair.
    EXPECT_EQ(clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv")).first.size(), 4u);
}

TEST(CargarRag, ComodinesEnCualquierCaso) {
    struct Caso {
        const char* nombre;
        bool comodin;
    };
    // The comparison takes the whole trimmed name, ignoring case: "GLOBALES" and "* *" are
    // ordinary names. Accents are not folded, so "GENÉRICO" does not match "Generico". The
    // non-breaking space counts as blank when trimming.
    const Caso casos[] = {
        {"", true},          {"GLOBAL", true},     {"global", true},      {" Todos ", true},
        {"*", true},         {"cualquiera", true}, {"Generico", true},    {"GENÉRICO", false},
        {"GLOBALES", false}, {"* *", false},       {"\xC2\xA0*\t", true}, {"BANCO", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(conocimiento::es_comodin(c.nombre), c.comodin) << c.nombre;
        CarpetaTemporal d;
        escribir_archivo(d.archivo("RAG.csv"),
                         con_encabezado({std::string("1;") + c.nombre + ";Det;D;G;S"}));
        const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
        // A wildcard leaves just the detail, 1 entry; an ordinary name leaves pair and detail, 2
        // entries. Checking this next to es_comodin shows that loading applies the same rule as
        // the function.
        EXPECT_EQ(db.size(), c.comodin ? 1u : 2u) << c.nombre;
        ASSERT_EQ(motor.numero_registros(), 1u);
        // Compares two truth values: the text must be exactly "Det" for a wildcard and must differ
        // from it otherwise, as in "BANCO Det".
        EXPECT_EQ(motor.registro(0).texto_completo == "Det", c.comodin) << c.nombre;
    }
}

TEST(CargarRag, LlavesNormalizadasYDetalleSensibleAMayusculas) {
    CarpetaTemporal d;
    // "Saldo" and "saldo" are two different details, so each record keeps its own detail key and
    // neither hides the other.
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({"1;banco a;Saldo;D1;G;S", "2;Straße;saldo;D2;G;S"}));
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    EXPECT_EQ(entrada(db.buscar_par("BANCO A", "Saldo")).doc, "D1");
    // La búsqueda normaliza el nombre como la carga; el detalle solo se recorta.
    EXPECT_EQ(entrada(db.buscar_par(" banco a ", " Saldo ")).doc, "D1");
    EXPECT_EQ(db.buscar_par("BANCO A", "saldo"), nullptr);
    EXPECT_EQ(entrada(db.buscar_detalle("saldo")).doc, "D2");
    EXPECT_EQ(entrada(db.buscar_detalle("Saldo")).doc, "D1");
    EXPECT_EQ(entrada(db.buscar_par("STRASSE", "saldo")).doc, "D2");
    // Training uses the normalized name, not the written one, followed by a space and the detail
    // with its case intact.
    EXPECT_EQ(motor.registro(0).texto_completo, "BANCO A Saldo");
    EXPECT_EQ(motor.registro(1).texto_completo, "STRASSE saldo");
}

TEST(CargarRag, RegistrosCortosLargosEncabezadoYArchivosVacios) {
    struct Caso {
        const char* que;
        std::string bytes;
        std::size_t tamano;
        std::size_t entrenados;
    };
    // Sizes follow from pair plus detail: one accepted record with an ordinary name gives 2
    // entries and trains once. The first record is dropped without looking at its content, and a
    // NUL discards the whole file, including the good record before it.
    const Caso casos[] = {
        {"cinco celdas se omiten", con_encabezado({"1;BANCO;Det;D;G"}), 0, 0},
        {"siete celdas usan las seis primeras", con_encabezado({"1;BANCO;Det;D;G;S;extra"}), 2, 1},
        {"el primer registro siempre es encabezado", "1;BANCO;Det;D;G;S\r\n2;OTRO;Y;D;G;S\r\n", 2,
         1},
        {"solo encabezado", kEncabezadoRag, 0, 0},
        {"archivo vacío", "", 0, 0},
        {"solo líneas en blanco", "\r\n  \r\n", 0, 0},
        {"ilegible (NUL)", con_encabezado({"1;BANCO;Det;D;G;S", std::string("x\0y", 3)}), 0, 0},
        {"separado por comas", "a,b,c,d,e,f\r\n1,BANCO,Det,D,G,S\r\n", 2, 1},
    };
    for (const auto& c : casos) {
        CarpetaTemporal d;
        escribir_archivo(d.archivo("RAG.csv"), c.bytes);
        const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
        EXPECT_EQ(db.size(), c.tamano) << c.que;
        EXPECT_EQ(motor.numero_registros(), c.entrenados) << c.que;
        // The engine counts as trained as soon as it holds one record, so a file with nothing
        // usable leaves it untrained.
        EXPECT_EQ(motor.entrenado(), c.entrenados > 0) << c.que;
    }
    // A missing file is not an error: it yields an empty index and an untrained engine that still
    // answers predecir, with a score of 0.0.
    const auto [db, motor] =
        clasificacion::cargar_rag_y_motor(CarpetaTemporal().archivo("no-existe.csv"));
    EXPECT_EQ(db.size(), 0u);
    EXPECT_FALSE(motor.entrenado());
    EXPECT_EQ(motor.predecir("BANCO").second, 0.0);
}

TEST(CargarRag, DetalleVacioYCeldasRecortadas) {
    CarpetaTemporal d;
    // The detail cell is empty, which is different from a missing one: the record still has six
    // cells, so it is accepted and "" becomes a valid key.
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({"1;  BANCO  ;;  Doc [A.G] ;  Activos ;\xC2\xA0 Bancos"}));
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    EXPECT_EQ(entrada(db.buscar_detalle("")),
              (conocimiento::EntradaRag{"Doc [A.G]", "Activos", "Bancos", {"1", "BANCO", ""}}));
    EXPECT_EQ(entrada(db.buscar_par("BANCO", "")).doc, "Doc [A.G]");
    // The space between name and detail stays even when the detail is empty, hence the trailing
    // blank.
    EXPECT_EQ(motor.registro(0).texto_completo, "BANCO ");
}

TEST(RagDb, GuardarParReemplazaYDetalleNoReemplaza) {
    conocimiento::RagDb db;
    // Written in lower case on purpose of the check: the next call uses capitals and must reach
    // the same key, so guardar_par normalizes the name by itself.
    db.guardar_par("banco x", "Intereses", {"A", "G", "S"});
    db.guardar_par("BANCO X", "Intereses", {"B", "G", "S"});
    db.guardar_detalle_si_falta("Intereses", {"C", "G", "S"});
    db.guardar_detalle_si_falta("Intereses", {"D", "G", "S"});
    EXPECT_EQ(entrada(db.buscar_par("BANCO X", "Intereses")).doc, "B");
    EXPECT_EQ(entrada(db.buscar_detalle("Intereses")).doc, "C");
    // Four calls leave two entries, the pair with "B" and the detail with "C": the last pair wins
    // and the first detail stays.
    EXPECT_EQ(db.size(), 2u);
    // Un par nunca coincide con una llave de detalle, aunque los textos se parezcan.
    db.guardar_par("", "Intereses", {"E", "G", "S"});
    EXPECT_EQ(entrada(db.buscar_detalle("Intereses")).doc, "C");
    EXPECT_EQ(db.size(), 3u);
}

// ---------------------------------------------------------------------------------------
// Catálogos

const std::vector<std::string> kGrupos = {"Activos", "Pasivos", "Patrimonio", "Ingresos",
                                          "INCRNGO", "Costos",  "Gastos",     "N/A"};

// The list follows byte order, not dictionary order: "Certificado Tributario" precedes
// "Certificado de" because capitals sort before lower case, and "Laborales" precedes "[A.G]"
// because L sorts before the bracket. A new document has to be placed by the same rule.
const std::vector<std::string> kDocs = {
    "Certificado Tributario [A.G]",
    "Certificado de Ingresos y Retenciones Laborales [A.G]",
    "Certificado de Ingresos y Retenciones [A.G]",
    "Certificado de Saldo de Cartera / Cuentas por Cobrar [A.G]",
    "Certificado de aportes a seguridad social [A.G]",
    "Copia de Escritura Pública de Compra [A.G]",
    "Declaración de Renta [A.G. - 1]",
    "Declaración de Renta [A.G]",
    "Documento Soporte Electrónico [A.G]",
    "N/A",
    "Recibo Impuesto Predial [A.G. + 1]",
    "Recibo Impuesto Vehicular [A.G. + 1]",
};

TEST(Catalogos, TablasIncorporadas) {
    // With no file to learn from, the result has to equal the built-in tables. The size check
    // below is an ASSERT because the loop then indexes the map by group position.
    const conocimiento::CatalogosConocidos c =
        conocimiento::obtener_catalogos_conocidos(CarpetaTemporal().archivo("falta.csv"));
    EXPECT_EQ(c.docs_lista, kDocs);
    EXPECT_EQ(c.grupos_lista, kGrupos);
    ASSERT_EQ(c.subgrupos_mapa.size(), 8u);
    for (std::size_t i = 0; i < kGrupos.size(); ++i)
        EXPECT_EQ(c.subgrupos_mapa[i].first, kGrupos[i]);
    EXPECT_EQ(*c.subgrupos_de("Ingresos"),
              (std::vector<std::string>{"Rentas Laborales", "Ingresos por Honorarios / Servicios",
                                        "Rentas de Capital", "Rentas no Laborales",
                                        "Rentas no Laborales - Documento Soporte", "Devoluciones",
                                        "Posible Ganancia Ocasional"}));
    EXPECT_EQ(*c.subgrupos_de("N/A"), (std::vector<std::string>{"N/A", "Informativo"}));
    // Group names are compared with their case, and an unknown one gives a null pointer rather
    // than an empty list.
    EXPECT_EQ(c.subgrupos_de("activos"), nullptr);
    EXPECT_EQ(conocimiento::catalogos_incorporados().docs_lista, kDocs);
}

TEST(Catalogos, LoAprendidoSeAgregaEnOrden) {
    CarpetaTemporal d;
    // The records mix new values with repeated ones: Bancos and Certificado Tributario already
    // exist and must not appear twice, an empty document or group is not listed, and record 7 has
    // five cells, so "corto" is ignored.
    escribir_archivo(d.archivo("RAG.csv"),
                     con_encabezado({
                         "1;X;a;Certificado de Ingresos y Retenciones - Notaría [A.G];activos;Caja",
                         "2;X;b;ajuste [A.G];Activos;Caja menor",
                         "3;X;c;Ánimo [A.G];Activos;Bancos",
                         "4;X;d;Certificado Tributario [A.G];Otros;",
                         "5;X;e;;;Suelto",
                         "6;X;f;Zeta;activos;Caja",
                         "7;X;g;corto;Activos",
                     }));
    const conocimiento::CatalogosConocidos c =
        conocimiento::obtener_catalogos_conocidos(d.archivo("RAG.csv"));
    std::vector<std::string> docs = kDocs;
    // The hyphen sorts before the L of "Laborales", which puts this document second.
    docs.insert(docs.begin() + 1, "Certificado de Ingresos y Retenciones - Notaría [A.G]");
    // In byte order "Zeta" comes before "ajuste", and "Ánimo" goes last because its first UTF-8
    // byte is above the ASCII range.
    docs.insert(docs.end(), {"Zeta", "ajuste [A.G]", "Ánimo [A.G]"});
    EXPECT_EQ(c.docs_lista, docs);

    std::vector<std::string> grupos = kGrupos;
    // Groups, unlike documents, are not sorted: new ones follow the built-in list in order of
    // appearance. "activos" counts as new because it differs from "Activos" in case.
    grupos.insert(grupos.end(), {"activos", "Otros"});
    EXPECT_EQ(c.grupos_lista, grupos);
    // Entrada del grupo vacío al final del mapa, aunque la lista de grupos no lo tenga.
    ASSERT_EQ(c.subgrupos_mapa.size(), 11u);
    EXPECT_EQ(c.subgrupos_mapa[8],
              (std::pair<std::string, std::vector<std::string>>{"activos", {"Caja"}}));
    EXPECT_EQ(c.subgrupos_mapa[9].first, "Otros");
    // Record 4 has an empty subgroup, so its group is created with no subgroups instead of with a
    // blank one.
    EXPECT_TRUE(c.subgrupos_mapa[9].second.empty());
    EXPECT_EQ(c.subgrupos_mapa[10].first, "");
    EXPECT_EQ(c.subgrupos_mapa[10].second, std::vector<std::string>{"Suelto"});
    // The new subgroup goes after the built-in ones, and Bancos from record 3 is not repeated.
    EXPECT_EQ(*c.subgrupos_de("Activos"),
              (std::vector<std::string>{"Bancos", "Inversiones", "Activos Fijos",
                                        "CXC (Cuentas por Cobrar)", "Inventarios", "Retenciones",
                                        "Caja menor"}));
}

TEST(Catalogos, CadaLlamadaDaUnaCopiaNueva) {
    CarpetaTemporal d;
    conocimiento::CatalogosConocidos a =
        conocimiento::obtener_catalogos_conocidos(d.archivo("RAG.csv"));
    // Damages the first copy in its three parts. If the catalogues were handed out from shared
    // tables, the second call would return these changes.
    a.grupos_lista.clear();
    a.docs_lista.push_back("Nuevo");
    a.subgrupos_mapa[0].second.clear();
    const conocimiento::CatalogosConocidos b =
        conocimiento::obtener_catalogos_conocidos(d.archivo("RAG.csv"));
    EXPECT_EQ(b.grupos_lista, kGrupos);
    EXPECT_EQ(b.docs_lista, kDocs);
    EXPECT_EQ(b.subgrupos_mapa[0].second.size(), 6u);
    // Lo agregado entre dos llamadas se ve en la siguiente.
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "X", "Y", "Doc nuevo", "Nuevo grupo", "Sub");
    // The catalogues are built again from the file at this call. A result remembered from the two
    // earlier calls would lack the new group.
    EXPECT_EQ(conocimiento::obtener_catalogos_conocidos(d.archivo("RAG.csv")).grupos_lista.back(),
              "Nuevo grupo");
}

// ---------------------------------------------------------------------------------------
// Agregado

TEST(GuardarEnRag, ArchivoNuevoConEncabezadoYConsecutivo) {
    CarpetaTemporal d;
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "Banco X", "Intereses",
                                 "Certificado Tributario [A.G]", "Activos", "Bancos");
    // The name and detail are stored with their spaces and case. Normalizing belongs to loading,
    // so the file keeps what was typed while the search still finds it.
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), " banco y ", " Saldo ", "Doc", "Activos",
                                 "Bancos");
    EXPECT_EQ(leer_archivo(d.archivo("RAG.csv")),
              kEncabezadoRag +
                  "1;Banco X;Intereses;Certificado Tributario [A.G];Activos;Bancos\r\n"
                  "2; banco y ; Saldo ;Doc;Activos;Bancos\r\n");
}

TEST(GuardarEnRag, ConsecutivoCuentaTodosLosRegistrosLeidos) {
    struct Caso {
        const char* que;
        std::string antes;
        std::string numero;
    };
    // The expected values fit one rule: the larger of the records read, header included, and the
    // highest valid number plus one. Header and two records give 3, even if one is short. With
    // 9223372036854775806 present, the next is 9223372036854775807. If "+9" were taken as a
    // number, the last case would give 10 instead of 3.
    const Caso casos[] = {
        {"solo encabezado", kEncabezadoRag, "1"},
        {"registro corto cuenta", con_encabezado({"1;A;B;C;D;E", "2;corto;x"}), "3"},
        {"registro en varias líneas cuenta una vez",
         con_encabezado({"1;A;\"dos\r\nlíneas\";C;D;E"}), "2"},
        {"sin encabezado del programa", "x;y\r\nz\r\n", "2"},
        // Un número que no cabe, o cuyo siguiente no cabe, no es un número para la cuenta.
        {"el mayor entero con signo no cuenta",
         con_encabezado({"1;A;B;C;D;E", "9223372036854775807;A;B;C;D;E"}), "3"},
        {"más cifras de las que caben no cuentan",
         con_encabezado({"1;A;B;C;D;E", "99999999999999999999999;A;B;C;D;E"}), "3"},
        {"el anterior al mayor sí cuenta", con_encabezado({"9223372036854775806;A;B;C;D;E"}),
         "9223372036854775807"},
        {"signos y espacios no son números", con_encabezado({"-5;A;B;C;D;E", "+9;A;B;C;D;E"}), "3"},
    };
    for (const auto& c : casos) {
        CarpetaTemporal d;
        escribir_archivo(d.archivo("RAG.csv"), c.antes);
        conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "N", "D", "Doc", "G", "S");
        // The earlier bytes are compared too, so appending may not rewrite or tidy the existing
        // records.
        EXPECT_EQ(leer_archivo(d.archivo("RAG.csv")), c.antes + c.numero + ";N;D;Doc;G;S\r\n")
            << c.que;
    }
}

TEST(GuardarEnRag, ArchivoEnBlancoSeEscribeDeNuevoConEncabezado) {
    CarpetaTemporal d;
    // With nothing but blanks there are no records to keep. Appending below them would leave the
    // file without a header, and the first concept would be skipped on loading as if it were one.
    escribir_archivo(d.archivo("RAG.csv"), " \r\n\r\n\t\n");
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "N", "D", "Doc", "G", "S");
    EXPECT_EQ(leer_archivo(d.archivo("RAG.csv")), kEncabezadoRag + "1;N;D;Doc;G;S\r\n");
}

TEST(GuardarEnRag, ComillasYPuntoYComaSeLeenDeVueltaIguales) {
    CarpetaTemporal d;
    // Holds both characters that need care: the semicolon would split the cell and the quotes
    // would close it early. Written out, the cell is wrapped in quotes and each inner quote is
    // doubled.
    const std::string detalle = "Intereses; rendimientos \"CDT\"";
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "Banco X", detalle, "Doc", "Activos",
                                 "Inversiones");
    EXPECT_EQ(leer_archivo(d.archivo("RAG.csv")),
              kEncabezadoRag +
                  "1;Banco X;\"Intereses; rendimientos \"\"CDT\"\"\";Doc;Activos;Inversiones\r\n");
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(d.archivo("RAG.csv"));
    EXPECT_EQ(entrada(db.buscar_par("BANCO X", detalle)).subgrupo, "Inversiones");
}

TEST(GuardarEnRag, UltimaLineaSinFinYArchivoConComas) {
    CarpetaTemporal d;
    // The record lacks its CR LF, so saving adds it before the new line. Without it, number 2
    // would continue the last cell of record 1.
    escribir_archivo(d.archivo("RAG.csv"), con_encabezado({}) + "1;A;B;C;D;E");
    conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "N", "D", "Doc", "G", "S");
    EXPECT_EQ(leer_archivo(d.archivo("RAG.csv")),
              kEncabezadoRag + "1;A;B;C;D;E\r\n2;N;D;Doc;G;S\r\n");

    // Un RAG.csv separado por comas recibe el registro con comas: el concepto aprendido
    // se puede leer de vuelta (con punto y coma se perdería en silencio).
    CarpetaTemporal c;
    escribir_archivo(c.archivo("RAG.csv"), "Consecutivo,Nombre,Detalle,Doc,Grupo,Subgrupo\r\n");
    // The name contains the separator of this file, so it must be quoted according to commas, not
    // semicolons, to come back as a single cell.
    conocimiento::guardar_en_rag(c.archivo("RAG.csv"), "Banco, S.A.", "Intereses", "Doc", "Activos",
                                 "Bancos");
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(c.archivo("RAG.csv"));
    EXPECT_EQ(entrada(db.buscar_par("BANCO, S.A.", "Intereses")).grupo, "Activos");
}

TEST(GuardarEnRag, FallosLleganAlLlamador) {
    CarpetaTemporal d;
    // Saving does not create missing folders; the caller has to make sure the path exists.
    EXPECT_THROW(
        conocimiento::guardar_en_rag(d.archivo("no/existe/RAG.csv"), "N", "D", "Doc", "G", "S"),
        std::runtime_error);
    // Una carpeta con el nombre del archivo: no se puede abrir para agregar.
    std::filesystem::create_directory(d.archivo("RAG.csv"));
    EXPECT_THROW(conocimiento::guardar_en_rag(d.archivo("RAG.csv"), "N", "D", "Doc", "G", "S"),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------------------
// El RAG.csv que se entrega

TEST(RagEntregado, FormatoDelProgramaYCatalogoIncorporado) {
    const std::string ruta = std::string(VELKOR_DIR_FUENTE) + "/recursos/RAG.csv";
    const std::string bytes = leer_archivo(ruta);
    ASSERT_FALSE(bytes.empty());
    // A BOM would become part of the first cell's bytes, and the file is expected to begin
    // directly with the header text.
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // These limits are part of the test: a well-formed file that grows to 30000 bytes fails until
    // they are moved.
    EXPECT_GT(bytes.size(), 15000u);
    EXPECT_LT(bytes.size(), 30000u);

    // This reader keeps the header as row 0, so data rows start at index 1 in the loop below.
    const conocimiento::TablaCsv tabla = conocimiento::leer_csv_universal(ruta);
    ASSERT_GT(tabla.size(), 150u);
    // Reescrito registro a registro con las reglas de escritura del programa, da los mismos
    // bytes: punto y coma, CR LF, comillas solo donde hacen falta.
    std::string reescrito;
    for (const conocimiento::FilaCsv& f : tabla)
        reescrito += conocimiento::formatear_registro_csv(f);
    EXPECT_EQ(reescrito, bytes);

    EXPECT_EQ(tabla[0], (conocimiento::FilaCsv{"Consecutivo", "Nombre / Razón Social", "Detalle",
                                               "Documento Requerido", "Grupo", "Subgrupo"}));
    const conocimiento::CatalogosConocidos incorporados = conocimiento::catalogos_incorporados();
    // Name and detail are joined with a line break so that different splits of the same text, such
    // as "AB" with "C" and "A" with "BC", do not look repeated.
    std::set<std::string> vistos;
    bool hay_comodin = false;
    for (std::size_t i = 1; i < tabla.size(); ++i) {
        const conocimiento::FilaCsv& f = tabla[i];
        // Has to stop the test, since the checks that follow index up to f[5].
        ASSERT_EQ(f.size(), 6u) << i;
        // With the header at row 0, row 1 must carry "1" and so on, so removing or inserting a
        // record means renumbering the ones after it.
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_FALSE(f[2].empty()) << i;
        // Grupos y subgrupos del catálogo incorporado.
        const auto* subs = incorporados.subgrupos_de(f[4]);
        // Stops here for an unknown group, because the next check walks the list that subs points
        // to.
        ASSERT_NE(subs, nullptr) << i << " " << f[4];
        EXPECT_NE(std::find(subs->begin(), subs->end(), f[5]), subs->end()) << i << " " << f[5];
        // Documentos con marcadores, nunca con un año concreto.
        EXPECT_EQ(f[3].find("20"), std::string::npos) << i << " " << f[3];
        // Searching for the unclosed "[A.G" accepts the variants in use, such as "[A.G]", "[A.G. -
        // 1]" and "[A.G. + 1]".
        EXPECT_TRUE(f[3] == "N/A" || f[3].find("[A.G") != std::string::npos) << i << " " << f[3];
        EXPECT_TRUE(vistos.insert(f[1] + "\n" + f[2]).second) << "repetido: " << i;
        hay_comodin = hay_comodin || conocimiento::es_comodin(f[1]);
    }
    EXPECT_TRUE(hay_comodin);
    const auto [db, motor] = clasificacion::cargar_rag_y_motor(ruta);
    // Every row except the header trains the engine, wildcards included.
    EXPECT_EQ(motor.numero_registros(), tabla.size() - 1);
    // The groups learned from the file must add nothing to the built-in list, neither a new name
    // nor a spelling with different case.
    EXPECT_EQ(conocimiento::obtener_catalogos_conocidos(ruta).grupos_lista,
              incorporados.grupos_lista);
}

}  // namespace
}  // namespace velkor

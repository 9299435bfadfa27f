// Recarga de la base: tras cada cambio del archivo, índice y motor puestos al día quedan
// iguales a una carga completa del archivo como está; solo los registros agregados al final
// se leen aparte, todo lo demás (corregido, reemplazado, más corto, ilegible) se carga entero.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "apoyo_motor.h"
#include "clasificacion/rag_y_motor.h"
#include "conocimiento/csv.h"
#include "conocimiento/rag.h"

namespace velkor {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::kEncabezadoRag;
using prueba::leer_archivo;

// The file is rewritten as its old content followed by the bytes, so what was there before stays
// as a prefix and the change is a pure append, even when the bytes start in the middle of a record
// or inside a cell.
void agregar_bytes(const std::string& ruta, const std::string& bytes) {
    escribir_archivo(ruta, leer_archivo(ruta) + bytes);
}

// Cells are joined as they come, with no quoting, so callers must pass text without semicolons,
// quotes or line breaks. For example, registro(5, "Banco A", "Saldo A") gives "5;Banco A;Saldo
// A;Certificado Tributario [A.G];Activos;Bancos" ended by CR LF.
std::string registro(std::size_t n, const std::string& tercero, const std::string& detalle,
                     const std::string& doc = "Certificado Tributario [A.G]") {
    return std::to_string(n) + ";" + tercero + ";" + detalle + ";" + doc + ";Activos;Bancos\r\n";
}

// Una base de `n` registros de terceros y detalles con números, unos comodines y un par
// repetido, para que las llaves y los términos se crucen.
std::string base_de(std::size_t n) {
    // The generator starts from the same seed on each call, so a shorter base is an exact prefix
    // of a longer one: base_de(3) is base_de(4) without its last row. The shortened and replaced
    // file cases below rely on this.
    std::mt19937 gen(5);
    std::string csv = kEncabezadoRag;
    for (std::size_t i = 1; i <= n; ++i) {
        // Wildcard rows draw no number for the name, only for the detail. With 40 names and 25
        // details, 300 rows are bound to repeat names and details.
        const std::string tercero =
            i % 17 == 0 ? "GLOBAL" : "Comercializadora " + std::to_string(gen() % 40);
        csv += registro(i, tercero, "Saldo cuenta " + std::to_string(gen() % 25));
    }
    return csv;
}

// Las llaves que el archivo nombra (y unas que no están) dan lo mismo en los dos índices.
void esperar_mismo_rag(const conocimiento::RagDb& a, const conocimiento::RagDb& b,
                       const std::string& ruta,
                       const std::vector<std::pair<std::string, std::string>>& otras) {
    // The sizes are compared first because the key lookups below only cover keys known here: an
    // extra entry under some other key would show up only in the count.
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::pair<std::string, std::string>> llaves = otras;
    for (const conocimiento::FilaCsv& f : conocimiento::leer_csv_universal(ruta)) {
        // Rows with fewer than three cells have no name and detail to look up, and reading f[1]
        // and f[2] from them would go out of range.
        if (f.size() >= 3) llaves.emplace_back(f[1], f[2]);
    }
    for (const auto& [nombre, detalle] : llaves) {
        const conocimiento::EntradaRag* pa = a.buscar_par(nombre, detalle);
        const conocimiento::EntradaRag* pb = b.buscar_par(nombre, detalle);
        // The two indexes own separate entries, so the pointers themselves can't be compared. Both
        // must find the key or both must miss it, and only then are the entries compared by value.
        ASSERT_EQ(pa == nullptr, pb == nullptr) << nombre << " / " << detalle;
        if (pa) {
            ASSERT_EQ(*pa, *pb) << nombre << " / " << detalle;
        }
        // The search by detail alone is checked apart from the pair, since a repeated detail can
        // lead to a different entry than the pair that carries it.
        const conocimiento::EntradaRag* da = a.buscar_detalle(detalle);
        const conocimiento::EntradaRag* db = b.buscar_detalle(detalle);
        ASSERT_EQ(da == nullptr, db == nullptr) << detalle;
        if (da) {
            ASSERT_EQ(*da, *db) << detalle;
        }
    }
}

void esperar_mismo_motor(const clasificacion::MotorVectorialRAG& a,
                         const clasificacion::MotorVectorialRAG& b) {
    prueba::esperar_mismo_indice(a, b);
    // A failed ASSERT inside the helper only returns from the helper. Without this check the loop
    // would go on querying engines already known to differ, perhaps with different record counts.
    if (::testing::Test::HasFatalFailure()) return;
    for (std::size_t i = 0; i < a.numero_registros(); ++i) {
        // La consulta del propio texto con una palabra más: el mismo registro y puntaje.
        const std::string q = a.registro(i).texto_completo + " ahorros";
        // With threshold 0.0 the best record comes back however low its score is, so the
        // comparison covers which record wins as well as the score, and not just two empty
        // results.
        const auto pa = a.predecir(q, 0.0), pb = b.predecir(q, 0.0);
        ASSERT_EQ(pa, pb) << q;
    }
}

// One change to the file and the path the reload must report for it. The change only touches the
// file on disk; the index and engine in memory learn of it through the reload.
struct Paso {
    const char* que;
    std::function<void(const std::string& ruta)> cambiar;
    clasificacion::Recarga esperada;
};

// The steps run in order on the same file, index and engine, so each one starts from the state
// that the previous reload left.
struct Caso {
    const char* que;
    std::string inicial;
    std::vector<Paso> pasos;
};

// Four rows are too few for a wildcard, as the first GLOBAL comes at row 17, so here the four
// names are of the "Comercializadora" form.
const std::string kCuatro = base_de(4);

// Cada caso carga el archivo inicial y lo cambia paso a paso; tras cada paso la recarga
// debe tomar el camino esperado y dejar lo mismo que una carga completa.
TEST(RecargarRagYMotor, IgualQueUnaCargaCompletaDelArchivo) {
    const Caso casos[] = {
        {"un registro",
         base_de(300),
         {{"agregado",
           [](auto& r) { agregar_bytes(r, registro(301, "Banco Nuevo", "Intereses CDT")); },
           clasificacion::Recarga::agregados}}},
        {"muchos, con términos nuevos y ya vistos",
         base_de(300),
         {{"agregados",
           [](auto& r) {
               // Rows 301 to 420. Names run twice through 0 to 59, and the base only draws 0 to
               // 39, so 40 to 59 are new. Odd rows share one detail, so their pairs repeat 60 rows
               // later (i = 1 and i = 61); even rows each bring a new "Fiducia" number.
               std::string s;
               for (std::size_t i = 0; i < 120; ++i) {
                   s += registro(301 + i, "Comercializadora " + std::to_string(i % 60),
                                 i % 2 ? "Saldo cuenta 3" : "Fiducia " + std::to_string(i));
               }
               agregar_bytes(r, s);
           },
           clasificacion::Recarga::agregados}}},
        {"una llave par repetida gana la última; un detalle repetido, la primera",
         kCuatro,
         {{"repite",
           [](auto& r) {
               // The row is copied out of the file before the append. Row 5 repeats its pair with
               // spaces around the name and another document, while row 6 repeats only the detail,
               // under GLOBAL, so both kinds of repeated key arise between old and added records.
               const conocimiento::FilaCsv f = conocimiento::leer_csv_universal(r)[2];
               agregar_bytes(r, registro(5, " " + f[1] + " ", f[2], "Otro documento") +
                                    registro(6, "GLOBAL", f[2], "Tercer documento"));
           },
           clasificacion::Recarga::agregados}}},
        {"líneas que el lector salta o une",
         kCuatro,
         {{"corta, en blanco, comodín y celda entre comillas de dos líneas",
           [](auto& r) {
               // The last record holds a line break and a semicolon inside quotes, so neither line
               // ends nor delimiters can be counted to find where the added records begin and end.
               agregar_bytes(r,
                             "5;solo;tres celdas\r\n   \r\n\r\n6;*;Detalle comodín;D;G;S\r\n"
                             "7;\"Banco\r\nPartido\";\"Saldo; con punto y coma\";D;G;S\r\n");
           },
           clasificacion::Recarga::agregados}}},
        {"sin cambios y luego agregados, varias veces",
         kCuatro,
         {{"nada", [](auto&) {}, clasificacion::Recarga::sin_cambios},
          {"uno", [](auto& r) { agregar_bytes(r, registro(5, "Banco A", "Saldo A")); },
           clasificacion::Recarga::agregados},
          {"otro con el agregado del programa",
           [](auto& r) {
               conocimiento::guardar_en_rag(r, "Banco B", "Saldo B", "Doc", "Activos", "Bancos");
           },
           clasificacion::Recarga::agregados}}},
        {"el último registro sin fin de línea: el agregado lo pone antes",
         kEncabezadoRag + "1;Banco Uno;Saldo;D;G;S",
         {{"agregado",
           [](auto& r) { conocimiento::guardar_en_rag(r, "Banco Dos", "Saldo", "D", "G", "S"); },
           clasificacion::Recarga::agregados}}},
        {"lo agregado continúa el último registro, que no terminaba en fin de línea",
         kEncabezadoRag + "1;Banco Uno;Saldo;D;G;S",
         {{"pegado", [](auto& r) { agregar_bytes(r, "X;2;Banco Dos;Saldo;D;G;S\r\n"); },
           clasificacion::Recarga::completa}}},
        {"termina dentro de comillas: el agregado cierra la celda del último registro",
         kEncabezadoRag + "1;Banco Uno;\"Saldo\r\nabierto",
         {{"agregado",
           [](auto& r) { conocimiento::guardar_en_rag(r, "Banco Dos", "Saldo", "D", "G", "S"); },
           clasificacion::Recarga::completa}}},
        {"CR al final y LF al comienzo de lo agregado",
         kEncabezadoRag + "1;Banco Uno;Saldo;D;G;S\r",
         {{"agregado", [](auto& r) { agregar_bytes(r, "\n2;Banco Dos;Saldo;D;G;S\r\n"); },
           clasificacion::Recarga::agregados}}},
        {"con BOM y comas, y bytes que no son UTF-8 en lo agregado",
         "\xEF\xBB\xBF"
         "Consecutivo,Nombre,Detalle,Doc,Grupo,Subgrupo\n1,Banco Uno,Saldo,D,G,S\n",
         {{"agregado",
           [](auto& r) {
               agregar_bytes(r,
                             "\xEF\xBB\xBF"
                             "2,Banco \xC3,Sald\xFFo,D,G,S\n");
           },
           clasificacion::Recarga::agregados}}},
        {"corregido en medio con el mismo largo y luego agregado",
         kCuatro,
         {{"corregido",
           [](auto& r) {
               // Changing a single byte keeps the old part at its length, so by size alone the
               // file looks as if it had only grown. The reload has to notice that the earlier
               // content differs and load everything.
               std::string s = leer_archivo(r);
               s[s.find("Saldo")] = 'X';
               escribir_archivo(r, s + registro(5, "Banco A", "Saldo A"));
           },
           clasificacion::Recarga::completa}}},
        {"corregido en la ventana de administración",
         kCuatro,
         {{"corregido",
           [](auto& r) {
               // The rewrite takes the earlier reading of the same file together with the replaced
               // row, so the reading has to come first. The following step then appends, which
               // shows that a full load leaves a valid starting point for reading only the
               // additions.
               const conocimiento::LecturaCsv l = conocimiento::leer_csv_para_corregir(r);
               conocimiento::reescribir_registros_csv(
                   r, l, {{2, conocimiento::FilaCsv{"2", "Banco Z", "Z", "D", "G", "S"}}});
           },
           clasificacion::Recarga::completa},
          {"y luego agregado", [](auto& r) { agregar_bytes(r, registro(9, "Banco Y", "Y")); },
           clasificacion::Recarga::agregados}}},
        {"más corto",
         kCuatro,
         {{"sin el último", [](auto& r) { escribir_archivo(r, base_de(3)); },
           clasificacion::Recarga::completa}}},
        {"otro archivo que empieza igual pero no es el mismo",
         kCuatro,
         {{"reemplazado",
           [](auto& r) { escribir_archivo(r, base_de(3) + registro(4, "Otro", "Otro")); },
           clasificacion::Recarga::completa}}},
        {"un NUL en lo agregado deja ilegible el archivo entero",
         kCuatro,
         {{"NUL", [](auto& r) { agregar_bytes(r, std::string("5;A;B\0;D;G;S\r\n", 14)); },
           clasificacion::Recarga::completa}}},
        {"borrado y vuelto a crear",
         kCuatro,
         {{"borrado", [](auto& r) { std::filesystem::remove(r); },
           clasificacion::Recarga::completa},
          {"creado", [](auto& r) { escribir_archivo(r, kCuatro); },
           clasificacion::Recarga::completa},
          {"agregado", [](auto& r) { agregar_bytes(r, registro(5, "A", "B")); },
           clasificacion::Recarga::agregados}}},
        {"solo el encabezado",
         kEncabezadoRag,
         {{"agregado", [](auto& r) { agregar_bytes(r, registro(1, "A", "B")); },
           clasificacion::Recarga::agregados}}},
        {"vacío: sin delimitador decidido",
         "",
         {{"agregado", [](auto& r) { agregar_bytes(r, kEncabezadoRag + registro(1, "A", "B")); },
           clasificacion::Recarga::completa}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // A new folder for each case, so no file from an earlier case can influence the path
        // taken.
        const CarpetaTemporal dir;
        const std::string ruta = dir.archivo("RAG.csv");
        escribir_archivo(ruta, c.inicial);
        // Not const: the reload updates this same pair in place, and later steps go on using it.
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
        for (const Paso& p : c.pasos) {
            SCOPED_TRACE(p.que);
            p.cambiar(ruta);
            // EXPECT rather than ASSERT, so the contents are still compared with a full load when
            // the path reported is not the expected one.
            EXPECT_EQ(clasificacion::recargar_rag_y_motor(ruta, rag, motor), p.esperada);
            const auto [rag_completo, motor_completo] = clasificacion::cargar_rag_y_motor(ruta);
            esperar_mismo_rag(rag, rag_completo, ruta, {});
            esperar_mismo_motor(motor, motor_completo);
        }
    }
}

// Archivos al azar hechos de los bytes que deciden la lectura (delimitadores, comillas, fines
// de línea sueltos y en pares, espacios, BOM, UTF-8 partido), cortados en un punto al azar:
// cargar lo primero y recargar tras agregar lo demás da siempre lo de la carga completa, sea
// cual sea el camino que la recarga tome.
TEST(RecargarRagYMotor, CortesAlAzarDanLaCargaCompleta) {
    // Pieces are drawn with equal chance, so repeating the semicolon gives it 4 chances in 21. The
    // last piece is a whole six-cell row with its line end, which lets even short files hold
    // complete records.
    static const std::vector<std::string> piezas = {";",
                                                    ";",
                                                    ";",
                                                    ";",
                                                    ",",
                                                    "\"",
                                                    "\"\"",
                                                    "\r\n",
                                                    "\n",
                                                    "\r",
                                                    " ",
                                                    "\t",
                                                    "a",
                                                    "Banco",
                                                    "GLOBAL",
                                                    "Saldo 7",
                                                    "\xC3\xB1",
                                                    "\xC3",
                                                    "\xEF\xBB\xBF",
                                                    "1",
                                                    "x;y;z;w;v;u\r\n"};
    std::mt19937 gen(17);
    int agregados = 0;
    for (int vuelta = 0; vuelta < 1500; ++vuelta) {
        // One file in three starts with the header; the others start with whatever is drawn, and
        // may be empty.
        std::string bytes = vuelta % 3 == 0 ? kEncabezadoRag : "";
        const int n = static_cast<int>(gen() % 40);
        for (int i = 0; i < n; ++i) bytes += piezas[gen() % piezas.size()];
        // Dos de cada tres cortes, tras un fin de línea: ahí suele empezar un registro.
        std::size_t corte = bytes.empty() ? 0 : gen() % (bytes.size() + 1);
        if (gen() % 3 != 0) {
            // The cut goes right after the first CR or LF found from the drawn point, so it can
            // split a CR LF pair: "ab\r\ncd" drawn at 1 is cut at 3, leaving "ab\r" and adding
            // "\ncd". If there is no line end ahead, the drawn cut stays, and a cut at the very
            // end adds nothing.
            const std::size_t fin = bytes.find_first_of("\r\n", corte);
            if (fin != std::string::npos) corte = fin + 1;
        }
        // The bytes are printed escaped along with the cut, so a failing round can be rebuilt from
        // the message alone.
        SCOPED_TRACE(::testing::PrintToString(bytes) + " cortado en " + std::to_string(corte));
        const CarpetaTemporal dir;
        const std::string ruta = dir.archivo("RAG.csv");
        escribir_archivo(ruta, bytes.substr(0, corte));
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
        escribir_archivo(ruta, bytes);
        // The comparison adds 1 when the reload read only the additions and 0 otherwise. Here the
        // path is counted and not required, since it depends on where the cut fell.
        agregados += clasificacion::recargar_rag_y_motor(ruta, rag, motor) ==
                     clasificacion::Recarga::agregados;
        const auto [rag_completo, motor_completo] = clasificacion::cargar_rag_y_motor(ruta);
        esperar_mismo_rag(rag, rag_completo, ruta, {});
        esperar_mismo_motor(motor, motor_completo);
        // The checks fail inside helpers, which return only to this loop, so the test stops itself
        // at the first bad round.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Buena parte de los cortes se leen aparte: la prueba no pasa solo por cargas completas.
    EXPECT_GT(agregados, 150) << agregados;
}

// Lo que una corrida guarda en memoria (una respuesta de una sola vez, una que reemplaza la
// del archivo, lo confirmado sin marcadores) se deshace en la recarga: queda lo del archivo,
// también cuando lo agregado repite la llave.
TEST(RecargarRagYMotor, DeshaceLoGuardadoEnMemoriaDesdeLaCarga) {
    const CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kCuatro);
    auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
    const conocimiento::FilaCsv f = conocimiento::leer_csv_universal(ruta)[1];
    // One key that the file already has, one that it never gets, and one that the second round
    // also writes to the file. They cover an answer to restore, one to drop and one to replace
    // with the file's own.
    const std::vector<std::pair<std::string, std::string>> en_memoria = {
        {f[1], f[2]}, {"Nuevo", "Una vez"}, {"Confirmado", "Agregado"}};
    // In the first round the file doesn't change and the reload must still drop what was saved in
    // memory. That reload removes the entries, so the second round saves them again before adding
    // a row to the file.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        SCOPED_TRACE(vuelta);
        for (const auto& [n, d] : en_memoria)
            rag.guardar_par(n, d, conocimiento::EntradaRag{"En memoria", "G", "S"});
        rag.guardar_detalle_si_falta("Solo detalle",
                                     conocimiento::EntradaRag{"En memoria", "G", "S"});
        if (vuelta == 1) {
            conocimiento::guardar_en_rag(ruta, "Confirmado", "Agregado", "Doc [A.G]", "Activos",
                                         "Bancos");
        }
        EXPECT_EQ(
            clasificacion::recargar_rag_y_motor(ruta, rag, motor),
            vuelta == 0 ? clasificacion::Recarga::sin_cambios : clasificacion::Recarga::agregados);
        const auto [rag_completo, motor_completo] = clasificacion::cargar_rag_y_motor(ruta);
        auto otras = en_memoria;
        // Keys held only in memory are not in the file, so the comparison would not look them up
        // by itself. The detail goes in with an empty name because it was saved without a pair.
        otras.emplace_back("", "Solo detalle");
        esperar_mismo_rag(rag, rag_completo, ruta, otras);
        esperar_mismo_motor(motor, motor_completo);
    }
}

// Índice y motor que no vienen juntos de la misma carga del archivo se cargan enteros.
TEST(RecargarRagYMotor, SinUnaCargaComunSeCargaEntero) {
    const CarpetaTemporal dir;
    const std::string ruta = dir.archivo("RAG.csv");
    escribir_archivo(ruta, kCuatro);
    // Each case breaks the link between index and engine in its own way, after both came from one
    // load.
    struct Desarme {
        const char* que;
        std::function<void(conocimiento::RagDb&, clasificacion::MotorVectorialRAG&)> desarmar;
    };
    const Desarme casos[] = {
        {"índice armado a mano",
         [](conocimiento::RagDb& r, clasificacion::MotorVectorialRAG&) {
             r = conocimiento::RagDb{};
         }},
        {"motor reentrenado",
         [](conocimiento::RagDb&, clasificacion::MotorVectorialRAG& m) {
             m.entrenar({{"OTRO", "D", "G", "S"}});
         }},
        {"motor con un registro de más",
         [](conocimiento::RagDb&, clasificacion::MotorVectorialRAG& m) {
             // The engine still has the loaded records at its start, but now holds one that did
             // not come from the file.
             m.agregar({{"OTRO", "D", "G", "S"}});
         }},
        {"motor de otra carga",
         [&](conocimiento::RagDb&, clasificacion::MotorVectorialRAG& m) {
             // The file has not changed since the load above, so this engine has the same contents
             // as the one it replaces. A full load is expected all the same: equal contents are
             // not enough, both must come from the same load.
             m = clasificacion::cargar_rag_y_motor(ruta).second;
         }},
    };
    for (const Desarme& c : casos) {
        SCOPED_TRACE(c.que);
        auto [rag, motor] = clasificacion::cargar_rag_y_motor(ruta);
        c.desarmar(rag, motor);
        // This append alone would allow reading only the added row, so the full load expected
        // below is due to the broken link. The file is shared by the cases and grows by one row in
        // each, which is why index and engine are loaded afresh every time.
        agregar_bytes(ruta, registro(9, "Banco Y", "Y"));
        EXPECT_EQ(clasificacion::recargar_rag_y_motor(ruta, rag, motor),
                  clasificacion::Recarga::completa);
        const auto [rag_completo, motor_completo] = clasificacion::cargar_rag_y_motor(ruta);
        esperar_mismo_rag(rag, rag_completo, ruta, {});
        esperar_mismo_motor(motor, motor_completo);
    }
}

}  // namespace
}  // namespace velkor

// Vencimiento de la declaración por los dígitos del NIT/CC: la tabla publicada para el año
// gravable 2024 par por par, las fechas publicadas para 2025, los festivos de 2024 a 2030,
// Plazos.csv y los NIT/CC que no dan fecha.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "apoyo_comun.h"
#include "resumen/calendario.h"
#include "resumen/plazos.h"

namespace velkor::resumen {
// GoogleTest finds this function by argument-dependent lookup, so it must live in the namespace of
// Fecha; inside the anonymous namespace below it would not be used. With it, a failed comparison
// shows a date such as 2025-08-12.
void PrintTo(const Fecha& f, std::ostream* os) {
    *os << fecha_iso(f);
}
}  // namespace velkor::resumen

using velkor::prueba::fijar_hoy;
using velkor::resumen::calcular_vencimiento;
using velkor::resumen::Fecha;
using velkor::resumen::TablaPlazos;

namespace {

// Festivos nacionales de Colombia publicados para cada año, escritos aquí a mano.
struct FestivosDelAno {
    int ano;
    std::vector<std::pair<int, int>> dias;  // (mes, día)
};
// Each list is in ascending order without repeats, because the test compares whole vectors. Two
// holidays that fall on the same Monday take one entry, which is why 2025 and 2030 have 17 dates
// and the other years 18. Holidays that fall on a weekend are listed too, such as Sunday 20 July
// 2025.
const std::vector<FestivosDelAno> kFestivos = {
    {2024,
     {{1, 1},
      {1, 8},
      {3, 25},
      {3, 28},
      {3, 29},
      {5, 1},
      {5, 13},
      {6, 3},
      {6, 10},
      {7, 1},
      {7, 20},
      {8, 7},
      {8, 19},
      {10, 14},
      {11, 4},
      {11, 11},
      {12, 8},
      {12, 25}}},
    // El 29 de junio (domingo) pasa al lunes 30, el mismo día del Sagrado Corazón.
    {2025,
     {{1, 1},
      {1, 6},
      {3, 24},
      {4, 17},
      {4, 18},
      {5, 1},
      {6, 2},
      {6, 23},
      {6, 30},
      {7, 20},
      {8, 7},
      {8, 18},
      {10, 13},
      {11, 3},
      {11, 17},
      {12, 8},
      {12, 25}}},
    {2026,
     {{1, 1},
      {1, 12},
      {3, 23},
      {4, 2},
      {4, 3},
      {5, 1},
      {5, 18},
      {6, 8},
      {6, 15},
      {6, 29},
      {7, 20},
      {8, 7},
      {8, 17},
      {10, 12},
      {11, 2},
      {11, 16},
      {12, 8},
      {12, 25}}},
    {2027,
     {{1, 1},
      {1, 11},
      {3, 22},
      {3, 25},
      {3, 26},
      {5, 1},
      {5, 10},
      {5, 31},
      {6, 7},
      {7, 5},
      {7, 20},
      {8, 7},
      {8, 16},
      {10, 18},
      {11, 1},
      {11, 15},
      {12, 8},
      {12, 25}}},
    {2028,
     {{1, 1},
      {1, 10},
      {3, 20},
      {4, 13},
      {4, 14},
      {5, 1},
      {5, 29},
      {6, 19},
      {6, 26},
      {7, 3},
      {7, 20},
      {8, 7},
      {8, 21},
      {10, 16},
      {11, 6},
      {11, 13},
      {12, 8},
      {12, 25}}},
    {2029,
     {{1, 1},
      {1, 8},
      {3, 19},
      {3, 29},
      {3, 30},
      {5, 1},
      {5, 14},
      {6, 4},
      {6, 11},
      {7, 2},
      {7, 20},
      {8, 7},
      {8, 20},
      {10, 15},
      {11, 5},
      {11, 12},
      {12, 8},
      {12, 25}}},
    // Otra vez dos en un lunes: el 29 de junio (sábado) y el Sagrado Corazón, el 1 de julio.
    {2030,
     {{1, 1},
      {1, 7},
      {3, 25},
      {4, 18},
      {4, 19},
      {5, 1},
      {6, 3},
      {6, 24},
      {7, 1},
      {7, 20},
      {8, 7},
      {8, 19},
      {10, 14},
      {11, 4},
      {11, 11},
      {12, 8},
      {12, 25}}},
};

TEST(Calendario, FestivosDe2024A2030) {
    for (const auto& [ano, dias] : kFestivos) {
        std::vector<Fecha> esperados;
        for (const auto& [mes, dia] : dias) esperados.push_back({ano, mes, dia});
        // Vector equality checks order and count as well as the dates, so a holiday returned twice
        // would fail in 2025 and 2030.
        EXPECT_EQ(velkor::resumen::festivos_de(ano), esperados) << ano;
    }
}

TEST(Calendario, DiasHabiles) {
    EXPECT_TRUE(velkor::resumen::es_dia_habil({2025, 8, 12}));   // martes
    EXPECT_FALSE(velkor::resumen::es_dia_habil({2025, 8, 16}));  // sábado
    EXPECT_FALSE(velkor::resumen::es_dia_habil({2025, 8, 17}));  // domingo
    EXPECT_FALSE(velkor::resumen::es_dia_habil({2025, 8, 18}));  // lunes festivo
    EXPECT_FALSE(velkor::resumen::es_dia_habil({2025, 8, 7}));   // jueves festivo
    EXPECT_TRUE(velkor::resumen::es_dia_habil({2025, 8, 15}));   // su festivo pasó al lunes
    EXPECT_EQ(velkor::resumen::dia_habil_del_mes(2025, 8, 1), (Fecha{2025, 8, 1}));
    // August 2025 has 21 days from Monday to Friday. Taking away the holidays of the 7th and the
    // 18th leaves 19, and the last one is Friday 29.
    EXPECT_EQ(velkor::resumen::dia_habil_del_mes(2025, 8, 19), (Fecha{2025, 8, 29}));
    EXPECT_EQ(velkor::resumen::dia_habil_del_mes(2025, 8, 20), std::nullopt);  // agosto tiene 19
    // Business days are counted from 1, so 0 has no date, just like a position past the end of the
    // month.
    EXPECT_EQ(velkor::resumen::dia_habil_del_mes(2025, 8, 0), std::nullopt);
}

TEST(Calendario, Fechas) {
    EXPECT_EQ(velkor::resumen::fecha_larga({2025, 8, 12}), "martes 12 de agosto de 2025");
    EXPECT_EQ(velkor::resumen::fecha_larga({2025, 9, 3}), "miércoles 3 de septiembre de 2025");
    EXPECT_EQ(velkor::resumen::fecha_larga({2026, 2, 28}), "sábado 28 de febrero de 2026");
    EXPECT_EQ(velkor::resumen::fecha_larga({2024, 12, 29}), "domingo 29 de diciembre de 2024");
    EXPECT_EQ(velkor::resumen::fecha_iso({2025, 8, 2}), "2025-08-02");
    // 2024 is a leap year, so this date exists. The list below starts with the same day in 2025,
    // which does not.
    EXPECT_EQ(velkor::resumen::leer_fecha_iso("2024-02-29"), (Fecha{2024, 2, 29}));
    for (const char* mal :
         {"2025-02-29", "2025-13-01", "2025-8-12", "12/08/2025", "2025-08-12 ", "2025-0a-12", ""})
        EXPECT_EQ(velkor::resumen::leer_fecha_iso(mal), std::nullopt) << mal;
    // Counts from the first date to the second without including the first: 29 days left in July
    // plus 12 of August make 41. If the second date is earlier the result is negative.
    EXPECT_EQ(velkor::resumen::dias_entre({2025, 7, 2}, {2025, 8, 12}), 41);
    EXPECT_EQ(velkor::resumen::dias_entre({2025, 12, 31}, {2025, 1, 1}), -364);
    EXPECT_EQ(velkor::resumen::dias_entre({2024, 2, 28}, {2024, 3, 1}), 2);
    // Converting to days and back must return the same date. 29 February 2000 is a good test
    // because century years are leap years just when 400 divides them.
    EXPECT_EQ(velkor::resumen::fecha_de_dias(velkor::resumen::dias_desde_1970({2000, 2, 29})),
              (Fecha{2000, 2, 29}));
}

TEST(Calendario, DiasRestantes) {
    // The sign follows dias_entre from today to the due date: positive is time left, negative is
    // time overdue. One day takes the singular on both sides, and zero has its own phrase.
    const std::vector<std::pair<long long, std::string>> casos = {
        {41, "faltan 41 días"}, {2, "faltan 2 días"},      {1, "falta 1 día"},
        {0, "vence hoy"},       {-1, "venció hace 1 día"}, {-30, "venció hace 30 días"}};
    for (const auto& [dias, texto] : casos)
        EXPECT_EQ(velkor::resumen::texto_dias_restantes(dias), texto);
}

// Calendario publicado para el año gravable 2024 (declaraciones de 2025), cada par.
struct Plazo {
    // Two endings that share a due date, written as "dd-dd". The last pair is "99-00", so an
    // ending of 00 goes at the end of the calendar and not at the beginning.
    const char* par;
    int mes;
    int dia;
};
// In August the pairs run from the 7th business day (the 12th) to the 19th (the 29th), and 18
// August is skipped as a holiday. September uses its first 20 business days, so the 29th and 30th
// stay free and "67-68" starts again on 1 October. A simple run of consecutive business days would
// therefore give wrong dates from October on.
const std::vector<Plazo> kAno2024 = {
    {"01-02", 8, 12},  {"03-04", 8, 13},  {"05-06", 8, 14},  {"07-08", 8, 15},  {"09-10", 8, 19},
    {"11-12", 8, 20},  {"13-14", 8, 21},  {"15-16", 8, 22},  {"17-18", 8, 25},  {"19-20", 8, 26},
    {"21-22", 8, 27},  {"23-24", 8, 28},  {"25-26", 8, 29},  {"27-28", 9, 1},   {"29-30", 9, 2},
    {"31-32", 9, 3},   {"33-34", 9, 4},   {"35-36", 9, 5},   {"37-38", 9, 8},   {"39-40", 9, 9},
    {"41-42", 9, 10},  {"43-44", 9, 11},  {"45-46", 9, 12},  {"47-48", 9, 15},  {"49-50", 9, 16},
    {"51-52", 9, 17},  {"53-54", 9, 18},  {"55-56", 9, 19},  {"57-58", 9, 22},  {"59-60", 9, 23},
    {"61-62", 9, 24},  {"63-64", 9, 25},  {"65-66", 9, 26},  {"67-68", 10, 1},  {"69-70", 10, 2},
    {"71-72", 10, 3},  {"73-74", 10, 6},  {"75-76", 10, 7},  {"77-78", 10, 8},  {"79-80", 10, 9},
    {"81-82", 10, 10}, {"83-84", 10, 14}, {"85-86", 10, 15}, {"87-88", 10, 16}, {"89-90", 10, 17},
    {"91-92", 10, 20}, {"93-94", 10, 21}, {"95-96", 10, 22}, {"97-98", 10, 23}, {"99-00", 10, 24},
};
// Fechas publicadas para el año gravable 2025 (declaraciones de 2026).
const std::vector<Plazo> kAno2025 = {{"01-02", 8, 12}, {"07-08", 8, 18}, {"15-16", 8, 24},
                                     {"25-26", 8, 31}, {"35-36", 9, 7},  {"37-38", 9, 8},
                                     {"99-00", 10, 26}};

// Tries three forms per pair. For "01-02" they are "52.123.01", "5212302" and "90012302-7": dots
// must not matter, and the digit after the hyphen verifies the NIT, so the ending is 02 and not
// 27.
void comprobar_tabla(int ano_gravable, const std::vector<Plazo>& tabla) {
    for (const Plazo& p : tabla) {
        const std::string par = p.par;
        // Los dos dígitos del par, como final de una cédula y de un NIT con su verificación.
        for (const std::string& nit : {"52.123." + par.substr(0, 2), "52123" + par.substr(3, 2),
                                       "900123" + par.substr(3, 2) + "-7"}) {
            // The empty table leaves the calendar as the sole source of dates, which the check on
            // fuente confirms.
            const auto v = calcular_vencimiento(nit, ano_gravable, {});
            // The return is filed the year after the taxable year, so the tables keep just month
            // and day and the year is added here.
            EXPECT_EQ(v.fecha, (Fecha{ano_gravable + 1, p.mes, p.dia}))
                << ano_gravable << " " << nit;
            EXPECT_EQ(v.fuente, "según el calendario");
            EXPECT_EQ(v.digitos, par);
            EXPECT_EQ(v.razon, "");
        }
    }
}

TEST(Plazos, TablaPublicadaDelAnoGravable2024) {
    // Fifty pairs cover the hundred possible endings. Without this check a pair deleted from the
    // table would go unnoticed, since the loop tests what it finds.
    ASSERT_EQ(kAno2024.size(), 50u);
    comprobar_tabla(2024, kAno2024);
}

TEST(Plazos, FechasPublicadasDelAnoGravable2025) {
    // A sample and not the full table. It includes the first and last pairs, the last of August
    // and two around a weekend in September, where a wrong business-day count would show.
    comprobar_tabla(2025, kAno2025);
}

TEST(Plazos, UnNitQueNoDaDosDigitosNoTieneFecha) {
    // Text without digits, such as "S/N", is treated as if there were no number at all. A letter
    // among digits also rules out the date, even when the text ends in two digits, as in
    // "52123A56": its ending is not trusted.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", "el reporte no trae el NIT/CC"},
        {"   ", "el reporte no trae el NIT/CC"},
        {"S/N", "el reporte no trae el NIT/CC"},
        {"7", "el NIT/CC «7» no termina en dos dígitos"},
        {"5-1", "el NIT/CC «5-1» no termina en dos dígitos"},  // el 1 verifica
        {"52123A56", "el NIT/CC «52123A56» no termina en dos dígitos"},
        {"CE 12345", "el NIT/CC «CE 12345» no termina en dos dígitos"},
    };
    for (const auto& [nit, razon] : casos) {
        const auto v = calcular_vencimiento(nit, 2024, {});
        EXPECT_EQ(v.fecha, std::nullopt) << nit;
        EXPECT_EQ(v.razon, razon);
        // Without a date, fuente and digitos stay empty and razon holds the explanation. With a
        // date it is the other way round, as comprobar_tabla checks.
        EXPECT_EQ(v.fuente, "");
        EXPECT_EQ(v.digitos, "");
    }
}

TEST(Plazos, AntesDelCalendarioVigenteNoSeAdivina) {
    // The number is valid and ends in 56, so the year is the one cause for having no date, and the
    // motive must say so.
    const auto v = calcular_vencimiento("52123456", 2022, {});
    EXPECT_EQ(v.fecha, std::nullopt);
    EXPECT_EQ(v.razon,
              "el calendario rige desde el año gravable 2023; la de 2022 se agrega en "
              "Plazos.csv");
    // El primer año del calendario: declaraciones de 2024.
    EXPECT_EQ(calcular_vencimiento("52123401", 2023, {}).fecha, (Fecha{2024, 8, 12}));
}

TEST(Plazos, PlazosCsvCambiaLaFechaDeSuAnoYSuPar) {
    velkor::prueba::CarpetaTemporal carpeta;
    const std::string ruta = carpeta.archivo("Plazos.csv");
    // Mixes good rows with rows that must be dropped. "02-03" has two digits on each side but
    // straddles two pairs, and 30 February has the right form but does not exist. Spaces around
    // the digits are accepted.
    velkor::prueba::escribir_archivo(ruta,
                                     "\xEF\xBB\xBF"
                                     "Año gravable;Dígitos;Fecha\r\n"
                                     "2024;01-02;2025-08-13\r\n"
                                     "2024; 99 - 00 ;2025-10-31\r\n"
                                     "2022;55-56;2023-09-20\r\n"
                                     "2024;02-03;2025-08-14\r\n"  // no es un par de la tabla
                                     "2024;05-06;2025-02-30\r\n"  // no existe
                                     "2024;07-08;15/08/2025\r\n"  // otra forma de fecha
                                     "dos mil;09-10;2025-08-20\r\n"
                                     "2024;11-12\r\n"
                                     "2024;99-00;2025-10-30\r\n");  // repetido: vale el último
    const TablaPlazos plazos = velkor::resumen::leer_tabla_plazos(ruta);
    // The key is the taxable year and the position of the pair: "01-02" is 1, "55-56" is 28 and
    // "99-00" is 50. The second row for "99-00" replaces the first, so 30 October remains.
    EXPECT_EQ(plazos, (TablaPlazos{{{2024, 1}, {2025, 8, 13}},
                                   {{2024, 50}, {2025, 10, 30}},
                                   {{2022, 28}, {2023, 9, 20}}}));

    auto v = calcular_vencimiento("52123402", 2024, plazos);
    EXPECT_EQ(v.fecha, (Fecha{2025, 8, 13}));
    EXPECT_EQ(v.fuente, "según Plazos.csv");
    // Otro par, u otro año con el mismo par, siguen el calendario.
    v = calcular_vencimiento("52123403", 2024, plazos);
    // The calendar gives "03-04" the same 13 August that the file gives "01-02". The date alone
    // cannot tell where it came from, so the check on fuente is the one that decides.
    EXPECT_EQ(v.fecha, (Fecha{2025, 8, 13}));
    EXPECT_EQ(v.fuente, "según el calendario");
    v = calcular_vencimiento("52123401", 2025, plazos);
    EXPECT_EQ(v.fecha, (Fecha{2026, 8, 12}));
    EXPECT_EQ(v.fuente, "según el calendario");
    // Un año que el calendario no cubre, con su fecha en el archivo.
    v = calcular_vencimiento("1020456755", 2022, plazos);
    // The ending 55 falls in pair 28. The file is consulted even for a year before the calendar
    // starts, which without this row would have no date.
    EXPECT_EQ(v.fecha, (Fecha{2023, 9, 20}));
    EXPECT_EQ(v.fuente, "según Plazos.csv");
    // El archivo no le da fecha a un NIT/CC sin dígitos.
    EXPECT_EQ(calcular_vencimiento("", 2024, plazos).fecha, std::nullopt);

    EXPECT_TRUE(velkor::resumen::leer_tabla_plazos(carpeta.archivo("no-existe.csv")).empty());
}

TEST(Plazos, ElArchivoQueSeDistribuyeSoloTraeElEncabezado) {
    const std::string ruta = std::string(VELKOR_DIR_FUENTE) + "/recursos/Plazos.csv";
    // Exact comparison: header, CRLF and nothing else. While it holds, the dates of a fresh
    // installation come from the calendar, and adding a row to the distributed file fails here.
    EXPECT_EQ(velkor::prueba::leer_archivo(ruta), "Año gravable;Dígitos;Fecha\r\n");
    EXPECT_TRUE(velkor::resumen::leer_tabla_plazos(ruta).empty());
}

TEST(Plazos, HoyFijadoPorElEntorno) {
    fijar_hoy("2025-07-02");
    EXPECT_EQ(velkor::resumen::fecha_de_hoy(), (Fecha{2025, 7, 2}));
    // Un valor que no es una fecha no cuenta: vale el reloj.
    fijar_hoy("mañana");
    // Read once and kept, so that both checks look at the same day. The real date is unknown to
    // the test, so it asks for a valid date with a plausible year.
    const Fecha reloj = velkor::resumen::fecha_de_hoy();
    EXPECT_TRUE(velkor::resumen::es_fecha_valida(reloj));
    EXPECT_GE(reloj.ano, 2024);
    fijar_hoy(nullptr);
}

}  // namespace

// Genera el reporte de exógena de ejemplo (contribuyente inventado) con libxlsxwriter:
// encabezado en las filas 1 a 13, títulos en la 14 y partidas desde la 15 en B, E, F, G
// y H, como los entrega el portal MUISCA. Uso: generar_ejemplo <salida.xlsx>
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row of the report. kPartidas fills it by position, and since most members have the same
// type, swapping two of them would still compile and put texts in the wrong columns.
struct Partida {
    const char* tercero;  // "" = el reporte no trae informante
    // Kept as text and written as text. It is used only when tercero is not empty, so rows without
    // an informant leave it as "".
    const char* nit;
    const char* detalle;
    // Written only when valor_texto is null; the entries that carry a text amount have 0 here.
    double valor;
    // The choice depends on the pointer, not on the content: nullptr selects the number, while "0"
    // is written as text.
    const char* valor_texto;  // algunos informantes envían el monto como texto
    const char* uso;
    // Use "" when there is nothing to say, not nullptr, because main reads its first character to
    // decide whether to write the cell. The same holds for tercero.
    const char* info;
};

// Montos de un año gravable 2024 verosímil para una empleada con inversiones y un inmueble.
const std::vector<Partida> kPartidas = {
    {"BANCOLOMBIA S.A.", "890903938", "Saldo de cuentas de ahorro a 31 de diciembre", 18452300.55,
     nullptr, "Patrimonio", "Cuenta de ahorros terminada en 4521 - Formato 1019"},
    {"BANCOLOMBIA S.A.", "890903938", "Intereses y rendimientos financieros", 184220.10, nullptr,
     "Ingresos", "Cuenta de ahorros terminada en 4521 - Formato 1020"},
    {"BANCOLOMBIA S.A.", "890903938", "Gravamen a los movimientos financieros (GMF)", 412876,
     nullptr, "Deducciones", "50% deducible - Formato 1026"},
    {"BANCOLOMBIA S.A.", "890903938", "Retención en la fuente por rendimientos financieros", 12895,
     nullptr, "Retenciones", "Formato 1001"},
    {"BANCOLOMBIA S.A.", "890903938", "Saldo de tarjeta de crédito a 31 de diciembre", 3210450,
     nullptr, "Deudas", "Tarjeta Mastercard terminada en 8832"},
    {"BANCOLOMBIA S.A.", "890903938", "Consumos con tarjeta de crédito", 24580300, nullptr,
     "Informativo", "Tarjeta Mastercard terminada en 8832"},
    {"BANCOLOMBIA S.A.", "890903938", "Saldo de certificados de depósito a término (CDT)", 35000000,
     nullptr, "Patrimonio", "CDT No. 7712093 a 360 días"},
    {"BANCOLOMBIA S.A.", "890903938", "Rendimientos de CDT", 2345000, nullptr, "Ingresos",
     "CDT No. 7712093"},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Saldo de cuentas de ahorro a 31 de diciembre", 6120000,
     nullptr, "Patrimonio", "Cuenta de ahorros terminada en 0917"},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Intereses y rendimientos financieros", 48210.33,
     nullptr, "Ingresos", "Cuenta de ahorros terminada en 0917"},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Gravamen a los movimientos financieros (GMF)", 98400,
     nullptr, "Deducciones", ""},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Saldo de crédito hipotecario a 31 de diciembre",
     142500000, nullptr, "Deudas", "Crédito de vivienda No. 05700012345"},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Intereses pagados en créditos de vivienda", 11240800,
     nullptr, "Deducciones", "Crédito de vivienda No. 05700012345"},
    {"BANCO DAVIVIENDA S.A.", "860034313", "Saldo en depósito electrónico DaviPlata", 312500,
     nullptr, "Patrimonio", ""},
    {"BANCO DE BOGOTÁ S.A.", "860002964", "Saldo de cuentas corrientes a 31 de diciembre", 2875000,
     nullptr, "Patrimonio", "Cuenta corriente terminada en 3390"},
    {"BANCO DE BOGOTÁ S.A.", "860002964", "Gravamen a los movimientos financieros (GMF)", 61250,
     nullptr, "Deducciones", ""},
    {"BANCO DE BOGOTÁ S.A.", "860002964", "Saldo de tarjeta de crédito a 31 de diciembre", 0,
     "$ 1.845.320,00", "Deudas", "Tarjeta Visa terminada en 1204"},
    {"BBVA COLOMBIA S.A.", "860003020", "Saldo de crédito de vehículo a 31 de diciembre", 28900000,
     nullptr, "Deudas", "Crédito No. 0013-0158-96"},
    {"BBVA COLOMBIA S.A.", "860003020", "Intereses pagados en créditos de consumo", 3987450,
     nullptr, "Informativo", "Crédito No. 0013-0158-96"},
    {"BBVA COLOMBIA S.A.", "860003020", "Saldo de cuentas de ahorro a 31 de diciembre", 845000.75,
     nullptr, "Patrimonio", ""},
    {"BANCO DE OCCIDENTE S.A.", "890300279",
     "Saldo de cuenta de ahorro para el fomento de la construcción (AFC)", 12600000, nullptr,
     "Patrimonio", "Cuenta AFC terminada en 6678"},
    {"BANCO DE OCCIDENTE S.A.", "890300279", "Aportes a cuentas AFC", 7200000, nullptr,
     "Rentas exentas", "Cuenta AFC terminada en 6678"},
    {"SCOTIABANK COLPATRIA S.A.", "860034594", "Saldo de tarjeta de crédito a 31 de diciembre", 0,
     "987.650", "Deudas", "Tarjeta terminada en 5521"},
    {"SCOTIABANK COLPATRIA S.A.", "860034594", "Consumos con tarjeta de crédito", 6432100, nullptr,
     "Informativo", ""},
    {"BANCO FALABELLA S.A.", "900047981", "Saldo de cuentas de ahorro a 31 de diciembre", 0,
     nullptr, "Patrimonio", "Cuenta cancelada en agosto"},
    {"FIDUCIARIA BANCOLOMBIA S.A.", "800150280", "Saldo en fondos de inversión colectiva", 22340000,
     nullptr, "Patrimonio", "Fondo Renta Fija Plazo"},
    {"FIDUCIARIA BANCOLOMBIA S.A.", "800150280", "Rendimientos de fondos de inversión colectiva",
     1198400.5, nullptr, "Ingresos", ""},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567", "Pagos por salarios", 86400000, nullptr,
     "Ingresos laborales", "Formato 2276 - Certificado de ingresos y retenciones"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567", "Pagos por prestaciones sociales",
     9850000, nullptr, "Ingresos laborales", "Prima de servicios y vacaciones - Formato 2276"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567", "Cesantías e intereses sobre cesantías",
     7920000, nullptr, "Ingresos laborales", "Consignadas al fondo - Formato 2276"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567",
     "Aportes obligatorios a pensión a cargo del trabajador", 3456000, nullptr,
     "Ingresos no constitutivos", "Formato 2276"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567",
     "Aportes obligatorios a salud a cargo del trabajador", 3456000, nullptr,
     "Ingresos no constitutivos", "Formato 2276"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567",
     "Aportes voluntarios a fondos de pensiones", 2400000, nullptr, "Rentas exentas",
     "Formato 2276"},
    {"INVERSIONES ANDINAS DEL CARIBE S.A.S.", "901234567",
     "Retención en la fuente por rentas de trabajo", 4820000, nullptr, "Retenciones",
     "Formato 2276"},
    {"FONDO DE PENSIONES OBLIGATORIAS PORVENIR S.A.", "800144331", "Aportes obligatorios a pensión",
     13824000, nullptr, "Informativo", "Régimen de ahorro individual"},
    {"FONDO DE PENSIONES OBLIGATORIAS PORVENIR S.A.", "800144331",
     "Saldo del fondo de cesantías a 31 de diciembre", 15800000, nullptr, "Patrimonio",
     "Fondo de cesantías"},
    {"ADMINISTRADORA COLOMBIANA DE PENSIONES COLPENSIONES", "900336004",
     "Aportes a pensión antes del traslado de régimen", 0, nullptr, "Informativo",
     "Traslado aprobado en marzo"},
    {"PROTECCIÓN S.A.", "800138188", "Aportes voluntarios a fondos de pensiones", 4800000, nullptr,
     "Rentas exentas", "Plan de pensión voluntaria"},
    {"PROTECCIÓN S.A.", "800138188", "Saldo de fondo de pensiones voluntarias", 18750000, nullptr,
     "Patrimonio", ""},
    {"NUEVA EPS S.A.", "900156264", "Aportes obligatorios a salud", 4147200, nullptr, "Informativo",
     "Régimen contributivo"},
    {"COMPAÑÍA DE MEDICINA PREPAGADA COLSANITAS S.A.", "800099831", "Pagos por medicina prepagada",
     5616000, nullptr, "Deducciones", "Plan integral familiar"},
    {"EPS SANITAS S.A.S.", "800251440", "Pagos por planes complementarios de salud", 1380000,
     nullptr, "Deducciones", ""},
    {"CAJA DE COMPENSACIÓN FAMILIAR COMPENSAR", "860066942", "Subsidio familiar recibido", 0, "0",
     "Informativo", "Sin subsidio en el año"},
    {"SECRETARÍA DISTRITAL DE HACIENDA DE BOGOTÁ", "899999061", "Avalúo catastral del predio",
     312450000, nullptr, "Patrimonio", "Matrícula inmobiliaria 50C-1234567 - Chapinero"},
    {"SECRETARÍA DISTRITAL DE HACIENDA DE BOGOTÁ", "899999061", "Impuesto predial pagado", 2870000,
     nullptr, "Informativo", "Matrícula inmobiliaria 50C-1234567"},
    {"MUNICIPIO DE MEDELLÍN", "890905211", "Avalúo catastral del predio", 198760000, nullptr,
     "Patrimonio", "Apartamento en El Poblado - matrícula 001-998877"},
    {"GOBERNACIÓN DE ANTIOQUIA - SECRETARÍA DE HACIENDA", "890900286",
     "Avalúo comercial del vehículo", 78500000, nullptr, "Patrimonio",
     "Placa KLM482 - modelo 2021"},
    {"GOBERNACIÓN DE ANTIOQUIA - SECRETARÍA DE HACIENDA", "890900286", "Impuesto vehicular pagado",
     1570000, nullptr, "Informativo", "Placa KLM482"},
    {"NOTARÍA 12 DEL CÍRCULO DE BOGOTÁ", "79123456", "Enajenación de bienes inmuebles (venta)",
     420000000, nullptr, "Ganancias ocasionales", "Escritura 3456 del 15 de marzo"},
    {"NOTARÍA 12 DEL CÍRCULO DE BOGOTÁ", "79123456",
     "Retención en la fuente por enajenación de activos fijos", 4200000, nullptr, "Retenciones",
     "Escritura 3456"},
    {"GRUPO ARGOS S.A.", "890900266", "Dividendos y participaciones", 1245000, nullptr,
     "Ingresos por dividendos", "4.150 acciones ordinarias"},
    {"ECOPETROL S.A.", "899999068", "Dividendos y participaciones", 860400, nullptr,
     "Ingresos por dividendos", "3.200 acciones"},
    {"ECOPETROL S.A.", "899999068", "Valor patrimonial de las acciones", 7360000, nullptr,
     "Patrimonio", ""},
    {"INMOBILIARIA LOS ANDES LTDA.", "830045612", "Pagos por arrendamientos", 19200000, nullptr,
     "Ingresos no laborales", "Apartamento en El Poblado"},
    {"INMOBILIARIA LOS ANDES LTDA.", "830045612", "Retención en la fuente por arrendamientos",
     672000, nullptr, "Retenciones", ""},
    {"CONSULTORES ASOCIADOS DEL VALLE S.A.S.", "900876543", "Pagos por honorarios", 12000000,
     nullptr, "Ingresos no laborales", "Asesoría en marzo y abril"},
    {"CONSULTORES ASOCIADOS DEL VALLE S.A.S.", "900876543", "Retención en la fuente por honorarios",
     1320000, nullptr, "Retenciones", ""},
    {"", "", "FACTURACIÓN ELECTRÓNICA - Compras como adquiriente", 38945210, nullptr, "Informativo",
     "Facturas electrónicas a su nombre"},
    {"", "", "FACTURACIÓN ELECTRÓNICA - Ventas como emisor", 0, nullptr, "Informativo",
     "Sin facturas emitidas"},
    {"", "", "TOPE DE INGRESOS BRUTOS PARA DECLARAR (1.400 UVT)", 66374000, nullptr, "Informativo",
     "UVT 2024: $47.065"},
    {"", "", "TOPE DE PATRIMONIO BRUTO (4.500 UVT)", 211793000, nullptr, "Informativo", ""},
    {"", "", "Tope de consumos con tarjeta de crédito (1.400 UVT)", 66374000, nullptr,
     "Informativo", ""},
    {"", "", "SALDO A FAVOR de la declaración del año anterior", 1845000, nullptr, "Informativo",
     "Formulario 210 del año gravable 2023"},
    {"", "", "PATRIMONIO BRUTO declarado el año anterior", 587340000, nullptr, "Informativo", ""},
};

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 when the library cannot create or save the workbook, 0 when
    // the file was written.
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <salida.xlsx>\n", argv[0]);
        return 2;
    }
    // Only sets up the workbook in memory; the output file is put together by workbook_close at
    // the end.
    lxw_workbook* wb = workbook_new(argv[1]);
    if (!wb) return 1;
    // Zeroed so that the properties not set below count as absent instead of holding garbage
    // pointers.
    lxw_doc_properties props{};
    // The library declares these fields as char* but only copies the text, so casting away const
    // from a literal does no harm.
    props.title = const_cast<char*>("Reporte de información exógena (ejemplo)");
    props.author = const_cast<char*>("Velkor Tax - datos inventados");
    // The value is 2025-01-01 00:00:00 UTC. Left at zero, the library would put in the current
    // time and each run would give different bytes.
    props.created = 1735689600;  // fecha fija: el archivo no cambia de una generación a otra
    workbook_set_properties(wb, &props);

    lxw_worksheet* ws = workbook_add_worksheet(wb, "Reporte");
    // Formats belong to the workbook and are freed with it. Cells refer to them and their
    // properties are read on saving, so changing one later would alter every cell that uses it;
    // each look therefore needs its own format.
    lxw_format* titulo = workbook_add_format(wb);
    format_set_bold(titulo);
    format_set_font_size(titulo, 14);
    format_set_align(titulo, LXW_ALIGN_CENTER);
    lxw_format* etiqueta = workbook_add_format(wb);
    format_set_bold(etiqueta);
    lxw_format* cabecera = workbook_add_format(wb);
    format_set_bold(cabecera);
    // A background colour without a pattern gets a solid fill from the library, so no pattern has
    // to be set.
    format_set_bg_color(cabecera, 0xD9E1F2);
    format_set_border(cabecera, LXW_BORDER_THIN);
    // Lets long titles break into lines: "NIT del informante" has 18 characters and its column is
    // only 12 wide.
    format_set_text_wrap(cabecera);
    lxw_format* monto = workbook_add_format(wb);
    // Changes only the display; the cell keeps the full number. The pattern uses the file format's
    // own separators, and the spreadsheet program shows those of its locale, so 18452300.55 may
    // appear as 18.452.300,55.
    format_set_num_format(monto, "#,##0.00");

    // The arguments are first row, first column, last row and last column, counted from 0 and
    // inclusive: this is A1:H1, the width of the table below.
    worksheet_merge_range(ws, 0, 0, 0, 7, "REPORTE DE INFORMACIÓN EXÓGENA - CONSULTA DE TERCEROS",
                          titulo);
    worksheet_merge_range(ws, 1, 0, 1, 7,
                          "Dirección de Impuestos y Aduanas Nacionales - DIAN (datos de ejemplo)",
                          nullptr);
    // Pairs of label and value. A null label leaves the row blank, and a null value writes the
    // label alone. The position in the array decides the row, so inserting a pair moves all those
    // after it.
    const char* filas_encabezado[][2] = {
        {"Fecha de generación:", "2025-03-18 09:42:11"},
        {nullptr, nullptr},
        {"Año al que se refiere la consulta:", nullptr},
        {"Tipo de documento:", "Cédula de Ciudadanía"},
        {"Número de Identificación:", "1020456789"},
        {"Nombres / Razón Social:", "GUTIÉRREZ MONTOYA VALENTINA"},
        {"Dirección seccional:", "Impuestos de Medellín"},
        {"Correo electrónico registrado:", "v.gutierrez@correo.example"},
        {"Estado del RUT:", "Activo"},
        {"Número de formulario de la consulta:", "1116603399281"},
        {"Información reportada por terceros en los formatos de exógena", nullptr},
    };
    // The bound must equal the number of pairs. The first pair lands in row 3 of the sheet and the
    // eleventh in row 13, right above the column titles.
    for (int i = 0; i < 11; ++i) {
        const auto f = static_cast<lxw_row_t>(2 + i);
        // The row is worked out from i and not from a running counter, so skipping a blank pair
        // does not pull the following ones up.
        if (!filas_encabezado[i][0]) continue;
        worksheet_write_string(ws, f, 0, filas_encabezado[i][0], etiqueta);
        // Labels go in column A and values in C, leaving B empty. The year has no value in the
        // array because this call would store it as text.
        if (filas_encabezado[i][1])
            worksheet_write_string(ws, f, 2, filas_encabezado[i][1], nullptr);
    }
    // Row 4 is the third pair, 2 + 2, the one with the year label. The number is fixed here and
    // has to change if pairs are added or removed before it.
    worksheet_write_number(ws, 4, 2, 2024, nullptr);  // año en C, como número

    // One title for each column from A to H, in the same order in which the loop below fills the
    // cells. Moving a title means moving its write as well.
    const char* titulos[] = {"No.",       "Nombre o razón social del informante",
                             "Tipo doc.", "NIT del informante",
                             "Concepto",  "Valor",
                             "Uso",       "Información adicional"};
    // Row 13 counted from 0 is row 14 of the sheet; the entries start right below it.
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 13, static_cast<lxw_col_t>(c), titulos[c], cabecera);

    lxw_row_t f = 14;
    // Counts entries, not rows, so the numbering in column A runs on without a gap across the
    // blank row.
    int numero = 1;
    // i picks the entry and f the row, and they are kept apart because f moves one extra step at
    // index 28: index 27 goes to row 42 of the sheet, index 28 to row 44.
    for (std::size_t i = 0; i < kPartidas.size(); ++i, ++f) {
        if (i == 28) ++f;  // una fila en blanco entre bancos y empleador: no es partida
        const auto& p = kPartidas[i];
        worksheet_write_number(ws, f, 0, numero++, nullptr);
        // Without an informant, columns B, C and D get no cell at all. That is the case of the
        // last seven entries, from electronic invoicing to the previous year's declared wealth.
        if (*p.tercero) {
            worksheet_write_string(ws, f, 1, p.tercero, nullptr);
            worksheet_write_string(ws, f, 2, "NIT", nullptr);
            // Written as a string, so the identifier keeps its digits exactly and is not shown or
            // summed as a quantity.
            worksheet_write_string(ws, f, 3, p.nit, nullptr);
        }
        worksheet_write_string(ws, f, 4, p.detalle, nullptr);
        // A text amount such as "987.650" is stored just as it is, without conversion or number
        // format, so whoever reads the file must parse it. A plain 0 with no text is still written
        // as a number and shows as 0.00.
        if (p.valor_texto)
            worksheet_write_string(ws, f, 5, p.valor_texto, nullptr);
        else
            worksheet_write_number(ws, f, 5, p.valor, monto);
        worksheet_write_string(ws, f, 6, p.uso, nullptr);
        // No cell is created in column H when there is no additional information, so a reader
        // meets rows that end at G.
        if (*p.info) worksheet_write_string(ws, f, 7, p.info, nullptr);
    }
    // Widths are in characters and the column range is inclusive, so the call for 2 and 3 covers C
    // and D together. They affect only how the sheet looks.
    worksheet_set_column(ws, 0, 0, 6, nullptr);
    worksheet_set_column(ws, 1, 1, 48, nullptr);
    worksheet_set_column(ws, 2, 3, 12, nullptr);
    worksheet_set_column(ws, 4, 4, 58, nullptr);
    worksheet_set_column(ws, 5, 5, 18, nullptr);
    worksheet_set_column(ws, 6, 6, 24, nullptr);
    worksheet_set_column(ws, 7, 7, 50, nullptr);
    // Row 14 counted from 0 is the first one that scrolls: the heading and the titles stay in view
    // above the entries. Column 0 means that no column is frozen.
    worksheet_freeze_panes(ws, 14, 0);
    // The file is saved here, so an unwritable path or a full disk shows up only in this result.
    // The call also frees the workbook, its sheet and its formats, so nothing may use them
    // afterwards.
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

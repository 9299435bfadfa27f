// Las líneas de cifras, de la indicación de declarar y del vencimiento en la tarjeta del
// contribuyente, tras una corrida real desde el botón: textos, colores y cuándo se muestran.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "ventanas/estilo.h"
#include "ventanas/paleta.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;

class PruebaIndicadoresTarjeta : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<app::AppGemeloDravinExecutive> _app;
    app::Capacidades _capacidades;

    // Conceptos conocidos: la cascada los encuentra en la base y no abre ningún diálogo.
    void preparar_base() {
        // Tercero and detail must match the rows written by `cargar`. No Contestador is created in
        // this class, so an unmatched row would open a review dialog that nothing here answers.
        _e->escribir("RAG.csv", kEncabezadoRag +
                                    "1;BANCO UNO;Saldo cuenta de ahorros;Certificado Tributario "
                                    "[A.G];Activos;Bancos\r\n"
                                    "2;EMPRESA UNO;Salarios;Certificado de Ingresos y Retenciones "
                                    "[A.G];Ingresos;Rentas de Trabajo\r\n");
        // Only 2024 is listed. The limits follow from it: 4,500 × 47,065 = 211,792,500 and 1,400 ×
        // 47,065 = 65,891,000.
        _e->escribir("UVT.csv", "Año;UVT\r\n2024;47065\r\n");
    }

    void cargar(const std::string& nombre, int ano, double patrimonio, double ingresos,
                const std::string& nit = "52123456") {
        const std::string ruta = _e->ruta(nombre);
        escribir_reporte(ruta, "ANA PÉREZ", nit, ano,
                         {{"BANCO UNO", "Saldo cuenta de ahorros", patrimonio, "", ""},
                          {"EMPRESA UNO", "Salarios", ingresos, "", ""}});
        if (!_app)
            _app = std::make_unique<app::AppGemeloDravinExecutive>(_capacidades, _e->ubicador());
        _app->procesar_ruta_cargada(ruta);
    }

    // Corre el reporte cargado; guarda en `libro` o cancela el guardado.
    void correr(const std::optional<std::string>& libro) {
        _guion->respuestas_guardar.push_back(libro ? std::optional<QString>(q(_e->ruta(*libro)))
                                                   : std::nullopt);
        _guion->respuestas_preguntar.push_back(false);
        QTest::mouseClick(hijo<QPushButton>(_app.get(), "btn_run"), Qt::LeftButton);
    }

    QLabel* linea(const char* nombre) const { return hijo<QLabel>(_app.get(), nombre); }
    bool visibles() const {
        return !linea("lbl_patrimonio")->isHidden() && !linea("lbl_ingresos")->isHidden() &&
               !linea("lbl_declarar")->isHidden();
    }
    QColor color_declarar() const {
        return linea("lbl_declarar")->palette().color(QPalette::WindowText);
    }

  private slots:
    void initTestCase() {
        _capacidades = app::detectar_capacidades();
        // Los días que faltan se cuentan desde este día, no desde el del reloj.
        qputenv("VELKOR_HOY", "2025-07-02");
    }
    void cleanupTestCase() { qunsetenv("VELKOR_HOY"); }
    void init() {
        armar_escena();
        preparar_base();
    }
    void cleanup() {
        _app.reset();
        soltar_escena();
    }

    void debe_declarar_en_ambar_y_se_oculta_al_cargar_otro_reporte() {
        // One peso above 4,500 UVT, the smallest whole excess. The card still shows 4.500 UVT, so
        // the amounts in brackets are what reveal the difference.
        cargar("uno.xlsx", 2024, 211792501, 1000000);
        QVERIFY(!visibles());  // antes de la primera corrida no hay cifras
        correr("libro.xlsx");
        QVERIFY(visibles());
        QCOMPARE(linea("lbl_patrimonio")->text(),
                 QStringLiteral("Patrimonio bruto: $211.792.501 (4.500 UVT)"));
        QCOMPARE(linea("lbl_ingresos")->text(),
                 QStringLiteral("Ingresos brutos: $1.000.000 (21 UVT)"));
        QCOMPARE(linea("lbl_declarar")->text(),
                 QStringLiteral("Debe declarar: Sí — Patrimonio bruto de 4.500 UVT ($211.792.501) "
                                "supera 4.500 UVT ($211.792.500)"));
        QCOMPARE(color_declarar(), paleta::ambar);
        // Las líneas que ya tenía la tarjeta no cambian.
        QCOMPARE(linea("lbl_nom")->text(), QStringLiteral("Nombre: ANA PÉREZ"));
        QCOMPARE(linea("lbl_nit")->text(), QStringLiteral("NIT / CC: 52123456"));

        // Un guardado cancelado no las borra; cargar otro reporte sí.
        correr(std::nullopt);
        // The cancelled run keeps the figures; the next load is what clears them, before any new
        // run.
        QVERIFY(visibles());
        cargar("dos.xlsx", 2024, 1, 1);
        QVERIFY(!visibles());
    }

    void bajo_los_topes_en_verde() {
        // Patrimonio is exactly at its limit, which does not exceed it. Income is one peso below
        // 1,400 UVT and is shown as 1.399, because the UVT figure is cut and not rounded up.
        cargar("uno.xlsx", 2024, 211792500, 65890999);
        correr("libro.xlsx");
        QVERIFY(visibles());
        QCOMPARE(linea("lbl_ingresos")->text(),
                 QStringLiteral("Ingresos brutos: $65.890.999 (1.399 UVT)"));
        QCOMPARE(linea("lbl_declarar")->text(),
                 QStringLiteral("Debe declarar: No, según el reporte — Ningún tope superado con "
                                "lo reportado; verifique consignaciones, responsabilidad de IVA y "
                                "residencia"));
        QCOMPARE(color_declarar(), paleta::verde);
        // Una corrida nueva sobre otro reporte reemplaza la indicación.
        cargar("dos.xlsx", 2024, 1, 65891000);
        // Income of 65,891,000 is exactly 1,400 UVT and already turns the indication amber, so
        // this limit includes its own value, unlike that of patrimonio. The other amount is 1, so
        // it cannot be the cause.
        correr("libro2.xlsx");
        QCOMPARE(color_declarar(), paleta::ambar);
    }

    void vence_solo_para_quien_debe_declarar() {
        // NIT/CC terminado en 01: el primer par, 12 de agosto del año siguiente.
        cargar("uno.xlsx", 2024, 211792501, 0, "52123401");
        correr("libro.xlsx");
        QVERIFY(!linea("lbl_vence")->isHidden());
        QCOMPARE(linea("lbl_vence")->text(),
                 QStringLiteral("Vence: martes 12 de agosto de 2025 (faltan 41 días)"));
        QCOMPARE(linea("lbl_vence")->toolTip(),
                 QStringLiteral("Dígitos 01-02 del NIT/CC, según el calendario"));
        QCOMPARE(linea("lbl_vence")->palette().color(QPalette::WindowText), paleta::azul_marino);

        // Bajo los topes no hay vencimiento que mostrar.
        cargar("dos.xlsx", 2024, 1000, 0, "52123401");
        QVERIFY(linea("lbl_vence")->isHidden());
        correr("libro2.xlsx");
        QVERIFY(linea("lbl_vence")->isHidden());
    }

    void vence_segun_plazos_csv_y_ya_vencido() {
        _e->escribir("Plazos.csv",
                     "Año gravable;Dígitos;Fecha\r\n2024;01-02;2025-08-13\r\n"
                     "2023;55-56;2024-09-20\r\n");
        cargar("uno.xlsx", 2024, 211792501, 0, "900123402-5");
        correr("libro.xlsx");
        QCOMPARE(linea("lbl_vence")->text(),
                 QStringLiteral("Vence: miércoles 13 de agosto de 2025 (faltan 42 días, según "
                                "Plazos.csv)"));
        QCOMPARE(linea("lbl_vence")->toolTip(),
                 QStringLiteral("Dígitos 01-02 del NIT/CC, según Plazos.csv"));
        // La UVT de 2023 no está en el UVT.csv de la prueba: se agrega para que deba declarar.
        _e->escribir("UVT.csv", "Año;UVT\r\n2023;42412\r\n2024;47065\r\n");
        cargar("dos.xlsx", 2023, 211792501, 0);  // 52123456: par 55-56
        correr("libro2.xlsx");
        QCOMPARE(linea("lbl_vence")->text(),
                 QStringLiteral("Vence: viernes 20 de septiembre de 2024 (venció hace 285 días, "
                                "según Plazos.csv)"));
        QCOMPARE(linea("lbl_vence")->palette().color(QPalette::WindowText), paleta::rojo);
    }

    void sin_nit_no_hay_fecha() {
        cargar("uno.xlsx", 2024, 211792501, 0, "");
        correr("libro.xlsx");
        QVERIFY(!linea("lbl_vence")->isHidden());
        QCOMPARE(linea("lbl_vence")->text(),
                 QStringLiteral("Vence: sin fecha — el reporte no trae el NIT/CC"));
    }

    void sin_la_uvt_del_ano_no_hay_indicacion() {
        cargar("uno.xlsx", 2019 + 12, 5000000, 0);  // 2031 no está en UVT.csv
        correr("libro.xlsx");
        // Without a UVT the lines still appear: the pesos are shown without the bracketed
        // conversion, and the indication gives the missing year as its reason.
        QVERIFY(visibles());
        QCOMPARE(linea("lbl_patrimonio")->text(), QStringLiteral("Patrimonio bruto: $5.000.000"));
        QCOMPARE(linea("lbl_declarar")->text(),
                 QStringLiteral("Debe declarar: sin indicación — UVT del año 2031 no disponible"));
        QCOMPARE(color_declarar(), paleta::pizarra);
    }
};

QTEST_MAIN(PruebaIndicadoresTarjeta)
#include "prueba_indicadores_tarjeta.moc"

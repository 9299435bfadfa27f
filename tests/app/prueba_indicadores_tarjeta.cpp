// Las líneas de cifras y de la indicación de declarar en la tarjeta del contribuyente, tras
// una corrida real desde el botón: textos, colores y cuándo se muestran.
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

// Checks the figures and the filing indication that the taxpayer card shows after a run, including
// their text, colour and when they are hidden. `init` first writes a small concept base and a UVT
// table; `cargar` then loads a two-row report and `correr` queues the replies and clicks
// `btn_run`, after which the labels are read from the window. The amounts sit at the edges of the
// limits, so they depend on the UVT value written by `preparar_base`.
class PruebaIndicadoresTarjeta : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<AppGemeloDravinExecutive> _app;
    Capacidades _capacidades;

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

    void cargar(const std::string& nombre, int ano, double patrimonio, double ingresos) {
        const std::string ruta = _e->ruta(nombre);
        escribir_reporte(ruta, "ANA PÉREZ", "52123456", ano,
                         {{"BANCO UNO", "Saldo cuenta de ahorros", patrimonio, "", ""},
                          {"EMPRESA UNO", "Salarios", ingresos, "", ""}});
        // A second load reuses the window, which is what lets the tests see old figures being
        // hidden or replaced. A new window would start without figures and hide a mistake there.
        if (!_app)
            _app = std::make_unique<AppGemeloDravinExecutive>(std::make_unique<QWidget>(),
                                                              _capacidades, _e->ubicador());
        _app->procesar_ruta_cargada(ruta);
    }

    // Corre el reporte cargado; guarda en `libro` o cancela el guardado.
    void correr(const std::optional<std::string>& libro) {
        // Both branches need the same type, hence the explicit optional; `std::nullopt` cancels
        // the save dialog.
        _guion->respuestas_guardar.push_back(libro ? std::optional<QString>(q(_e->ruta(*libro)))
                                                   : std::nullopt);
        _guion->respuestas_preguntar.push_back(false);
        hijo<QPushButton>(_app->root, "btn_run")->click();
    }

    QLabel* linea(const char* nombre) const { return hijo<QLabel>(_app->root, nombre); }
    // `isHidden()` looks at the label's own state, whereas `isVisible()` would also require its
    // parents to be on screen. The result is true only when all three labels are showing.
    bool visibles() const {
        return !linea("lbl_patrimonio")->isHidden() && !linea("lbl_ingresos")->isHidden() &&
               !linea("lbl_declarar")->isHidden();
    }
    QColor color_declarar() const {
        return linea("lbl_declarar")->palette().color(QPalette::WindowText);
    }

  private slots:
    void initTestCase() { _capacidades = detectar_capacidades(); }
    void init() {
        // The scene has to exist before the base files can be written into it.
        armar_escena();
        preparar_base();
    }
    void cleanup() {
        // Besides leaving before the scene does, the window must be cleared because `cargar` keeps
        // any existing one.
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

// Corrección de lo aprendido desde la ventana de administración, abierta con el botón de la
// ventana principal: búsqueda sin tildes, editar un registro, eliminar dos, una regla de
// lógica, un guardado rechazado porque el archivo cambió, y el contador tras cada paso.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "apoyo_app.h"
#include "apoyo_widgets.h"
#include "app/app_gemelo.h"
#include "app/capacidades.h"
#include "conocimiento/rag.h"
#include "ventanas/estilo.h"
#include "ventanas/puerta_trasera.h"

using namespace velkor;
using namespace velkor::prueba;
using estilo::q;
using estilo::s;

namespace {

const std::string kRag =
    kEncabezadoRag +
    "1;BANCOLOMBIA S.A.;Saldo de cuentas de ahorro;Certificado Tributario [A.G];Activos;Bancos\r\n"
    "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n"
    "3;PORVENIR;Aportes PENSION obligatoria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n"
    "4;NOTARÍA 5 DE CALI;Escritura de venta;Certificado [A.G];Ingresos;Posible Ganancia "
    "Ocasional\r\n";

const std::string kLogica =
    "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar\r\n"
    "CESANTIAS;Detalle;Aportes del empleador;Certificado [A.G]\r\n"
    "PREDIAL;Detalle;;Recibo Predial [A.G. + 1]\r\n";

}  // namespace

class PruebaCorregirConocimiento : public PruebaConGuion {
    Q_OBJECT

    std::unique_ptr<app::AppGemeloDravinExecutive> _app;

    ventanas::PuertaTraseraManager* abrir_admin() {
        hijo<QPushButton>(_app.get(), "btn_admin")->click();
        const auto ventanas = _app->findChildren<ventanas::PuertaTraseraManager*>();
        return ventanas.isEmpty() ? nullptr : ventanas.last();
    }

    QString contador() const { return hijo<QLabel>(_app.get(), "lbl_rag")->text(); }

    static void elegir(QTreeWidget* t, std::initializer_list<int> filas) {
        t->clearSelection();
        for (int f : filas) t->topLevelItem(f)->setSelected(true);
    }

    static QDialog* dialogo(QWidget* admin) {
        QDialog* d = nullptr;
        [&] { QTRY_VERIFY((d = hijo<QDialog>(admin, "dlg_editar")) && d->isVisible()); }();
        return d;
    }

  private slots:
    void init() {
        armar_escena();
        _e->escribir("RAG.csv", kRag);
        _e->escribir("Logica.csv", kLogica);
        _app = std::make_unique<app::AppGemeloDravinExecutive>(app::detectar_capacidades(),
                                                               _e->ubicador());
    }

    void cleanup() {
        _app.reset();
        soltar_escena();
    }

    void buscar_sin_mayusculas_ni_tildes() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        QVERIFY(v);
        auto* buscar = hijo<QLineEdit>(v, "ent_buscar_r");
        auto* cuenta = hijo<QLabel>(v, "lbl_cuenta_r");
        QCOMPARE(cuenta->text(), QStringLiteral("4 de 4"));
        // Con tilde y en minúsculas encuentra "Pensión" y "PENSION".
        QTest::keyClicks(buscar, QStringLiteral("pensi"));
        // QTest::keyClicks solo escribe ASCII: la "ó" llega como la tecla de una persona.
        QKeyEvent o(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ó"));
        QApplication::sendEvent(buscar, &o);
        QTest::keyClicks(buscar, QStringLiteral("n"));
        QCOMPARE(buscar->text(), QStringLiteral("pensión"));
        QCOMPARE(cuenta->text(), QStringLiteral("2 de 4"));
        QVERIFY(hijo<QTreeWidget>(v, "tree_r")->topLevelItem(0)->isHidden());
        QVERIFY(!hijo<QTreeWidget>(v, "tree_r")->topLevelItem(1)->isHidden());
        QVERIFY(!hijo<QTreeWidget>(v, "tree_r")->topLevelItem(2)->isHidden());
        // Cualquier columna: el número, el grupo, el nombre con tilde escrito sin ella.
        buscar->setText(QStringLiteral("NOTARIA"));
        QCOMPARE(cuenta->text(), QStringLiteral("1 de 4"));
        buscar->setText(QStringLiteral("incrngo"));
        QCOMPARE(cuenta->text(), QStringLiteral("2 de 4"));
        buscar->setText(QStringLiteral("nada así"));
        QCOMPARE(cuenta->text(), QStringLiteral("0 de 4"));
        buscar->clear();
        QCOMPARE(cuenta->text(), QStringLiteral("4 de 4"));
        // La otra pestaña tiene su propia búsqueda.
        hijo<QLineEdit>(v, "ent_buscar_l")->setText(QStringLiteral("cesantías"));
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_l")->text(), QStringLiteral("1 de 2"));
    }

    void editar_un_registro_y_refrescar_la_base() {
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));
        ventanas::PuertaTraseraManager* v = abrir_admin();
        hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
        elegir(hijo<QTreeWidget>(v, "tree_r"), {1});
        hijo<QPushButton>(v, "btn_editar_r")->click();
        QDialog* d = dialogo(v);
        QVERIFY(d);
        // Las cajas muestran el registro tal como está, con sus marcadores de año.
        auto* doc = hijo<QComboBox>(d, "cb_doc");
        auto* grupo = hijo<QComboBox>(d, "cb_grupo");
        auto* sub = hijo<QComboBox>(d, "cb_subgrupo");
        QCOMPARE(doc->currentText(), QStringLiteral("Certificado [A.G]"));
        QCOMPARE(grupo->currentText(), QStringLiteral("INCRNGO"));
        QVERIFY(doc->findText(QStringLiteral("Certificado Tributario [A.G]")) >= 0);
        // Elegir un grupo de la lista cambia los subgrupos, como en el diálogo de revisión.
        grupo->setCurrentIndex(grupo->findText(QStringLiteral("Activos")));
        emit grupo->activated(grupo->currentIndex());
        QCOMPARE(sub->currentText(), QStringLiteral("Bancos"));
        sub->setEditText(QStringLiteral("  Inversiones  "));
        doc->setEditText(QStringLiteral("Certificado Tributario [A.G]"));
        hijo<QPushButton>(d, "btn_guardar")->click();
        QTRY_VERIFY(!hijo<QDialog>(v, "dlg_editar"));

        // Solo cambia esa línea, recortada y con el resto del archivo byte a byte.
        std::string esperado = kRag;
        const std::string antes =
            "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n";
        esperado.replace(esperado.find(antes), antes.size(),
                         "2;DAVIVIENDA;Pensión voluntaria;Certificado Tributario "
                         "[A.G];Activos;Inversiones\r\n");
        QCOMPARE(_e->leer("RAG.csv"), esperado);
        QCOMPARE(hijo<QTreeWidget>(v, "tree_r")->topLevelItem(1)->text(5),
                 QStringLiteral("Inversiones"));
        // La ventana principal recargó su índice: la corrida verá lo corregido.
        const conocimiento::EntradaRag* e =
            _app->estado().base().db().buscar_par("DAVIVIENDA", "Pensión voluntaria");
        QVERIFY(e);
        QCOMPARE(q(e->grupo), QStringLiteral("Activos"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));
        QCOMPARE(_guion->de_tipo("informar").back().texto,
                 QStringLiteral("Registro actualizado correctamente."));
    }

    // Recorrer el editor con Tab y guardar con la barra espaciadora no toca el subgrupo: al
    // salir de la caja de grupo sin cambiarlo, las opciones de subgrupo siguen como estaban.
    void tab_por_el_editor_conserva_el_subgrupo() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
        elegir(hijo<QTreeWidget>(v, "tree_r"), {1});
        hijo<QPushButton>(v, "btn_editar_r")->click();
        QDialog* d = dialogo(v);
        QVERIFY(d);
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        auto* doc = hijo<QComboBox>(d, "cb_doc");
        doc->setFocus();
        QCOMPARE(QApplication::focusWidget(), doc);
        auto* guardar = hijo<QPushButton>(d, "btn_guardar");
        for (int i = 0; i < 5 && QApplication::focusWidget() != guardar; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), guardar);
        QCOMPARE(hijo<QComboBox>(d, "cb_subgrupo")->currentText(),
                 QStringLiteral("Aportes Pensión"));
        QTest::keyClick(guardar, Qt::Key_Space);
        QTRY_VERIFY(!hijo<QDialog>(v, "dlg_editar"));
        // Nada cambió: el archivo queda byte a byte y no se anuncia ningún guardado.
        QCOMPARE(_e->leer("RAG.csv"), kRag);
        QVERIFY(_guion->de_tipo("informar").empty());
    }

    // Doble clic en una fila abre su editor, que explica los marcadores de año.
    void doble_clic_abre_el_editor_con_la_leyenda_de_anos() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        hijo<QTabWidget>(v, "notebook")->setCurrentIndex(1);
        auto* tabla = hijo<QTreeWidget>(v, "tree_r");
        QApplication::processEvents();
        const QRect celda = tabla->visualItemRect(tabla->topLevelItem(1));
        QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, celda.center());
        QTest::mouseDClick(tabla->viewport(), Qt::LeftButton, {}, celda.center());
        QDialog* d = dialogo(v);
        QVERIFY(d);
        QCOMPARE(hijo<QComboBox>(d, "cb_grupo")->currentText(), QStringLiteral("INCRNGO"));
        auto* leyenda = hijo<QLabel>(d, "lbl_leyenda_anos");
        QVERIFY(leyenda && leyenda->isVisible());
        QVERIFY(leyenda->text().contains(QStringLiteral("[A.G] = año gravable")));
        hijo<QPushButton>(d, "btn_cancelar")->click();
        QTRY_VERIFY(!hijo<QDialog>(v, "dlg_editar"));
        // En la otra pestaña, lo mismo con una regla.
        hijo<QTabWidget>(v, "notebook")->setCurrentIndex(0);
        auto* reglas = hijo<QTreeWidget>(v, "tree_l");
        QApplication::processEvents();
        const QPoint punto = reglas->visualItemRect(reglas->topLevelItem(1)).center();
        QTest::mouseClick(reglas->viewport(), Qt::LeftButton, {}, punto);
        QTest::mouseDClick(reglas->viewport(), Qt::LeftButton, {}, punto);
        d = dialogo(v);
        QVERIFY(d);
        QCOMPARE(hijo<QLineEdit>(d, "ent_palabra")->text(), QStringLiteral("PREDIAL"));
        QVERIFY(hijo<QLabel>(d, "lbl_leyenda_anos"));
    }

    void eliminar_dos_registros() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0, 2});
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        const auto preguntas = _guion->de_tipo("preguntar");
        QCOMPARE(preguntas.size(), std::size_t{1});
        QCOMPARE(preguntas[0].texto,
                 QStringLiteral("¿Eliminar 2 registros de RAG.csv? No se puede deshacer."));
        QCOMPARE(_e->leer("RAG.csv"),
                 kEncabezadoRag +
                     "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes "
                     "Pensión\r\n"
                     "4;NOTARÍA 5 DE CALI;Escritura de venta;Certificado [A.G];Ingresos;Posible "
                     "Ganancia Ocasional\r\n");
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("2 de 2"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 4"));
        QVERIFY(!_app->estado().base().db().buscar_detalle("Saldo de cuentas de ahorro"));

        // Sin confirmar no se toca nada.
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0});
        _guion->respuestas_preguntar.push_back(false);
        const std::string antes = _e->leer("RAG.csv");
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        QCOMPARE(_e->leer("RAG.csv"), antes);
    }

    // Lo elegido que la búsqueda esconde después no se elimina: la confirmación y el archivo
    // cuentan solo las filas que se ven.
    void eliminar_con_busqueda_quita_solo_lo_visible() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        elegir(hijo<QTreeWidget>(v, "tree_r"), {1, 2});
        // Editar pide una sola fila.
        hijo<QPushButton>(v, "btn_editar_r")->click();
        QCOMPARE(_guion->de_tipo("advertir").back().texto,
                 QStringLiteral("Selecciona un solo registro para editar."));
        QVERIFY(!hijo<QDialog>(v, "dlg_editar"));

        hijo<QLineEdit>(v, "ent_buscar_r")->setText(QStringLiteral("davivienda"));
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("1 de 4"));
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        QCOMPARE(_guion->de_tipo("preguntar").back().texto,
                 QStringLiteral("¿Eliminar 1 registro de RAG.csv? No se puede deshacer."));
        std::string esperado = kRag;
        const std::string quitado =
            "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n";
        esperado.erase(esperado.find(quitado), quitado.size());
        QCOMPARE(_e->leer("RAG.csv"), esperado);
        // La búsqueda sigue puesta sobre la lista recargada.
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("0 de 3"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 6"));
    }

    void editar_y_eliminar_una_regla() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        elegir(hijo<QTreeWidget>(v, "tree_l"), {0});
        hijo<QPushButton>(v, "btn_editar_l")->click();
        QDialog* d = dialogo(v);
        QVERIFY(d);
        auto* palabra = hijo<QLineEdit>(d, "ent_palabra");
        QCOMPARE(palabra->text(), QStringLiteral("CESANTIAS"));
        // Sin palabra clave, la misma advertencia que el alta, y el diálogo sigue abierto.
        palabra->setText(QStringLiteral("   "));
        hijo<QPushButton>(d, "btn_guardar")->click();
        QCOMPARE(_guion->de_tipo("advertir").back().texto,
                 QStringLiteral("Por favor completa la palabra clave y el documento."));
        QVERIFY(d->isVisible());
        QCOMPARE(_e->leer("Logica.csv"), kLogica);
        palabra->setText(QStringLiteral("CESANTÍAS"));
        hijo<QLineEdit>(d, "ent_criterio")->setText(QStringLiteral("Fondo; empleador"));
        hijo<QPushButton>(d, "btn_guardar")->click();
        QTRY_VERIFY(!hijo<QDialog>(v, "dlg_editar"));
        QCOMPARE(_e->leer("Logica.csv"),
                 "Palabra Clave;Ubicación / Campo;Lógica Humana / Fiscal;Documento a Solicitar\r\n"
                 "CESANTÍAS;Detalle;\"Fondo; empleador\";Certificado [A.G]\r\n"
                 "PREDIAL;Detalle;;Recibo Predial [A.G. + 1]\r\n");

        elegir(hijo<QTreeWidget>(v, "tree_l"), {1});
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_l")->click();
        QCOMPARE(_guion->de_tipo("preguntar").back().texto,
                 QStringLiteral("¿Eliminar 1 regla de Logica.csv? No se puede deshacer."));
        QCOMPARE(hijo<QTreeWidget>(v, "tree_l")->topLevelItemCount(), 1);
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_l")->text(), QStringLiteral("1 de 1"));
    }

    // Otra copia del programa aprendió un concepto mientras la ventana estaba abierta: lo elegido
    // se quita y el concepto nuevo queda tras lo corregido. Otra corrección hecha entretanto (un
    // cambio que no es un agregado al final) sí impide guardar: no se escribe, se avisa y se
    // recarga.
    void rechaza_guardar_si_el_archivo_cambio() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));
        conocimiento::guardar_en_rag(_e->ruta("RAG.csv"), "BANCO NUEVO", "CDT", "Certificado [A.G]",
                                     "Activos", "Inversiones");
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0});
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        QVERIFY(_guion->de_tipo("advertir").empty());
        QVERIFY(q(_e->leer("RAG.csv")).contains(QStringLiteral("5;BANCO NUEVO;CDT")));
        QVERIFY(!q(_e->leer("RAG.csv")).contains(QStringLiteral("BANCOLOMBIA")));
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("4 de 4"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));

        std::string cambiado = _e->leer("RAG.csv");
        const std::string davivienda =
            "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n";
        cambiado.erase(cambiado.find(davivienda), davivienda.size());
        _e->escribir("RAG.csv", cambiado);
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0, 1});
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        QCOMPARE(_e->leer("RAG.csv"), cambiado);
        const auto avisos = _guion->de_tipo("advertir");
        QCOMPARE(avisos.size(), std::size_t{1});
        QCOMPARE(avisos[0].titulo, QStringLiteral("Archivo Modificado"));
        QVERIFY(avisos[0].texto.startsWith(QStringLiteral("RAG.csv cambió")));
        // La lista muestra el archivo como está ahora; la base de la ventana principal no
        // cambió, porque nada se guardó.
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("3 de 3"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));

        // Tras recargar, la misma eliminación sí se guarda.
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0, 1});
        _guion->respuestas_preguntar.push_back(true);
        hijo<QPushButton>(v, "btn_eliminar_r")->click();
        QVERIFY(q(_e->leer("RAG.csv")).contains(QStringLiteral("5;BANCO NUEVO;CDT")));
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("1 de 1"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 2"));
    }

    // El archivo cambia mientras el diálogo de edición está abierto: Guardar no escribe,
    // avisa, cierra el diálogo (lo que muestra ya no es el archivo) y recarga la lista.
    void rechaza_la_edicion_si_el_archivo_cambio() {
        ventanas::PuertaTraseraManager* v = abrir_admin();
        elegir(hijo<QTreeWidget>(v, "tree_r"), {0});
        hijo<QPushButton>(v, "btn_editar_r")->click();
        QDialog* d = dialogo(v);
        QVERIFY(d);
        // Otra corrección quitó un registro entretanto.
        std::string cambiado = _e->leer("RAG.csv");
        const std::string davivienda =
            "2;DAVIVIENDA;Pensión voluntaria;Certificado [A.G];INCRNGO;Aportes Pensión\r\n";
        cambiado.erase(cambiado.find(davivienda), davivienda.size());
        _e->escribir("RAG.csv", cambiado);
        hijo<QComboBox>(d, "cb_grupo")->setEditText(QStringLiteral("Pasivos"));
        hijo<QPushButton>(d, "btn_guardar")->click();
        QCOMPARE(_e->leer("RAG.csv"), cambiado);
        QCOMPARE(_guion->de_tipo("advertir").back().titulo, QStringLiteral("Archivo Modificado"));
        QVERIFY(_guion->de_tipo("informar").empty());
        QTRY_VERIFY(!hijo<QDialog>(v, "dlg_editar"));
        QCOMPARE(hijo<QLabel>(v, "lbl_cuenta_r")->text(), QStringLiteral("3 de 3"));
        QCOMPARE(contador(), QStringLiteral("Tuplas Vectorizadas en Memoria: 8"));
    }
};

QTEST_MAIN(PruebaCorregirConocimiento)
#include "prueba_corregir_conocimiento.moc"

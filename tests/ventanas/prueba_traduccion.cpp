// Los diálogos de archivo del kit en español: rótulos, botones, encabezados de columnas y el
// tipo de una carpeta, con las traducciones que instala el programa.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "ventanas/traduccion.h"

// QtTest runs initTestCase before the other slot, and that order matters: Qt widgets ask for their
// translated text while they are being built, so the translators have to be in place before the
// dialog exists.
class PruebaTraduccion : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { velkor::ventanas::instalar_traducciones(*QCoreApplication::instance()); }

    void dialogo_de_archivo_en_espanol() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Clientes 2024")));
        QFileDialog d(nullptr, QStringLiteral("Seleccionar Reporte MUISCA"), dir.path(),
                      QStringLiteral("Archivos de Excel (*.xlsx)"));
        // Makes Qt build the dialog from its own widgets, the ones findChild and findChildren look
        // into below.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setViewMode(QFileDialog::Detail);
        d.show();
        auto* modelo = d.findChild<QFileSystemModel*>();
        QVERIFY(modelo);
        const QModelIndex carpeta =
            modelo->index(QDir(dir.path()).filePath(QStringLiteral("Clientes 2024")));
        QTRY_VERIFY(carpeta.isValid());
        // The model gathers file details in another thread, so the type can arrive late; the macro
        // keeps events running until the text matches or its time runs out.
        QTRY_COMPARE(modelo->data(carpeta.siblingAtColumn(2)).toString(),
                     QStringLiteral("Carpeta"));
        QStringList encabezados;
        for (int c = 0; c < 4; ++c) encabezados << modelo->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(encabezados,
                 (QStringList{QStringLiteral("Nombre"), QStringLiteral("Tamaño"),
                              QStringLiteral("Tipo"), QStringLiteral("Última modificación")}));
        QStringList visibles;
        for (const QLabel* l : d.findChildren<QLabel*>())
            if (l->isVisible()) visibles << l->text();
        for (const QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isVisible()) visibles << b->text();
        // Drops the shortcut marks, so that "&Open" counts as "Open" and cannot slip past the
        // check on English words.
        visibles.replaceInStrings(QStringLiteral("&"), QString());
        const QString todo = visibles.join(u'|');
        QVERIFY2(visibles.contains(QStringLiteral("Nombre de archivo:")), qPrintable(todo));
        QVERIFY2(visibles.contains(QStringLiteral("Cancelar")), qPrintable(todo));
        for (const char* ingles :
             {"File name:", "Files of type:", "Look in:", "Cancel", "Open", "Folder"})
            QVERIFY2(!visibles.contains(QString::fromLatin1(ingles)), qPrintable(todo));
        // Without its first letter the word is found both as "Fichero" and "fichero", anywhere
        // inside a text, whereas the checks above compare whole labels.
        QVERIFY2(!todo.contains(QStringLiteral("ichero")), qPrintable(todo));
    }
};

QTEST_MAIN(PruebaTraduccion)
#include "prueba_traduccion.moc"

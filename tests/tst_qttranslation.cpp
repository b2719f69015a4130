// Qt's own texts speak Polish once the console's application object exists: the buttons Qt puts
// in boxes and dialogs, and the questions of its file dialogs.
#include "shell/qttranslation.h"
#include "support/czastest.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

class TstQtTranslation : public QObject {
    Q_OBJECT

private slots:
    void translationIsWhereTheProgramLooks() {
        QVERIFY2(QFileInfo(qtTranslationsFolder() + QStringLiteral("/qtbase_pl.qm")).isFile(),
                 qPrintable(qtTranslationsFolder()));
    }

    void dialogButtonsArePolish() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Zachowaj"));
    }

    void fileDialogAsksInPolish() {
        QCOMPARE(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
                 QStringLiteral("%1 już istnieje.\nCzy chcesz go zastąpić?"));
    }
};

CZAS_TEST_MAIN(TstQtTranslation)
#include "tst_qttranslation.moc"

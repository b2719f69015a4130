// The pictures of the main window in docs/ (the Linux one of czasomir-render, the Windows one under
// Wine) show the window as the console now makes it: the menu bar's items the picture names are
// the window's, and it is as wide as the connected window (as high too, for the one drawn the way
// this test draws). A picture made before a menu item was added fails here until
// scripts/render-docs.sh makes it again.
#include "console/czasomir.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/fakedevicetable.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"
#include "support/virtualport.h"

#include <QImage>
#include <QPushButton>

class TstDocPictures : public QObject {
    Q_OBJECT

private slots:
    void picturesShowTheWindowAsItIs_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("drawnHere"); // by czasomir-render, on Linux, as this test draws
        QTest::newRow("main window") << "main-window.png" << true;
        QTest::newRow("main window on Windows") << "windows-console.png" << false;
    }
    void picturesShowTheWindowAsItIs() {
        QFETCH(QString, picture);
        QFETCH(bool, drawnHere);
        TempHome home;
        RecordingPrompts prompts;
        VirtualPort line{QStringLiteral("testport")};
        QVERIFY(line.isValid());
        TForm1 form(FakeDeviceTable::withPort(QStringLiteral("pty"), QStringLiteral("testport")));
        control<QPushButton>(form, "Button_polacz")->click();
        QVERIFY(form.isConnected());

        const QImage image(QStringLiteral(CZAS_DOCS_DIR "/") + picture);
        QVERIFY2(!image.isNull(), qPrintable(picture));
        QVERIFY2(image.text(QLatin1String(PictureMenuKey)) == menuBarItems(form).join(QLatin1Char(' ')),
                 qPrintable(QStringLiteral("%1 shows the menu items \"%2\", the window has \"%3\": run "
                                           "scripts/render-docs.sh")
                                .arg(picture, image.text(QLatin1String(PictureMenuKey)),
                                     menuBarItems(form).join(QLatin1Char(' ')))));
        QCOMPARE(image.width(), form.width());
        if (drawnHere)
            QCOMPARE(image.height(), form.height());
    }
};

CZAS_TEST_MAIN(TstDocPictures)
#include "tst_docpictures.moc"

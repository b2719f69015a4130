// Where the file dialogs start, and what name a save gets: the firmware window's dialog and the
// bus monitor's "Zapisz…" each start in the folder their kind of file was last chosen from, else in
// the user's documents folder, remembered in the preferences file; a name typed with another
// extension than the filter's keeps it.
#include "maintenance/ustawienia.h"
#include "monitor/busmonitorwindow.h"
#include "shell/filedialogs.h"
#include "shell/preferences.h"
#include "support/czastest.h"
#include "support/files.h"
#include "support/firmwarefile.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {

// The user's documents folder, as the dialogs find it (made in the test's home where it is not).
QString documents() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}

// The firmware window and the bus monitor, each asking for a file as the operator would.
class Dialogs {
public:
    // "Plik" in the firmware window, the dialog giving `path` (empty: cancelled).
    void chooseFirmware(const QString& path) {
        prompts.nextFile = path;
        firmware.Button1Click();
    }
    // "Zapisz…" in the bus monitor, the dialog giving `path` (empty: cancelled).
    void saveLog(const QString& path) {
        prompts.nextFile = path;
        monitor.saveButtonClicked();
    }

    RecordingPrompts prompts;

private:
    ConsoleState state;
    FileBuffer buffer;
    TFUstawienia firmware{state, [](quint8, const QByteArray&) {}, buffer};
    BusMonitorWindow monitor;
};

// A firmware file in `folder`, made with its folders.
QString firmwareIn(const QString& folder) {
    QDir().mkpath(folder);
    return writeFile(folder + QStringLiteral("/zegar.zfr"), firmwareFile(testImage(100)));
}

} // namespace

class TstFileDialogs : public QObject {
    Q_OBJECT

private slots:
    // Each kind of file remembers its own folder, in the preferences file inside the user's own
    // folders; the first dialog of each kind starts in the documents folder.
    void eachKindStartsWhereItWasLastChosen() {
        TempHome home;
        const QString firstFolder = documents();
        const QString firmwareFolder = home.path() + QStringLiteral("/Oprogramowanie zegarów");
        const QString logFolder = home.path() + QStringLiteral("/Pomiary");
        QDir().mkpath(logFolder);
        Dialogs dialogs;

        dialogs.chooseFirmware(firmwareIn(firmwareFolder));
        QCOMPARE(dialogs.prompts.lastFolder, firstFolder);
        dialogs.chooseFirmware(firmwareIn(firmwareFolder));
        QCOMPARE(dialogs.prompts.lastFolder, firmwareFolder);

        dialogs.saveLog(logFolder + QStringLiteral("/ruch.tsv"));
        QCOMPARE(dialogs.prompts.lastFolder, firstFolder);
        dialogs.saveLog(logFolder + QStringLiteral("/ruch.tsv"));
        QCOMPARE(dialogs.prompts.lastFolder, logFolder);

        dialogs.chooseFirmware(QString()); // cancelled: remembers nothing new
        QCOMPARE(dialogs.prompts.lastFolder, firmwareFolder);
        dialogs.chooseFirmware(QString());
        QCOMPARE(dialogs.prompts.lastFolder, firmwareFolder);
        QCOMPARE(dialogs.prompts.boxes(),
                 (QStringList{"open file", "open file", "save file", "save file", "open file", "open file"}));

        // Remembered in the preferences file, which lies in the user's own folders.
        QVERIFY2(QFileInfo(Preferences::filePath()).isFile(), qPrintable(Preferences::filePath()));
        QVERIFY2(Preferences::filePath().startsWith(home.path()), qPrintable(Preferences::filePath()));
        QVERIFY(Preferences::filePath().endsWith(QStringLiteral("/czasomir.ini")));
        QCOMPARE(Preferences().value(QStringLiteral("folders/firmware")).toString(), firmwareFolder);
        QCOMPARE(Preferences().value(QStringLiteral("folders/busLog")).toString(), logFolder);
    }

    // Whatever is wrong with the preferences, a dialog starts in the documents folder and nothing
    // is said; a choice made then is remembered where the file can be written.
    void badPreferencesMeanTheDocumentsFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("remembers");
        QTest::newRow("the folder is gone") << "gone" << true;
        QTest::newRow("the folder is a file") << "file" << true;
        QTest::newRow("a relative folder") << "relative" << true;
        QTest::newRow("a damaged file") << "damaged" << true;
        QTest::newRow("a folder in the file's place") << "folder for the file" << false;
    }
    void badPreferencesMeanTheDocumentsFolder() {
        QFETCH(QString, kind);
        QFETCH(bool, remembers);
        TempHome home;
        const QString firstFolder = documents();
        const QString firmwareFolder = home.path() + QStringLiteral("/fw");
        const QString ini = Preferences::filePath();
        QDir().mkpath(QFileInfo(ini).absolutePath());
        if (kind == "gone") {
            QDir().mkpath(home.path() + QStringLiteral("/dawny"));
            Preferences().setValue(QStringLiteral("folders/firmware"),
                                   home.path() + QStringLiteral("/dawny"));
            QVERIFY(QDir(home.path() + QStringLiteral("/dawny")).removeRecursively());
        } else if (kind == "file") {
            Preferences().setValue(QStringLiteral("folders/firmware"),
                                   writeFile(home.path() + QStringLiteral("/plik"), "x"));
        } else if (kind == "relative") {
            Preferences().setValue(QStringLiteral("folders/firmware"), QStringLiteral("."));
        } else if (kind == "damaged") {
            writeFile(ini, QByteArray("\0\1[folders\n=\xff\xfe\nfirmware=\"/x\n[[[", 28));
        } else {
            QVERIFY(QDir().mkpath(ini));
        }

        Dialogs dialogs;
        dialogs.chooseFirmware(firmwareIn(firmwareFolder));
        QCOMPARE(dialogs.prompts.lastFolder, firstFolder);
        QCOMPARE(dialogs.prompts.boxes(), QStringList{"open file"});
        dialogs.chooseFirmware(firmwareIn(firmwareFolder));
        QCOMPARE(dialogs.prompts.lastFolder, remembers ? firmwareFolder : firstFolder);
        QCOMPARE(dialogs.prompts.boxes(), (QStringList{"open file", "open file"}));
    }

    // The save dialog the operator gets: a name typed without an extension gets the filter's, a
    // name typed with any extension keeps it.
    void typedExtensionIsKept_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("another of the filter's") << "ruch.txt"
                                                 << "ruch.txt";
        QTest::newRow("the filter's own") << "ruch.tsv"
                                          << "ruch.tsv";
        QTest::newRow("none") << "ruch"
                              << "ruch.tsv";
        QTest::newRow("one the filter lacks") << "ruch.csv"
                                              << "ruch.csv";
    }
    void typedExtensionIsKept() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TempHome home;
        const QString folder = home.path() + QStringLiteral("/Pomiary");
        QDir().mkpath(folder);
        const std::unique_ptr<QFileDialog> dialog =
            makeSaveDialog(nullptr, QStringLiteral("Tekst rozdzielany tabulatorami (*.tsv *.txt)"), folder,
                           QStringLiteral("tsv"));
        dialog->show();
        QCOMPARE(QDir(dialog->directory()).absolutePath(), folder);
        dialog->selectFile(typed);
        QMetaObject::invokeMethod(dialog.get(), "accept");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFiles(), QStringList{folder + QLatin1Char('/') + saved});
    }

    // The bus monitor asks for the filter's extension, and saves under the very name the dialog
    // gives.
    void busLogIsSavedUnderTheNameGiven() {
        TempHome home;
        Dialogs dialogs;
        const QString path = home.path() + QStringLiteral("/ruch.txt");
        dialogs.saveLog(path);
        QCOMPARE(dialogs.prompts.lastSuffix, QStringLiteral("tsv"));
        QCOMPARE(dialogs.prompts.lastFilter, QStringLiteral("Tekst rozdzielany tabulatorami (*.tsv *.txt)"));
        QVERIFY(fileContents(path).startsWith("Czas\tKierunek"));
        QCOMPARE(QDir(home.path()).entryList({QStringLiteral("ruch*")}, QDir::Files),
                 QStringList{"ruch.txt"});
    }
};

CZAS_TEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"

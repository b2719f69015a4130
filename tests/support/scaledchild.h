#pragma once

#include "shell/application.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>

// A test that looks at windows at another scale (or on another screen) runs itself again as a
// child: the scale and the screen are read once, when the application starts. The child, started
// with an option of its own, writes what it found one a line, and the test judges the lines.

struct ChildRun {
    bool ended = false; // ran to its end with status 0
    QString errors;     // its standard error
    QStringList lines;  // its standard output, one entry a line
};

// Runs this test program with `option` at QT_SCALE_FACTOR `scale`, with `environment` added, in
// `folder` (the current one when empty). The child writes ASCII: Windows hands its output over in
// the system's code page.
inline ChildRun runScaledChild(const QString& scale, const char* option,
                               const QProcessEnvironment& environment = {}, const QString& folder = {}) {
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    all.insert(environment);
    child.setProcessEnvironment(all);
    if (!folder.isEmpty())
        child.setWorkingDirectory(folder);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(option)});
    ChildRun run;
    const bool finished = child.waitForFinished(120000);
    run.errors = QString::fromLocal8Bit(child.readAllStandardError());
    run.ended = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    // Windows ends the lines of a program's output with "\r\n".
    for (const QString& line :
         QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        run.lines << (line.endsWith(u'\r') ? line.chopped(1) : line);
    return run;
}

// Like CZAS_TEST_MAIN, but run with `Option` the program calls `ChildMain()` instead of testing.
// The platform is Qt's offscreen one, or the one CZAS_TEST_PLATFORM names ("offscreen:configfile=
// screen.json" for a screen of a given size).
#define CZAS_TEST_MAIN_WITH_CHILD(TestObject, Option, ChildMain)                                             \
    int main(int argc, char* argv[]) {                                                                       \
        const QByteArray platform = qgetenv("CZAS_TEST_PLATFORM");                                           \
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);                 \
        CzasApplication app(argc, argv);                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        if (argc > 1 && qstrcmp(argv[1], Option) == 0)                                                       \
            return ChildMain();                                                                              \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>
#include <memory>

#ifndef Q_OS_WIN
#include "support/simprocess.h"
#endif

// The clock-bus simulator for a test that drives the real console against it over a serial port,
// with its trace (trace.json) and the firmware images it stores (images/) in one folder.
//
// On Linux the test starts the simulator itself on its virtual port "clocksim" (SimProcess). On
// Windows the test runs under Wine, which starts a Linux program only awkwardly: there a CTest
// fixture runs tests/support/wine_clocksim_driver.py beside the test (a test marked SIM in
// tests/CMakeLists.txt), which starts the Linux simulator when asked, maps its pseudo-terminal as a
// COM port of the Wine prefix (listed in the registry's table of serial devices) and ends it when
// asked. They speak through files in
// the folder named by CZAS_CLOCKSIM_EXCHANGE: the test writes "start" (the simulator's options, one
// a line) or "end"; the driver answers "started" (the COM port's name) or "ended".
class SimulatedClocks {
public:
    // `folder` is where a simulator of the test's own keeps its trace and images (Linux).
    explicit SimulatedClocks(const QString& folder) : folder_(folder) {
#ifdef Q_OS_WIN
        folder_ = QDir::fromNativeSeparators(qEnvironmentVariable("CZAS_CLOCKSIM_EXCHANGE"));
#endif
    }
    ~SimulatedClocks() {
        end();
    }

    // Whether the simulator can be started here at all (under Wine: run by the driver).
    bool available() const {
        return !folder_.isEmpty();
    }

    // Starts a simulator with `options` and waits until its port is there. False when it is not.
    bool start(const QStringList& options) {
        end();
        QDir(images()).removeRecursively();
        QFile::remove(trace());
#ifdef Q_OS_WIN
        if (!ask(QStringLiteral("start"), options.join(QLatin1Char('\n')), QStringLiteral("started")))
            return false;
        QFile answer(exchange(QStringLiteral("started")));
        if (!answer.open(QIODevice::ReadOnly))
            return false;
        port_ = QString::fromUtf8(answer.readAll()).trimmed();
        running_ = !port_.isEmpty();
#else
        process_ = std::make_unique<SimProcess>(
            QStringLiteral("clocksim"),
            QStringList{QStringLiteral("--trace-json"), trace(), QStringLiteral("--firmware-out"), images()} +
                options);
        port_ = QStringLiteral("clocksim");
        running_ = process_->isReady();
#endif
        return running_;
    }

    // Ends the simulator, as an operator ending it would: its line goes.
    void end() {
        if (!running_)
            return;
        running_ = false;
#ifdef Q_OS_WIN
        ask(QStringLiteral("end"), QString(), QStringLiteral("ended"));
#else
        process_.reset();
#endif
    }

    QString portName() const {
        return port_;
    }
    QString trace() const {
        return folder_ + QStringLiteral("/trace.json");
    }
    QString images() const {
        return folder_ + QStringLiteral("/images");
    }

private:
#ifdef Q_OS_WIN
    QString exchange(const QString& name) const {
        return folder_ + QLatin1Char('/') + name;
    }

    // Leaves a request for the driver and waits for its answer.
    bool ask(const QString& request, const QString& content, const QString& answer) {
        QFile::remove(exchange(answer));
        QSaveFile file(exchange(request)); // whole or not at all: the driver reads it at once
        if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
            return false;
        const QDeadlineTimer patience(30000);
        while (!QFile::exists(exchange(answer))) {
            if (patience.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
#else
    std::unique_ptr<SimProcess> process_;
#endif
    QString folder_;
    QString port_;
    bool running_ = false;
};

#pragma once

#include "link/devicetable.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

// The clock-bus simulator running as its own process on a virtual port, for tests that drive the
// real console against it. Needs XDG_RUNTIME_DIR pointing at a temporary folder (TempHome).
class SimProcess {
public:
    SimProcess(const QString& name, const QStringList& options) : name_(name) {
        process_.setProgram(QStringLiteral(CLOCKSIM_PATH));
        process_.setArguments(QStringList{QStringLiteral("--name"), name} + options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        process_.waitForStarted(10000);
        const QDeadlineTimer patience(10000);
        while (!patience.hasExpired() && !QFileInfo(portPath()).exists() &&
               process_.state() != QProcess::NotRunning)
            QThread::msleep(20);
    }
    ~SimProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    bool isReady() const { return process_.state() == QProcess::Running && QFileInfo(portPath()).exists(); }
    QString portPath() const { return virtualPortsFolder() + QLatin1Char('/') + name_; }

private:
    QString name_;
    QProcess process_;
};

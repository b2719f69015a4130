#pragma once

#include "console/czasomir.h"
#include "support/connectionlook.h"
#include "support/controls.h"
#include "support/cputime.h"
#include "support/recordingprompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

// What is wrong with how the console took a line that has gone away (the far end hung up, the
// adapter was pulled out, the port stopped taking data); empty when nothing is. Within
// `patienceMs` it must show a report and the disconnected look; then, for `quietMs` of the event
// loop as it runs between the operator's actions (the window's timer ticking, when it runs), it
// must stay so with that one report on the lost connection, spend no more than a generous
// 0.5 s of CPU time (nothing spins on the dead line), and leave START ready to connect again.
inline QString lostLineFault(TForm1& form, const RecordingPrompts& prompts, int patienceMs, int quietMs) {
    const QDeadlineTimer patience(patienceMs);
    while (!(!prompts.boxes().isEmpty() && connectionLook(form) == QLatin1String("disconnected")) &&
           !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (prompts.boxes().isEmpty())
        return QStringLiteral("no report after %1 ms").arg(patienceMs);
    if (connectionLook(form) != QLatin1String("disconnected"))
        return QStringLiteral("after %1 ms: %2").arg(patienceMs).arg(connectionLook(form));

    const double cpuBefore = processCpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(quietMs, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    qInfo("CPU time in the %d ms after the report: %.3f s", quietMs, cpuUsed);

    const QStringList boxes = prompts.boxes();
    if (boxes.size() != 1 ||
        !boxes.first().startsWith(QStringLiteral("error: Utracono połączenie z portem ")))
        return QStringLiteral("reports: ") + boxes.join(QStringLiteral(" | "));
    if (connectionLook(form) != QLatin1String("disconnected"))
        return QStringLiteral("later: ") + connectionLook(form);
    if (cpuUsed >= 0.5)
        return QStringLiteral("%1 s of CPU time in %2 ms").arg(cpuUsed).arg(quietMs);
    if (!control<QPushButton>(form, "Button_polacz")->isEnabled())
        return QStringLiteral("START disabled");
    return {};
}

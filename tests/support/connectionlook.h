#pragma once

#include "console/czasomir.h"
#include "link/serialport.h"
#include "support/controls.h"

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QStringList>

// How the main window shows its connection, every sign of it as the operator sees it, together
// with what goes on behind: "connected" (POŁĄCZONY on lime, the port list locked, the clocks group
// and the Opcje menu there, polling on, the port open), "disconnected" (each the other way),
// "waiting" (CZEKAM NA PORT on amber, the port list locked, the clocks group still there, the Opcje
// menu off, polling off, the port closed) or, when the signs disagree, each sign as it stands, for
// the failure message.
inline QString connectionLook(TForm1& form) {
    const auto* status = control<QLineEdit>(form, "Edit_status");
    const QColor colour = status->palette().color(QPalette::Base);
    const QStringList signs{
        QStringLiteral("status %1 on %2").arg(status->text(), colour.name()),
        control<QComboBox>(form, "ComCombo")->isEnabled() ? QStringLiteral("port list free")
                                                          : QStringLiteral("port list locked"),
        control<QGroupBox>(form, "GroupZegary")->isVisibleTo(&form) ? QStringLiteral("clocks shown")
                                                                    : QStringLiteral("clocks hidden"),
        control<QMenu>(form, "Opcje1")->menuAction()->isEnabled() ? QStringLiteral("options on")
                                                                  : QStringLiteral("options off"),
        QStringLiteral("polling %1").arg(form.state().PollingEnabled),
        form.comPort().Connected() ? QStringLiteral("port open") : QStringLiteral("port closed")};
    if (signs == QStringList{"status POŁĄCZONY on #00ff00", "port list locked", "clocks shown", "options on",
                             "polling 1", "port open"})
        return QStringLiteral("connected");
    if (signs == QStringList{"status ROZŁĄCZONY on #ff0000", "port list free", "clocks hidden", "options off",
                             "polling 0", "port closed"})
        return QStringLiteral("disconnected");
    if (signs == QStringList{"status CZEKAM NA PORT on #ffbf00", "port list locked", "clocks shown",
                             "options off", "polling 0", "port closed"})
        return QStringLiteral("waiting");
    return signs.join(QStringLiteral(", "));
}

#pragma once

#include "shell/uistyle.h"

#include <QApplication>
#include <QFrame>
#include <QPalette>
#include <QRect>
#include <QString>

// What the console's panels share: named controls at fixed places, and the panels' own look.

// Names a control and puts it at its place inside its panel.
template <typename W> W* placed(W* widget, const QString& name, const QRect& place) {
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

// A panel without caption in the button-face colour with a raised one-pixel bevel. Its edit and
// check boxes keep the system's own background, whatever the group around the panel is painted.
inline void setPanelLook(QFrame* panel) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, buttonFace());
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    panel->setPalette(palette);
}

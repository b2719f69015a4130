#pragma once

#include "link/uistyle.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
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

// A label sizes itself to its text: where the substitute font is wider than the one the places
// were measured with, the label grows to the right instead of clipping its text.
inline QLabel* fitted(QLabel* label) {
    label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    return label;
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

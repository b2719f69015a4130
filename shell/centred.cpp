/*
 * Centres a window over its parent's top-level frame; a window without a parent stays put.
 */
#include "shell/centred.h"

#include <QWidget>

void centreOnOwner(QWidget* window) {
    if (QWidget* owner = window->parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

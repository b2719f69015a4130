#include "shell/windowplace.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The gap between the main window and a window placed beside it.
constexpr int BesideGap = 8;

// The window system's frame around `window`. Before a window is first on screen its frame is not
// known yet: the frame of another window of the console that is on screen stands in for it.
QMargins frameMargins(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible())
        if (const QMargins margins = handle->frameMargins(); !margins.isNull())
            return margins;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->windowHandle() &&
            (other->windowType() == Qt::Window || other->windowType() == Qt::Dialog))
            if (const QMargins margins = other->windowHandle()->frameMargins(); !margins.isNull())
                return margins;
    return {};
}

// The window's frame on the desktop: its place (a top-level window's place is its frame's) and its
// size with the frame around it.
QRect frameOf(const QWidget* window, const QMargins& margins) {
    return {window->pos(), window->size().grownBy(margins)};
}

// The available area of the screen the frame is on: the one that holds its centre, else the
// window's own, else the primary screen.
QRect availableArea(const QWidget* window, const QRect& frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QRect fittedInto(const QRect& frame, const QRect& area) {
    QRect fitted = frame;
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

QRect placedBeside(const QRect& owner, const QSize& size, const QSize& least, const QRect& area, int gap) {
    const int height = qMin(size.height(), area.height());
    // Beside the owner, on the right, then on the left: as wide as the room there allows.
    const int roomRight = area.right() - owner.right() - gap;
    if (roomRight >= least.width()) {
        const int width = qMin(size.width(), roomRight);
        return fittedInto(QRect(owner.right() + 1 + gap, owner.top(), width, height), area);
    }
    const int roomLeft = owner.left() - area.left() - gap;
    if (roomLeft >= least.width()) {
        const int width = qMin(size.width(), roomLeft);
        return fittedInto(QRect(owner.left() - gap - width, owner.top(), width, height), area);
    }
    // No room for it beside: on the side with more room, as narrow as it may be, against the
    // screen's edge, where it covers as little of the owner as it can.
    const int width = qMin(qMin(size.width(), qMax(least.width(), qMax(roomRight, roomLeft))), area.width());
    const int left = roomRight >= roomLeft ? area.right() + 1 - width : area.left();
    return fittedInto(QRect(left, owner.top(), width, height), area);
}

void keepOnScreen(QWidget* window) {
    const QRect frame = frameOf(window, frameMargins(window));
    const QRect area = availableArea(window, frame);
    if (area.isEmpty())
        return;
    if (const QRect fitted = fittedInto(frame, area); fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}

void centreOnOwner(QWidget* window) {
    if (QWidget* owner = window->parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    keepOnScreen(window);
}

void placeBeside(QWidget* window, QWidget* owner) {
    const QMargins margins = frameMargins(window);
    const QRect ownerFrame = owner->window()->frameGeometry();
    const QRect area = availableArea(owner, ownerFrame);
    if (area.isEmpty())
        return;
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect place = placedBeside(ownerFrame, window->size() + frameExtra,
                                     window->minimumSizeHint().expandedTo(window->minimumSize()) + frameExtra,
                                     area, BesideGap);
    window->resize(place.size() - frameExtra);
    window->move(place.topLeft());
}

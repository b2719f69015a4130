#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where the console's windows go on the screen. Each window keeps the place it is given (the main
// window its place of the design, a dialog centred on its owner, the bus monitor beside the main
// window) as long as it fits on the screen it is on; otherwise it moves just enough to lie wholly
// on that screen's available area (without the taskbar). Every window of the console is kept so as
// it is shown (CzasApplication), and the main window whenever it grows.

// The frame `frame` moved just enough to lie within `area`. A frame wider or taller than the area
// keeps its left or top edge on the area's, so its title bar stays reachable.
QRect fittedInto(const QRect& frame, const QRect& area);

// Where a window goes beside its owner, whose frame is `owner`: its frame at its own `size`, or
// narrower down to `least` where that makes it fit beside, on the right of the owner where the
// area has room, else on its left, `gap` pixels away, level with the owner's top as far as the
// area allows. Where neither side has room for `least`, on the side with more room, `least` wide,
// against the area's edge: it covers as little of the owner as it can. Always wholly within
// `area` (no taller than it).
QRect placedBeside(const QRect& owner, const QSize& size, const QSize& least, const QRect& area, int gap);

// Moves `window` (a top-level window, shown or about to be) just enough that its frame lies on the
// available area of the screen it is on.
void keepOnScreen(QWidget* window);

// Places `window` centred on the window that owns it (its parent), if it has one, and on screen.
void centreOnOwner(QWidget* window);

// Places `window` beside `owner` (placedBeside), narrowing it down to its minimum size where that
// lets it stand beside; on the owner's screen.
void placeBeside(QWidget* window, QWidget* owner);

#pragma once

class QWidget;

// Places a window centred on the window that owns it (its parent), if it has one.
void centreOnOwner(QWidget* window);

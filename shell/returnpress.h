#pragma once

class QPushButton;

// The button is pressed by Return (or the keypad's Enter) while it has the focus, as a focused
// button is in every dialog of the desktop, and by nothing else: it never becomes the window's
// default button, so Return in another control of the window presses no button.
void pressOnReturn(QPushButton* button);

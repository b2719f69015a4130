// The main window's menu: the maintenance windows and the help window.
#include "console/czasomir.h"

#include "console/pomoc.h"

void TForm1::Zmianaadresu1Click() {}

void TForm1::Aktualizacja1Click() {}

void TForm1::Pomoc2Click() {
    ::Pomoc2Click(this);
}

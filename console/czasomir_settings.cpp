// The main window's side of the settings file.
#include "console/czasomir.h"

void TForm1::LoadSettings() {}

void TForm1::Zapiszustawienia1Click() {}

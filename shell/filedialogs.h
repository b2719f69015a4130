#pragma once

#include <QString>

class QWidget;

// The file dialogs of the console, each for one kind of file. A dialog starts in the folder the
// last file of its kind was chosen from (remembered in the preferences, preferences.h) while that
// folder is there, else in the user's documents folder, never in the program's own folder (on
// Windows C:\Program Files\Czasomir, where a user may not write).
enum class DialogKind {
    Firmware, // .zfr firmware files, opened in the firmware window
    BusLog,   // the bus monitor's saved capture
};

// The folder a dialog for `kind` starts in.
QString startFolder(DialogKind kind);

// A file of `kind` to open, chosen by the operator (prompts.h); empty when cancelled. Its folder is
// remembered for the next dialog of that kind.
QString chooseFileToOpen(QWidget* parent, DialogKind kind, const QString& filter);

// A file of `kind` to save, chosen by the operator; empty when cancelled. A name typed without an
// extension gets `suffix` ("ruch" is saved as "ruch.tsv"), one typed with any extension keeps it
// ("ruch.txt" stays "ruch.txt"); the dialog asks before replacing the file so named. Its folder is
// remembered for the next dialog of that kind.
QString chooseFileToSave(QWidget* parent, DialogKind kind, const QString& filter, const QString& suffix);

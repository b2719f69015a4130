#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (the buttons of message boxes, the file dialogs and their questions) in Polish,
// like the console's own. Qt's translation "qtbase_pl.qm" is looked for in qtTranslationsFolder();
// without it Qt speaks English, and nothing is said about it.

// On Windows the folder "translations" beside the program, where the installer and the portable
// zip put it (the program's own Qt has no translations folder of its own). Elsewhere Qt's own
// translations folder, which Debian's qt6-translations-l10n fills.
QString qtTranslationsFolder();

// Loads Qt's Polish translation into `app`; true when it was found. Call once the application
// object exists and before any window is made.
bool installQtTranslation(QCoreApplication& app);

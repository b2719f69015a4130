#pragma once

#include <QString>

// Where the console keeps, in the user's own folders, what it remembers and records beyond the
// settings file z.cf (settingsfile.h): each system has its own places for them. Implemented per
// system (userfolders_unix.cpp, userfolders_win.cpp); both are read from the environment each
// time, so a test's temporary home (HOME, XDG_..., APPDATA, LOCALAPPDATA) takes effect at once.

// The preferences file, czasomir.ini: $XDG_CONFIG_HOME/czasomir/czasomir.ini
// (~/.config/czasomir/czasomir.ini); on Windows %APPDATA%\Czasomir\czasomir.ini. With '/'
// separators, as Qt takes paths.
QString preferencesFilePath();

// The folder of the event log's daily files: $XDG_STATE_HOME/czasomir/log (~/.local/state/czasomir/log
// when XDG_STATE_HOME is unset or not an absolute path); on Windows %LOCALAPPDATA%\Czasomir\log.
// With '/' separators.
QString eventLogFolder();

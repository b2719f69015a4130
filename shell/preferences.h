#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// What the console remembers between runs beyond the settings file z.cf, which keeps its own
// layout and never gains a byte: the folder each kind of file was last chosen from, and whatever
// else comes to be remembered. An INI file, read and written through QSettings:
// $XDG_CONFIG_HOME/czasomir/czasomir.ini (~/.config/czasomir/czasomir.ini), on Windows
// %APPDATA%\Czasomir\czasomir.ini. A file that is missing, unreadable or damaged gives the
// defaults, and one that cannot be written loses what was to be remembered: never a message, since
// nothing the operator does depends on it. A value read back is checked by whoever uses it.
class Preferences {
public:
    // Where the file is; its folder is created when a value is written.
    static QString filePath();

    Preferences();

    // The value under `key` ("group/name"), or `fallback` when there is none.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    // Sets the value under `key` and writes the file at once.
    void setValue(const QString& key, const QVariant& value);

private:
    QSettings settings_;
};

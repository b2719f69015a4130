/*
 * Picks the folder each kind of file dialog opens in from the preferences key of its kind, falling
 * back to the documents or home folder, and after each dialog that returns a name stores that
 * file's folder under the same key.
 */
#include "shell/filedialogs.h"

#include "shell/preferences.h"
#include "shell/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString folderKey(DialogKind kind) {
    switch (kind) {
    case DialogKind::Firmware:
        return QStringLiteral("folders/firmware");
    case DialogKind::BusLog:
        return QStringLiteral("folders/busLog");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may not exist on disk; the home folder stands in then.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(DialogKind kind, const QString& chosen) {
    if (!chosen.isEmpty())
        Preferences().setValue(folderKey(kind), QFileInfo(chosen).absolutePath());
}

} // namespace

QString startFolder(DialogKind kind) {
    // Whatever the file holds counts only if it names a folder that is there.
    const QString last = Preferences().value(folderKey(kind)).toString();
    // A relative path would resolve against the current folder, so it is ignored.
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && QFileInfo(last).isDir())
        return last;
    return documentsFolder();
}

QString chooseFileToOpen(QWidget* parent, DialogKind kind, const QString& filter) {
    const QString chosen = prompts().openFileName(parent, filter, startFolder(kind));
    rememberFolder(kind, chosen);
    return chosen;
}

QString chooseFileToSave(QWidget* parent, DialogKind kind, const QString& filter, const QString& suffix) {
    const QString chosen = prompts().saveFileName(parent, filter, startFolder(kind), suffix);
    rememberFolder(kind, chosen);
    return chosen;
}

#pragma once

#include "settings/notices.h"

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

// Everything that stops and asks the operator, or stops the window thread: message boxes, the
// beep, the file dialogs and the blocking pauses. The program uses the real ones; a test puts
// a recorder in their place, which answers at once and keeps what was shown, in order.
class Prompts {
public:
    enum class Kind { Plain, Information, Warning, Error };

    virtual ~Prompts() = default;
    // A modal box with one OK button; returns when it is dismissed. Meanwhile the event loop runs
    // nested in the caller: timer ticks and receive events go on.
    virtual void message(Kind kind, const QString& text, QWidget* parent) = 0;
    // The system's default sound.
    virtual void beep() = 0;
    // A file-open dialog starting in `folder`; empty when the operator cancels. The filter is in
    // Qt's form ("zfr (*.zfr)"). Which folder to start in is filedialogs.h's to say.
    virtual QString openFileName(QWidget* parent, const QString& filter, const QString& folder) = 0;
    // A file-save dialog starting in `folder`, which asks before replacing a file and adds `suffix`
    // to a name typed without an extension (a name with any extension keeps it); empty when the
    // operator cancels.
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& folder,
                                 const QString& suffix) = 0;
    // A pause that blocks the window thread: no event is handled meanwhile.
    virtual void sleep(int ms) = 0;
};

// The save dialog the real prompts show, made but not shown: Qt's own dialog on every system (in
// Polish, qttranslation.h), in `folder`, with the rules of Prompts::saveFileName. Not the system's
// own: the one of Windows, as Qt drives it, adds the filter's extension to a name typed with
// another ("ruch.txt" became "ruch.txt.tsv").
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& filter, const QString& folder,
                                            const QString& suffix);

// The prompts in force; the real ones unless a test has put others in their place.
Prompts& prompts();
// Puts `replacement` in force (not owned); nullptr puts the real ones back.
void setPrompts(Prompts* replacement);

// Convenience for the boxes of one kind.
inline void showError(const QString& text, QWidget* parent = nullptr) {
    prompts().message(Prompts::Kind::Error, text, parent);
}
inline void showInformation(const QString& text, QWidget* parent = nullptr) {
    prompts().message(Prompts::Kind::Information, text, parent);
}
inline void showWarning(const QString& text, QWidget* parent = nullptr) {
    prompts().message(Prompts::Kind::Warning, text, parent);
}
inline void showPlain(const QString& text, QWidget* parent = nullptr) {
    prompts().message(Prompts::Kind::Plain, text, parent);
}

// What the files code tells the operator, shown as boxes over `parent` by the prompts in force.
class PromptNotices : public Notices {
public:
    explicit PromptNotices(QWidget* parent = nullptr) : parent_(parent) {}
    void tell(Kind kind, const QString& text) override;
    void beep() override { prompts().beep(); }

private:
    QWidget* parent_;
};

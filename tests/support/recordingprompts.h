#pragma once

#include "shell/prompts.h"

#include <QStringList>
#include <functional>

// Answers every prompt at once and keeps what was shown, in order:
// "error: text", "information: text", "warning: text", "plain: text", "beep", "sleep 100",
// "open file", "save file". Put in force for its lifetime.
class RecordingPrompts : public Prompts, public Notices {
public:
    RecordingPrompts() { setPrompts(this); }
    ~RecordingPrompts() override { setPrompts(nullptr); }

    void message(Prompts::Kind kind, const QString& text, QWidget*) override {
        static const char* names[] = {"plain", "information", "warning", "error"};
        shown << QStringLiteral("%1: %2").arg(QLatin1String(names[static_cast<int>(kind)]), text);
        if (whileShown)
            whileShown(text); // a real box runs a nested event loop: ticks and receive events go on
    }
    // What the files code tells, recorded as the boxes the console shows for it.
    void tell(Notices::Kind kind, const QString& text) override {
        static const Prompts::Kind as[] = {Prompts::Kind::Plain, Prompts::Kind::Information,
                                           Prompts::Kind::Error};
        message(as[static_cast<int>(kind)], text, nullptr);
    }
    void beep() override { shown << QStringLiteral("beep"); }
    QString openFileName(QWidget*, const QString& filter, const QString& folder) override {
        shown << QStringLiteral("open file");
        lastFilter = filter;
        lastFolder = folder;
        lastSuffix.clear();
        return nextFile;
    }
    QString saveFileName(QWidget*, const QString& filter, const QString& folder,
                         const QString& suffix) override {
        shown << QStringLiteral("save file");
        lastFilter = filter;
        lastFolder = folder;
        lastSuffix = suffix;
        return nextFile;
    }
    void sleep(int ms) override {
        shown << QStringLiteral("sleep %1").arg(ms);
        if (whileSleeping)
            whileSleeping(ms);
    }

    // The prompts other than sleeps, which most tests do not care about.
    QStringList boxes() const {
        QStringList out;
        for (const QString& s : shown)
            if (!s.startsWith(QLatin1String("sleep ")))
                out << s;
        return out;
    }

    QStringList shown;
    QString nextFile; // what the next file dialog answers
    QString lastFilter;
    QString lastFolder; // the folder the last file dialog started in
    QString lastSuffix; // the extension the last save dialog adds to a name typed without one
    std::function<void(const QString&)> whileShown;
    std::function<void(int)> whileSleeping;
};

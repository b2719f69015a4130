#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// A key of one of the operator's actions, taken for the whole desktop.
struct HotKey {
    QString action; // its id (console/keyactions.h)
    QKeyCombination key;
};

// A key that could not be taken, and why, in the operator's words ("zajęty przez inny program").
struct HotKeyRefusal {
    HotKey hotKey;
    QString reason;
};

// Keys that act while another program (a scoreboard, a video mixer) has the focus: taken from
// the whole desktop, so that a pad or a pedal works wherever the focus is. A key taken so goes to
// this console only, never also to the window with the focus (this console's own included), so
// each press sets off its action once; a key held down acts once. One implementation per system,
// the one that console/CMakeLists.txt builds: RegisterHotKey on Windows
// (globalhotkeys_windows.cpp), the X server's key grab elsewhere (globalhotkeys_x11.cpp), which
// needs a session on an X server.
class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    // Why this session cannot take keys from the whole desktop (a Wayland session, no display),
    // in the operator's words; empty when it can.
    virtual QString unavailableReason() const = 0;
    bool available() const { return unavailableReason().isEmpty(); }
    // Takes `keys` in place of those taken before; returns those that could not be taken (another
    // program holds them, or the system has no such key), the rest being taken.
    virtual QList<HotKeyRefusal> take(const QList<HotKey>& keys) = 0;
    // Lets every key go.
    virtual void releaseAll() = 0;

signals:
    // A key taken was pressed, whatever window has the focus.
    void pressed(const QString& action, QKeyCombination key);
};

// The refusal in the operator's words, naming the key and its action:
// "Klawisz F5 (Stoper: START) nie działa poza oknem: zajęty przez inny program."
QString hotKeyRefusalText(const HotKeyRefusal& refusal);

// This system's implementation.
std::unique_ptr<GlobalHotKeys> makeSystemGlobalHotKeys();

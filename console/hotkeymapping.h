#pragma once

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QSet>
#include <optional>

// A key of the operator's as each system names it when a program takes it for the whole desktop
// (console/globalhotkeys.h). Plain functions over numbers, so that both systems' tables are tested
// on either.

// On Windows: RegisterHotKey's modifiers (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN) and virtual key.
struct WindowsHotKey {
    unsigned modifiers = 0;
    unsigned virtualKey = 0;
    bool operator==(const WindowsHotKey&) const = default;
};
namespace windowsKeys {
inline constexpr unsigned ModAlt = 0x0001, ModControl = 0x0002, ModShift = 0x0004, ModWin = 0x0008;
// A key held down is reported once, not at each of the keyboard's repeats.
inline constexpr unsigned ModNoRepeat = 0x4000;
} // namespace windowsKeys
// The key as RegisterHotKey takes it; none for a key whose virtual key depends on the layout
// (punctuation outside the numeric pad) or that Windows has no virtual key for.
std::optional<WindowsHotKey> windowsHotKey(QKeyCombination key);

// On X11: the modifier mask of a key grab and the keysyms whose keys are grabbed (the numeric pad's
// decimal key is KP_Decimal on most layouts and KP_Separator on some, so it names both).
struct X11HotKey {
    unsigned modifiers = 0;
    QList<unsigned> keysyms;
    bool operator==(const X11HotKey&) const = default;
};
namespace x11Keys {
inline constexpr unsigned ShiftMask = 0x01, LockMask = 0x02, ControlMask = 0x04, Mod1Mask = 0x08,
                          Mod4Mask = 0x40;
inline constexpr unsigned NumLockKeysym = 0xff7f;
} // namespace x11Keys
std::optional<X11HotKey> x11HotKey(QKeyCombination key);

// The X server's table of keysyms per keycode (GetKeyboardMapping), from its first keycode.
struct X11KeyboardMapping {
    unsigned firstKeycode = 8;
    unsigned keysymsPerKeycode = 0;
    QList<unsigned> keysyms; // keysymsPerKeycode per keycode
};
// Every keycode whose key gives one of `keysyms` (in any of its columns), in order.
QList<unsigned> x11Keycodes(const X11KeyboardMapping& mapping, const QList<unsigned>& keysyms);
// The modifier bits that NumLock and CapsLock may add to a key; a grab is made for each of their
// combinations, so that the key acts whatever locks are on.
QList<unsigned> x11LockVariants(unsigned numLockMask);

// A key held down on X11 gives a press at each repeat; without the server's detectable repeat,
// each repeat is a release and a press with the same time. Tells the first press of a key from
// its repeats.
class KeyRepeatFilter {
public:
    // Whether this press of `keycode` at `time` (the server's milliseconds) is a new one.
    bool pressIsNew(unsigned keycode, unsigned time);
    void released(unsigned keycode, unsigned time);

private:
    QSet<unsigned> held_;
    QHash<unsigned, unsigned> releasedAt_;
};

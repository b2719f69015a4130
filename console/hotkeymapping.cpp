/*
 * Turns a Qt key combination into what each desktop's global grab takes: Windows modifier bits and
 * a virtual key, or an X11 modifier mask and keysyms. Both converters set modifier bits first.
 * They then try the numeric pad (keys Qt marks with the keypad modifier), then function keys,
 * digits and letters, and last the shared table of fixed keys. Either returns none when nothing
 * matched. x11Keycodes turns keysyms into keycodes through the server's table, x11LockVariants
 * lists the lock masks each grab is repeated with, and KeyRepeatFilter sorts first presses from
 * repeats once grabbed keys arrive.
 */
#include "console/hotkeymapping.h"

namespace {

bool onKeypad(QKeyCombination key) {
    return key.keyboardModifiers() & Qt::KeypadModifier;
}

// The numeric pad's keys that are not digits, as Qt names them with the pad's modifier.
struct PadKey {
    Qt::Key key;
    unsigned virtualKey;
    QList<unsigned> keysyms;
};
// Built once on the first call. Key_Period and Key_Comma share the decimal key's entries because
// that one pad key reaches Qt as either, depending on the layout.
const QList<PadKey>& padKeys() {
    static const QList<PadKey> keys{
        {Qt::Key_Period, 0x6e, {0xffae, 0xffac}}, // VK_DECIMAL; KP_Decimal, KP_Separator
        {Qt::Key_Comma, 0x6e, {0xffae, 0xffac}},  {Qt::Key_Plus, 0x6b, {0xffab}}, // VK_ADD, KP_Add
        {Qt::Key_Minus, 0x6d, {0xffad}},                                          // VK_SUBTRACT, KP_Subtract
        {Qt::Key_Asterisk, 0x6a, {0xffaa}},                                       // VK_MULTIPLY, KP_Multiply
        {Qt::Key_Slash, 0x6f, {0xffaf}},                                          // VK_DIVIDE, KP_Divide
        {Qt::Key_Enter, 0x0d, {0xff8d}},                                          // VK_RETURN, KP_Enter
    };
    return keys;
}

// Keys that are the same on every layout, away from the pad: (Qt key, virtual key, keysym).
struct PlainKey {
    Qt::Key key;
    unsigned virtualKey;
    unsigned keysym;
};
// Looked at only after the earlier branches found nothing, so a pad Enter keeps its pad entry from
// padKeys. Off the pad, Return and Enter give the same virtual key and keysym.
constexpr PlainKey PlainKeys[] = {
    {Qt::Key_Space, 0x20, 0x0020},    {Qt::Key_Return, 0x0d, 0xff0d}, {Qt::Key_Enter, 0x0d, 0xff0d},
    {Qt::Key_Tab, 0x09, 0xff09},      {Qt::Key_Escape, 0x1b, 0xff1b}, {Qt::Key_Backspace, 0x08, 0xff08},
    {Qt::Key_Home, 0x24, 0xff50},     {Qt::Key_Left, 0x25, 0xff51},   {Qt::Key_Up, 0x26, 0xff52},
    {Qt::Key_Right, 0x27, 0xff53},    {Qt::Key_Down, 0x28, 0xff54},   {Qt::Key_PageUp, 0x21, 0xff55},
    {Qt::Key_PageDown, 0x22, 0xff56}, {Qt::Key_End, 0x23, 0xff57},    {Qt::Key_Insert, 0x2d, 0xff63},
    {Qt::Key_Delete, 0x2e, 0xffff},   {Qt::Key_Pause, 0x13, 0xff13},  {Qt::Key_Print, 0x2c, 0xff61},
};

} // namespace

std::optional<WindowsHotKey> windowsHotKey(QKeyCombination key) {
    using namespace windowsKeys;
    const Qt::KeyboardModifiers held = key.keyboardModifiers();
    WindowsHotKey hotKey;
    if (held & Qt::AltModifier)
        hotKey.modifiers |= ModAlt;
    if (held & Qt::ControlModifier)
        hotKey.modifiers |= ModControl;
    if (held & Qt::ShiftModifier)
        hotKey.modifiers |= ModShift;
    if (held & Qt::MetaModifier)
        hotKey.modifiers |= ModWin;
    const int code = key.key();
    // The pad branch runs before the digit branch, so Num+5 gives 0x60 + 5 = 0x65 rather than '5'.
    if (onKeypad(key)) {
        if (code >= Qt::Key_0 && code <= Qt::Key_9)
            hotKey.virtualKey = 0x60 + unsigned(code - Qt::Key_0); // VK_NUMPAD0..9
        // A pad key that is neither a digit nor listed in padKeys leaves virtualKey at zero, and
        // the PlainKeys loop may still fill it.
        for (const PadKey& pad : padKeys())
            if (pad.key == code)
                hotKey.virtualKey = pad.virtualKey;
    } else if (code >= Qt::Key_F1 && code <= Qt::Key_F24) {
        // Qt's F-keys are consecutive, so F5 gives 0x70 + 4 = 0x74.
        hotKey.virtualKey = 0x70 + unsigned(code - Qt::Key_F1); // VK_F1..VK_F24
    } else if ((code >= Qt::Key_0 && code <= Qt::Key_9) || (code >= Qt::Key_A && code <= Qt::Key_Z)) {
        // Qt's codes for digits and capital letters equal their ASCII values, which are also the
        // Windows virtual keys of those keys.
        hotKey.virtualKey = unsigned(code); // '0'..'9', 'A'..'Z'
    }
    // The virtualKey == 0 test keeps a key already mapped above, and it makes the first matching
    // entry win.
    for (const PlainKey& plain : PlainKeys)
        if (hotKey.virtualKey == 0 && plain.key == code)
            hotKey.virtualKey = plain.virtualKey;
    if (hotKey.virtualKey == 0)
        return std::nullopt;
    return hotKey;
}

// Uses the same order of branches as windowsHotKey. Alt becomes Mod1 and Meta becomes Mod4, and
// the result is a list because one pad key may carry either of two keysyms.
std::optional<X11HotKey> x11HotKey(QKeyCombination key) {
    using namespace x11Keys;
    const Qt::KeyboardModifiers held = key.keyboardModifiers();
    X11HotKey hotKey;
    if (held & Qt::ShiftModifier)
        hotKey.modifiers |= ShiftMask;
    if (held & Qt::ControlModifier)
        hotKey.modifiers |= ControlMask;
    if (held & Qt::AltModifier)
        hotKey.modifiers |= Mod1Mask;
    if (held & Qt::MetaModifier)
        hotKey.modifiers |= Mod4Mask;
    const int code = key.key();
    if (onKeypad(key)) {
        if (code >= Qt::Key_0 && code <= Qt::Key_9)
            hotKey.keysyms = {0xffb0 + unsigned(code - Qt::Key_0)}; // KP_0..KP_9
        for (const PadKey& pad : padKeys())
            if (pad.key == code)
                hotKey.keysyms = pad.keysyms;
    } else if (code >= Qt::Key_F1 && code <= Qt::Key_F35) {
        // Reaches F35, where the Windows side stops at F24. For example, F3 gives 0xffbe + 2 =
        // 0xffc0.
        hotKey.keysyms = {0xffbe + unsigned(code - Qt::Key_F1)}; // F1..F35
    } else if (code >= Qt::Key_0 && code <= Qt::Key_9) {
        hotKey.keysyms = {unsigned(code)};
    } else if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        // Key_C gives 2 + 'a' = 'c'.
        hotKey.keysyms = {unsigned(code - Qt::Key_A) + 'a'}; // the key's own keysym is the small letter
    }
    for (const PlainKey& plain : PlainKeys)
        if (hotKey.keysyms.isEmpty() && plain.key == code)
            hotKey.keysyms = {plain.keysym};
    if (hotKey.keysyms.isEmpty())
        return std::nullopt;
    return hotKey;
}

// Reads the table row by row, one row of keysymsPerKeycode columns per keycode, counted from
// firstKeycode. The break adds each keycode at most once. With firstKeycode 8 and 4 columns, a
// match in entries 20..23 is row 5, which is keycode 13. A width of zero returns an empty list
// before any division, and a partial last row is dropped by the integer division.
QList<unsigned> x11Keycodes(const X11KeyboardMapping& mapping, const QList<unsigned>& keysyms) {
    QList<unsigned> keycodes;
    if (mapping.keysymsPerKeycode == 0)
        return keycodes;
    const qsizetype count = mapping.keysyms.size() / mapping.keysymsPerKeycode;
    for (qsizetype index = 0; index < count; ++index) {
        for (unsigned column = 0; column < mapping.keysymsPerKeycode; ++column)
            if (keysyms.contains(mapping.keysyms[index * mapping.keysymsPerKeycode + column])) {
                keycodes.append(mapping.firstKeycode + unsigned(index));
                break;
            }
    }
    return keycodes;
}

// Always holds no lock and CapsLock. A NumLock mask adds itself and itself with CapsLock, unless
// it is zero or equal to LockMask, where those two would repeat the first pair. A mask of 0x10
// gives 0, 0x02, 0x10, 0x12.
QList<unsigned> x11LockVariants(unsigned numLockMask) {
    QList<unsigned> variants{0, x11Keys::LockMask};
    if (numLockMask != 0 && numLockMask != x11Keys::LockMask)
        variants << numLockMask << (numLockMask | x11Keys::LockMask);
    return variants;
}

// A keycode still held was pressed again with no release in between, so it is a repeat. Otherwise
// the press is new unless the last release carries the very same time. Either way the key counts
// as held afterwards.
bool KeyRepeatFilter::pressIsNew(unsigned keycode, unsigned time) {
    if (held_.contains(keycode))
        return false; // a repeat the server reports as a press only
    held_.insert(keycode);
    // A repeat reported as a release and a press: both carry the same time.
    const auto released = releasedAt_.constFind(keycode);
    return released == releasedAt_.cend() || *released != time;
}

// Each release must come through here so the next press can be judged. It replaces the time kept
// for the key.
void KeyRepeatFilter::released(unsigned keycode, unsigned time) {
    held_.remove(keycode);
    releasedAt_.insert(keycode, time);
}

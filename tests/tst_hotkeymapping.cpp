// A key of the operator's as each system takes it for the whole desktop: RegisterHotKey's
// modifiers and virtual key, the X server's modifier mask, keysyms and keycodes; a held key's
// repeats told from a new press; a refused key in the operator's words. Plain tables, run on both
// systems.
#include "console/globalhotkeys.h"
#include "console/hotkeymapping.h"

#include <QTest>

using OptionalWindowsKey = std::optional<WindowsHotKey>;
using OptionalX11Key = std::optional<X11HotKey>;
Q_DECLARE_METATYPE(OptionalWindowsKey)
Q_DECLARE_METATYPE(OptionalX11Key)

class TstHotKeyMapping : public QObject {
    Q_OBJECT

private slots:
    void nativeKeys_data();
    void nativeKeys();
    void keycodesOfAKeysym();
    void lockVariants();
    void heldKeyActsOnce();
    void refusalNamesKeyAndAction();
};

void TstHotKeyMapping::nativeKeys_data() {
    using namespace windowsKeys;
    using namespace x11Keys;
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<OptionalWindowsKey>("windows");
    QTest::addColumn<OptionalX11Key>("x11");
    const auto both = [](const char* name, QKeyCombination key, WindowsHotKey windows, X11HotKey x11) {
        QTest::newRow(name) << key << OptionalWindowsKey(windows) << OptionalX11Key(x11);
    };
    both("F5", QKeyCombination(Qt::Key_F5), {0, 0x74}, {0, {0xffc2}});
    both("F1", QKeyCombination(Qt::Key_F1), {0, 0x70}, {0, {0xffbe}});
    both("F24", QKeyCombination(Qt::Key_F24), {0, 0x87}, {0, {0xffd5}});
    both("Ctrl+Shift+F8", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F8),
         {ModControl | ModShift, 0x77}, {ControlMask | ShiftMask, {0xffc5}});
    both("Alt+Meta+A", QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_A), {ModAlt | ModWin, 'A'},
         {Mod1Mask | Mod4Mask, {'a'}});
    both("Z", QKeyCombination(Qt::Key_Z), {0, 'Z'}, {0, {'z'}});
    both("7", QKeyCombination(Qt::Key_7), {0, '7'}, {0, {'7'}});
    both("Num+0", QKeyCombination(Qt::KeypadModifier, Qt::Key_0), {0, 0x60}, {0, {0xffb0}});
    both("Num+4", QKeyCombination(Qt::KeypadModifier, Qt::Key_4), {0, 0x64}, {0, {0xffb4}});
    both("Num+.", QKeyCombination(Qt::KeypadModifier, Qt::Key_Period), {0, 0x6e}, {0, {0xffae, 0xffac}});
    both("Num+,", QKeyCombination(Qt::KeypadModifier, Qt::Key_Comma), {0, 0x6e}, {0, {0xffae, 0xffac}});
    both("Num++", QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus), {0, 0x6b}, {0, {0xffab}});
    both("Num+Enter", QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter), {0, 0x0d}, {0, {0xff8d}});
    both("Space", QKeyCombination(Qt::Key_Space), {0, 0x20}, {0, {0x20}});
    both("Shift+PageDown", QKeyCombination(Qt::ShiftModifier, Qt::Key_PageDown), {ModShift, 0x22},
         {ShiftMask, {0xff56}});
    both("Pause", QKeyCombination(Qt::Key_Pause), {0, 0x13}, {0, {0xff13}});
    // Beyond Windows' 24 function keys X has names up to F35.
    QTest::newRow("F30") << QKeyCombination(Qt::Key_F30) << OptionalWindowsKey()
                         << OptionalX11Key(X11HotKey{0, {0xffdb}});
    // Punctuation away from the pad lies where the layout puts it: neither system takes it.
    QTest::newRow("plus") << QKeyCombination(Qt::Key_Plus) << OptionalWindowsKey() << OptionalX11Key();
    QTest::newRow("unknown") << QKeyCombination(Qt::Key_unknown) << OptionalWindowsKey() << OptionalX11Key();
}

void TstHotKeyMapping::nativeKeys() {
    QFETCH(QKeyCombination, key);
    QFETCH(OptionalWindowsKey, windows);
    QFETCH(OptionalX11Key, x11);
    QCOMPARE(windowsHotKey(key), windows);
    QCOMPARE(x11HotKey(key), x11);
}

// Two keysyms per keycode from keycode 8: F5 on 71, the pad's 1 with NumLock on 87 (KP_End
// without), the pad's decimal key on 91 as KP_Separator (a Polish layout), "a" on 38 and a
// second "a" on 100.
void TstHotKeyMapping::keycodesOfAKeysym() {
    X11KeyboardMapping mapping{8, 2, QList<unsigned>(2 * 100, 0)};
    const auto put = [&mapping](unsigned keycode, unsigned first, unsigned second) {
        mapping.keysyms[(keycode - 8) * 2] = first;
        mapping.keysyms[(keycode - 8) * 2 + 1] = second;
    };
    put(71, 0xffc2, 0xffc2);
    put(87, 0xff9c, 0xffb1);
    put(91, 0xff9f, 0xffac);
    put(38, 'a', 'A');
    put(100, 'a', 'A');
    QCOMPARE(x11Keycodes(mapping, {0xffc2}), QList<unsigned>{71});
    QCOMPARE(x11Keycodes(mapping, {0xffb1}), QList<unsigned>{87});
    QCOMPARE(x11Keycodes(mapping, {0xffae, 0xffac}), QList<unsigned>{91});
    QCOMPARE(x11Keycodes(mapping, {'a'}), (QList<unsigned>{38, 100}));
    QCOMPARE(x11Keycodes(mapping, {0xffc3}), QList<unsigned>{});
    QCOMPARE(x11Keycodes(X11KeyboardMapping{}, {0xffc2}), QList<unsigned>{});
}

void TstHotKeyMapping::lockVariants() {
    QCOMPARE(x11LockVariants(0x10), (QList<unsigned>{0, 0x02, 0x10, 0x12}));
    QCOMPARE(x11LockVariants(0), (QList<unsigned>{0, 0x02}));
}

// A held key, as the X server reports its repeats both ways; a second press of it later is new.
void TstHotKeyMapping::heldKeyActsOnce() {
    KeyRepeatFilter filter;
    QVERIFY(filter.pressIsNew(71, 1000));
    // Repeats as release and press with one time.
    filter.released(71, 1500);
    QVERIFY(!filter.pressIsNew(71, 1500));
    filter.released(71, 1533);
    QVERIFY(!filter.pressIsNew(71, 1533));
    // Repeats as presses alone.
    QVERIFY(!filter.pressIsNew(71, 1566));
    filter.released(71, 1600);
    // Another key meanwhile is its own.
    QVERIFY(filter.pressIsNew(72, 1600));
    // Pressed again, later.
    QVERIFY(filter.pressIsNew(71, 1900));
}

void TstHotKeyMapping::refusalNamesKeyAndAction() {
    QCOMPARE(hotKeyRefusalText({{QStringLiteral("zero"), QKeyCombination(Qt::Key_F8)},
                                QStringLiteral("zajęty przez inny program")}),
             QStringLiteral("Klawisz F8 (Stoper: ZERUJ) nie działa poza oknem: zajęty przez inny program."));
}

QTEST_MAIN(TstHotKeyMapping)
#include "tst_hotkeymapping.moc"

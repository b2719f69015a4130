// The keys of the stopwatch commands taken from the whole desktop ("Klawisze START/STOP/USTAW/ZERUJ
// działają także, gdy aktywny jest inny program"), on the system's own desktop: on Linux an X
// server (Xvfb, started for this test by CTest) with keys pressed through XTest (xdotool); on
// Windows (under Wine) RegisterHotKey with keys pressed through SendInput. Another program, this
// test's own program started a second time (`--other-program`), shows a window that has the focus,
// and may hold a key itself. The console runs against the simulated clocks, whose trace shows the
// frame a key sent.
#include "bus/frame.h"
#include "bus/messages.h"
#include "console/czasomir.h"
#include "console/globalhotkeys.h"
#include "console/hotkeymapping.h"
#include "console/preferenceswindow.h"
#include "eventlog/eventlog.h"
#include "shell/application.h"
#include "shell/preferences.h"
#include "support/controls.h"
#include "support/recordingprompts.h"
#include "support/simtrace.h"
#include "support/simulatedconsole.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QGuiApplication>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace {

constexpr int Patience = 20000; // ms; only to catch a hang

// ---- The system's side: another program's window, a key it holds, a key pressed --------------

// The key named in Qt's portable text ("F8", "Num+1").
QKeyCombination keyNamed(const char* name) {
    return QKeySequence::fromString(QLatin1String(name), QKeySequence::PortableText)[0];
}

#ifdef Q_OS_WIN

// Shows a window, brings it to the front and holds `hold` (if any) with RegisterHotKey; tells
// "window <handle> held|refused|-" and keeps its window's messages flowing until ended.
int otherProgram(const char* hold) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"InnyProgram";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"InnyProgram", L"Inny program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetForegroundWindow(window);
    const char* held = "-";
    if (hold) {
        const std::optional<WindowsHotKey> key = windowsHotKey(keyNamed(hold));
        held = key && RegisterHotKey(window, 1, key->modifiers, key->virtualKey) ? "held" : "refused";
    }
    std::printf("window %llu %s\n", static_cast<unsigned long long>(reinterpret_cast<quintptr>(window)),
                held);
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

bool hasFocus(quint64 window) {
    return reinterpret_cast<quintptr>(GetForegroundWindow()) == window;
}

// The key pressed and released as the keyboard gives it, into the system's input.
bool pressKey(QKeyCombination key) {
    const std::optional<WindowsHotKey> native = windowsHotKey(key);
    if (!native)
        return false;
    QList<WORD> keys;
    if (native->modifiers & windowsKeys::ModControl)
        keys << VK_CONTROL;
    if (native->modifiers & windowsKeys::ModShift)
        keys << VK_SHIFT;
    if (native->modifiers & windowsKeys::ModAlt)
        keys << VK_MENU;
    keys << WORD(native->virtualKey);
    QList<INPUT> inputs;
    for (WORD virtualKey : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        inputs << input;
    }
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = keys[i];
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs << input;
    }
    return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == UINT(inputs.size());
}

// A function key held down as the keyboard gives it: a press, the keyboard's repeats of it (each
// a further press, 33 ms apart), then the release; this program's events flow meanwhile.
bool holdKey(Qt::Key key, int repeats) {
    const std::optional<WindowsHotKey> native = windowsHotKey(QKeyCombination(key));
    if (!native)
        return false;
    const auto send = [&native](bool release) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = WORD(native->virtualKey);
        input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
        return SendInput(1, &input, sizeof input) == 1;
    };
    for (int press = 0; press <= repeats; ++press) {
        if (!send(false))
            return false;
        QTest::qWait(33);
    }
    return send(true);
}
#else

// Shows a window on the X server and gives it the focus, and holds `hold` (if any) with a key
// grab as this console would; tells "window <id> held|refused|-" and stays until ended.
int otherProgram(const char* hold) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const char title[] = "Inny program";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // The focus can go only to a window that is shown.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            break;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    const char* held = "-";
    if (hold) {
        held = "refused";
        const std::optional<X11HotKey> key = x11HotKey(keyNamed(hold));
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        if (key && reply) {
            X11KeyboardMapping mapping{setup->min_keycode, reply->keysyms_per_keycode, {}};
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i)
                mapping.keysyms.append(keysyms[i]);
            bool all = true;
            for (unsigned keycode : x11Keycodes(mapping, key->keysyms)) {
                xcb_generic_error_t* error = xcb_request_check(
                    connection,
                    xcb_grab_key_checked(connection, 0, screen->root, quint16(key->modifiers),
                                         xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                all = all && !error;
                std::free(error);
            }
            held = all ? "held" : "refused";
        }
        std::free(reply);
    }
    xcb_flush(connection);
    std::printf("window %u %s\n", window, held);
    std::fflush(stdout);
    for (;;)
        pause();
}

xcb_connection_t* qtConnection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

bool hasFocus(quint64 window) {
    auto* reply = xcb_get_input_focus_reply(qtConnection(), xcb_get_input_focus(qtConnection()), nullptr);
    const bool focused = reply && reply->focus == window;
    std::free(reply);
    return focused;
}

// The focus to `window`, as a click on it gives it (there is no window manager on this display).
void giveFocus(quint64 window) {
    xcb_set_input_focus(qtConnection(), XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window), XCB_CURRENT_TIME);
    xcb_flush(qtConnection());
}

// The key pressed and released through XTest, as the keyboard gives it.
bool pressKey(QKeyCombination key) {
    const std::optional<X11HotKey> native = x11HotKey(key);
    if (!native)
        return false;
    QStringList names;
    if (native->modifiers & x11Keys::ControlMask)
        names << QStringLiteral("ctrl");
    if (native->modifiers & x11Keys::ShiftMask)
        names << QStringLiteral("shift");
    if (native->modifiers & x11Keys::Mod1Mask)
        names << QStringLiteral("alt");
    names << QStringLiteral("0x%1").arg(native->keysyms.first(), 0, 16);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), names.join(QLatin1Char('+'))}) == 0;
}

// A function key held down: through XTest a press, the X server's own repeats while it is held
// (Xvfb repeats after 660 ms, 25 a second), then the release.
bool holdKey(Qt::Key key, int repeats) {
    const std::optional<X11HotKey> native = x11HotKey(QKeyCombination(key));
    if (!native)
        return false;
    const QString name = QStringLiteral("0x%1").arg(native->keysyms.first(), 0, 16);
    const QString held = QString::number((660 + 40 * repeats) / 1000.0, 'f', 2);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("keydown"), name, QStringLiteral("sleep"), held,
                              QStringLiteral("keyup"), name}) == 0;
}
#endif

// This test's program started again as another program with a window of its own.
class OtherProgram {
public:
    explicit OtherProgram(const char* hold = nullptr) {
        QStringList arguments{QStringLiteral("--other-program")};
        if (hold)
            arguments << QLatin1String(hold);
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        // This program's events and messages keep flowing meanwhile, so that whatever the other
        // program's window, coming to the front, sends this program's windows is answered.
        const bool told = QTest::qWaitFor(
            [this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, Patience);
        if (told && process_.canReadLine()) {
            const QStringList told =
                QString::fromUtf8(process_.readLine()).simplified().split(QLatin1Char(' '));
            if (told.size() == 3 && told[0] == QLatin1String("window")) {
                window_ = told[1].toULongLong();
                held_ = told[2];
            }
        }
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished(Patience);
    }
    quint64 window() const { return window_; }
    // "held", "refused", or "-" when it was to hold nothing.
    QString held() const { return held_; }

private:
    QProcess process_;
    quint64 window_ = 0;
    QString held_;
};

// ---- The console ----------------------------------------------------------------------------

QString frameOf(int address, const QByteArray& payload) {
    return hexOf(bus::buildFrame(static_cast<quint8>(address), payload));
}

ConsolePreferences outsideWindow(bool on, const KeyBindings& keys = KeyBindings::defaults()) {
    ConsolePreferences chosen;
    chosen.keys = keys;
    chosen.keysOutsideWindow = on;
    return chosen;
}

// As "Preferencje" does at OK: saved, then in force.
void choose(TForm1& console, const ConsolePreferences& chosen) {
    Preferences().saveValues(consolePreferenceValues(chosen));
    console.applyPreferences(chosen);
}

bool logged(const QString& text) {
    for (const LogEntry& entry : eventLog().entries())
        if (entry.kind == EventKind::KeysOutsideWindow && entry.text == text)
            return true;
    return false;
}

} // namespace

class TstGlobalHotKeys : public QObject {
    Q_OBJECT
    TempHome home;
    std::unique_ptr<SimulatedConsole> simulated;
    TForm1* console = nullptr;

private slots:
    void initTestCase() {
        simulated = std::make_unique<SimulatedConsole>(home.path());
        const QString failure = simulated->start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        console = simulated->form.get();
        QVERIFY2(console->globalHotKeys().available(),
                 qPrintable(console->globalHotKeys().unavailableReason()));
        control<QRadioButton>(*console, "Z1_4")->click();
    }
    void cleanupTestCase() { simulated.reset(); }
    void cleanup() { choose(*console, outsideWindow(false)); }

    void keyActsWhileAnotherProgramHasTheFocus();
    void optionOffLeavesTheKeyToTheFocus();
    void keyOfTheConsoleWindowActsOnce();
    void keyAnotherProgramHoldsIsReported();
    void newKeysTakenOldOnesLetGo();
    void heldKeyActsOnce();
    void closingLetsTheKeysGo();
};

// F5 with another program's window in front: START reaches the clocks, and the status names the key.
void TstGlobalHotKeys::keyActsWhileAnotherProgramHasTheFocus() {
    console->applyPreferences(outsideWindow(true));
    QCOMPARE(console->hotKeyRefusals(), QStringList());
    OtherProgram other;
    QVERIFY(other.window());
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(other.window()), Patience);
    QSignalSpy started(control<QPushButton>(*console, "Button3"), &QPushButton::clicked);
    const qsizetype from = receivedFrames(simulated->clocks.trace()).size();
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F5)));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Patience);
    QVERIFY(hasFocus(other.window()));
    QTRY_COMPARE_WITH_TIMEOUT(stopwatchCommandsFrom(simulated->clocks.trace(), from),
                              QStringList{frameOf(0, bus::StopwatchStart())}, Patience);
    QVERIFY2(console->lastCommandStatus().startsWith(
                 QStringLiteral("START → wszystkie zegary (klawisz F5): wysłano ")),
             qPrintable(console->lastCommandStatus()));
}

// Off (as by default), the key is the focused program's alone: the console does nothing. F6 is
// pressed after F5 with the option on, so the F5 that went elsewhere would have come before it.
void TstGlobalHotKeys::optionOffLeavesTheKeyToTheFocus() {
    ConsolePreferences stopOnly = outsideWindow(true);
    stopOnly.keys.clear(QStringLiteral("start"));
    OtherProgram other;
    QVERIFY(other.window());
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(other.window()), Patience);
    QSignalSpy started(control<QPushButton>(*console, "Button3"), &QPushButton::clicked);
    QSignalSpy stopped(control<QPushButton>(*console, "Button4"), &QPushButton::clicked);
    console->applyPreferences(outsideWindow(false));
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F5)));
    console->applyPreferences(stopOnly);
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F6)));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Patience);
    QCOMPARE(started.count(), 0);
}

// With the console's own window in front the key sets its action off once: from the desktop, not
// a second time through the window's keys. F6 after F5 marks when a second START would have come.
void TstGlobalHotKeys::keyOfTheConsoleWindowActsOnce() {
    choose(*console, outsideWindow(true));
#ifndef Q_OS_WIN
    // Under Wine the console's windows are Qt's offscreen ones, none of the system's.
    giveFocus(console->winId());
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(console->winId()), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(console), Patience);
#endif
    QSignalSpy started(control<QPushButton>(*console, "Button3"), &QPushButton::clicked);
    QSignalSpy stopped(control<QPushButton>(*console, "Button4"), &QPushButton::clicked);
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F5)));
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F6)));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Patience);
    QCOMPARE(started.count(), 1);
}

// Another program holds F8: that key is reported beside the option and in the event log, naming
// the key and its action; the other three are taken and act.
void TstGlobalHotKeys::keyAnotherProgramHoldsIsReported() {
    OtherProgram holder("F8");
    QCOMPARE(holder.held(), QStringLiteral("held"));
    choose(*console, outsideWindow(true));
    const QString refusal =
        QStringLiteral("Klawisz F8 (Stoper: ZERUJ) nie działa poza oknem: zajęty przez inny program.");
    QCOMPARE(console->hotKeyRefusals(), QStringList{refusal});
    QVERIFY(logged(refusal));
    const std::unique_ptr<PreferencesWindow> window = console->preferencesWindow();
    QVERIFY(control<QCheckBox>(*window, "outsideWindowBox")->isChecked());
    QVERIFY(control<QCheckBox>(*window, "outsideWindowBox")->isEnabled());
    QCOMPARE(control<QLabel>(*window, "outsideWindowStatus")->text(), refusal);
    QSignalSpy stopped(control<QPushButton>(*console, "Button4"), &QPushButton::clicked);
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F6)));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Patience);
}

// Changing the keys takes the new one and lets the old one go: another program may then hold it.
void TstGlobalHotKeys::newKeysTakenOldOnesLetGo() {
    console->applyPreferences(outsideWindow(true));
    QCOMPARE(OtherProgram("F5").held(), QStringLiteral("refused"));
    KeyBindings keys = KeyBindings::defaults();
    keys.clear(QStringLiteral("start"));
    QVERIFY(keys.assign(QStringLiteral("start"), QKeyCombination(Qt::ControlModifier, Qt::Key_F9)).isEmpty());
    console->applyPreferences(outsideWindow(true, keys));
    QCOMPARE(console->hotKeyRefusals(), QStringList());
    QCOMPARE(OtherProgram("F5").held(), QStringLiteral("held"));
    QCOMPARE(OtherProgram("Ctrl+F9").held(), QStringLiteral("refused"));
    OtherProgram other;
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(other.window()), Patience);
    QSignalSpy started(control<QPushButton>(*console, "Button3"), &QPushButton::clicked);
    QVERIFY(pressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_F9)));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Patience);
}

// F5 held down with another program in front: START once. F6 after it marks when a second START
// would have come.
void TstGlobalHotKeys::heldKeyActsOnce() {
    choose(*console, outsideWindow(true));
    OtherProgram other;
    QVERIFY(other.window());
    QTRY_VERIFY_WITH_TIMEOUT(hasFocus(other.window()), Patience);
    QSignalSpy started(control<QPushButton>(*console, "Button3"), &QPushButton::clicked);
    QSignalSpy stopped(control<QPushButton>(*console, "Button4"), &QPushButton::clicked);
    QVERIFY(holdKey(Qt::Key_F5, 10));
    QVERIFY(pressKey(QKeyCombination(Qt::Key_F6)));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Patience);
    QCOMPARE(started.count(), 1);
}

// Closing the console lets every key go.
void TstGlobalHotKeys::closingLetsTheKeysGo() {
    console->applyPreferences(outsideWindow(true));
    QCOMPARE(OtherProgram("F7").held(), QStringLiteral("refused"));
    console->close();
    QCOMPARE(OtherProgram("F7").held(), QStringLiteral("held"));
}

int main(int argc, char* argv[]) {
    if (argc >= 2 && qstrcmp(argv[1], "--other-program") == 0)
        return otherProgram(argc >= 3 ? argv[2] : nullptr);
    CzasApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstGlobalHotKeys test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalhotkeys.moc"

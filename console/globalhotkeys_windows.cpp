// The keys taken from the whole desktop on Windows: RegisterHotKey on a message-only window of
// this console's own, whose window procedure gets WM_HOTKEY (Qt's event loop dispatches it as any
// message of the thread). A key registered so never reaches the window with the focus as a key
// press. A key held down acts once: MOD_NOREPEAT asks Windows not to report the keyboard's repeats,
// and since Wine reports them all the same (its server posts WM_HOTKEY for every key-down), a key
// that acted is also left alone until GetAsyncKeyState sees it released.
// ERROR_HOTKEY_ALREADY_REGISTERED is a key another program holds.
#include "console/globalhotkeys.h"

#include "console/hotkeymapping.h"

#include <QSet>
#include <QTimer>

#include <windows.h>

namespace {

constexpr wchar_t WindowClass[] = L"CzasomirHotKeys";
// How often a key that acted is looked at until it is released: well within the keyboard's
// repeat (33 ms and more) and a quick second press.
constexpr int ReleaseWatchMs = 10;

class WindowsGlobalHotKeys final : public GlobalHotKeys {
public:
    WindowsGlobalHotKeys() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowsGlobalHotKeys::windowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = WindowClass;
        RegisterClassExW(&windowClass); // fails harmlessly when a second object registers it again
        window_ = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
        if (window_)
            SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        else
            error_ = GetLastError();
        releaseWatch_.setInterval(ReleaseWatchMs);
        connect(&releaseWatch_, &QTimer::timeout, this, [this] {
            for (auto it = held_.begin(); it != held_.end();)
                it = GetAsyncKeyState(int(virtualKeys_[*it - 1])) & 0x8000 ? std::next(it) : held_.erase(it);
            if (held_.isEmpty())
                releaseWatch_.stop();
        });
    }
    ~WindowsGlobalHotKeys() override {
        releaseAll();
        if (window_)
            DestroyWindow(window_);
    }

    QString unavailableReason() const override {
        return window_ ? QString()
                       : QStringLiteral("System nie utworzył okna dla klawiszy (błąd %1).").arg(error_);
    }

    QList<HotKeyRefusal> take(const QList<HotKey>& keys) override {
        releaseAll();
        QList<HotKeyRefusal> refused;
        for (const HotKey& hotKey : keys) {
            const std::optional<WindowsHotKey> native = windowsHotKey(hotKey.key);
            if (!native) {
                refused.append(
                    {hotKey, QStringLiteral("tego klawisza nie można przejąć w systemie Windows")});
                continue;
            }
            const int id = int(taken_.size()) + 1;
            if (!window_ || !RegisterHotKey(window_, id, native->modifiers | windowsKeys::ModNoRepeat,
                                            native->virtualKey)) {
                const DWORD error = window_ ? GetLastError() : error_;
                refused.append({hotKey, error == ERROR_HOTKEY_ALREADY_REGISTERED
                                            ? QStringLiteral("zajęty przez inny program")
                                            : QStringLiteral("system odmówił (błąd %1)").arg(error)});
                continue;
            }
            taken_.append(hotKey);
            virtualKeys_.append(native->virtualKey);
        }
        return refused;
    }

    void releaseAll() override {
        for (int id = 1; id <= int(taken_.size()); ++id)
            UnregisterHotKey(window_, id);
        taken_.clear();
        virtualKeys_.clear();
        held_.clear();
        releaseWatch_.stop();
    }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOTKEY) {
            auto* self = reinterpret_cast<WindowsGlobalHotKeys*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const int id = int(wParam);
            if (self && id >= 1 && id <= int(self->taken_.size()) && !self->held_.contains(id)) {
                self->held_.insert(id);
                self->releaseWatch_.start();
                const HotKey hotKey = self->taken_[id - 1];
                emit self->pressed(hotKey.action, hotKey.key);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    DWORD error_ = 0;             // why the window was not made
    QList<HotKey> taken_;         // the key registered with id n is taken_[n - 1]
    QList<unsigned> virtualKeys_; // its virtual key
    QSet<int> held_;              // the ids of the keys that acted and are not released yet
    QTimer releaseWatch_;
};

} // namespace

std::unique_ptr<GlobalHotKeys> makeSystemGlobalHotKeys() {
    return std::make_unique<WindowsGlobalHotKeys>();
}

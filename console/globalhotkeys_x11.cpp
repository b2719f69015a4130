// The keys taken from the whole desktop on an X server: a passive grab of each key on every root
// window, for each keycode that gives the key's keysym and with each combination of NumLock and
// CapsLock. A grab refused with BadAccess is a key another program holds. The presses come to this
// client alone (the grab does not report them to the window with the focus, this console's own
// included) and are taken out of Qt's stream of X events before Qt sees them.
#include "console/globalhotkeys.h"

#include "console/hotkeymapping.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The X error code for a grab that another client already holds; take reports it as a key held
// elsewhere.
constexpr quint8 BadAccess = 10;

// What the event handler needs of one key taken.
struct TakenKey {
    HotKey hotKey;
    // The key's X modifier bits without NumLock or CapsLock; events are matched against this once
    // those lock bits are masked off.
    unsigned modifiers = 0;
    // Each keycode that gives one of the key's keysyms; all are grabbed, and an event on any of
    // them matches.
    QList<unsigned> keycodes;
};

// Also a native event filter, so X key events reach nativeEventFilter before Qt dispatches them.
class X11GlobalHotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    X11GlobalHotKeys() {
        // Only the xcb platform has an X connection; on any other, connection_ stays null and take
        // refuses every key with unavailableReason.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                connection_ = x11->connection();
        if (connection_)
            QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~X11GlobalHotKeys() override {
        releaseAll();
        // The dispatcher may already be gone at shutdown, hence the check before the filter is
        // removed.
        if (connection_ && QAbstractEventDispatcher::instance())
            QAbstractEventDispatcher::instance()->removeNativeEventFilter(this);
    }

    QString unavailableReason() const override {
        if (connection_)
            return {};
        const QString platform = QGuiApplication::platformName();
        if (platform.startsWith(QLatin1String("wayland")))
            return QStringLiteral("Sesja Wayland nie pozwala programowi przejmować klawiszy, gdy aktywny "
                                  "jest inny program.");
        return QStringLiteral("Ta sesja nie ma serwera X (platforma „%1”), więc program nie może przejmować "
                              "klawiszy, gdy aktywny jest inny program.")
            .arg(platform);
    }

    QList<HotKeyRefusal> take(const QList<HotKey>& keys) override {
        // Each call starts afresh: keys taken before are ungrabbed, so those missing from the new
        // list are freed.
        releaseAll();
        QList<HotKeyRefusal> refused;
        if (!connection_) {
            for (const HotKey& hotKey : keys)
                refused.append({hotKey, unavailableReason()});
            return refused;
        }
        // The mapping is read anew on each take; lockMask_ set here is what ungrab and the event
        // filter use afterwards.
        const X11KeyboardMapping mapping = keyboardMapping();
        lockMask_ = x11Keys::LockMask | numLockMask(mapping);
        // A grab matches only an exact modifier state, so each key is grabbed once per variant
        // built from the NumLock bit.
        const QList<unsigned> variants = x11LockVariants(lockMask_ & ~x11Keys::LockMask);
        for (const HotKey& hotKey : keys) {
            const std::optional<X11HotKey> native = x11HotKey(hotKey.key);
            TakenKey taken{hotKey, native ? native->modifiers : 0,
                           native ? x11Keycodes(mapping, native->keysyms) : QList<unsigned>()};
            // No native form, or no keycode giving its keysym, means the keyboard cannot type it.
            if (taken.keycodes.isEmpty()) {
                refused.append({hotKey, QStringLiteral("tego klawisza nie ma na klawiaturze")});
                continue;
            }
            // All checked grabs go out before any is checked, so their errors come back together;
            // for example one root, two keycodes and four variants send eight grabs.
            QList<xcb_void_cookie_t> grabs;
            for (xcb_window_t root : roots())
                for (unsigned keycode : taken.keycodes)
                    for (unsigned variant : variants)
                        grabs.append(xcb_grab_key_checked(
                            connection_, 0, root, quint16(taken.modifiers | variant), xcb_keycode_t(keycode),
                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            bool heldElsewhere = false;
            QString failure;
            // Every error is checked and freed even after one has failed; BadAccess decides the
            // reason over any other error.
            for (const xcb_void_cookie_t grab : grabs)
                if (xcb_generic_error_t* error = xcb_request_check(connection_, grab)) {
                    if (error->error_code == BadAccess)
                        heldElsewhere = true;
                    else
                        failure = QStringLiteral("serwer X odmówił (błąd %1)").arg(error->error_code);
                    std::free(error);
                }
            // A key is taken whole or not at all: any failed grab ungrabs all its variants, those
            // that succeeded included.
            if (heldElsewhere || !failure.isEmpty()) {
                ungrab(taken);
                refused.append(
                    {hotKey, heldElsewhere ? QStringLiteral("zajęty przez inny program") : failure});
                continue;
            }
            taken_.append(taken);
        }
        // Also sends the queued ungrabs of refused keys.
        xcb_flush(connection_);
        return refused;
    }

    void releaseAll() override {
        for (const TakenKey& taken : std::as_const(taken_))
            ungrab(taken);
        taken_.clear();
        if (connection_)
            xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // With no key taken, every event goes straight on to Qt.
        if (taken_.isEmpty() || eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is cleared before the type
        // is compared.
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The grabs are on the root windows, so their presses are reported there.
        if (!roots().contains(key->event))
            return false; // a key of one of this console's own windows, not a grab's
        // Lock bits and the pointer-button bits above the low eight are dropped, so Ctrl with
        // NumLock on matches a key taken as Ctrl alone.
        const unsigned modifiers = key->state & ~lockMask_ & 0xff;
        for (const TakenKey& taken : std::as_const(taken_)) {
            if (taken.modifiers != modifiers || !taken.keycodes.contains(key->detail))
                continue;
            // A release only updates repeats_; a press emits only when repeats_ calls it new,
            // given its keycode and server time.
            if (type == XCB_KEY_RELEASE)
                repeats_.released(key->detail, key->time);
            else if (repeats_.pressIsNew(key->detail, key->time))
                emit pressed(taken.hotKey.action, taken.hotKey.key);
            // A matching event is consumed whether or not it acted, so Qt never delivers it.
            return true;
        }
        return false;
    }

private:
    QList<xcb_window_t> roots() const {
        QList<xcb_window_t> roots;
        // One root per screen of the connection.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it))
            roots.append(it.data->root);
        return roots;
    }

    X11KeyboardMapping keyboardMapping() const {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        X11KeyboardMapping mapping;
        mapping.firstKeycode = setup->min_keycode;
        // The request's count is eight bits; for example keycodes 8 to 255 give 248.
        const auto count = quint8(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        // With no reply the mapping has no keysyms, so no key finds a keycode and each is refused.
        if (!reply)
            return mapping;
        // Keysyms come keysyms_per_keycode to a row, one row per keycode from firstKeycode on.
        mapping.keysymsPerKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        mapping.keysyms.reserve(length);
        for (int i = 0; i < length; ++i)
            mapping.keysyms.append(keysyms[i]);
        std::free(reply);
        return mapping;
    }

    // The modifier bit NumLock sets (usually Mod2), from the server's modifier table.
    unsigned numLockMask(const X11KeyboardMapping& mapping) const {
        const QList<unsigned> numLock = x11Keycodes(mapping, {x11Keys::NumLockKeysym});
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        // Without a modifier table NumLock counts as having no bit, and only CapsLock is masked.
        if (!reply)
            return 0;
        unsigned mask = 0;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        // Eight rows, Shift to Mod5, each keycodes_per_modifier wide with zero in unused slots;
        // bit n is set for the row n that holds a NumLock keycode.
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
                const xcb_keycode_t keycode = keycodes[modifier * reply->keycodes_per_modifier + i];
                if (keycode != 0 && numLock.contains(keycode))
                    mask |= 1u << modifier;
            }
        std::free(reply);
        return mask;
    }

    // Sends no check and no flush; the callers flush.
    void ungrab(const TakenKey& taken) const {
        for (xcb_window_t root : roots())
            for (unsigned keycode : taken.keycodes)
                for (unsigned variant : x11LockVariants(lockMask_ & ~x11Keys::LockMask))
                    xcb_ungrab_key(connection_, xcb_keycode_t(keycode), root,
                                   quint16(taken.modifiers | variant));
    }

    xcb_connection_t* connection_ = nullptr;
    // CapsLock alone until a take adds the NumLock bit.
    unsigned lockMask_ = x11Keys::LockMask;
    QList<TakenKey> taken_;
    KeyRepeatFilter repeats_;
};

} // namespace

std::unique_ptr<GlobalHotKeys> makeSystemGlobalHotKeys() {
    return std::make_unique<X11GlobalHotKeys>();
}

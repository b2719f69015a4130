/*
 * Builds the operator's message for a refused key, naming its action by name or, when
 * findKeyAction finds none, by its id.
 */
#include "console/globalhotkeys.h"

#include "console/keyactions.h"

QString hotKeyRefusalText(const HotKeyRefusal& refusal) {
    const KeyAction* action = findKeyAction(refusal.hotKey.action);
    return QStringLiteral("Klawisz %1 (%2) nie działa poza oknem: %3.")
        .arg(keyText(refusal.hotKey.key), action ? action->name : refusal.hotKey.action, refusal.reason);
}

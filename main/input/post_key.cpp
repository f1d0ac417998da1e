/*
 * Posts a key press through the event tap, and through the synthetic keys port only when the
 * platform has no tap.
 */
#include "main/input/post_key.h"

#include "platform/port/event_tap.h"
#include "platform/port/platform.h"
#include "platform/port/synthetic_keys.h"

void postKey(quint16 keyCode, quint64 flags)
{
    if (!hasPlatform()) {
        return;
    }
    if (EventTap* tap = platform().eventTap) {
        tap->postKey(keyCode, flags);
    } else if (SyntheticKeys* keys = platform().syntheticKeys) {
        keys->press(keyCode, flags);
    }
}

void sendKey(quint16 keyCode, quint64 flags)
{
    postKey(keyCode, flags);
}

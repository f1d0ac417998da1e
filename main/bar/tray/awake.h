#pragma once

#include "main/core/settings.h"

#include <QString>

// "Always on": keeps the display from sleeping or dimming while the user wants it, through the
// platform's idle inhibitor. The choice is stored under "alwaysOn".
namespace Awake {

// Posted on NotificationCenter::shared() at every change of isOn (and at a refused on()).
inline const QString changed = QStringLiteral("MalvoryAwakeChanged");
inline const QString storedKey = Settings::row(Settings::Id::alwaysOn).key;

bool isOn();
// Switches and stores the choice.
void toggle();
// Takes the inhibition without storing the choice; nothing while it is held.
void on();
// Releases the inhibition; the stored choice stays, so the next start takes it again.
void off();
// At start: takes the inhibition again when the stored choice is on.
void restore();

} // namespace Awake

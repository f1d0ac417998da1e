/*
 * Keeps one process-wide flag in step with an inhibition taken from the platform, and posts a
 * notification after each attempt to change it. Turning on, turning off and restoring leave the
 * stored choice alone; toggling also writes the outcome to the settings. The flag can drop later
 * as well, when the inhibitor's refusal handler runs.
 */
#include "main/bar/tray/awake.h"

#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "platform/port/idle_inhibitor.h"
#include "platform/port/platform.h"
#include "platform/port/settings_store.h"

namespace {

// Held through the platform's inhibitor; one per process, as the choice is.
bool held = false;

IdleInhibitor* inhibitor()
{
    return hasPlatform() ? platform().idleInhibitor : nullptr;
}

void store(bool on)
{
    if (hasPlatform() && platform().defaults) {
        Settings::store(Settings::row(Settings::Id::alwaysOn), on);
    }
}

void releaseHeld()
{
    if (auto* i = inhibitor()) {
        i->release();
    }
    held = false;
    NotificationCenter::shared().post(Awake::changed);
}

} // namespace

bool Awake::isOn()
{
    return held;
}

void Awake::on()
{
    if (held) {
        return;
    }
    IdleInhibitor* i = inhibitor();
    if (i) {
        // A refusal, or silence, that comes after the request turns the switch off again.
        i->setRefusedHandler([] {
            if (held) {
                // Only the flag drops here. A stored choice stays on, so the next restore() asks
                // again.
                held = false;
                NotificationCenter::shared().post(Awake::changed);
            }
        });
    }
    // With no inhibitor the flag stays false, yet the notification still goes out, so listeners
    // redraw the switch as off.
    held = i && i->inhibit(QStringLiteral("Malvory: Always on"));
    NotificationCenter::shared().post(changed);
}

void Awake::off()
{
    if (held) {
        releaseHeld();
    }
}

void Awake::toggle()
{
    if (held) {
        releaseHeld();
    } else {
        on();
    }
    // Stores the outcome, not the wish: a request turned down at once is stored as off.
    store(held);
}

void Awake::restore()
{
    if (!hasPlatform() || !platform().defaults) {
        return;
    }
    if (Settings::readSwitch(Settings::row(Settings::Id::alwaysOn))) {
        on();
    }
}

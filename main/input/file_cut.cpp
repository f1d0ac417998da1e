/*
 * Turns Command+X on files into a copy and the following Command+V into Command+Option+V, the
 * paste that moves. handle() filters the key, posts the replacement and calls armed(), whose timer
 * checks that the clipboard really changed. The change count links the two keys: a later copy by
 * anyone alters it and so ends the cut.
 */
#include "main/input/file_cut.h"

#include "main/core/settings.h"
#include "main/input/focus_probe.h"
#include "main/input/key_layout.h"
#include "main/input/post_key.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/clipboard.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

namespace FileCut {

namespace {

    int startCount = 0;
    std::optional<int> armedAt;
    std::optional<TimerId> waiting;

    int changeCount()
    {
        return hasPlatform() && platform().clipboard ? platform().clipboard->changeCount() : 0;
    }

} // namespace

bool typingText()
{
    return FocusProbe::isTextRole(FocusProbe::read(ShortcutPack::fileListBound, false).role);
}

void armed(int after)
{
    startCount = after;
    Scheduler* s = hasPlatform() ? platform().scheduler : nullptr;
    if (!s) {
        return;
    }
    if (waiting) {
        s->cancel(*waiting);
    }
    // With a count of 7 at the cut and 8 now, the paste is armed at 8. Still 7 means nothing was
    // copied, so nothing is armed.
    waiting = s->after(armDelay, [] {
        waiting.reset();
        const int now = changeCount();
        armedAt = now == startCount ? std::nullopt : std::optional<int>(now);
    });
}

bool isArmed()
{
    return armedAt && *armedAt == changeCount();
}

void disarm()
{
    armedAt.reset();
}

State state()
{
    return waiting ? State::waiting : isArmed() ? State::armed : State::idle;
}

void reset()
{
    if (waiting && hasPlatform() && platform().scheduler) {
        platform().scheduler->cancel(*waiting);
    }
    waiting.reset();
    armedAt.reset();
    startCount = 0;
}

bool handle(const InputEvent& e)
{
    if (e.type != InputType::KeyDown || (e.keyCode != Key::x && e.keyCode != Key::v)) {
        return false;
    }
    // Equality, not a bit test: Command+Shift+X is left alone.
    if (!Settings::fileCut() || (e.flags & KeyFlag::modifiers) != KeyFlag::command || !hasPlatform()) {
        return false;
    }
    // The file manager here moves files on its own cut and paste.
    if (platform().eventTap && platform().eventTap->appsHaveWindowsHabits()) {
        return false;
    }
    const ShortcutTargets& t = ShortcutPack::targets();
    const std::optional<QString> front
        = t.frontBundleIdentifier ? t.frontBundleIdentifier() : FocusProbe::frontApplication();
    const std::optional<QString> fileManager = FocusProbe::fileManagerApplication();
    if (!front || !fileManager || *front != *fileManager) {
        return false;
    }
    // The focus is read last, after the cheaper checks have ruled out other keys and applications.
    if ((t.shellHasKeyWindow && t.shellHasKeyWindow()) || typingText()) {
        return false;
    }
    if (e.keyCode == Key::x) {
        postKey(Key::c, KeyFlag::command);
        armed(changeCount());
        return true;
    }
    // A paste before the timer has fired is usually not armed and passes through as an ordinary
    // one. Disarming makes the move happen once.
    if (isArmed()) {
        postKey(Key::v, KeyFlag::command | KeyFlag::option);
        disarm();
        return true;
    }
    return false;
}

} // namespace FileCut

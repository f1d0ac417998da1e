/*
 * Sends each event from the tap through callback(), which passes it on, changes it or swallows it
 * by returning nothing. Where the tap does not filter every event, a second path runs beside this:
 * shellChords() lists what the settings ask for, retakeChords() narrows that to the front program
 * and takes or gives back the difference, and syncKeyboard() holds the keyboard while the switcher
 * is open. m_taken keeps the ids owed to the tap, m_front the program they were chosen for.
 * install() and giveBack() can alternate as the permission comes and goes.
 */
#include "main/input/wheel_zoom.h"
#include "main/core/shared_instance.h"

#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/input/focus_probe.h"
#include "main/input/key_focus.h"
#include "main/input/key_layout.h"
#include "main/input/mouse_fix.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <algorithm>

WheelZoom& WheelZoom::shared()
{
    return SharedInstance<WheelZoom>::get("WheelZoom");
}

WheelZoom::WheelZoom(EventTap* tap, Scheduler& scheduler)
    : m_tap(tap)
    , m_scheduler(scheduler)
    , m_winKey(scheduler,
          [this] {
              // Looked up when the key is tapped, because targets() is filled in only after the
              // constructor has run.
              if (m_targets.toggleStart) {
                  m_targets.toggleStart();
              }
          })
    , m_keyHooks(scheduler, m_targets)
{
    // callback() syncs before the hooks run, so a switcher opened or closed by a hook would
    // otherwise be noticed only at the next event.
    m_keyHooks.afterSwitcherCall = [this] { syncKeyboard(); };
}

WheelZoom::~WheelZoom()
{
    // The timer and the observers capture this, so they must be gone before the members are.
    if (m_permissionWatch) {
        m_scheduler.cancel(*m_permissionWatch);
    }
    if (m_settingsObserver) {
        NotificationCenter::shared().removeObserver(m_settingsObserver);
    }
    giveBack();
}

void WheelZoom::watchFront()
{
    Workspace* ws = hasPlatform() ? platform().workspace : nullptr;
    if (!ws || !m_frontObservers.isEmpty()) {
        return;
    }
    // Kept so that unwatchFront() removes the observers from the same object that issued their
    // ids.
    m_watched = ws;
    // Another application in front, or the front one's windows changed (one lost the focus to
    // none): the claims follow at once, with no key lost to the wrong program in between.
    m_frontObservers << ws->observe(WorkspaceEvent::DidActivateApplication, [this](const AppRef&) {
        // An empty m_front differs from every Front, so after giveChords() the next notice takes
        // the chords afresh.
        if (m_front != front()) {
            retakeChords();
        }
    });
    if (const auto id = ws->observeWindowChanges([this](const QList<qint32>&) {
            if (m_front != front()) {
                retakeChords();
            }
        })) {
        m_frontObservers << *id;
    }
}

void WheelZoom::unwatchFront()
{
    for (ObserverId id : std::as_const(m_frontObservers)) {
        m_watched->removeObserver(id);
    }
    m_frontObservers.clear();
    m_watched = nullptr;
}

WheelZoom::Front WheelZoom::front() const
{
    Front f;
    const std::optional<QString> fileManager = FocusProbe::fileManagerApplication();
    if (fileManager) {
        const std::optional<QString> app = m_targets.frontBundleIdentifier ? m_targets.frontBundleIdentifier()
                                                                           : FocusProbe::frontApplication();
        // A front program that cannot be read is an empty optional, which never equals the known
        // file manager: the claim is then not made.
        f.fileManager = app == fileManager;
    }
    f.pastesWithControlShiftV = FocusProbe::frontPasteKeys() == PasteKeys::controlShiftV;
    return f;
}

bool WheelZoom::claimedWith(Claim claim, const Front& front)
{
    switch (claim) {
    case Claim::always:
        return true;
    case Claim::whileFileManagerInFront:
        return front.fileManager;
    case Claim::unlessFrontPastesWithIt:
        return !front.pastesWithControlShiftV;
    }
    return true;
}

void WheelZoom::install()
{
    if (!m_tap) {
        return;
    }
    if (!m_tap->install([this](const InputEvent& e) { return callback(e); })) {
        return;
    }
    retakeChords();
    // This observer outlives giveBack(), hence the check against a second one. While the tap is
    // removed, a settings change only reaches the early return in retakeChords().
    if (!m_tap->filtersEveryEvent() && !m_settingsObserver) {
        m_settingsObserver
            = NotificationCenter::shared().observe(Settings::changed, [this] { retakeChords(); });
    }
    if (!m_tap->filtersEveryEvent()) {
        watchFront();
    }
}

bool WheelZoom::installed() const
{
    return m_tap && m_tap->installed();
}

void WheelZoom::watchPermission()
{
    if (m_permissionWatch || (m_tap && !m_tap->trustMayChange())) {
        return;
    }
    m_permissionWatch = m_scheduler.every(
        1.0, 0, [this] { checkPermission(); }, TimerMode::Common);
}

void WheelZoom::checkPermission()
{
    if (!m_tap) {
        return;
    }
    const bool trusted = m_tap->trusted();
    if (m_tap->installed() && !trusted) {
        giveBack();
    } else if (!m_tap->installed() && trusted) {
        install();
    }
}

void WheelZoom::giveChords()
{
    for (const auto& [chord, id] : std::as_const(m_taken)) {
        m_tap->give(id);
    }
    m_taken.clear();
    m_front.reset();
}

void WheelZoom::giveBack()
{
    if (!m_tap) {
        return;
    }
    // The notices stop first and the ids go back while the tap is still there; remove() comes
    // last.
    unwatchFront();
    giveChords();
    if (m_tap->keyboardTaken()) {
        m_tap->giveKeyboard();
    }
    m_tap->remove();
}

QList<WheelZoom::Chord> WheelZoom::shellChords() const
{
    using namespace KeyFlag;
    QList<Chord> out;
    const bool windows = KeyLayouts::windowsLayout(Settings::keyLayout());
    if (Settings::altTab() && m_targets.switcher) {
        const quint64 stay = windows ? command : control;
        // Four chords for each slot key: two keys give eight.
        for (quint16 key : m_targets.switcher->slotKeys()) {
            for (quint64 mods : { option, option | shift, option | stay, option | stay | shift }) {
                out.append({ key, mods });
            }
        }
    }
    if (Settings::winD()) {
        out.append({ Key::d, windows ? control : option });
    }
    if (Settings::clipboardHistory()) {
        out.append({ Key::v, windows ? control : control | option });
    }
    if (m_targets.shortcutTable) {
        for (const ShortcutPack::Chord& c : ShortcutPack::chords(windows)) {
            // The claim is left out of the comparison, so the first entry wins: Win+D added above
            // as always stays so, even if the table lists it with a narrower claim.
            const bool there = std::any_of(out.cbegin(), out.cend(),
                [&](const Chord& o) { return o.keyCode == c.keyCode && o.modifiers == c.modifiers; });
            if (!there) {
                out.append({ c.keyCode, c.modifiers, c.claim });
            }
        }
    }
    return out;
}

void WheelZoom::retakeChords()
{
    if (!m_tap) {
        return;
    }
    if (m_tap->filtersEveryEvent() || !m_tap->installed()) {
        giveChords();
        return;
    }
    const Front now = front();
    QList<Chord> wanted;
    for (const Chord& c : shellChords()) {
        if (claimedWith(c.claim, now)) {
            wanted.append(c);
        }
    }
    // Only what changed is given back and taken: a chord held across the change stays held.
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        // With A and B taken and B and C wanted, A is given back, B is struck from wanted and only
        // C is left to take. Equality includes the claim, so a chord whose claim changed is given
        // back here before it is taken again below.
        if (wanted.contains(it->first)) {
            wanted.removeOne(it->first);
            ++it;
        } else {
            m_tap->give(it->second);
            it = m_taken.erase(it);
        }
    }
    for (const Chord& c : std::as_const(wanted)) {
        // A chord that yields no id is not recorded, so the next retakeChords() asks for it again.
        if (const TakenId id = m_tap->takeChord(c.keyCode, c.modifiers)) {
            m_taken.append({ c, id });
        }
    }
    m_front = now;
}

void WheelZoom::syncKeyboard()
{
    // While the switcher is open no key reaches an application: where the tap cannot swallow what
    // it sees, the shell holds the keyboard for that time.
    if (!m_tap || m_tap->filtersEveryEvent()) {
        return;
    }
    const bool open = m_targets.switcher && m_targets.switcher->isOpen();
    if (open && !m_tap->keyboardTaken()) {
        // The answer is read at the next key: the panel's first frame does not wait for it.
        m_tap->askForKeyboard();
    } else if (!open && m_tap->keyboardTaken()) {
        m_tap->giveKeyboard();
    }
}

std::optional<InputEvent> WheelZoom::callback(const InputEvent& event)
{
    using T = InputType;
    const T type = event.type;
    if (type == T::TapDisabledByTimeout || type == T::TapDisabledByUserInput) {
        if (m_tap && m_tap->installed() && m_tap->trusted()) {
            m_tap->enable();
        }
        return event;
    }
    syncKeyboard();
    const bool zoomChord = (event.flags & (KeyFlag::control | KeyFlag::command)) != 0;
    // A wheel turned with Control or Command held goes on instead, since m_winKey must see it to
    // count the press as used.
    if (type == T::ScrollWheel && !zoomChord) {
        InputEvent out = event;
        MouseFix::windowsWheel(out, *m_tap);
        return out;
    }
    if (type == T::LeftMouseDown || type == T::LeftMouseUp) {
        if (m_targets.titleBar && m_targets.titleBar(event)) {
            return std::nullopt;
        }
    } else if (type == T::OtherMouseDown || type == T::OtherMouseUp) {
        if (MouseFix::sideButton(event, *m_tap)) {
            return std::nullopt;
        }
        return event;
    }
    // What a key opens takes the keyboard as of that key.
    std::optional<KeyFocus::Dispatch> dispatch;
    // Declared outside the block so that it lives until callback() returns, through both handlers
    // below.
    if (type == T::KeyDown || type == T::FlagsChanged) {
        dispatch.emplace(m_tap, event.time);
    }
    // Must come before the hooks: they may swallow the D of Win+D, and m_winKey, not having seen
    // it, would open Start when Win is released.
    m_winKey.handle(event);
    if (m_keyHooks.handle(event)) {
        return std::nullopt;
    }
    if (type == T::ScrollWheel) {
        return handle(event);
    }
    return event;
}

std::optional<InputEvent> WheelZoom::handle(const InputEvent& wheel)
{
    InputEvent out = wheel;
    // Control+wheel zooms here already, in the applications themselves.
    if (m_tap->appsHaveWindowsHabits()) {
        return out;
    }
    const quint64 f = wheel.flags;
    const bool zoom = Settings::wheelZoom() && !(f & (KeyFlag::shift | KeyFlag::option))
        && (f & (KeyFlag::control | KeyFlag::command)) && !wheel.continuous;
    if (!zoom) {
        MouseFix::windowsWheel(out, *m_tap);
        return out;
    }
    const std::optional<QString> front
        = m_targets.frontBundleIdentifier ? m_targets.frontBundleIdentifier() : std::nullopt;
    if (front && controlZoomApps.contains(*front)) {
        // The event stays a wheel event, but Command+wheel becomes Control+wheel; the other flags
        // are kept.
        out.flags = (f & ~(KeyFlag::control | KeyFlag::command)) | KeyFlag::control;
        return out;
    }
    qint64 delta = wheel.lineDelta;
    // A tick without line movement has no direction, so it is swallowed and no key is posted.
    if (delta == 0) {
        return std::nullopt;
    }
    if (wheel.directionInverted) {
        delta = -delta;
    }
    // Only the sign counts: 3 and 1 both post one Command+equals, and an inverted 3 becomes -3 and
    // posts Command+minus.
    press(delta > 0 ? Key::equals : Key::minus);
    return std::nullopt;
}

void WheelZoom::press(quint16 keyCode)
{
    if (m_tap) {
        m_tap->postKey(keyCode, KeyFlag::command);
    }
}

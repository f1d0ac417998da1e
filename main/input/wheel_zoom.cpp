#include "main/input/wheel_zoom.h"
#include "main/core/shared_instance.h"

#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/mouse_fix.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"

WheelZoom& WheelZoom::shared()
{
    return SharedInstance<WheelZoom>::get("WheelZoom");
}

WheelZoom::WheelZoom(EventTap* tap, Scheduler& scheduler)
    : m_tap(tap)
    , m_scheduler(scheduler)
    , m_winKey(scheduler,
          [this] {
              if (m_targets.toggleStart) {
                  m_targets.toggleStart();
              }
          })
    , m_keyHooks(scheduler, m_targets)
{
    m_keyHooks.afterSwitcherCall = [this] { syncKeyboard(); };
}

WheelZoom::~WheelZoom()
{
    if (m_permissionWatch) {
        m_scheduler.cancel(*m_permissionWatch);
    }
    if (m_settingsObserver) {
        NotificationCenter::shared().removeObserver(m_settingsObserver);
    }
    giveBack();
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
    if (!m_tap->filtersEveryEvent() && !m_settingsObserver) {
        m_settingsObserver
            = NotificationCenter::shared().observe(Settings::changed, [this] { retakeChords(); });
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
    for (TakenId id : std::as_const(m_taken)) {
        m_tap->give(id);
    }
    m_taken.clear();
}

void WheelZoom::giveBack()
{
    if (!m_tap) {
        return;
    }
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
            if (!out.contains(Chord { c.keyCode, c.modifiers })) {
                out.append({ c.keyCode, c.modifiers });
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
    giveChords();
    if (m_tap->filtersEveryEvent() || !m_tap->installed()) {
        return;
    }
    for (const Chord& c : shellChords()) {
        if (const TakenId id = m_tap->takeChord(c.keyCode, c.modifiers)) {
            m_taken.append(id);
        }
    }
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
        m_tap->takeKeyboard();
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
        out.flags = (f & ~(KeyFlag::control | KeyFlag::command)) | KeyFlag::control;
        return out;
    }
    qint64 delta = wheel.lineDelta;
    if (delta == 0) {
        return std::nullopt;
    }
    if (wheel.directionInverted) {
        delta = -delta;
    }
    press(delta > 0 ? Key::equals : Key::minus);
    return std::nullopt;
}

void WheelZoom::press(quint16 keyCode)
{
    if (m_tap) {
        m_tap->postKey(keyCode, KeyFlag::command);
    }
}

#pragma once

#include "platform/port/event_tap.h"
#include "platform/x11/x11_modifiers.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>

#include <map>
#include <memory>
#include <optional>

class X11Display;
class X11GrabWatchdog;

// Input on an X11 desktop. Every key and pointer event is seen through XInput 2 raw events on the
// root window (they reach us whoever has the focus or a grab); other clients have those events
// already, so only what the shell took (chords by passive grabs, the keyboard by an active grab)
// is swallowed or changed. Posted events go through XTEST; the tap does not see its own posts.
class X11EventTap final : public EventTap {
public:
    explicit X11EventTap(X11Display& display);
    ~X11EventTap() override;

    // Whether the server has XInput 2.2 and XTEST.
    bool usable() const { return m_xiOpcode != 0 && m_hasTest; }
    // The Windows laptop layout: the shell reads Super as Control and Control as Command, and what
    // it takes is grabbed on those keys. Posted keys are for applications and stay as they are.
    void setWinIsControl(bool on);
    // The root position of the main monitor's top-left corner: events carry Accessibility
    // coordinates, which start there, and posted clicks come back to the root's.
    void setOrigin(QPoint rootOfMain) { m_origin = rootOfMain; }

    bool trusted() const override { return usable(); }
    // The server's extensions are there for the connection's life, or not at all.
    bool trustMayChange() const override { return false; }
    bool install(TapFilter filter) override;
    void remove() override { m_filter = nullptr; }
    bool installed() const override { return bool(m_filter); }
    void enable() override { }
    bool filtersEveryEvent() const override { return false; }
    bool appsHaveWindowsHabits() const override { return true; }
    std::optional<bool> naturalScrolling() const override { return std::nullopt; }
    TakenId takeChord(quint16 keyCode, quint64 modifiers) override;
    TakenId takeButton(int button, quint64 modifiers) override;
    void give(TakenId id) override;
    bool takeKeyboard() override;
    void askForKeyboard() override;
    // The window the grab is held on (unmapped) and its watchdog's own connection and thread.
    void readyToTakeKeyboard() override;
    void giveKeyboard() override;
    bool keyboardTaken() const override;
    void handKeyboardTo(quintptr nativeWindow, quint64 eventTime) override;
    void postKey(quint16 keyCode, quint64 flags) override;
    void postKeyEdge(quint16 keyCode, bool down, quint64 flags) override;
    void postClick(int button, Point at, quint64 flags) override;
    ObserverId observePointer(std::function<void(const PointerEvent&)> handler) override;
    void removePointerObserver(ObserverId id) override;

    // Types text into the window with the keyboard focus, as if on the keyboard and without the
    // modifiers the user holds: each character by the key of the layout that gives it (with Shift
    // where needed), else by a spare key lent that character for a few seconds. False, with nothing
    // posted, without XTEST, while Caps Lock is on (it would change letters), for a control
    // character (a line break would end the typing early), or when no key can be had.
    bool postText(const QString& text);

private:
    struct Taken {
        bool button = false;
        quint32 detail = 0; // keysym, or X button
        quint64 macModifiers = 0;
        quint16 xModifiers = 0;
        QList<quint8> keycodes;
    };
    void readKeyboard();
    void regrab();
    void grab(Taken& t);
    void ungrab(const Taken& t);
    QList<quint16> lockCombinations() const;
    const Taken* takenChordFor(quint8 keycode) const;
    void handle(const xcb_generic_event_t* e);
    void rawKey(quint8 keycode, bool press, quint32 time);
    void focusWhenManaged(quint32 notifyTime);
    bool managed(xcb_window_t window);
    void rawButton(quint32 button, bool press, quint32 time);
    void rawMotion();
    Point pointer(quint16* xState = nullptr);
    void notifyPointer(const PointerEvent& p);
    void fake(quint8 type, quint8 detail);
    void replay(quint8 keycode, const Taken* chord);
    void replayRelease(quint8 keycode);
    quint64 flags() const;
    quint8 keycodeOf(quint32 keysym) const;
    QList<quint8> keycodesOf(quint32 keysym) const;

    X11Display& m_d;
    QPoint m_origin;
    struct Symbols;
    std::unique_ptr<Symbols> m_symbols;
    X11ModifierRoles m_roles;
    quint8 m_xiOpcode = 0;
    bool m_hasTest = false;
    TapFilter m_filter;
    QSet<quint8> m_down; // keys held now
    // Keys whose press was handed on through XTEST: their release goes the same way, or the
    // server's XTEST keyboard would hold them down for good.
    QSet<quint8> m_replayed;
    // What we posted ourselves, (type, detail), in order: their raw events are not the user's.
    QList<QPair<quint8, quint8>> m_ownPosts;
    std::map<TakenId, Taken> m_taken;
    TakenId m_nextTaken = 1;
    bool m_keyboard = false;
    // The grab asked for by askForKeyboard(), its answer not read yet (a request's sequence).
    std::optional<unsigned int> m_grabAsked;
    // Reads the answer to the grab asked for, if any: m_keyboard true only when it was granted.
    void grabAnswered();
    // The keyboard is grabbed on this window of ours (input only, off screen), which the watchdog
    // can unmap to end the grab when the main thread hangs.
    quint32 m_grabWindow = 0;
    std::unique_ptr<X11GrabWatchdog> m_watchdog;
    std::map<ObserverId, std::function<void(const PointerEvent&)>> m_pointerObservers;
    ObserverId m_nextObserver = 1;
    struct LastClick {
        int button = -1;
        quint32 time = 0;
        Point at;
        int count = 0;
    } m_lastClick;
    struct LastRaw {
        quint8 keycode = 0;
        bool press = false;
        quint32 time = 0;
    } m_lastRaw;
    // Spare keys lent to characters the layout lacks (keycode by keysym), given back together
    // once no typing has used them for a while.
    QHash<quint32, quint8> m_lent;
    int m_lendings = 0;
    void giveBackLentKeys();
    // A window of ours handed the keyboard before the window manager had it: activated once it
    // does, as of the key's time.
    struct PendingFocus {
        quint32 window = 0;
        quint32 time = 0;
    } m_pendingFocus;
    std::shared_ptr<bool> m_alive;
};

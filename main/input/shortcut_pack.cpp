/*
 * Matches a key-down against the Windows chords and either posts a translated chord, queues a
 * shell action or leaves the key to the application. handle() wraps the event in a Press and asks
 * the stages in order: an empty answer passes the key to the next stage, while true or false ends
 * the search. The actions come from the shared targets(). chords() lists the chords that run shell
 * actions, for grabbing, so its conditions have to change together with those of the stages.
 */
#include "main/input/shortcut_pack.h"
#include "platform/port/ax_names.h"

#include "main/core/settings.h"
#include "main/input/focus_probe.h"
#include "main/input/key_focus.h"
#include "main/input/key_layout.h"
#include "main/input/post_key.h"
#include "platform/port/event_tap.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

namespace ShortcutPack {

namespace {

    using namespace KeyFlag;

    // Applications here already take the Windows keys (Control+C, Home, F2, Alt+Left...): the rows
    // that only post a translated chord pass the key on instead.
    bool windowsHabits()
    {
        // Without a platform or an event tap the answer is false, and the translated chords are
        // posted.
        return hasPlatform() && platform().eventTap && platform().eventTap->appsHaveWindowsHabits();
    }

    std::optional<QString> front()
    {
        // A target that is set decides alone: when it returns nothing, the focus probe is not
        // asked instead.
        if (targets().frontBundleIdentifier) {
            return targets().frontBundleIdentifier();
        }
        return FocusProbe::frontApplication();
    }

    // One key-down as the table sees it.
    class Press {
    public:
        Press(const InputEvent& event, bool windows)
            : key(event.keyCode)
            , cmd(event.flags & command)
            , ctrl(event.flags & control)
            , opt(event.flags & option)
            , shift(event.flags & KeyFlag::shift)
            , windows(windows)
            , habits(windowsHabits())
        {
        }

        // Exactly these modifiers of the four are held.
        bool only(quint64 mods) const
        {
            // All four modifiers are compared, so an extra one fails the match: Option+Shift+D is
            // not only(option), and only(0) means that none of the four is held. Other flag bits
            // are ignored.
            return cmd == bool(mods & command) && ctrl == bool(mods & control) && opt == bool(mods & option)
                && shift == bool(mods & KeyFlag::shift);
        }
        // The Win key: Control in the Windows laptop layout, Control with Option elsewhere; no Command.
        bool win() const { return !cmd && ctrl && (windows ? !opt : opt); }
        bool fileList()
        {
            // Asked at most once per key and only when a stage needs it, because the answer may
            // have to wait for another application. The stages therefore compare the key and its
            // modifiers first.
            if (!m_fileList) {
                m_fileList = inFileManagerList();
            }
            return *m_fileList;
        }

        // A translated chord: posted on every press, autorepeats included.
        bool post(quint16 k, quint64 flags) const
        {
            if (habits) {
                // False and not an empty answer: the search ends here and the application gets the
                // key as it was typed.
                return false;
            }
            postKey(k, flags);
            return true;
        }
        // An action queued on the main queue; once: an autorepeat is taken without acting again.
        bool act(const std::function<void()>& action, bool once = true) const
        {
            if (!action && habits) {
                return false; // nothing here does it: the key stays the application's
            }
            // The key is taken even when nothing is queued. A held Win+E opens one window, and its
            // repeats do not leak into the application in front.
            if ((once && isRepeat) || !action) {
                return true;
            }
            if (hasPlatform() && platform().scheduler) {
                // bind() must be called now, while the key is being dispatched. Inside the queued
                // call the key's scope would be gone, and the window it opens would not be handed
                // the keyboard.
                platform().scheduler->post(KeyFocus::bind(action));
            }
            return true;
        }

        const quint16 key;
        const bool cmd, ctrl, opt, shift, windows, habits;

    private:
        std::optional<bool> m_fileList;
    };

    bool runDialog(Press& p)
    {
        // act() comes last because it has the effect; the tests before it must all hold first.
        return p.key == Key::r && p.win() && !p.shift && Settings::runDialog() && p.act(targets().runDialog);
    }

    // Stage 2: Windows file-manager keys while the file list has the focus.
    std::optional<bool> fileManagerKeys(Press& p)
    {
        if (!Settings::fileManagerKeys()) {
            return std::nullopt;
        }
        // The chord is only noted here and posted after the file list check below, so that
        // ordinary typing does not pay for a focus read.
        std::optional<std::pair<quint16, quint64>> chord;
        bool refresh = false;
        if (p.key == Key::returnKey && p.only(option)) {
            chord = { Key::i, command };
        } else if (p.key == Key::up && p.only(option)) {
            chord = { Key::up, command };
        } else if (p.key == Key::forwardDelete && p.only(KeyFlag::shift)) {
            chord = { Key::deleteKey, command | option };
        } else if (p.key == Key::f3 && p.only(0)) {
            chord = { Key::f, command };
        } else if (p.key == Key::e && p.windows && p.only(command)) {
            chord = { Key::f, command };
        } else if (p.key == Key::c
            && p.only(p.windows ? command | KeyFlag::shift : control | KeyFlag::shift)) {
            chord = { Key::c, command | option };
        } else if (p.key == Key::n && !p.windows && p.only(control | KeyFlag::shift)) {
            // Not needed in the Windows laptop layout: the keys' Ctrl+Shift+N arrives there as
            // Command+Shift+N already, the very chord posted here.
            chord = { Key::n, command | KeyFlag::shift };
        } else if (p.key == Key::f5 && p.only(0) && Settings::addressBar()) {
            // With the address bar off, F5 falls through to stage 7, which posts Command+R.
            refresh = true;
        } else {
            return std::nullopt;
        }
        if (!p.fileList()) {
            return std::nullopt;
        }
        if (refresh) {
            return p.act(targets().addressBarRefresh);
        }
        // The chord is set here: each branch above sets it, asks for the refresh or has returned.
        return p.post(chord->first, chord->second);
    }

    // Stage 3: the address bar takes the keyboard.
    std::optional<bool> addressBar(Press& p)
    {
        if (!Settings::addressBar() || p.shift) {
            return std::nullopt;
        }
        // In the Windows laptop layout Control+L is Win+L, the lock of stage 6, so the address bar
        // listens to Command+L there.
        const bool chord = (p.key == Key::d && p.only(option))
            || (p.key == Key::l && p.only(p.windows ? command : control));
        if (!chord || !p.fileList()) {
            return std::nullopt;
        }
        return p.act(targets().addressBarFocus);
    }

    // Stage 4: Return opens, F2 renames, the Delete keys move to the trash.
    std::optional<bool> moreFileManagerKeys(Press& p)
    {
        if (!Settings::fileManagerKeys() || p.cmd || p.ctrl || p.opt) {
            return std::nullopt;
        }
        std::optional<std::pair<quint16, quint64>> chord;
        if (p.key == Key::returnKey && !p.shift) {
            chord = { Key::o, command };
        } else if (p.key == Key::f2) {
            // The shell's own tap does not see posted keys, so this Return starts the rename and
            // does not come back as the Command+O of the row above.
            chord = { Key::returnKey, 0 };
        } else if (p.key == Key::forwardDelete) {
            // Shift with this key was taken by stage 2 already when the file list has the focus,
            // so what gets this far with the list focused is the plain key.
            chord = { Key::deleteKey, command };
        } else if (p.key == Key::deleteKey && !p.shift) {
            // Plain Delete goes back a folder, as Backspace does on Windows; it is the forward
            // Delete key that moves to the trash.
            chord = { Key::leftBracket, command };
        }
        if (!chord || !p.fileList()) {
            return std::nullopt;
        }
        return p.post(chord->first, chord->second);
    }

    // Stage 5: Home, End and word-wise typing keys.
    std::optional<bool> typingKeys(Press& p)
    {
        if (!Settings::typingKeys()) {
            return std::nullopt;
        }
        // Shift is carried over so that the translated key still extends the selection: Shift+End
        // becomes Command+Shift+Right.
        const quint64 withShift = p.shift ? KeyFlag::shift : 0;
        if ((p.key == Key::home || p.key == Key::end) && !p.ctrl && !p.opt) {
            if (p.fileList()) {
                // False ends the search, so the file list gets its own Home and End unchanged.
                return false;
            }
            const bool isHome = p.key == Key::home;
            if (!p.cmd) {
                // Browsers get Control+A and Control+E, since Command+Left can also mean Back
                // there.
                const std::optional<QString> app = front();
                if (app && browsers().contains(*app)) {
                    return p.post(isHome ? Key::a : Key::e, control | withShift);
                }
                return p.post(isHome ? Key::left : Key::right, command | withShift);
            }
            // With Command held the key goes to the start or end of the document: Command+Home
            // becomes Command+Up.
            return p.post(isHome ? Key::up : Key::down, command | withShift);
        }
        // The rest needs the keys' Ctrl, which is Command in this layout, with neither Control nor
        // Option.
        if (!p.windows || !p.cmd || p.ctrl || p.opt) {
            return std::nullopt;
        }
        const bool arrow
            = p.key == Key::left || p.key == Key::right || p.key == Key::up || p.key == Key::down;
        const bool deletion = p.key == Key::deleteKey || p.key == Key::forwardDelete;
        const bool redo = p.key == Key::y && !p.shift;
        if (!arrow && !deletion && !redo) {
            return std::nullopt;
        }
        if (p.fileList()) {
            return std::nullopt;
        }
        if (arrow) {
            // The keys' Ctrl+Shift+Left arrives as Command+Shift+Left and leaves as
            // Option+Shift+Left, selecting by word.
            return p.post(p.key, option | withShift);
        }
        if (deletion) {
            return p.post(p.key, option);
        }
        return p.post(Key::z, command | KeyFlag::shift);
    }

    // Stage 6: the Win shortcuts, in the Windows laptop layout.
    std::optional<bool> winShortcuts(Press& p)
    {
        if (!Settings::winShortcuts() || !p.windows) {
            return std::nullopt;
        }
        ShortcutTargets& t = targets();
        if (p.win() && !p.shift) {
            if (p.key == Key::e) {
                return p.act(t.openHome);
            }
            if (const std::optional<int> n = digit(p.key); n && Settings::winNumbers()) {
                const int button = *n;
                // An empty function stands for a missing target, so that act() can tell; a lambda
                // would always look like an action. The target is looked up again when the queued
                // call runs, as it may have changed by then.
                return p.act(t.barButton ? std::function<void()>([button] {
                    if (targets().barButton) {
                        targets().barButton(button);
                    }
                })
                                         : std::function<void()>());
            }
            if (p.key == Key::i) {
                return p.act(t.openSettings);
            }
            if (p.key == Key::l) {
                return p.act(t.lock);
            }
            if (p.key == Key::period) {
                if (p.habits) {
                    return p.act(t.emojiPicker);
                }
                // A repeat is taken without posting, so holding the keys does not toggle the
                // picker again and again.
                return isRepeat || p.post(Key::space, control | command);
            }
            if (p.key == Key::left || p.key == Key::right || p.key == Key::up) {
                // Where the platform has its own hot keys for these, the snapping engine takes them.
                if (p.habits) {
                    return false;
                }
                const SnapZone zone = p.key == Key::left ? SnapZone::left
                    : p.key == Key::right                ? SnapZone::right
                                                         : SnapZone::full;
                // Left and right ask for the assist, full does not.
                const bool assist = p.key != Key::up;
                return p.act([zone, assist] {
                    if (targets().snapFocused) {
                        targets().snapFocused(zone, assist);
                    }
                });
            }
            if (p.key == Key::down) {
                if (p.habits) {
                    return false;
                }
                return p.act(t.minimizeFocused);
            }
        }
        if (p.key == Key::s && p.only(control | KeyFlag::shift)) {
            return p.act(t.areaCapture);
        }
        if (p.key == Key::v && p.only(command | KeyFlag::shift)) {
            // This is Control+Shift+V on the keys: a terminal pastes on it itself, and only plain
            // text at that.
            if (FocusProbe::frontPasteKeys() == PasteKeys::controlShiftV) {
                return false;
            }
            static const QStringList ownPlainPaste { QStringLiteral("com.google.Chrome"),
                QStringLiteral("com.microsoft.edgemac"), QStringLiteral("org.mozilla.firefox"),
                QStringLiteral("com.brave.Browser") };
            const std::optional<QString> app = front();
            // An application listed here has its own plain paste on this chord: no later row
            // matches, and the key reaches it untouched. When the front application is unknown,
            // the shell pastes.
            if (!app || !ownPlainPaste.contains(*app)) {
                return p.act(t.plainPaste);
            }
        }
        if (p.key == Key::escape && p.only(command | KeyFlag::shift)) {
            return p.act(t.taskManager);
        }
        if ((p.key == Key::left || p.key == Key::right) && p.only(option)) {
            const std::optional<QString> app = front();
            // The browser test comes first and spares the focus read. In other applications Option
            // with an arrow keeps its own meaning.
            if ((app && browsers().contains(*app)) || p.fileList()) {
                return p.post(p.key == Key::left ? Key::leftBracket : Key::rightBracket, command);
            }
        }
        if (p.key == Key::f4 && p.opt && !p.cmd && !p.ctrl) {
            if (p.habits) {
                return p.act(t.closeActiveWindow);
            }
            // A held Alt+F4 closes one window only; its repeats are swallowed. Shift is not
            // tested, so Alt+Shift+F4 does the same.
            return isRepeat || p.post(Key::w, command);
        }
        return std::nullopt;
    }

    // Stage 7: Print Screen and F5, with no modifier but Shift.
    std::optional<bool> functionKeys(Press& p)
    {
        if (!Settings::winShortcuts() || p.cmd || p.ctrl || p.opt) {
            return std::nullopt;
        }
        if (p.key == Key::f13) {
            return p.act(targets().areaCapture, false);
        }
        // Shift+F5 is left to the application. In the file list F5 gets here only when stage 2 did
        // not take it for the address bar.
        if (p.key == Key::f5 && !p.shift) {
            return p.post(Key::r, command);
        }
        return std::nullopt;
    }

} // namespace

ShortcutTargets& targets()
{
    // One table for the whole program, handed out by reference: what is filled in here is seen by
    // the next key and by calls already queued.
    static ShortcutTargets t;
    return t;
}

const QSet<QString>& browsers()
{
    // macOS bundle ids beside the Linux ones: the simulated desktop's demo world uses them.
    static const QSet<QString> set { QStringLiteral("com.google.Chrome"), QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.microsoft.edgemac"), QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("com.brave.Browser") };
    return set;
}

std::optional<int> digit(quint16 keyCode)
{
    static const quint16 codes[] = { Key::digit1, Key::digit2, Key::digit3, Key::digit4, Key::digit5,
        Key::digit6, Key::digit7, Key::digit8, Key::digit9 };
    for (int i = 0; i < 9; ++i) {
        if (codes[i] == keyCode) {
            // The place in the table gives the number: digit3 is at index 2 and yields 3.
            return i + 1;
        }
    }
    return std::nullopt;
}

bool inFileManagerList()
{
    const std::optional<QString> app = front();
    const std::optional<QString> fileManager = FocusProbe::fileManagerApplication();
    if (!app || !fileManager || *app != *fileManager) {
        return false;
    }
    // A window of the shell can hold the keyboard while the file manager still counts as the front
    // application; its keys must not be translated.
    if (targets().shellHasKeyWindow && targets().shellHasKeyWindow()) {
        return false;
    }
    const FocusProbe::Focus f = FocusProbe::read(fileListBound, true);
    // No focused element, or none read within the bound, counts as the file list. A slow answer
    // therefore leans towards translating the key.
    if (!f.hasElement) {
        return true;
    }
    if (FocusProbe::isTextRole(f.role)) {
        return false;
    }
    if (!f.hasWindow) {
        return true;
    }
    // The subrole is set whenever there is a window, so it can be read here. An empty one could
    // not be read and counts as the list; a dialog's differs from the standard window's and does
    // not.
    return f.windowSubrole->isEmpty() || *f.windowSubrole == AxName::standardWindow;
}

bool handle(const InputEvent& event, bool windowsLayout)
{
    Press p(event, windowsLayout);
    if (runDialog(p)) {
        return true;
    }
    // The order matters, since the first stage with an answer wins: F5 in the file list refreshes
    // in stage 2 before stage 7 could turn it into Command+R.
    for (auto stage :
        { fileManagerKeys, addressBar, moreFileManagerKeys, typingKeys, winShortcuts, functionKeys }) {
        if (const std::optional<bool> taken = stage(p)) {
            return *taken;
        }
    }
    return false;
}

QList<Chord> chords(bool windowsLayout)
{
    QList<Chord> out;
    const bool habits = windowsHabits();
    const ShortcutTargets& t = targets();
    // The same modifiers that Press::win() accepts.
    const quint64 win = windowsLayout ? control : control | option;
    // A chord is listed only when its target is set, so that no key is taken from the applications
    // for nothing.
    if (Settings::runDialog() && t.runDialog) {
        out.append({ Key::r, win });
    }
    if (Settings::addressBar()) {
        // Elsewhere these keys are the programs' own (Control+L, F5 in a terminal or a browser).
        constexpr Claim fileManager = Claim::whileFileManagerInFront;
        if (t.addressBarRefresh) {
            out.append({ Key::f5, 0, fileManager });
        }
        if (t.addressBarFocus) {
            out.append({ Key::d, option, fileManager });
            out.append({ Key::l, windowsLayout ? command : control, fileManager });
        }
    }
    if (Settings::winShortcuts() && windowsLayout) {
        const QList<std::pair<quint16, const std::function<void()>*>> winKeys { { Key::e, &t.openHome },
            { Key::i, &t.openSettings }, { Key::l, &t.lock }, { Key::period, &t.emojiPicker } };
        for (const auto& [key, action] : winKeys) {
            if (*action) {
                out.append({ key, win });
            }
        }
        if (Settings::winNumbers() && t.barButton) {
            for (quint16 key : { Key::digit1, Key::digit2, Key::digit3, Key::digit4, Key::digit5, Key::digit6,
                     Key::digit7, Key::digit8, Key::digit9 }) {
                out.append({ key, win });
            }
        }
        // Left out where applications have the Windows habits, as stage 6 passes the arrows on
        // there.
        if (!habits && t.snapFocused) {
            for (quint16 key : { Key::left, Key::right, Key::up, Key::down }) {
                out.append({ key, win });
            }
        }
        if (t.areaCapture) {
            out.append({ Key::s, control | KeyFlag::shift });
        }
        if (t.plainPaste) {
            // Matches the test in stage 6 that leaves this chord to a terminal pasting with it.
            out.append({ Key::v, command | KeyFlag::shift, Claim::unlessFrontPastesWithIt });
        }
        if (t.taskManager) {
            out.append({ Key::escape, command | KeyFlag::shift });
        }
        if (habits && t.closeActiveWindow) {
            // Listed with and without Shift, because the table takes both.
            out.append({ Key::f4, option });
            out.append({ Key::f4, option | KeyFlag::shift });
        }
    }
    // Outside the layout test above, since stage 7 takes this key in any layout.
    if (Settings::winShortcuts() && t.areaCapture) {
        out.append({ Key::f13, 0 });
        out.append({ Key::f13, KeyFlag::shift });
    }
    return out;
}

} // namespace ShortcutPack

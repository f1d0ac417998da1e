#pragma once

#include "platform/port/event_tap.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The modifier mapping on an X11 desktop. Applications here already take Control for Windows'
// Ctrl, and the fn key never reaches X, so the keymap stays the user's in every layout. What a
// Mac's remapping gives the shell's own logic is done at the edge of the tap and the hot keys:
// where the pairs put Control on the key beside Command (a PC keyboard's Win key), the shell reads
// Super as Control and Control as Command.
//
// Earlier builds changed the keymap and kept the user's own in a file while they did; a file that
// a killed run left behind is loaded back at construction: only a regular file of the user's own,
// and by xkbcomp running on its own (nothing waits for it).
class X11ModifierMapping final : public ModifierMapping {
public:
    // statePath: where such a run left the user's keymap (one file per display). winIsControl is
    // told every change of how the shell reads Super and Control.
    X11ModifierMapping(
        const QByteArray& displayName, const QString& statePath, std::function<void(bool)> winIsControl = {});

    void set(const QList<ModifierPair>& pairs) override;
    QList<ModifierPair> current() const override { return m_current; }

    // The server went away: nothing is in effect any more.
    void serverLost();

    // Whether these pairs make the Win key read as Control.
    static bool winIsControl(const QList<ModifierPair>& pairs);
    // The state file of a display under a folder.
    static QString statePathFor(const QString& folder, const QByteArray& displayName);
    // The folder of the state files: "malvory" in runtimeDir (the user's own, from $XDG_RUNTIME_DIR)
    // when it is an absolute path; else "malvory-<uid>" in tempDir, only when it is a folder (not a
    // link) of this user that no one else may enter (0700, as earlier builds made it). Empty when
    // there is none that is safe.
    static QString stateFolder(const QString& runtimeDir, const QString& tempDir);

private:
    void load(const QByteArray& keymap);

    QByteArray m_display;
    std::function<void(bool)> m_winIsControl;
    QList<ModifierPair> m_current;
};

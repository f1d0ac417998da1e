#pragma once

#include "platform/port/event_tap.h"

#include <QByteArray>
#include <QString>

// The modifier mapping on an X11 desktop, as a change of the server's keymap through xkbcomp (an
// argument list, never a shell): each pair whose two keys exist on a PC keyboard makes the source
// key act as the destination key does in the user's own keymap. The fn key never reaches X (the
// keyboard handles it itself), so pairs with fn on either side are left out.
//
// The user's own keymap is read before the first change and kept in a file until it is put back,
// so that the next start restores it when a run was killed before it could.
class X11ModifierMapping final : public ModifierMapping {
public:
    // statePath: where the user's keymap waits while it is changed (one file per display).
    X11ModifierMapping(const QByteArray& displayName, const QString& statePath);

    void set(const QList<ModifierPair>& pairs) override;
    QList<ModifierPair> current() const override { return m_current; }

    // The server went away, and its keymap with it: nothing is left to put back.
    void serverLost();

    // The X key name of a HID usage, or empty (fn).
    static QByteArray keyName(quint64 usage);
    // The keymap with the pairs applied; pairs that name no X key are skipped.
    static QByteArray remapped(const QByteArray& keymap, const QList<ModifierPair>& pairs);
    // The state file of a display under a folder.
    static QString statePathFor(const QString& folder, const QByteArray& displayName);

private:
    bool load(const QByteArray& keymap);
    QByteArray dump();

    QByteArray m_display;
    QString m_statePath;
    QByteArray m_original;
    QList<ModifierPair> m_current;
};

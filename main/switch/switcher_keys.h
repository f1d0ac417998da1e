#pragma once

#include "main/input/input_targets.h"
#include "main/snap/snap_geometry.h"

#include <QString>

#include <optional>

// What the keys ask of the switcher: its state read inside the tap's callback and the calls made
// on the main queue. The switcher answers it itself; tests put a recorder in its place.
class SwitcherInput {
public:
    enum class Move { next, back, up, down };
    enum class Act { close, minimize, fullScreen, hide, quit };

    virtual ~SwitcherInput() = default;
    virtual bool isOpen() const = 0;
    virtual bool searching() const = 0;
    // Searching, or opened to stay open: releasing Alt does not commit.
    virtual bool sticky() const = 0;
    // The front application is a remote-desktop or virtual-machine viewer that gets Alt+Tab itself.
    virtual bool leftToFront() const = 0;
    // The enabled key slot whose key this is.
    virtual std::optional<int> slotForKey(quint16 keyCode) const = 0;
    // The keys of the enabled slots.
    virtual QList<quint16> slotKeys() const = 0;

    virtual void step(bool back, int slot, bool stayOpen) = 0;
    virtual void commit() = 0;
    virtual void cancel() = 0;
    virtual void move(Move m) = 0;
    virtual void pick(int tile) = 0;
    virtual void act(Act a) = 0;
    virtual void commitAndSnap(SnapZone zone) = 0;
    virtual void beginSearch() = 0;
    virtual void searchType(const QString& text) = 0;
    virtual void searchBackspace() = 0;
    virtual void searchEscape() = 0;
};

// The switcher's key meanings: Alt with a slot's key opens and steps, releasing Alt commits, and
// while it is open every key is the switcher's (arrows, digits, the action letters, the search).
class SwitcherKeys final : public SwitcherKeyFilter {
public:
    explicit SwitcherKeys(SwitcherInput& switcher);

    bool isOpen() const override;
    QList<quint16> slotKeys() const override;
    bool key(const InputEvent& event, bool windowsLayout, const Post& post) override;

    // 1...9 for the digit keys of the main block; nothing for others.
    static std::optional<int> tileNumber(quint16 keyCode);

private:
    bool chord(const InputEvent& e, bool windows, const Post& post);
    bool openBrowsing(const InputEvent& e, bool windows, const Post& post);
    bool openSearching(const InputEvent& e, const Post& post);

    SwitcherInput& m_switcher;
    // Steps posted and not yet run.
    int m_stepsQueued = 0;
};

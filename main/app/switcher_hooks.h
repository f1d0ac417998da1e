#pragma once

#include "main/input/input_targets.h"

class Switcher;

// The key hooks' view of the Alt+Tab switcher: its state and calls, its key slots from the
// settings as they are now.
class SwitcherHooks final : public SwitcherControl {
public:
    explicit SwitcherHooks(Switcher& switcher);

    bool isOpen() const override;
    bool searching() const override;
    bool sticky() const override;
    bool leftToFrontApp() const override;
    std::optional<int> slotForKey(quint16 keyCode) const override;
    QList<quint16> slotKeys() const override;

    void step(bool back, int slot, bool stayOpen) override;
    void commit() override;
    void cancel() override;
    void move(Move m) override;
    void pick(int tile) override;
    void act(Act a) override;
    void commitAndSnap(SnapZone zone) override;
    void beginSearch() override;
    void searchType(const QString& text) override;
    void searchBackspace() override;
    void searchEscape() override;

private:
    Switcher& m_switcher;
};

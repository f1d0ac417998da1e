#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Which modifier keys stand for Windows' Ctrl, Win and Alt; Settings::keyLayout() keeps the raw value.
enum class KeyLayout : quint8 {
    mac = 0, // no changes
    swapGlobeControl = 1,
    windows = 2, // the Win key is Control, the Windows "Ctrl" is Command
};

namespace KeyLayouts {
// In raw-value order.
const QList<KeyLayout>& allCases();
// The layouts the pop-ups offer, in raw-value order: those that change something here. The Globe
// key of a Mac keyboard never reaches X11 (a PC keyboard's Fn is handled inside the keyboard), so
// "Swap Globe and Control" would act as the standard layout and is not offered; a stored 1 stays
// as stored and reads as that.
const QList<KeyLayout>& offered();
// Nothing for raw values of 3 and more.
std::optional<KeyLayout> fromRaw(int raw);
QString title(KeyLayout layout);
// Whether the stored layout is the Windows laptop layout (a value that is no layout is not).
bool windowsLayout(int stored);
} // namespace KeyLayouts

// The modifier flag bits of events.
namespace KeyFlag {
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 modifiers = shift | control | option | command;
} // namespace KeyFlag

#pragma once

#include "main/core/window_model.h"
#include "main/snap/snap_geometry.h"
#include "platform/port/geometry.h"

#include <QString>

#include <functional>
#include <optional>

// The film-mode commands other than the switcher's, driven by outside scripts through notifications
// between programs. Each takes the notification's text; a missing text, or one that matches none of
// a command's forms, does nothing.
namespace FilmCommands {

// What the commands reach of the running shell beyond this folder; main/app fills it. An empty one
// makes its commands do nothing.
struct Shell {
    std::function<void()> hidePreview; // the first bar's preview strip goes
    // The first bar's first task button (not a pinned one) of the application of that name shows its
    // preview strip, as on hover.
    std::function<void(const QString& appName)> showPreview;
    // The first bar's Start menu: opened (an open one stays), closed, its first row opened, or
    // filled with a text as if searched.
    std::function<void()> openStart;
    std::function<void()> closeStart;
    std::function<void()> launchFirst;
    std::function<void(const QString& text)> typeInStart;
    // The bar manager's whole window list.
    std::function<QList<WinItemRef>()> windows;
};
inline Shell shell;

// Adds the observers of the six commands; called once, only in film mode.
void install();

// The forms of the texts.
enum class StartVerb { open, close, launch, type };
struct StartCommand {
    StartVerb verb;
    QString text; // what "type:" carries
    friend bool operator==(const StartCommand&, const StartCommand&) = default;
};
std::optional<StartCommand> startCommand(const QString& text);
// The text split at its last ":"; none without one.
std::optional<std::pair<QString, QString>> splitAtLast(const QString& text);
// "left", "right", "full", "topLeft", "topRight", "bottomLeft", "bottomRight", exactly so.
std::optional<SnapZone> zoneNamed(const QString& name);
// "x,y,w,h": the pieces that read as numbers, empty ones dropped; exactly four or none.
std::optional<Rect> moveRect(const QString& numbers);
struct Chord {
    quint16 keyCode;
    int count;
    friend bool operator==(const Chord&, const Chord&) = default;
};
// "cmdgrave…:n" presses Command+` n times, "cmdn…:n" Command+N, any other name Command+Tab; n is a
// decimal integer with an optional sign, a negative one counting as 0 and any over 50 as 50.
std::optional<Chord> chord(const QString& text);

// The commands themselves, as their observers run them.
void preview(const std::optional<QString>& object);
void start(const std::optional<QString>& object);
void snap(const std::optional<QString>& object);
void move(const std::optional<QString>& object);
void raise(const std::optional<QString>& object);
void keys(const std::optional<QString>& object);

} // namespace FilmCommands

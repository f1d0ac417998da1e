/*
 * Turns short notification texts into actions on the running shell: previews, the Start menu,
 * window placement, raising an application and key chords. install() ties notification names to
 * the command functions, and a command parses its text before it acts, so a text that does not
 * parse ends in a plain return. snap and move share one path: split at the last colon, parse the
 * tail, find the window by application name, bring it forward, then hand it to the shared Snapper.
 * The hooks in the shared shell object are tested at the moment of use, so they can be filled
 * after install() has run.
 */
#include "main/settings/film_commands.h"

#include "main/core/ax.h"
#include "main/snap/snapper.h"
#include "platform/port/distributed_notifications.h"
#include "platform/port/event_tap.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

namespace {

constexpr quint64 kCommandFlag = 0x100000;
constexpr int kMaxPresses = 50;

// The first window of the application of that name that is not minimised, in the bar's list order.
WinItemRef targetWindow(const QString& appName)
{
    // Calling an empty std::function throws, so an unfilled hook is reported as "no such window".
    if (!FilmCommands::shell.windows) {
        return nullptr;
    }
    for (const WinItemRef& item : FilmCommands::shell.windows()) {
        // The null tests come first because the name is read through item->app. They also
        // guarantee that a returned window has an application, which bringForward() relies on.
        if (item && item->app && !item->minimized && item->app->localizedName() == appName) {
            return item;
        }
    }
    return nullptr;
}

// Raises the window and brings its application forward, as a user's click would before a snap.
void bringForward(const WinItemRef& item)
{
    // Raising needs the accessibility service; without it the application is still activated
    // below.
    if (hasPlatform() && platform().accessibility) {
        Ax::raise(*platform().accessibility, item->el);
    }
    item->app->activate();
}

} // namespace

std::optional<FilmCommands::StartCommand> FilmCommands::startCommand(const QString& text)
{
    if (text == QStringLiteral("open")) {
        return StartCommand { StartVerb::open, {} };
    }
    if (text == QStringLiteral("close")) {
        return StartCommand { StartVerb::close, {} };
    }
    if (text == QStringLiteral("launch")) {
        return StartCommand { StartVerb::launch, {} };
    }
    // Everything after the five characters of the prefix is kept, further colons included:
    // "type:a:b" carries "a:b". A bare "type:" is still a command, with an empty text.
    if (text.startsWith(QStringLiteral("type:"))) {
        return StartCommand { StartVerb::type, text.mid(5) };
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> FilmCommands::splitAtLast(const QString& text)
{
    // Splitting at the last colon lets the application name hold colons itself: "A:B:left" gives
    // "A:B" and "left".
    const qsizetype at = text.lastIndexOf(u':');
    if (at < 0) {
        return std::nullopt;
    }
    return std::pair { text.left(at), text.mid(at + 1) };
}

std::optional<SnapZone> FilmCommands::zoneNamed(const QString& name)
{
    static const QList<QPair<QString, SnapZone>> zones {
        { QStringLiteral("left"), SnapZone::left },
        { QStringLiteral("right"), SnapZone::right },
        { QStringLiteral("full"), SnapZone::full },
        { QStringLiteral("topLeft"), SnapZone::topLeft },
        { QStringLiteral("topRight"), SnapZone::topRight },
        { QStringLiteral("bottomLeft"), SnapZone::bottomLeft },
        { QStringLiteral("bottomRight"), SnapZone::bottomRight },
    };
    for (const auto& [n, zone] : zones) {
        if (n == name) {
            return zone;
        }
    }
    return std::nullopt;
}

std::optional<Rect> FilmCommands::moveRect(const QString& numbers)
{
    QList<double> values;
    // Pieces that do not read as numbers are skipped rather than fatal, so "10,,20,abc,300,400"
    // still gives the four values 10, 20, 300 and 400, while "10,20,300" gives none.
    for (const QString& piece : numbers.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = piece.toDouble(&ok);
        if (ok && std::isfinite(v)) {
            values << v;
        }
    }
    if (values.size() != 4) {
        return std::nullopt;
    }
    return Rect(values[0], values[1], values[2], values[3]);
}

std::optional<FilmCommands::Chord> FilmCommands::chord(const QString& text)
{
    const auto parts = splitAtLast(text);
    if (!parts) {
        return std::nullopt;
    }
    const QString count = parts->second;
    // The conditional binds more loosely than ||, so this reads as "starts with either sign: 1,
    // otherwise 0".
    const qsizetype digitsFrom = count.startsWith(u'+') || count.startsWith(u'-') ? 1 : 0;
    // Refuses an empty count and a lone sign, as in "cmdn:" and "cmdn:-".
    if (count.size() <= digitsFrom) {
        return std::nullopt;
    }
    // toLongLong() would ignore surrounding spaces, so the digits are checked by hand. After this
    // loop the conversion can fail only because the number is too big.
    for (qsizetype i = digitsFrom; i < count.size(); ++i) {
        if (count[i] < u'0' || count[i] > u'9') {
            return std::nullopt;
        }
    }
    // A long run of digits is a large count, whatever its size.
    bool fits = false;
    const qlonglong n = count.toLongLong(&fits);
    // "cmdn:3" gives 3 and "cmdn:-7" gives 0. Twenty nines do not fit in 64 bits and give 50, or 0
    // with a minus sign in front.
    const int presses
        = !fits ? (count.startsWith(u'-') ? 0 : kMaxPresses) : int(std::clamp<qlonglong>(n, 0, kMaxPresses));
    // Tab is the fallback for any name the two prefixes below do not match, even an empty one such
    // as ":2".
    quint16 key = Key::tab;
    if (text.startsWith(QStringLiteral("cmdgrave"))) {
        key = Key::grave; // the key left of 1: Command+` cycles an application's windows
    } else if (text.startsWith(QStringLiteral("cmdn"))) {
        key = Key::n;
    }
    return Chord { key, presses };
}

void FilmCommands::preview(const std::optional<QString>& object)
{
    if (!object) {
        return;
    }
    // The word "hide" is taken as the command before the text is considered as an application
    // name.
    if (*object == QStringLiteral("hide")) {
        if (shell.hidePreview) {
            shell.hidePreview();
        }
        return;
    }
    if (shell.showPreview) {
        shell.showPreview(*object);
    }
}

void FilmCommands::start(const std::optional<QString>& object)
{
    const std::optional<StartCommand> command = object ? startCommand(*object) : std::nullopt;
    if (!command) {
        return;
    }
    // Points at the chosen hook instead of copying it, so the three verbs without a text share one
    // emptiness test after the switch. The type verb returns early because its hook takes an
    // argument.
    const std::function<void()>* run = nullptr;
    switch (command->verb) {
    case StartVerb::open:
        run = &shell.openStart;
        break;
    case StartVerb::close:
        run = &shell.closeStart;
        break;
    case StartVerb::launch:
        run = &shell.launchFirst;
        break;
    case StartVerb::type:
        if (shell.typeInStart) {
            shell.typeInStart(command->text);
        }
        return;
    }
    if (run && *run) {
        (*run)();
    }
}

void FilmCommands::snap(const std::optional<QString>& object)
{
    const auto parts = object ? splitAtLast(*object) : std::nullopt;
    // The zone can be set only when the split succeeded, so testing the zone alone makes
    // parts->first valid further down.
    const std::optional<SnapZone> zone = parts ? zoneNamed(parts->second) : std::nullopt;
    if (!zone) {
        return;
    }
    const WinItemRef target = targetWindow(parts->first);
    if (!target) {
        return;
    }
    bringForward(target);
    Snapper::shared().snap(target->el, *zone, false);
}

void FilmCommands::move(const std::optional<QString>& object)
{
    const auto parts = object ? splitAtLast(*object) : std::nullopt;
    // As in snap(), a rectangle implies a successful split, so one test covers both.
    const std::optional<Rect> rect = parts ? moveRect(parts->second) : std::nullopt;
    if (!rect) {
        return;
    }
    const WinItemRef target = targetWindow(parts->first);
    if (!target) {
        return;
    }
    bringForward(target);
    Snapper::shared().place(target->el, *rect);
}

void FilmCommands::raise(const std::optional<QString>& object)
{
    if (!object || !hasPlatform() || !platform().workspace) {
        return;
    }
    // Stops at the first application with the name, so a second one of the same name is left
    // alone. No window is needed here, unlike in snap() and move().
    for (const AppRef& app : platform().workspace->runningApplications()) {
        if (app && app->localizedName() == *object) {
            app->activate();
            return;
        }
    }
}

void FilmCommands::keys(const std::optional<QString>& object)
{
    const std::optional<Chord> c = object ? chord(*object) : std::nullopt;
    // The scheduler is required before the first edge is posted, because it also delivers the
    // release; without it Command would stay down.
    if (!c || !hasPlatform() || !platform().eventTap || !platform().scheduler) {
        return;
    }
    // The timers below capture this raw pointer, so the event tap must outlive the last one, which
    // fires up to 0.5 + 50 + 0.8 = 51.3 seconds from now.
    EventTap* tap = platform().eventTap;
    Scheduler& scheduler = *platform().scheduler;
    // Command held for the whole chord, the key pressed slowly enough for a recording to show it.
    tap->postKeyEdge(Key::command, true, kCommandFlag);
    const quint16 key = c->keyCode;
    // Presses are one second apart: a count of 3 fires at 0.5, 1.5 and 2.5 seconds. A count of 0
    // skips the loop and leaves just Command going down and up.
    for (int i = 0; i < c->count; ++i) {
        scheduler.after(
            0.5 + i,
            [tap, key] {
                tap->postKeyEdge(key, true, kCommandFlag);
                tap->postKeyEdge(key, false, kCommandFlag);
            },
            TimerMode::Common);
    }
    // The release comes 1.8 seconds after the last press, at 4.3 seconds for a count of 3. Its
    // flags are 0 because Command is no longer held.
    scheduler.after(
        0.5 + c->count + 0.8, [tap] { tap->postKeyEdge(Key::command, false, 0); }, TimerMode::Common);
}

void FilmCommands::install()
{
    DistributedNotifications* center = hasPlatform() ? platform().distributedNotifications : nullptr;
    if (!center) {
        return;
    }
    // These are plain functions with no captured state, so the observers depend on nothing that
    // ends with this call.
    const QList<QPair<QString, void (*)(const std::optional<QString>&)>> commands {
        { QStringLiteral("malvory.film.preview"), &preview },
        { QStringLiteral("malvory.film.start"), &start },
        { QStringLiteral("malvory.film.snap"), &snap },
        { QStringLiteral("malvory.film.move"), &move },
        { QStringLiteral("malvory.film.raise"), &raise },
        { QStringLiteral("malvory.film.keys"), &keys },
    };
    for (const auto& [name, command] : commands) {
        center->observeSameUser(name, command);
    }
}

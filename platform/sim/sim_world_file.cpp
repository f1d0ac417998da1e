// World files: a simulated desktop described in JSON (resources/demo-world.json is one).
//
// {
//   "about": "any text; ignored",
//   "screens": [                                  optional; replaces the screens when present
//     { "frame": [x, y, w, h],                     interface coordinates (y up), required
//       "visibleFrame": [x, y, w, h],              optional; default the frame less a 25-point
//                                                  menu bar on the first screen
//       "name": "Built-in Display", "displayNumber": 1, "scale": 2 }
//   ],
//   "desktop": 1,                                  the desktop in view; optional
//   "apps": [                                      launched in this order (the system's order)
//     { "name": "Mail",                            required
//       "bundleIdentifier": "com.apple.mail",      optional
//       "bundlePath": "/Applications/Mail.app",    optional; an app with one is also installed
//       "policy": "regular",                       "regular" (default), "accessory", "prohibited"
//       "hidden": false, "ignoresTerminate": false,
//       "icon": "#3478f6",                         a colour (a square with the name's initial)
//                                                  or an image file relative to the world file
//       "windows": [                               front to back within the application
//         { "title": "Inbox",
//           "frame": [x, y, w, h],                 Accessibility coordinates (y down), required
//           "subrole": "AXStandardWindow",         default; null for a window without one
//           "minimized": false, "fullScreen": false,
//           "desktop": 1, "minimumSize": [w, h] }
//       ] }
//   ],
//   "installed": [                                 installed applications that are not running
//     { "path": "/Applications/Maps.app", "name": "Maps", "bundleIdentifier": "com.apple.Maps",
//       "icon": "#30b050" }
//   ],
//   "frontmost": "Mail"                            the active application, by name; default the
//                                                  first regular application not hidden
// }
//
// The windows of earlier applications lie in front of those of later ones; the frontmost
// application's focused window (its first one not minimised) then comes to the front.
// Unknown keys are ignored. A file that is not valid JSON, too large, or has a value of the
// wrong kind is refused with the path of the offending value, and the desktop is left as it was.

#include "sim_desktop.h"

#include "platform/plist/regular_file.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <climits>
#include <cmath>

namespace {

// Handed to readRegularFile as the limit and printed in the refusal as 8388608 bytes. Only
// loadWorld applies it; text given straight to loadWorldText is not measured.
constexpr qint64 kMaxWorldFile = 8 * 1024 * 1024;

// Thrown wherever a value is unfit and caught once, at the end of loadWorldText's reading phase.
// The text starts with the place inside the JSON, such as "apps[0].name"; the world file's own
// path is put in front later by refuse.
struct Refused {
    QString why;
};

// One entry of "apps", kept aside until the whole document has been read, so that a bad value
// further down can still refuse the file before any application is launched.
struct LoadedApp {
    SimAppSpec spec;
    // In the file's order, front first. loadWorldText opens them from the back of this list.
    QList<SimWindowSpec> windows;
};

// Turns single JSON values into typed ones, or throws Refused. The `at` argument is the path of
// the enclosing value and serves only the message. Nothing here touches the world, so a throw from
// any method leaves it unchanged.
class Reader {
public:
    explicit Reader(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // A missing key reaches this as an undefined value, which is no array, so callers that pass
    // o.value("frame") make the frame required without a test of their own.
    Rect rect(const QJsonValue& v, const QString& at, bool allowNonFinite = false)
    {
        // toArray() gives an empty array for a value of another kind, so taking it before the
        // isArray() test does no harm. The size is settled before the loop indexes the array.
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 4) {
            throw Refused { at + QStringLiteral(": four numbers [x, y, width, height] expected") };
        }
        double n[4];
        for (int i = 0; i < 4; ++i) {
            if (!a[i].isDouble() || (!allowNonFinite && !std::isfinite(a[i].toDouble()))) {
                throw Refused { at + QStringLiteral(": four numbers [x, y, width, height] expected") };
            }
            n[i] = a[i].toDouble();
        }
        return Rect(n[0], n[1], n[2], n[3]);
    }

    // Like rect(), it refuses a missing value, so the caller has to test for the key first when
    // the size is optional.
    Size size(const QJsonValue& v, const QString& at)
    {
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()) {
            throw Refused { at + QStringLiteral(": two numbers [width, height] expected") };
        }
        return Size { a[0].toDouble(), a[1].toDouble() };
    }

    // A null counts as absent for an optional key and gives the fallback. For a required key it
    // goes on to the string test: a missing name is refused with "apps[0].name: missing", a null
    // one with "apps[0].name: text expected". An empty string is accepted in both cases.
    QString text(const QJsonObject& o, const QString& key, const QString& at, bool required = false,
        const QString& fallback = {})
    {
        if (!o.contains(key) || (!required && o.value(key).isNull())) {
            if (required) {
                throw Refused { at + QStringLiteral(".") + key + QStringLiteral(": missing") };
            }
            return fallback;
        }
        if (!o.value(key).isString()) {
            throw Refused { at + QStringLiteral(".") + key + QStringLiteral(": text expected") };
        }
        return o.value(key).toString();
    }

    // Keeps "no value" apart from "empty text": an absent key or a null gives nullopt, while ""
    // gives an optional that holds an empty string.
    std::optional<QString> optionalText(const QJsonObject& o, const QString& key, const QString& at)
    {
        if (!o.contains(key) || o.value(key).isNull()) {
            return std::nullopt;
        }
        return text(o, key, at);
    }

    // Absent means false. Unlike in text(), a null is refused here, because only a missing key
    // counts as absent.
    bool flag(const QJsonObject& o, const QString& key, const QString& at)
    {
        if (!o.contains(key)) {
            return false;
        }
        if (!o.value(key).isBool()) {
            throw Refused { at + QStringLiteral(".") + key + QStringLiteral(": true or false expected") };
        }
        return o.value(key).toBool();
    }

    // The fallback is returned as it is, without the finite test. A null is refused, as in flag().
    double number(const QJsonObject& o, const QString& key, const QString& at, double fallback)
    {
        if (!o.contains(key)) {
            return fallback;
        }
        if (!o.value(key).isDouble() || !std::isfinite(o.value(key).toDouble())) {
            throw Refused { at + QStringLiteral(".") + key + QStringLiteral(": number expected") };
        }
        return o.value(key).toDouble();
    }

    // A whole number within [lo, hi]: converting one outside the target type's range is undefined.
    double whole(
        const QJsonObject& o, const QString& key, const QString& at, double fallback, double lo, double hi)
    {
        // The fallback passes through the same test as a value from the file, so it too must be
        // whole and within the bounds. Both bounds are allowed. 2.0 passes as 2, while 1.5 is
        // refused because its floor is 1.
        const double n = number(o, key, at, fallback);
        if (n != std::floor(n) || n < lo || n > hi) {
            // The 'f' format with no decimals writes the bounds out in full, 4294967295 rather
            // than a rounded form with an exponent.
            throw Refused { at + QStringLiteral(".") + key
                + QStringLiteral(": whole number from %1 to %2 expected")
                      .arg(lo, 0, 'f', 0)
                      .arg(hi, 0, 'f', 0) };
        }
        return n;
    }

    // An absent list reads as an empty one, so callers loop over it without a test. No dot is put
    // between `at` and the key: callers pass either an empty string, giving "apps: list expected",
    // or a path that ends in a dot, giving "apps[0].windows: list expected".
    QJsonArray list(const QJsonObject& o, const QString& key, const QString& at)
    {
        if (!o.contains(key)) {
            return {};
        }
        if (!o.value(key).isArray()) {
            throw Refused { at + key + QStringLiteral(": list expected") };
        }
        return o.value(key).toArray();
    }

    // For elements of lists, which have no default: a null or a number among the entries refuses
    // the whole file.
    QJsonObject object(const QJsonValue& v, const QString& at)
    {
        if (!v.isObject()) {
            throw Refused { at + QStringLiteral(": object expected") };
        }
        return v.toObject();
    }

    // An empty spec, which is also what an absent "icon" becomes, gives a null image and no error.
    // Only a leading "#" marks a colour, so "red" is looked up as a file called red.
    QImage icon(const QString& spec, const QString& name, const QString& at)
    {
        if (spec.isEmpty()) {
            return {};
        }
        if (spec.startsWith(QLatin1Char('#'))) {
            const QColor colour = QColor::fromString(spec);
            if (!colour.isValid()) {
                throw Refused { at + QStringLiteral(".icon: not a colour: ") + spec };
            }
            return drawIcon(colour, name);
        }
        // filePath() joins a relative name to the world file's folder and leaves an absolute one
        // as it is.
        QImage image(QDir(m_folder).filePath(spec));
        // The image is null both when the file cannot be opened and when its content cannot be
        // decoded, so one message covers the two.
        if (image.isNull()) {
            throw Refused { at + QStringLiteral(".icon: no image at ") + spec };
        }
        return image;
    }

private:
    // Draws a 64 by 64 icon: a rounded square of 56, inset by 4 on each side, with the name's
    // first character in white in its middle.
    static QImage drawIcon(const QColor& colour, const QString& name)
    {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size alone has undefined pixels. Without this the margin and the
        // rounded corners would show whatever was in memory.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
        // Text needs the fonts of a GUI application; without one the icon is the plain square.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !name.isEmpty()) {
            QFont font = p.font();
            font.setPixelSize(30);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, name.left(1).toUpper());
        }
        return image;
    }

    // Where relative icon paths start: the absolute folder of the world file.
    QString m_folder;
};

} // namespace

// Only reads the file; the parsing and the changes to the world are in loadWorldText, which fills
// in the error for its own refusals. A caller that has the bytes already can go there directly.
bool SimDesktop::loadWorld(const QString& jsonPath, QString* error)
{
    // Returns false so that a refusal is a single return statement. The caller may pass no error
    // string, and on success the string is left untouched.
    auto refuse = [&](const QString& why) {
        if (error) {
            *error = jsonPath + QStringLiteral(": ") + why;
        }
        return false;
    };
    const RegularFileRead file = readRegularFile(jsonPath, kMaxWorldFile);
    if (file.outcome == RegularFileRead::Outcome::TooLarge) {
        return refuse(QStringLiteral("larger than %1 bytes").arg(kMaxWorldFile));
    }
    if (file.outcome != RegularFileRead::Outcome::Read) {
        // Every other failure ends here, with the reader's own reason if it gave one.
        return refuse(file.problem.isEmpty() ? QStringLiteral("no such file") : file.problem);
    }
    return loadWorldText(file.bytes, jsonPath, error);
}

// Works in two phases: everything is read into local variables first, and only then is the world
// changed. Keep every check that can refuse in the first phase, or a bad file would leave half a
// desktop behind. Applications are added to those the world already has; nothing is quit. The path
// is not opened here: it names the file in messages and locates the icons.
bool SimDesktop::loadWorldText(const QByteArray& json, const QString& jsonPath, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error) {
            *error = jsonPath + QStringLiteral(": ") + why;
        }
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return refuse(
            QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    }
    if (!doc.isObject()) {
        return refuse(QStringLiteral("a JSON object expected"));
    }

    // For "/a/b/world.json" the folder is "/a/b", so an icon "mail.png" is read from
    // "/a/b/mail.png".
    Reader r(QFileInfo(jsonPath).absolutePath());
    // Optional, so that an absent key differs from an empty list: without "screens" the world
    // keeps its own, while "screens": [] sets a list of none.
    std::optional<QList<ScreenInfo>> screens;
    std::optional<int> desktop;
    QList<LoadedApp> apps;
    QList<std::pair<InstalledApp, QImage>> installed;
    std::optional<QString> frontmost;
    try {
        const QJsonObject root = doc.object();
        if (root.contains(QStringLiteral("screens"))) {
            const QJsonArray list = r.list(root, QStringLiteral("screens"), QString());
            screens.emplace();
            for (int i = 0; i < list.size(); ++i) {
                const QString at = QStringLiteral("screens[%1]").arg(i);
                const QJsonObject o = r.object(list[i], at);
                ScreenInfo s;
                s.frame = r.rect(o.value(QStringLiteral("frame")), at + QStringLiteral(".frame"));
                s.visibleFrame = s.frame;
                // In these coordinates y grows upwards, so a smaller height with the same origin
                // takes the strip off the top: [0, 0, 1440, 900] becomes [0, 0, 1440, 875]. Later
                // screens keep their full frame.
                if (i == 0) {
                    s.visibleFrame.size.height -= 25;
                }
                if (o.contains(QStringLiteral("visibleFrame"))) {
                    s.visibleFrame = r.rect(
                        o.value(QStringLiteral("visibleFrame")), at + QStringLiteral(".visibleFrame"));
                }
                s.name = r.text(o, QStringLiteral("name"), at);
                // Without a number the screens count from 1 in the file's order. The upper bound
                // is the largest quint32, which keeps the conversion from double defined.
                s.displayNumber
                    = quint32(r.whole(o, QStringLiteral("displayNumber"), at, i + 1, 0, 4294967295.0));
                s.scale = r.number(o, QStringLiteral("scale"), at, 1);
                screens->append(s);
            }
        }
        if (root.contains(QStringLiteral("desktop"))) {
            desktop = int(
                r.whole(root, QStringLiteral("desktop"), QStringLiteral("desktop"), 1, INT_MIN, INT_MAX));
        }
        const QJsonArray appList = r.list(root, QStringLiteral("apps"), QString());
        for (int i = 0; i < appList.size(); ++i) {
            const QString at = QStringLiteral("apps[%1]").arg(i);
            const QJsonObject o = r.object(appList[i], at);
            LoadedApp app;
            app.spec.name = r.text(o, QStringLiteral("name"), at, true);
            app.spec.bundleIdentifier = r.optionalText(o, QStringLiteral("bundleIdentifier"), at);
            app.spec.bundlePath = r.optionalText(o, QStringLiteral("bundlePath"), at);
            // The comparison below is exact, so "Regular" is refused. An absent or null policy is
            // "regular".
            const QString policy = r.text(o, QStringLiteral("policy"), at, false, QStringLiteral("regular"));
            if (policy == QLatin1String("regular")) {
                app.spec.activationPolicy = ActivationPolicy::Regular;
            } else if (policy == QLatin1String("accessory")) {
                app.spec.activationPolicy = ActivationPolicy::Accessory;
            } else if (policy == QLatin1String("prohibited")) {
                app.spec.activationPolicy = ActivationPolicy::Prohibited;
            } else {
                throw Refused { at
                    + QStringLiteral(".policy: \"regular\", \"accessory\" or \"prohibited\" expected") };
            }
            app.spec.hidden = r.flag(o, QStringLiteral("hidden"), at);
            app.spec.ignoresTerminate = r.flag(o, QStringLiteral("ignoresTerminate"), at);
            // Needs the name read above, for the initial on a drawn icon.
            app.spec.icon = r.icon(r.text(o, QStringLiteral("icon"), at), app.spec.name, at);
            const QJsonArray windows = r.list(o, QStringLiteral("windows"), at + QStringLiteral("."));
            for (int j = 0; j < windows.size(); ++j) {
                const QString wat = at + QStringLiteral(".windows[%1]").arg(j);
                const QJsonObject w = r.object(windows[j], wat);
                SimWindowSpec spec;
                spec.title = r.text(w, QStringLiteral("title"), wat);
                spec.frame = r.rect(w.value(QStringLiteral("frame")), wat + QStringLiteral(".frame"));
                // Three cases: an absent key keeps SimWindowSpec's standard subrole, a null clears
                // it so that the window has none, and a text replaces it.
                if (w.contains(QStringLiteral("subrole"))) {
                    spec.subrole = r.optionalText(w, QStringLiteral("subrole"), wat);
                }
                spec.minimized = r.flag(w, QStringLiteral("minimized"), wat);
                spec.fullScreen = r.flag(w, QStringLiteral("fullScreen"), wat);
                spec.desktop = int(r.whole(w, QStringLiteral("desktop"), wat, 1, INT_MIN, INT_MAX));
                if (w.contains(QStringLiteral("minimumSize"))) {
                    spec.minimumSize = r.size(
                        w.value(QStringLiteral("minimumSize")), wat + QStringLiteral(".minimumSize"));
                }
                app.windows.append(spec);
            }
            // A running application with a bundle path goes into the catalogue as well, under the
            // same icon. A missing identifier becomes an empty string there.
            if (app.spec.bundlePath) {
                installed.append({ InstalledApp { *app.spec.bundlePath, app.spec.name,
                                       app.spec.bundleIdentifier.value_or(QString()) },
                    app.spec.icon });
            }
            apps.append(app);
        }
        const QJsonArray installedList = r.list(root, QStringLiteral("installed"), QString());
        for (int i = 0; i < installedList.size(); ++i) {
            const QString at = QStringLiteral("installed[%1]").arg(i);
            const QJsonObject o = r.object(installedList[i], at);
            InstalledApp a { r.text(o, QStringLiteral("path"), at, true),
                r.text(o, QStringLiteral("name"), at, true),
                r.text(o, QStringLiteral("bundleIdentifier"), at) };
            installed.append({ a, r.icon(r.text(o, QStringLiteral("icon"), at), a.name, at) });
        }
        // Tested after all applications are read and before the world changes, so a misspelt name
        // refuses the file. The match is exact, including case.
        if (root.contains(QStringLiteral("frontmost"))) {
            frontmost = r.text(root, QStringLiteral("frontmost"), QString(), true);
            const bool known = std::any_of(
                apps.begin(), apps.end(), [&](const LoadedApp& a) { return a.spec.name == *frontmost; });
            if (!known) {
                throw Refused { QStringLiteral("frontmost: no application named ") + *frontmost };
            }
        }
    } catch (const Refused& refused) {
        return refuse(refused.why);
    }

    // All read: now the world changes.
    if (screens) {
        m_world->setScreens(*screens);
    }
    if (desktop) {
        m_world->setCurrentDesktop(*desktop);
    }
    // Runs parallel to apps: pids[i] is the process id of apps[i], which the loops below rely on.
    QList<qint32> pids;
    for (const LoadedApp& a : apps) {
        pids.append(m_world->addApp(a.spec));
    }
    // Each new window opens in front of all others, so both loops run backwards. With Mail holding
    // A and B and Notes holding C, the order of opening is C, B, A, and the stack then reads A, B,
    // C from the front. It also leaves each application focused on its first window that is not
    // minimised, since that one is the last such window opened.
    for (qsizetype i = apps.size() - 1; i >= 0; --i) {
        const QList<SimWindowSpec>& windows = apps[i].windows;
        for (qsizetype j = windows.size() - 1; j >= 0; --j) {
            m_world->addWindow(pids[i], windows[j]);
        }
    }
    for (const auto& [app, icon] : installed) {
        m_catalogue.add(app, icon);
    }
    // 0 stands for "none found yet" and keeps the loop going, so the first match wins when two
    // applications share a name. An application named by "frontmost" is taken even if it is hidden
    // or not regular; those two tests apply only to the default choice.
    qint32 front = 0;
    for (int i = 0; i < apps.size() && front == 0; ++i) {
        const SimAppSpec& s = apps[i].spec;
        const bool chosen
            = frontmost ? s.name == *frontmost : s.activationPolicy == ActivationPolicy::Regular && !s.hidden;
        if (chosen) {
            front = pids[i];
        }
    }
    // Comes after the windows are opened, because activation raises the application's focused
    // window. With no candidate the call is skipped: passing 0 would take whatever is in front out
    // of it.
    if (front != 0) {
        m_world->setFrontmost(front);
    }
    return true;
}

#include "main/core/settings.h"

#include <QHash>

// Every key the program stores its settings under is named here once; the accessors in settings.cpp,
// the switcher's and the bar's read and write through these rows.

using Settings::Kind;
using Settings::Setting;

namespace {

Setting makeRow(Kind kind, const char* name, const char* key = nullptr)
{
    Setting s { QString::fromLatin1(name), QString::fromLatin1(key ? key : name), kind, 0, {}, {}, {},
        QColor(), {} };
    return s;
}

Setting numberRow(const char* name, double def, std::optional<double> min, std::optional<double> max,
    std::optional<double> smallBarValue)
{
    Setting s = makeRow(Kind::Number, name);
    s.defaultNumber = def;
    s.min = min;
    s.max = max;
    s.smallBarValue = smallBarValue;
    return s;
}

Setting colourRow(const char* name, const QColor& def)
{
    Setting s = makeRow(Kind::Colour, name);
    s.defaultColour = def;
    return s;
}

Setting integerRow(const char* name, int def, int min, int max)
{
    Setting s = makeRow(Kind::Integer, name);
    s.defaultNumber = def;
    s.min = min;
    s.max = max;
    return s;
}

// A choice among count values: def while absent, held within 0...count-1.
Setting choiceRow(const char* name, int def, int count)
{
    return integerRow(name, def, 0, count - 1);
}

} // namespace

const QList<Setting>& Settings::table()
{
    static const QList<Setting> rows = {
        numberRow("barHeight", 44.0, 32.0, 64.0, 32.0),
        makeRow(Kind::OffSwitch, "smallBar"),
        numberRow("iconSize", 30.0, 18.0, 44.0, 20.0),
        numberRow("opacity", 1.0, 0.3, 1.0, {}),
        colourRow("barColor", Qt::black),
        numberRow("colorStrength", 0.0, {}, {}, {}),
        makeRow(Kind::OffSwitch, "showTitles"),
        makeRow(Kind::OnSwitch, "allMonitors"),
        makeRow(Kind::OnSwitch, "showMeters"),
        makeRow(Kind::OnSwitch, "malvorLogo"),
        makeRow(Kind::OnSwitch, "groupByApp"),
        makeRow(Kind::OnSwitch, "previews"),
        makeRow(Kind::OnSwitch, "clickList"),
        makeRow(Kind::OnSwitch, "badges"),
        makeRow(Kind::OnSwitch, "confirmQuit"),
        makeRow(Kind::OnSwitch, "attentionFlash"),
        makeRow(Kind::OnSwitch, "windowCount"),
        makeRow(Kind::OnSwitch, "showDesktop"),
        makeRow(Kind::OffSwitch, "oneDesktop"),
        makeRow(Kind::OnSwitch, "keepAboveBar"),
        makeRow(Kind::OnSwitch, "snapping"),
        makeRow(Kind::OnSwitch, "snapAssist"),
        makeRow(Kind::OnSwitch, "wheelZoom"),
        makeRow(Kind::OffSwitch, "windowsWheel"),
        makeRow(Kind::OffSwitch, "mouseSideButtons"),
        makeRow(Kind::OnSwitch, "screenshotCopy"),
        makeRow(Kind::OffSwitch, "screenshotShrink"),
        makeRow(Kind::OffSwitch, "screenshotMarkup"),
        makeRow(Kind::LoginItem, "openAtLogin"),
        makeRow(Kind::OnSwitch, "trayScreenshot"),
        makeRow(Kind::OnSwitch, "trayWifi"),
        makeRow(Kind::OnSwitch, "trayVolume"),
        makeRow(Kind::OnSwitch, "trayBattery"),
        makeRow(Kind::OnSwitch, "altTab"),
        makeRow(Kind::OnSwitch, "winD"),
        makeRow(Kind::OnSwitch, "finderCut"),
        makeRow(Kind::OnSwitch, "clipboardHistory"),
        makeRow(Kind::OnSwitch, "typingKeys"),
        makeRow(Kind::OnSwitch, "finderKeys"),
        makeRow(Kind::OffSwitch, "finderAddressBar"),
        makeRow(Kind::OnSwitch, "winShortcuts"),
        makeRow(Kind::OnSwitch, "shakeMinimize"),
        makeRow(Kind::Integer, "titleBarAction"),
        makeRow(Kind::OnSwitch, "snapLayouts"),
        makeRow(Kind::OnSwitch, "jumpLists"),
        makeRow(Kind::OnSwitch, "volumeScroll"),
        makeRow(Kind::OffSwitch, "weather"),
        makeRow(Kind::Text, "weatherCity"),
        makeRow(Kind::Fahrenheit, "fahrenheit"),
        makeRow(Kind::OffSwitch, "finderAsFolder"),
        colourRow("finderColor", QColor::fromRgbF(1.0f, 0.8f, 0.15f)),
        makeRow(Kind::OffSwitch, "awakeButton"),
        makeRow(Kind::OffSwitch, "clockSecondZone"),
        makeRow(Kind::Text, "secondZone"),
        makeRow(Kind::OffSwitch, "centerIcons"),
        makeRow(Kind::OffSwitch, "autoHide"),
        makeRow(Kind::OffSwitch, "barTop"),
        makeRow(Kind::OffSwitch, "winNumbers"),
        makeRow(Kind::OffSwitch, "middleClick"),
        makeRow(Kind::OffSwitch, "taskView"),
        makeRow(Kind::OffSwitch, "searchBox"),
        makeRow(Kind::OffSwitch, "startRecent"),
        makeRow(Kind::OnSwitch, "calculator"),
        makeRow(Kind::OffSwitch, "quickSettings"),
        makeRow(Kind::List, "startPins"),
        makeRow(Kind::OnSwitch, "runDialog"),
        makeRow(Kind::OnSwitch, "startWebSearch"),
        makeRow(Kind::OnSwitch, "dragHover"),
        makeRow(Kind::OnSwitch, "workspaces", "workspacesEnabled"),
        makeRow(Kind::OnSwitch, "taskManager"),
        makeRow(Kind::Integer, "searchEngine"),
        makeRow(Kind::Integer, "keyLayout"),
        makeRow(Kind::OnSwitch, "winKeyStart"),
        makeRow(Kind::List, "appOrder"),
    };
    return rows;
}

const QList<Setting>& Settings::switcherTable()
{
    static const QList<Setting> rows = [] {
        QList<Setting> list = {
            choiceRow("swDesktops", 1, 2),
            choiceRow("swScreens", 0, 2),
            choiceRow("swMinimized", 1, 3),
            choiceRow("swHidden", 0, 3),
            choiceRow("swFullScreen", 0, 3),
            choiceRow("swNoWindow", 0, 2),
            choiceRow("swOrder", 0, 4),
            choiceRow("swStyle", 0, 3),
            choiceRow("swSize", 3, 4),
            choiceRow("swTheme", 0, 3),
            choiceRow("swLabel", 0, 3),
            makeRow(Kind::OffSwitch, "swStay"),
            makeRow(Kind::OnSwitch, "swPause"),
            makeRow(Kind::OffSwitch, "swPeek"),
            makeRow(Kind::OffSwitch, "swHover"),
            makeRow(Kind::List, "swPassApps"),
            makeRow(Kind::List, "swLeftOut"),
            makeRow(Kind::OnSwitch, "swAppShortcut"),
            makeRow(Kind::OffSwitch, "swShortcut3"),
        };
        list[15].defaultList
            = { QStringLiteral("com.microsoft.rdc.macos"), QStringLiteral("com.parallels.desktop.console"),
                  QStringLiteral("com.vmware.fusion"), QStringLiteral("org.virtualbox.app.VirtualBoxVM"),
                  QStringLiteral("com.utmapp.UTM"), QStringLiteral("com.citrix.receiver.icaviewer.mac"),
                  QStringLiteral("com.vmware.horizon"), QStringLiteral("com.omnissa.horizon.client.mac"),
                  QStringLiteral("com.amazon.workspaces"), QStringLiteral("com.teamviewer.TeamViewer"),
                  QStringLiteral("com.apple.ScreenSharing"), QStringLiteral("com.realvnc.vncviewer"),
                  QStringLiteral("com.p5sys.jump.mac.viewer"), QStringLiteral("com.philandro.anydesk") };
        // Each key slot: its preset key (the slot's own by default, 3 a custom key), the custom key's
        // code and name, and the windows it lists.
        const int scopes[] = { 0, 1, 3 };
        for (int slot = 0; slot < 3; ++slot) {
            const QByteArray n = QByteArray::number(slot);
            list.append(choiceRow(("swKey" + n).constData(), slot, 4));
            list.append(makeRow(Kind::KeyCode, ("swKeyCode" + n).constData()));
            list.append(makeRow(Kind::Text, ("swKeyName" + n).constData()));
            list.append(choiceRow(("swScope" + n).constData(), scopes[slot], 5));
        }
        return list;
    }();
    return rows;
}

const QList<Setting>& Settings::barStateTable()
{
    static const QList<Setting> rows = {
        makeRow(Kind::List, "pins", "pinnedFolders"),
        makeRow(Kind::BoolOnly, "alwaysOn"),
    };
    return rows;
}

const Setting* Settings::setting(const QString& name)
{
    static const QHash<QString, const Setting*> byName = [] {
        QHash<QString, const Setting*> map;
        for (const QList<Setting>* rows : { &table(), &switcherTable(), &barStateTable() }) {
            for (const Setting& s : *rows) {
                map.insert(s.name, &s);
            }
        }
        return map;
    }();
    return byName.value(name);
}

const Setting& Settings::row(const QString& name)
{
    const Setting* s = setting(name);
    if (!s) {
        qFatal("Settings: no setting called %s", qPrintable(name));
    }
    return *s;
}

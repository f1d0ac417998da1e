/*
 * Turns the bar's window list into the entries of the snap-assist menu. Windows are split by
 * screen, keeping their order within each group, and the snapped screen's group is written first.
 */
#include "main/snap/snap_assist.h"

#include "main/core/localization.h"

std::optional<SnapAssistPlan> SnapAssistPlan::make(const QList<WinItemRef>& windows, SnapZone zone,
    int screen, const AxElement& excluding, const QList<SnapScreen>& screens)
{
    QList<WinItemRef> here, elsewhere;
    for (const WinItemRef& item : windows) {
        if (!item || item->el == excluding) {
            continue;
        }
        // A window without a known frame counts as being on screen 0.
        const int itemScreen = item->frame ? SnapGeometry::screenIndex(*item->frame, screens) : 0;
        (itemScreen == screen ? here : elsewhere).append(item);
    }
    if (here.isEmpty() && elsewhere.isEmpty()) {
        return std::nullopt;
    }

    SnapAssistPlan plan;
    // zone is the half still to be filled; anything but left reads as right.
    plan.heading = zone == SnapZone::left ? L(QStringLiteral("Fill the left half with…"))
                                          : L(QStringLiteral("Fill the right half with…"));
    const auto add = [&plan](const WinItemRef& item, bool separatorBefore) {
        Entry entry;
        entry.el = item->el;
        const QString appName = item->app ? item->app->localizedName().value_or(QString()) : QString();
        entry.title = appName + QStringLiteral(": ") + item->title;
        const QImage icon = item->app ? item->app->icon() : QImage();
        if (!icon.isNull()) {
            entry.icon = icon.scaled(18, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        entry.separatorBefore = separatorBefore;
        plan.entries.append(entry);
    };
    for (const WinItemRef& item : here) {
        add(item, false);
    }
    for (qsizetype i = 0; i < elsewhere.size(); ++i) {
        // Only the first window from elsewhere gets the separator, and none does when the menu
        // would start with it.
        add(elsewhere[i], i == 0 && !here.isEmpty());
    }
    return plan;
}

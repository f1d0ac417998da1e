/*
 * Turns plain status values into what the tray buttons show: a symbol name, a title, a tooltip and
 * whether the button is hidden. The functions keep no state between calls and draw nothing
 * themselves. Processor use takes two steps: cpuPercent makes a percentage from a pair of tick
 * readings, and meters sets such a figure beside the memory one, together with the key that tells
 * two meter texts apart.
 */
#include "main/bar/tray/tray_look.h"

#include "main/core/localization.h"

#include <cmath>

namespace TrayLook {

int roundPercent(double value)
{
    return int(std::round(value));
}

TrayButtonLook network(NetworkPath path)
{
    // Wi-Fi is tested first, so it wins whatever online says; the slashed symbol needs both to be
    // false.
    if (path.onWifi) {
        return { QStringLiteral("wifi"), {}, L(QStringLiteral("Connected to Wi-Fi")) };
    }
    if (path.online) {
        return { QStringLiteral("network"), {}, L(QStringLiteral("Connected (not Wi-Fi)")) };
    }
    return { QStringLiteral("wifi.slash"), {}, L(QStringLiteral("Not connected")) };
}

TrayButtonLook volume(VolumeState state)
{
    TrayButtonLook look;
    if (!state.available) {
        // No sound server: not a volume of 0 %, and nothing to turn.
        look.symbol = QStringLiteral("speaker.slash");
        look.toolTip = L(QStringLiteral("No sound output"));
        return look;
    }
    // Levels 1 to 33 show one wave, 34 to 66 two, and 67 up three. Level 0 shares the muted
    // symbol, but the tooltip below still gives it as a volume unless muted is set.
    if (state.muted || state.level == 0) {
        look.symbol = QStringLiteral("speaker.slash.fill");
    } else if (state.level < 34) {
        look.symbol = QStringLiteral("speaker.wave.1.fill");
    } else if (state.level < 67) {
        look.symbol = QStringLiteral("speaker.wave.2.fill");
    } else {
        look.symbol = QStringLiteral("speaker.wave.3.fill");
    }
    look.toolTip = state.muted ? L(QStringLiteral("Muted"))
                               : LF(QStringLiteral("Volume %@%%"), QString::number(state.level));
    return look;
}

TrayButtonLook battery(const std::optional<BatteryInfo>& info, bool shown)
{
    TrayButtonLook look;
    if (!info) {
        look.hidden = true;
        return look;
    }
    look.hidden = !shown;
    const int p = info->percent;
    // Picks the nearest quarter, since the symbols come in steps of 25: 62 gives 50 and 63 gives
    // 75. The title and tooltip keep the exact figure.
    const int step = p >= 88 ? 100 : p >= 63 ? 75 : p >= 38 ? 50 : p >= 13 ? 25 : 0;
    look.symbol = info->charging ? QStringLiteral("battery.100percent.bolt")
                                 : QStringLiteral("battery.%1percent").arg(step);
    look.title = QStringLiteral(" %1%").arg(p);
    look.toolTip = QStringLiteral("%1%").arg(p);
    if (info->charging) {
        look.toolTip += QStringLiteral(", ") + L(QStringLiteral("charging"));
    } else if (info->plugged) {
        look.toolTip += QStringLiteral(", ") + L(QStringLiteral("plugged in"));
    }
    return look;
}

TrayButtonLook awake(bool on)
{
    if (on) {
        return { QStringLiteral("cup.and.saucer.fill"), {},
            L(QStringLiteral("Always on: your Mac won't sleep or dim. Click to turn off.")) };
    }
    return { QStringLiteral("cup.and.saucer"), {},
        L(QStringLiteral("Click to keep your Mac always on (no sleep or dimming)")) };
}

std::optional<int> cpuPercent(CpuTicks previous, CpuTicks now)
{
    // Tested before the subtractions below, so neither difference can be negative.
    if (now.total < previous.total || now.busy < previous.busy) {
        return std::nullopt;
    }
    // Also keeps the division below from having a zero divisor.
    if (now.total == previous.total) {
        return 0;
    }
    const double busy = double(now.busy - previous.busy);
    const double total = double(now.total - previous.total);
    // From busy 100 of 400 to busy 130 of 500 is 30 of 100 ticks, so 30. The cap holds the result
    // at 100 when busy grew by more than total.
    return roundPercent(std::min(busy, total) / total * 100.0);
}

QString meterKey(int cpu, int memory)
{
    return QString::number(cpu) + QLatin1Char('|') + QString::number(memory);
}

MeterLook meters(int cpu, int memory)
{
    MeterLook look;
    look.key = meterKey(cpu, memory);
    look.title = QStringLiteral("CPU %1%\nMEM %2%").arg(cpu).arg(memory);
    look.toolTip
        = LF(QStringLiteral("CPU %@%% · Memory %@%% used"), QString::number(cpu), QString::number(memory))
        + QStringLiteral("\n") + L(QStringLiteral("Click to open Activity Monitor (Task Manager)"));
    return look;
}

} // namespace TrayLook

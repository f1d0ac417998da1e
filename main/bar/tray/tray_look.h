#pragma once

#include "platform/port/sound_output.h"
#include "platform/port/system_status.h"

#include <QString>

#include <optional>

// What one tray button shows: a symbol by name (drawn from the icon theme), a title beside it, a
// tooltip, and whether it is hidden.
struct TrayButtonLook {
    QString symbol;
    QString title;
    QString toolTip;
    bool hidden = false;
    friend bool operator==(const TrayButtonLook&, const TrayButtonLook&) = default;
};

// The meter text and the key that decides whether it must be drawn again.
struct MeterLook {
    QString key;
    QString title;
    QString toolTip;
};

namespace TrayLook {

TrayButtonLook network(NetworkPath path);
TrayButtonLook volume(VolumeState state);
// Hidden without a battery, or when the user hid it (shown is the trayBattery setting).
TrayButtonLook battery(const std::optional<BatteryInfo>& info, bool shown);
TrayButtonLook awake(bool on);
// Processor use between two readings, in percent; 0 when no tick elapsed. Nothing when the counters
// went backwards (reset), which is no measurement.
std::optional<int> cpuPercent(CpuTicks previous, CpuTicks now);
MeterLook meters(int cpu, int memory);
// The meters' key alone: "cpu|memory".
QString meterKey(int cpu, int memory);
// Rounds to the nearest integer, halves away from zero.
int roundPercent(double value);

} // namespace TrayLook

#pragma once

#include "platform/plist/regular_file.h"
#include "platform/port/system_status.h"

#include <QString>

// Processor, memory and battery from the kernel's files: /proc/stat, /proc/meminfo and
// /sys/class/power_supply, under root ("/" on a real machine, a fixture tree in tests).
class LinuxSystemStatus final : public SystemStatus {
public:
    explicit LinuxSystemStatus(QString root = QStringLiteral("/"));
    std::optional<CpuTicks> cpuTicks() override;
    int memoryPercent() override;
    std::optional<BatteryInfo> batteryInfo() override;

private:
    QString m_root;
    // Read every 2 s by the meters: kept open.
    KeptFile m_stat;
    KeptFile m_meminfo;
};

// Network links from /sys/class/net under root, for machines without NetworkManager: online when
// a link other than loopback is up, on Wi-Fi when such a link is wireless.
NetworkPath sysfsNetworkPath(const QString& root);

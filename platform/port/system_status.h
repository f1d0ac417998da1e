#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// Processor tick counters since boot; they only grow until the counters are reset.
struct CpuTicks {
    quint64 busy = 0;
    quint64 total = 0;
    friend bool operator==(const CpuTicks&, const CpuTicks&) = default;
};

// The machine's own battery (not a mouse's or a phone's).
struct BatteryInfo {
    int percent = 0;
    bool charging = false;
    bool plugged = false; // on mains power
    friend bool operator==(const BatteryInfo&, const BatteryInfo&) = default;
};

// How the machine reaches the network.
struct NetworkPath {
    bool online = false;
    bool onWifi = false;
    friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

// The readings the tray shows. Every call is synchronous and cheap (files of the kernel).
class SystemStatus {
public:
    virtual ~SystemStatus() = default;
    // Nothing when the counters cannot be read.
    virtual std::optional<CpuTicks> cpuTicks() = 0;
    // Memory in use as a percentage of physical memory; 0 when it cannot be read.
    virtual int memoryPercent() = 0;
    // Nothing when the machine has no battery of its own.
    virtual std::optional<BatteryInfo> batteryInfo() = 0;
};

// Reports of the network path, one watch per tray.
class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;
};

class Network {
public:
    virtual ~Network() = default;
    // Calls handler on the main queue with the path soon after the start and at every change,
    // until the returned watch is destroyed.
    virtual std::unique_ptr<NetworkWatch> watch(std::function<void(NetworkPath)> handler) = 0;
    // Whether the Wi-Fi radio is on, as last heard (never waits); nothing when the machine has no
    // Wi-Fi that can be switched, or the network service has not answered.
    virtual std::optional<bool> wifiEnabled() = 0;
    virtual void setWifiEnabled(bool on) = 0;
};

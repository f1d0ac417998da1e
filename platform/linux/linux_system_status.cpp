/*
 * Turns the text of kernel files under a root folder into processor ticks, memory use, battery
 * state and network state. Processor and memory readings go through two file members whose paths
 * are fixed at construction, while battery and network readings list their folder anew on every
 * call. The helpers trim text and parse numbers, giving nothing for text that is not a number, so
 * that callers can try another source or report no reading.
 */
#include "linux_system_status.h"

#include "platform/plist/regular_file.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Kernel files report a size of 4096 or 0: what is there is read, as for any file a program may
// have put in place (the root is a fake tree in tests).
QByteArray readFile(const QString& path)
{
    return readRegularFile(path, 1 << 20).bytes;
}

// The number after "Name:" at the start of line, in kB; none where the line says something else.
std::optional<qint64> meminfoValue(QByteArrayView line, QByteArrayView name)
{
    // The name is matched at the start and includes its colon, so "Cached:" does not also count a
    // "SwapCached:" line.
    if (!line.startsWith(name)) {
        return std::nullopt;
    }
    line = line.sliced(name.size()).trimmed();
    const qsizetype space = line.indexOf(' ');
    bool ok = false;
    const qint64 kb = (space < 0 ? line : line.first(space)).toLongLong(&ok);
    return ok ? std::optional<qint64>(kb) : std::nullopt;
}

QByteArray readTrimmed(const QString& path)
{
    return readFile(path).trimmed();
}

// Empty or non-numeric text gives nothing, so it cannot be mistaken for a real reading of 0.
std::optional<qint64> readNumber(const QString& path)
{
    bool ok = false;
    const qint64 n = readTrimmed(path).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

LinuxSystemStatus::LinuxSystemStatus(QString root)
    : m_root(std::move(root))
    , m_stat(m_root + QStringLiteral("/proc/stat"), 1 << 20)
    , m_meminfo(m_root + QStringLiteral("/proc/meminfo"), 1 << 20)
{
}

std::optional<CpuTicks> LinuxSystemStatus::cpuTicks()
{
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice": guest time is already
    // counted in user and nice. Waiting for input or output is idle time.
    const QByteArray stat = m_stat.read();
    const int end = stat.indexOf('\n');
    // The "cpu" line has two spaces after its name; simplified() folds them, or an empty field
    // would shift every counter by one.
    const QList<QByteArray> fields = stat.left(end < 0 ? stat.size() : end).simplified().split(' ');
    // Four counters are required; later ones that are absent stay 0 in values.
    if (fields.size() < 5 || fields[0] != "cpu") {
        return std::nullopt;
    }
    quint64 values[8] = {};
    // Stopping at eight leaves out guest and guest_nice, which would otherwise be counted twice.
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        bool ok = false;
        values[i] = fields[i + 1].toULongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // "cpu 10 0 5 80 5 0 0 0" gives busy 15 and total 100. Both count up from boot, so a current
    // load needs the difference between two readings.
    const quint64 busy = values[0] + values[1] + values[2] + values[5] + values[6] + values[7];
    return CpuTicks { busy, busy + values[3] + values[4] };
}

int LinuxSystemStatus::memoryPercent()
{
    qint64 total = -1;
    qint64 available = -1;
    qint64 freeish = 0; // MemFree + Buffers + Cached, for kernels before MemAvailable
    const QByteArray text = m_meminfo.read();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView line = QByteArrayView(text).sliced(at, end - at);
        at = end + 1;
        if (const auto kb = meminfoValue(line, "MemTotal:")) {
            total = *kb;
        } else if (const auto kb = meminfoValue(line, "MemAvailable:")) {
            available = *kb;
        } else if (const auto kb = meminfoValue(line, "MemFree:")) {
            freeish += *kb;
        } else if (const auto kb = meminfoValue(line, "Buffers:")) {
            freeish += *kb;
        } else if (const auto kb = meminfoValue(line, "Cached:")) {
            freeish += *kb;
        }
    }
    // Without a usable MemTotal the result is 0, which also keeps the division below from dividing
    // by zero.
    if (total <= 0) {
        return 0;
    }
    // With total 16000 and available 4000, used is 12000 and the result 75.
    const qint64 used = total - (available >= 0 ? available : freeish);
    return int(std::lround(std::clamp(double(used) / double(total), 0.0, 1.0) * 100.0));
}

std::optional<BatteryInfo> LinuxSystemStatus::batteryInfo()
{
    const QString folder = m_root + QStringLiteral("/sys/class/power_supply");
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    bool mainsOnline = false;
    bool mainsKnown = false;
    // Mains supplies are gathered in a pass of their own, because a battery may sort before them
    // and the second pass returns at the first usable battery.
    for (const QString& name : names) {
        const QString dir = folder + QLatin1Char('/') + name;
        if (readTrimmed(dir + QStringLiteral("/type")) == "Mains") {
            mainsKnown = true;
            mainsOnline = mainsOnline || readTrimmed(dir + QStringLiteral("/online")) == "1";
        }
    }
    for (const QString& name : names) {
        const QString dir = folder + QLatin1Char('/') + name;
        // A mouse's or headset's battery has the scope "Device"; the machine's own has none or
        // "System".
        if (readTrimmed(dir + QStringLiteral("/type")) != "Battery"
            || readTrimmed(dir + QStringLiteral("/scope")) == "Device"
            || readTrimmed(dir + QStringLiteral("/present")) == "0") {
            continue;
        }
        std::optional<double> percent;
        // The first pair with both numbers and a positive full value wins: 30 of 40 gives 75.
        for (const auto& [now, full] :
            { std::pair { "energy_now", "energy_full" }, { "charge_now", "charge_full" } }) {
            const auto n = readNumber(dir + QLatin1Char('/') + QLatin1String(now));
            const auto f = readNumber(dir + QLatin1Char('/') + QLatin1String(full));
            if (n && f && *f > 0) {
                percent = double(*n) / double(*f) * 100.0;
                break;
            }
        }
        if (!percent) {
            if (auto c = readNumber(dir + QStringLiteral("/capacity"))) {
                percent = double(*c);
            }
        }
        // A battery without any level is passed over, so a later one can still be reported.
        if (!percent) {
            continue;
        }
        const QByteArray status = readTrimmed(dir + QStringLiteral("/status"));
        BatteryInfo info;
        info.percent = int(std::lround(std::clamp(*percent, 0.0, 100.0)));
        info.charging = status == "Charging";
        // Without a mains entry the status decides: "Full" counts as plugged, "Discharging" or an
        // empty status does not.
        info.plugged = mainsKnown ? mainsOnline : (status != "Discharging" && !status.isEmpty());
        return info;
    }
    return std::nullopt;
}

NetworkPath sysfsNetworkPath(const QString& root)
{
    NetworkPath path;
    const QString folder = root + QStringLiteral("/sys/class/net");
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = folder + QLatin1Char('/') + name;
        if (name == QLatin1String("lo") || readTrimmed(dir + QStringLiteral("/operstate")) != "up") {
            continue;
        }
        // The loop goes on after the first link that is up, since a later one may be the wireless
        // one.
        path.online = true;
        if (QFileInfo(dir + QStringLiteral("/wireless")).isDir()) {
            path.onWifi = true;
        }
    }
    return path;
}

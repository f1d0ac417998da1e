#include "lifecycle_ports.h"

#include "linux_distributed_notifications.h"
#include "linux_other_copies.h"
#include "linux_stop_signals.h"
#include "platform/port/platform.h"
#include "session_bus.h"

void addLifecyclePorts(Platform& platform, const QString& lockPath)
{
    static LinuxOtherCopies copies(lockPath);
    static LinuxStopSignals signals;
    // Lives as long as the bus, and follows it when it comes back.
    static LinuxDistributedNotifications* distributed = [] {
        auto* center = new LinuxDistributedNotifications(SessionBusKeeper::shared().connection());
        SessionBusKeeper::shared().onReconnect(
            center, [center](QDBusConnection bus) { center->setBus(bus); });
        return center;
    }();
    platform.otherCopies = lockPath.isEmpty() ? nullptr : &copies;
    platform.stopSignals = &signals;
    platform.distributedNotifications = distributed;
}

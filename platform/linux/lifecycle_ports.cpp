#include "lifecycle_ports.h"

#include "linux_distributed_notifications.h"
#include "linux_other_copies.h"
#include "linux_stop_signals.h"
#include "platform/port/platform.h"

void addLifecyclePorts(Platform& platform, const QString& lockPath)
{
    static LinuxOtherCopies copies(lockPath);
    static LinuxStopSignals signals;
    static LinuxDistributedNotifications* distributed
        = new LinuxDistributedNotifications; // lives as long as the bus
    platform.otherCopies = lockPath.isEmpty() ? nullptr : &copies;
    platform.stopSignals = &signals;
    platform.distributedNotifications = distributed;
}

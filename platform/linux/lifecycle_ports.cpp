#include "lifecycle_ports.h"

#include "linux_distributed_notifications.h"
#include "linux_other_copies.h"
#include "linux_stop_signals.h"
#include "platform/port/platform.h"
#include "platform/port/process_memory.h"
#include "session_bus.h"

#include <malloc.h>

namespace {

// glibc keeps what a program frees for its next allocations; start-up frees a good deal at once.
class GlibcMemory final : public ProcessMemory {
public:
    void releaseFree() override { malloc_trim(0); }
};

} // namespace

void addLifecyclePorts(Platform& platform, const QString& lockPath)
{
    static LinuxOtherCopies copies(lockPath);
    static LinuxStopSignals signals;
    static GlibcMemory memory;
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
    platform.processMemory = &memory;
}

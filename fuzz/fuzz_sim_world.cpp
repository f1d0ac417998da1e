// World files of the simulated desktop (MALVORY_SIM_WORLD names any file): the loader on any text.
#include "platform/sim/sim_desktop.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sim_world";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SimDesktop sim;
    QString error;
    sim.loadWorldText(bytes, QStringLiteral("/nonexistent/world.json"), &error);
    return 0;
}

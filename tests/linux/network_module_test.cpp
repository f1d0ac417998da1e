/*
 * Exercises the network module, a shared library loaded at run time, from three sides: requests
 * through LinuxHttp when the library cannot be used, the choice of its default path, and real
 * transfers against a loopback server. Answers come by callback from the event loop, never inside
 * the call that asks, so the tests start a request and then pump until its result is there. Where
 * something must not happen, they pump on for a while before they check.
 */
#include "bar/loopback_http.h"
#include "platform/linux/linux_http.h"
#include "platform/linux/network_module.h"
#include "ui_watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

namespace {

// Qt Core's own file: a library without the module's factory (not the C library's, whose calls the
// sanitizers' runtime in the program stands in for).
QString libraryWithoutFactory()
{
    // dladdr finds the loaded file that contains an address, so a Qt Core function leads to the
    // copy of the library in use, wherever it is installed.
    Dl_info where {};
    ::dladdr(reinterpret_cast<void*>(&qVersion), &where);
    return QString::fromLocal8Bit(where.dli_fname);
}

// One way for the module to be unusable. The path is a function because the temporary directory
// exists only while a test runs, whereas the parameters are made before.
struct ModuleFault {
    const char* name;
    std::function<QString(const QTemporaryDir&)> path;
    const char* why; // in the answer's error after the module's name
};

class UnloadableModule : public ::testing::TestWithParam<ModuleFault> { };

} // namespace

// Without a module every request is still answered, later, with why; the main loop never waits.
TEST_P(UnloadableModule, EveryRequestEndsWithTheLoadError)
{
    const ModuleFault& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = c.path(dir);
    UiWatchdog dog;
    LinuxHttp http(path);
    std::optional<HttpReply> first;
    int firstCalls = 0;
    http.get(QUrl(QStringLiteral("http://127.0.0.1:9/first")), [&](const HttpReply& r) {
        first = r;
        ++firstCalls;
    });
    EXPECT_FALSE(first.has_value()); // never inside get()
    bool cancelledCalled = false;
    const HttpRequestId cancelled = http.get(
        QUrl(QStringLiteral("http://127.0.0.1:9/second")), [&](const HttpReply&) { cancelledCalled = true; });
    // Cancelled before the event loop has run again: the failure still due for this request must
    // be dropped, while the first request keeps its own.
    http.cancel(cancelled);
    ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
    // The condition is never true, so the loop runs for the full limit; a second call for the
    // first request, or a late one for the cancelled request, would show here.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_FALSE(cancelledCalled);
    // No HTTP answer was received, so there is no status to report; the reason is in the error
    // alone.
    EXPECT_EQ(first->status, 0);
    EXPECT_FALSE(first->succeeded());
    EXPECT_TRUE(first->error.startsWith(QStringLiteral("Malvory's network module could not be loaded: ")))
        << first->error.toStdString();
    EXPECT_TRUE(first->error.contains(path)) << first->error.toStdString();
    EXPECT_TRUE(first->error.contains(QString::fromUtf8(c.why))) << first->error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(NetworkModule, UnloadableModule,
    ::testing::Values(
        ModuleFault { "Missing",
            [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("libmalvory-network.so")); },
            "No such file or directory" },
        ModuleFault { "NotALibrary",
            [](const QTemporaryDir& d) {
                const QString path = d.filePath(QStringLiteral("libmalvory-network.so"));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // 4096 times 'x' lacks the ELF magic at the start, so the file opens but is
                // rejected for its content, unlike the missing one.
                file.write(QByteArray(4096, 'x'));
                return path;
            },
            "invalid ELF header" },
        ModuleFault { "WithoutTheFactory", [](const QTemporaryDir&) { return libraryWithoutFactory(); },
            "malvory_network_make" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkModule, AnInstalledProgramLoadsOnlyTheModuleBesideIt)
{
    // The module's path follows from the program's: bin/malvory under the prefix gives
    // lib/malvory/libmalvory-network.so under the same prefix. Neither file exists yet, so the
    // first check rests on the path alone.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString program = prefix.filePath(QStringLiteral("bin/malvory"));
    const QString besideIt = prefix.filePath(QStringLiteral("lib/malvory/libmalvory-network.so"));
    // An installed program without its module is told of that one, never given the build tree's.
    EXPECT_EQ(NetworkModule::defaultPath(program), besideIt);
    // A program of the build tree (this test program) without one beside it takes the tree's.
    const QString built = NetworkModule::defaultPath(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QFileInfo(built).isFile()) << built.toStdString();
    EXPECT_EQ(QFileInfo(built).fileName(), QStringLiteral("libmalvory-network.so"));

    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("lib/malvory")));
    // An empty file will do, as only the returned path is compared. The answer must be the same
    // with and without the file.
    QFile installed(besideIt);
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    EXPECT_EQ(NetworkModule::defaultPath(program), besideIt);
}

namespace {

// The module found the program's way, and a loopback server.
class NetworkModuleTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        QString error;
        access = NetworkModule::make({}, &owner, &error);
        // A fatal failure in SetUp keeps the test body from running, so the tests use access
        // without checking it.
        ASSERT_TRUE(access) << error.toStdString();
    }
    QUrl at(const char* path) const { return QUrl(server.base().toString() + QString::fromUtf8(path)); }

    LoopbackHttp server;
    // Members are destroyed in reverse order: access goes before the owner it was made with, and
    // the server after both.
    QObject owner;
    std::unique_ptr<NetworkAccess> access;
    QByteArray body;
    std::optional<NetworkEnd> end;
    NetworkAccess::Callbacks callbacks()
    {
        // Chunks are appended, so body holds one whole answer only if a single transfer reports at
        // a time and body is cleared between two.
        return { [this](const QByteArray& c) { body += c; }, [this](const NetworkEnd& e) { end = e; } };
    }
};

} // namespace

TEST_F(NetworkModuleTransfer, BodyComesInChunksThenTheEnd)
{
    const QByteArray big(300000, 'b');
    server.route(QStringLiteral("/big"), { 200, big });
    server.route(QStringLiteral("/gone"), { 404, "not here" });
    NetworkGet get;
    get.url = at("/big");
    get.userAgent = QStringLiteral("Malvory test");
    // The handle has to be kept until the end has come: dropping it stops the transfer without a
    // callback, as AbortedOrDroppedTransfersCallNothing shows.
    const auto transfer = access->get(get, callbacks());
    EXPECT_FALSE(end.has_value()); // never inside get()
    ASSERT_TRUE(pumpUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end->status, 200);
    EXPECT_EQ(end->error, QString());
    EXPECT_EQ(body, big);

    // An error status: the answer and its body, with Qt's error beside it.
    body.clear();
    // Left set, it would let the next wait pass at once, with the first transfer's 200 in place of
    // the 404.
    end.reset();
    get.url = at("/gone");
    const auto gone = access->get(get, callbacks());
    ASSERT_TRUE(pumpUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end->status, 404);
    EXPECT_FALSE(end->error.isEmpty());
    EXPECT_FALSE(end->timedOut);
    EXPECT_EQ(body, QByteArray("not here"));
}

TEST_F(NetworkModuleTransfer, LongerBodyThanAllowedEndsWithAnErrorAndIsNotHandedOn)
{
    server.route(QStringLiteral("/feed"), { 200, QByteArray(100000, 'f') });
    NetworkGet get;
    get.url = at("/feed");
    get.maxBytes = 1000;
    const auto transfer = access->get(get, callbacks());
    ASSERT_TRUE(pumpUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end->error, QStringLiteral("The answer is longer than 1000 bytes."));
    // The server offers 100000 bytes against a limit of 1000. Some chunks may have been handed on
    // before the limit was hit, but together they must not exceed it.
    EXPECT_LE(body.size(), 1000);
}

TEST_F(NetworkModuleTransfer, AbortedOrDroppedTransfersCallNothing)
{
    server.route(QStringLiteral("/never"), { 200, {}, true });
    server.route(QStringLiteral("/big"), { 200, QByteArray(300000, 'b') });
    NetworkGet get;
    get.url = at("/never");
    auto aborted = access->get(get, callbacks());
    auto dropped = access->get(get, callbacks());
    // Both requests must have reached the server first, so that transfers under way are stopped
    // and not ones yet to be sent.
    ASSERT_TRUE(pumpUntil([&] { return server.targets().size() == 2; }));
    aborted->abort();
    dropped.reset();

    // Stopped from inside its own chunk callback, the handle destroyed there.
    get.url = at("/big");
    std::unique_ptr<NetworkTransfer> selfStopped;
    int chunks = 0;
    bool ended = false;
    // Relies on get() returning before the first chunk. A chunk delivered inside get() would reset
    // a pointer that is still empty, and the assignment afterwards would keep the transfer alive.
    selfStopped = access->get(get,
        { [&](const QByteArray&) {
             ++chunks;
             selfStopped.reset();
         },
            [&](const NetworkEnd&) { ended = true; } });
    ASSERT_TRUE(pumpUntil([&] { return chunks > 0; }));
    // Time for the rest of the 300000 bytes, or an end, to arrive wrongly after the handle is
    // gone.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(chunks, 1);
    EXPECT_FALSE(ended);
    // The aborted and the dropped transfer share this member through callbacks(), so it being
    // empty shows that neither reported an end.
    EXPECT_FALSE(end.has_value());
}

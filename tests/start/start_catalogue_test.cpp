#include "bar/bar_test_support.h"
#include "main/start/start_controller.h"
#include "platform/x11/desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// The Start menu over the catalogue of desktop entries, read in the background, on the simulated
// desktop's clock.
struct StartCatalogueTest : SimBarTest {
    QTemporaryDir tmp;
    std::unique_ptr<XdgCatalogue> catalogue;

    ~StartCatalogueTest() override
    {
        // The bars, deleted from the event loop, give their observers back first.
        manager.reset();
        flushDeletes();
        catalogue.reset();
        // Recent-use searches run on the pool and read this desktop's ports.
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    QString folder() const { return tmp.path() + QStringLiteral("/applications"); }
    void install(const QString& name) const
    {
        QDir().mkpath(folder());
        QFile f(folder() + u'/' + name + QStringLiteral(".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n")
                    .arg(name, tmp.path() + QStringLiteral("/icon.png"))
                    .toUtf8());
    }
    QStringList titles(StartController* start) const
    {
        QStringList out;
        for (const StartResult& r : start->results()) {
            out.append(r.title);
        }
        return out;
    }
};

} // namespace

// An open menu fills in when the catalogue it shows changes: what the menu shows before the first
// read arrives, and after an install. The rows come with their icons, and typed text searches them.
TEST_F(StartCatalogueTest, AnOpenMenuFillsInWhenTheCatalogueChanges)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    icon.save(tmp.path() + QStringLiteral("/icon.png"));
    QDir().mkpath(folder());
    catalogue = std::make_unique<XdgCatalogue>(nullptr, QStringList { folder() });
    sim.platform().appCatalogue = catalogue.get();
    catalogue->follow(sim.scheduler());
    startBars();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->loaded(); }, 10000));
    StartController* start = manager->primary()->startCtl();
    start->toggle();
    ASSERT_TRUE(start->panel()->isVisible());
    EXPECT_EQ(titles(start), QStringList { QStringLiteral("All apps") });

    for (const char* name : { "Mail", "Calendar", "Notes" }) {
        install(QString::fromLatin1(name));
    }
    // The watches report on their own time; the settling is on the shell's clock.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (sim.scheduler().advance(0.1), titles(start).size() == 4); }, 10000));
    EXPECT_EQ(titles(start), QStringList({ "All apps", "Calendar", "Mail", "Notes" }));
    EXPECT_TRUE(start->panel()->isVisible());
    EXPECT_EQ(start->selectedRow(), 1);
    const QIcon shown = start->table()->item(1)->data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));

    QTest::keyClicks(start->search(), QStringLiteral("no"));
    EXPECT_TRUE(titles(start).contains(QStringLiteral("Notes")));
    start->close();
}

// Controls lead somewhere on this machine: Task View only where its overview is installed, and the
// pin picker offers applications as well as folders, starting in the home folder.
#include "bar_test_support.h"

#include "main/bar/pin_picker.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

struct BarTargetsTest : SimBarTest { };

TEST_F(BarTargetsTest, TaskViewShowsOnlyWhereItsOverviewIsInstalled)
{
    Settings::setTaskView(true);
    startBars();
    EXPECT_FALSE(manager->primary()->taskViewButton()->isVisibleTo(manager->primary()->panel()));

    sim.catalogue().add({ Taskbar::taskViewTarget(), QStringLiteral("Mission Control"),
        QStringLiteral("com.apple.exposelauncher") });
    manager.reset();
    flushDeletes();
    startBars();
    auto* button = qobject_cast<QPushButton*>(manager->primary()->taskViewButton());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisibleTo(manager->primary()->panel()));
    button->click();
    EXPECT_EQ(sim.catalogue().launched(), QStringList { Taskbar::taskViewTarget() });
}

// A catalogue read in the background has answered nothing yet while the bar is built: the button
// comes when the read arrives, with room made for it, and goes when its overview is removed.
TEST_F(BarTargetsTest, TaskViewFollowsTheCatalogueWhenItsReadArrives)
{
    Settings::setTaskView(true);
    sim.catalogue().add({ Taskbar::taskViewTarget(), QStringLiteral("Mission Control"),
        QStringLiteral("com.apple.exposelauncher") });
    sim.catalogue().readLater();
    startBars();
    Taskbar* bar = manager->primary();
    QWidget* button = bar->taskViewButton();
    EXPECT_FALSE(button->isVisibleTo(bar->panel()));
    const int pinsBefore = bar->pins()->mapTo(bar->panel(), QPoint()).x();

    sim.catalogue().arrive();
    EXPECT_TRUE(button->isVisibleTo(bar->panel()));
    // What follows it on the bar moved over instead of lying under it.
    const int buttonRight = button->mapTo(bar->panel(), QPoint(button->width(), 0)).x();
    EXPECT_GT(bar->pins()->mapTo(bar->panel(), QPoint()).x(), pinsBefore);
    EXPECT_GE(bar->pins()->mapTo(bar->panel(), QPoint()).x(), buttonRight);

    sim.catalogue().remove(Taskbar::taskViewTarget());
    sim.catalogue().arrive();
    EXPECT_FALSE(button->isVisibleTo(bar->panel()));
    EXPECT_EQ(bar->pins()->mapTo(bar->panel(), QPoint()).x(), pinsBefore);
}

TEST_F(BarTargetsTest, ThePinPickerOffersFoldersAndApplicationsFromTheHomeFolder)
{
    QTemporaryDir apps;
    const QString editor = apps.filePath(QStringLiteral("Editor.app"));
    {
        // An application that is a file, as a Linux desktop entry is.
        QFile f(editor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    sim.catalogue().add({ editor, QStringLiteral("Editor"), QStringLiteral("org.example.Editor") });
    QTemporaryDir home;
    const QString docs = home.filePath(QStringLiteral("Documents"));
    QDir().mkpath(docs);
    const QString note = home.filePath(QStringLiteral("note.txt"));
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    PinPicker picker(&sim.catalogue());
    EXPECT_EQ(QDir(picker.directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    EXPECT_TRUE(picker.sidebarUrls().contains(QUrl::fromLocalFile(QDir::homePath())));
    EXPECT_TRUE(picker.sidebarUrls().contains(QUrl::fromLocalFile(apps.path())));

    struct Case {
        const char* what;
        QString chosen;
        bool pins;
    };
    for (const Case& c : { Case { "a folder", docs, true }, Case { "an application file", editor, true },
             Case { "a document", note, false } }) {
        SCOPED_TRACE(c.what);
        picker.setResult(QDialog::Rejected);
        picker.setDirectory(QFileInfo(c.chosen).absolutePath());
        picker.selectFile(QFileInfo(c.chosen).fileName());
        EXPECT_EQ(picker.pinnable(), c.pins ? QStringList { c.chosen } : QStringList());
        picker.accept();
        EXPECT_EQ(picker.result(), c.pins ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace

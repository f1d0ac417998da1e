#include "main/app/entry.h"
#include "main/core/localization.h"
#include "main/settings/settings_box.h"
#include "main/settings/settings_window.h"
#include "main/start/shortcuts_window.h"
#include "platform/sim/sim_desktop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The Mac's words a Linux user must not meet, as whole words where a longer word may hold them.
struct MacWord {
    const char* pattern;
};
const MacWord kMacWords[] = {
    { R"(\bMac\b)" },
    { R"(\bGlobe\b)" },
    { R"(\bOption\b)" },
    { R"(\bCommand\b)" },
    { R"(\bFinder\b)" },
    { R"(Control\s*\+\s*Option)" },
    { R"(hidden apps)" },
    { R"(Malvory\.app)" },
    { R"(Win\+I\b)" },
    { R"(Win\+\.)" },
    { R"(Win \+ I\b)" },
    { R"(Win \+ \.)" },
    { R"(System Settings\s*→)" },
    { R"(Privacy & Security)" },
};

// The text of the run of adjacent string literals at from (spaces and line breaks between them),
// with the escapes the code uses; nothing when no literal starts there.
std::optional<QString> literalRun(const QString& source, qsizetype from)
{
    QString text;
    bool any = false;
    qsizetype i = from;
    for (;;) {
        while (i < source.size() && source.at(i).isSpace()) {
            ++i;
        }
        if (i >= source.size() || source.at(i) != u'"') {
            break;
        }
        any = true;
        for (++i; i < source.size() && source.at(i) != u'"'; ++i) {
            if (source.at(i) == u'\\' && i + 1 < source.size()) {
                ++i;
                text += source.at(i) == u'n' ? QChar(u'\n') : source.at(i);
            } else {
                text += source.at(i);
            }
        }
        ++i;
    }
    return any ? std::optional<QString>(text) : std::nullopt;
}

// Every literal text the program's code passes to L or LF.
QStringList keysInCode()
{
    const QString main = QStringLiteral(MALVORY_SOURCE_RESOURCES "/../main");
    static const QRegularExpression call(
        QStringLiteral(R"((?<![\w:])LF?\(\s*(?:QStringLiteral\(|QString::fromUtf8\(|u8)?)"));
    QStringList keys;
    QDirIterator files(
        main, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString source = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(source); it.hasNext();) {
            if (const auto key = literalRun(source, it.next().capturedEnd())) {
                keys << *key;
            }
        }
    }
    return keys;
}

// The texts the settings window shows on its widgets once every tab has been built.
QStringList windowTexts()
{
    QStringList texts;
    SettingsWindow window;
    window.show(QStringLiteral("Look"));
    QTabWidget* tabs = window.tabView();
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        texts << tabs->tabText(i);
    }
    for (QWidget* w : window.window()->findChildren<QWidget*>()) {
        texts << w->toolTip() << w->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            for (int k = 0; k < box->count(); ++k) {
                texts << box->itemText(k);
            }
        }
    }
    window.window()->close();
    return texts;
}

} // namespace

// Every text the Linux build shows names this desktop's keys and programs, not the Mac's: the
// strings tables and the code's texts as L resolves them here, the settings pages and window, and
// the help.
TEST(LinuxWords, NoShownTextNamesTheMacsThings)
{
    SimDesktop sim;
    sim.install();
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
    QStringList shown;
    const auto english
        = Loc::readStringsFile(QStringLiteral(MALVORY_SOURCE_RESOURCES "/en.lproj/Localizable.strings"));
    ASSERT_TRUE(english);
    const QStringList codeKeys = keysInCode();
    ASSERT_GT(codeKeys.size(), 100) << "the code's texts were not found";
    for (const QString& key : english->keys + codeKeys) {
        shown << L(key);
    }
    for (const auto* page : { &SettingsPages::look(), &SettingsPages::features(), &SettingsPages::keyboard(),
             &SettingsPages::more() }) {
        for (const PageItem& item : *page) {
            shown << L(item.text) << L(item.help);
        }
    }
    shown << L(SettingsPages::layoutNote()) << Entry::helpText() << windowTexts();
    // The keyboard-shortcuts sheet, as it lists the keys the shortcut table acts on here.
    QTextDocument sheet;
    ShortcutsWindow::fill(sheet, ShortcutsWindow::groups());
    shown << sheet.toPlainText().split(u'\n');

    for (const MacWord& word : kMacWords) {
        const QRegularExpression pattern(QString::fromUtf8(word.pattern));
        for (const QString& text : shown) {
            EXPECT_FALSE(pattern.match(text).hasMatch()) << word.pattern << " in: " << text.toStdString();
        }
    }
}

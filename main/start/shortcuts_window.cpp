/*
 * Builds the text of the keyboard-shortcuts sheet and shows it in one reusable window. The data
 * runs one way: the switcher's preferences and the shortcut table's targets decide which rows
 * exist, groups() collects them under translated titles, fill() writes them into a text document,
 * and show() puts that document on screen. Nothing is kept between showings but the window, so
 * each showing reads the settings, the translations and the palette again. groups() and fill() do
 * not touch the window and can be called without it.
 */
#include "main/start/shortcuts_window.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/input/shortcut_pack.h"
#include "main/switch/switcher_prefs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

using Row = ShortcutsWindow::Row;
using Group = ShortcutsWindow::Group;

// The key of a switcher slot as written on a keyboard: the preset keys by their caps, a recorded
// key by the name it was recorded under.
QString slotKey(int slot)
{
    // The order must follow the values of Choice::SlotKey, since the enumerator itself is the
    // index below.
    static const QStringList caps { QStringLiteral("Tab"), QStringLiteral("`"), QStringLiteral("\\") };
    const Choice::SlotKey k = SwitcherPrefs::key(slot);
    // The custom case is taken out before the lookup because it has no entry in caps. A further
    // preset key needs its cap added to the list, or at() is asked for an index past the end.
    return k == Choice::SlotKey::custom ? SwitcherPrefs::customName(slot) : caps.at(int(k));
}

// The scope a slot switches within, as a whole translated sentence rather than one put together
// from parts, so that a translation can order its words freely. A scope without a case of its own
// gets the general wording.
QString scopeText(Choice::Scope scope)
{
    switch (scope) {
    case Choice::Scope::frontApp:
        return L(QStringLiteral("Switch between the windows of the app in front"));
    case Choice::Scope::otherApps:
        return L(QStringLiteral("Switch between the windows of other apps"));
    case Choice::Scope::thisDesktop:
        return L(QStringLiteral("Switch between the windows on this desktop"));
    case Choice::Scope::thisScreen:
        return L(QStringLiteral("Switch between the windows on this screen"));
    default:
        return L(QStringLiteral("Switch between windows"));
    }
}

// The key text stays as given, while the description is looked up through L(). Changing the
// English wording therefore also changes the key that a translation is found by.
Row row(const QString& key, const char* description)
{
    return { key, L(QString::fromUtf8(description)) };
}

// A key text that is words rather than key caps, translated as the descriptions are.
Row wordsRow(const char* key, const char* description)
{
    return { L(QString::fromUtf8(key)), L(QString::fromUtf8(description)) };
}

// One row for each slot that is on, in slot order, then the fixed row for keeping the switcher
// open. With slots 0 and 2 on, that makes three rows: slot 0, slot 2 and the Ctrl row.
QList<Row> switcherRows()
{
    QList<Row> rows;
    for (int slot = 0; slot < 3; ++slot) {
        if (SwitcherPrefs::slotOn(slot)) {
            // The key and the scope are read from the same slot, so a row describes one working
            // chord.
            rows << Row { QStringLiteral("Alt + ") + slotKey(slot), scopeText(SwitcherPrefs::scope(slot)) };
        }
    }
    // Ctrl with the first slot's key keeps the switcher open (the first slot is always on).
    rows << row(
        QStringLiteral("Ctrl + Alt + ") + slotKey(0), "Open the switcher and keep it open until you pick");
    return rows;
}

} // namespace

ShortcutsWindow& ShortcutsWindow::shared()
{
    static ShortcutsWindow instance;
    return instance;
}

QList<Group> ShortcutsWindow::groups()
{
    // The switcher's rows head the group because they are the start of the list that the fixed
    // chords are appended to.
    QList<Row> windows = switcherRows();
    windows
        << row(QStringLiteral("Win + D"), "Show the desktop")
        << row(QStringLiteral("Win + Left / Right"), "Snap the window to that half")
        << row(QStringLiteral("Win + Up"), "Maximise the window")
        << row(QStringLiteral("Win + Down"), "Minimise the window")
        << row(QStringLiteral("Alt + F4"), "Close the window")
        // The rows' texts are strings-table keys, in the design's words; Linux.strings gives this desktop's.
        << row(QStringLiteral("Alt + Left / Right"), "Back and forward in browsers and Finder")
        << wordsRow("Shake a window", "Minimise all the others")
        << wordsRow("Double click title bar", "Maximise, restore or minimise (a setting)")
        << row(QStringLiteral("Ctrl + wheel"), "Zoom in and out");
    // Only the keys the shortcut table acts on here: a desktop without a settings tool or an emoji
    // picker leaves Win+I and Win+"." to the applications.
    QList<Row> system { row(QStringLiteral("Win + L"), "Lock the Mac") };
    // The table's targets are asked on each call, so the row is there just when the chord has
    // something to open.
    if (ShortcutPack::targets().openSettings) {
        system << row(QStringLiteral("Win + I"), "Open System Settings");
    }
    if (ShortcutPack::targets().emojiPicker) {
        system << row(QStringLiteral("Win + ."), "Emoji picker");
    }
    // Appended after the optional rows, so these two stay last whichever of the others are
    // present.
    system << row(QStringLiteral("Ctrl + Shift + Esc"), "Task Manager")
           << row(QStringLiteral("F5"), "Refresh");
    // The order here is the order on the sheet. Titles are translated in place, and the two lists
    // made above are put in where their groups belong.
    return {
        { L(QStringLiteral("Start and search")),
            { row(QStringLiteral("Win"), "Open Start"),
                wordsRow("Win, then type", "Search apps, files and the web"),
                row(QStringLiteral("Win + R"), "Run an app, folder or web address"),
                row(QStringLiteral("Win + E"), "Open Finder (File Explorer)"),
                row(QStringLiteral("Win + 1 … 9"), "Open the 1st to 9th app on the bar") } },
        { L(QStringLiteral("Windows")), windows },
        { L(QStringLiteral("While Alt + Tab is open")),
            { row(QStringLiteral("Tab / Shift + Tab"), "Next or previous window"),
                wordsRow("Arrow keys", "Move across and between rows"),
                wordsRow("Let go of Alt, or Enter", "Switch to the window"),
                row(QStringLiteral("Esc"), "Cancel"), row(QStringLiteral("W"), "Close the window"),
                row(QStringLiteral("M"), "Minimise or restore it"),
                row(QStringLiteral("F"), "Full screen on or off"),
                row(QStringLiteral("H"), "Hide or show its app"), row(QStringLiteral("Q"), "Quit its app"),
                row(QStringLiteral("1 … 9"), "Switch straight to that window"),
                row(QStringLiteral("Shift + Left / Right"), "Switch and snap the window to that half"),
                row(QStringLiteral("Shift + Up"), "Switch and maximise the window"),
                wordsRow("S, then type",
                    "Search windows, and apps that aren't open (stays open until Enter or Esc)") } },
        { L(QStringLiteral("Copy, paste and capture")),
            { row(QStringLiteral("Ctrl + C / X / V"), "Copy, cut, paste"),
                row(QStringLiteral("Win + V"), "Clipboard history"),
                row(QStringLiteral("Print Screen"), "Snip part of the screen (copied for pasting)"),
                row(QStringLiteral("Win + Shift + S"), "Snip part of the screen"),
                row(QStringLiteral("Ctrl + Shift + V"), "Paste as plain text"),
                row(QStringLiteral("Ctrl + Z / Y"), "Undo, redo") } },
        { L(QStringLiteral("Typing")),
            { row(QStringLiteral("Home / End"), "Start or end of the line"),
                row(QStringLiteral("Ctrl + Home / End"), "Top or bottom of the document"),
                row(QStringLiteral("Ctrl + Left / Right"), "Jump one word"),
                row(QStringLiteral("Ctrl + Backspace"), "Delete one word") } },
        // A strings-table key, in the design's words; Linux.strings gives this desktop's.
        { L(QStringLiteral("Finder (File Explorer)")),
            { row(QStringLiteral("Enter"), "Open"), row(QStringLiteral("F2"), "Rename"),
                row(QStringLiteral("Delete"), "Move to Trash"), row(QStringLiteral("Backspace"), "Go back"),
                row(QStringLiteral("Ctrl + X, then Ctrl + V"), "Move a file") } },
        { L(QStringLiteral("System")), system },
    };
}

// Writes the whole sheet through one cursor that stays at the end of the document. Each line is a
// text block of its own, with the key and its description as two runs of different format in it.
void ShortcutsWindow::fill(QTextDocument& document, const QList<Group>& groups)
{
    // Makes a refill replace the old text instead of adding to it, and leaves the single empty
    // block that the first line goes into.
    document.clear();
    // Formats hold fixed colours, not palette roles, so a changed palette shows only after the
    // next fill.
    const QPalette palette = QGuiApplication::palette();
    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignLeft);
    // Each row has one tab between key and description; this stop at 210 is what lines the
    // descriptions up in a column.
    paragraph.setTabPositions({ QTextOption::Tab(210, QTextOption::LeftTab) });
    paragraph.setBottomMargin(5);

    QTextCharFormat title;
    QFont titleFont = QApplication::font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    title.setFont(titleFont);
    title.setForeground(palette.color(QPalette::WindowText));

    QTextCharFormat key;
    QFont keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keyFont.setPointSizeF(13);
    keyFont.setWeight(QFont::DemiBold);
    key.setFont(keyFont);
    key.setForeground(palette.color(QPalette::WindowText));

    QTextCharFormat description;
    QFont plain = QApplication::font();
    plain.setPointSizeF(13);
    description.setFont(plain);
    description.setForeground(palette.color(QPalette::PlaceholderText));

    QTextCursor cursor(&document);
    bool first = true;
    // Starts a line. The cleared document already has one block, so the first call only formats
    // that one; inserting there would leave an empty line at the top.
    auto line = [&] {
        if (!first) {
            cursor.insertBlock(paragraph);
        }
        cursor.setBlockFormat(paragraph);
        first = false;
    };
    for (const Group& group : groups) {
        if (!first) {
            // The block started here gets no text, and the next call starts the title's own. Two
            // groups of two and one rows give title, row, row, empty, title, row: six blocks
            // before the footer.
            line(); // the empty line before every group but the first
        }
        line();
        cursor.insertText(group.title, title);
        for (const Row& r : group.rows) {
            line();
            // Plain text: a recorded key's name is shown as it was recorded.
            cursor.insertText(r.key + QLatin1Char('\t'), key);
            cursor.insertText(r.description, description);
        }
    }
    // An empty line, then the footer.
    cursor.insertBlock(QTextBlockFormat());
    // The default block format drops the tab stop and bottom margin of the rows, which the wrapped
    // footer has no use for.
    cursor.insertBlock(QTextBlockFormat());
    QTextCharFormat footer;
    QFont small = QApplication::font();
    small.setPointSizeF(11);
    footer.setFont(small);
    QColor faint = palette.color(QPalette::PlaceholderText);
    // Sixty per cent opacity sets the footer back behind the descriptions, which use the same
    // colour in full.
    faint.setAlphaF(0.6);
    footer.setForeground(faint);
    cursor.insertText(
        L(QStringLiteral("Win and Alt are the keys in the Windows positions when a Windows keyboard "
                         "layout is chosen in Settings → Keyboard. Each group can be switched off in "
                         "Settings.")),
        footer);
}

void ShortcutsWindow::show()
{
    // The pointer is a QPointer, so a window destroyed elsewhere reads as null here and is built
    // again.
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setWindowTitle(L(QStringLiteral("Malvory Keyboard Shortcuts")));
        // Closing only hides the window; the next show finds it with the size the user gave it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* view = new QTextEdit(window);
        view->setReadOnly(true);
        view->setFrameShape(QFrame::NoFrame);
        view->viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        view->document()->setDocumentMargin(0);
        view->setContentsMargins(18, 16, 18, 16);
        // The view is not kept in a member. This name is how the lookup below finds it on each
        // call, so both must change together.
        view->setObjectName(QStringLiteral("shortcutsText"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->resize(560, 620);
        m_window = window;
    }
    auto* view = m_window->findChild<QTextEdit*>(QStringLiteral("shortcutsText"));
    // Filled on every call, not just after building, so switcher keys changed since the last
    // showing appear.
    fill(*view->document(), groups());
    presentCentred(m_window);
}

/*
 * Builds the settings window from page tables and turns what the user does in it into calls that
 * store settings. The window is made on demand by build(), which show() and fitLines() call first.
 * Each control takes its starting value from the store and is connected so that a change goes
 * straight to SettingsEdits, with no apply step. Where one edit alters another setting as a side
 * effect, the control showing that other setting is corrected with its signals blocked. A restore
 * replaces the stored settings and drops the whole window, so the next show() builds new controls
 * from the new values. Dialogs and shell actions are replaceable functions, tested before they are
 * called.
 */
#include "main/settings/settings_window.h"

#include "main/core/localization.h"
#include "main/core/panel_window.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/key_remap.h"
#include "main/settings/settings_backup.h"
#include "main/settings/settings_rows.h"
#include "main/settings/switcher_pane.h"
#include "main/settings/updates.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/file_actions.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/settings_store.h"
#include "platform/port/utility_apps.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Settings::Id;
using K = PageItem::Kind;

namespace {

// The window's content, in points.
constexpr int contentWidth = 760;
// Both sizes are upper limits: build() starts with them and fitToScreen() may cut them, down to
// 200 in either direction.
constexpr int contentHeight = 900;
// Qt's check boxes stand taller than the design's, and "Features" has 32 of them: closer together
// there, so that the page fits without scrolling.
constexpr int featuresSpacing = 2;
// Sliders of fractions move in thousandths.
constexpr int fractionSteps = 1000;

// The page's labels stand in a column at least this wide.
constexpr int labelWidth = 150;

QSlider* slider(const QString& name, double min, double max, double value, double scale)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(int(std::lround(min * scale)), int(std::lround(max * scale)));
    s->setValue(int(std::lround(std::clamp(value, min, max) * scale)));
    s->setFixedWidth(230);
    return s;
}

// The title is English and localised here, while the identifier becomes the object name unchanged.
// The width is measured with the reduced font and the localised text, so both have to be settled
// before it is fixed.
QPushButton* smallButton(const QString& title, const QString& identifier)
{
    auto* b = new QPushButton(L(title));
    b->setObjectName(identifier);
    QFont font = b->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    b->setFont(font);
    // As narrow as the title allows, like a small rounded button.
    b->setFixedWidth(QFontMetrics(font).horizontalAdvance(b->text()) + 16);
    return b;
}

} // namespace

// Gives one report line on whether a page fits. The width has 16 units of tolerance: with 760
// available, 776 passes and 777 is too wide. The height has none, and it is compared before the
// fractions are cut for printing, so 870.4 in 870 reads "needs 870 of 870 TOO TALL". When the
// width is fine the last field is empty and the line ends in a space. The fails pointer may be
// null.
QString fitLine(
    const QString& label, double width, double height, double contentWidth, double contentHeight, bool* fails)
{
    const qint64 h = qint64(height);
    const qint64 H = qint64(contentHeight);
    const bool tall = height > contentHeight;
    const bool wide = width > contentWidth + 16;
    if (fails) {
        *fails = tall || wide;
    }
    const QString last
        = wide ? QStringLiteral("TOO WIDE %1 of %2").arg(qint64(width)).arg(qint64(contentWidth)) : QString();
    return QStringList { label, QStringLiteral("needs"), QString::number(h), QStringLiteral("of"),
        QString::number(H), tall ? QStringLiteral("TOO TALL") : QStringLiteral("ok"), last }
        .join(u' ');
}

// Made at the first call and never deleted, so no widget is destroyed while statics are torn down
// after the application object has gone.
SettingsWindow& SettingsWindow::shared()
{
    static SettingsWindow* instance = new SettingsWindow;
    return *instance;
}

// Fills in the standard dialogs. They are plain function members, so a caller can put others in
// their place; a path function returns no value when the user cancels, and the code that asked
// then stops without a message.
SettingsWindow::SettingsWindow()
{
    dialogs.savePath = [](QWidget* parent, const QString& proposed) -> std::optional<QString> {
        // Qt's own dialog: a desktop portal's would have the UI thread wait on another process.
        const QString path = QFileDialog::getSaveFileName(parent, L(QStringLiteral("Back up settings…")),
            QDir::home().filePath(proposed), QString(), nullptr, QFileDialog::DontUseNativeDialog);
        // Qt reports a cancelled dialog as an empty path.
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    dialogs.openPath = [](QWidget* parent) -> std::optional<QString> {
        const QString path
            = QFileDialog::getOpenFileName(parent, L(QStringLiteral("Restore settings…")), QDir::homePath(),
                L(QStringLiteral("Property lists (*.plist)")), nullptr, QFileDialog::DontUseNativeDialog);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    // The title serves as both the window title and the main text. exec() runs its own event loop,
    // so the caller goes on only after the user has closed the box.
    dialogs.problem = [](QWidget* parent, const QString& title, const QString& detail) {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
        box.setInformativeText(detail);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
}

SettingsWindow::~SettingsWindow() = default;

// The parent is null before the window is built and after drop(); the message then has no parent
// window.
void SettingsWindow::problem(const QString& title, const QString& detail)
{
    if (dialogs.problem) {
        dialogs.problem(m_window.get(), title, detail);
    }
}

// Called after an edit has already turned smallBar off in the store. The signals are blocked
// because toggled would otherwise run SettingsEdits::toggle(), storing the value a second time and
// posting another change.
void SettingsWindow::untickSmallBar()
{
    if (!m_window) {
        return;
    }
    // Every page, also those not on screen, so the box never contradicts the stored value.
    for (QCheckBox* box : m_window->findChildren<QCheckBox*>(QStringLiteral("smallBar"))) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
}

// Shared by the colour dialog and the quick colour buttons, so the well is repainted here and not
// by whoever picked the colour. barColour() sits in the condition's initialiser and therefore runs
// even when there is no strength slider.
void SettingsWindow::pickBarColour(const QColor& colour)
{
    if (m_colourWell) {
        m_colourWell->setColour(colour);
    }
    if (auto raised = SettingsEdits::barColour(colour); raised && m_strength) {
        // barColour() has already stored the raised strength, so the slider is only moved to
        // match: from a stored 0.02 it goes to 1.0, position 1000. Unblocked, valueChanged would
        // store it again.
        const QSignalBlocker quiet(m_strength.data());
        m_strength->setValue(int(*raised * fractionSteps));
    }
}

// finderColour() is the left operand on purpose: the colour is stored whether or not a window
// exists. When it says that it turned fileManagerAsFolder on, the boxes of that name are ticked
// quietly, since the store already holds the new value.
void SettingsWindow::pickFileManagerColour(const QColor& colour)
{
    if (m_finderWell) {
        m_finderWell->setColour(colour);
    }
    if (SettingsEdits::finderColour(colour) && m_window) {
        for (QCheckBox* box : m_window->findChildren<QCheckBox*>(QStringLiteral("fileManagerAsFolder"))) {
            const QSignalBlocker quiet(box);
            box->setChecked(true);
        }
    }
}

// Makes the control that a page item names, chosen by comparing the name with each known one.
// Every branch sets the stored value before it connects the change signal, or uses a signal that
// only the user's action sends, so building a page does not write settings. The new widget has no
// parent yet; the page's layout takes it over. A name that matches nothing gives an empty widget,
// which keeps the rest of the page intact.
QWidget* SettingsWindow::control(const PageItem& item)
{
    const QString& c = item.control;
    auto well
        = [this](const QString& name, const QColor& colour, void (SettingsWindow::*pick)(const QColor&)) {
              auto* button = new ColourWell(colour);
              button->setObjectName(name);
              QPointer<ColourWell> guard(button);
              connect(button, &QPushButton::clicked, button, [this, guard, pick] {
                  if (!guard) {
                      return;
                  }
                  // Starts from the colour the well holds at the click, not the one it had when
                  // the page was built.
                  auto* dialog = new QColorDialog(guard->colour(), guard->window());
                  // open() returns at once, so no code here is left to delete the dialog. It
                  // deletes itself on closing, or goes with the window that is its parent.
                  dialog->setAttribute(Qt::WA_DeleteOnClose);
                  dialog->setOption(QColorDialog::DontUseNativeDialog);
                  connect(dialog, &QColorDialog::colorSelected, this,
                      [this, pick](const QColor& chosen) { (this->*pick)(chosen); });
                  dialog->open();
              });
              return button;
          };
    // Lays out one button for each preset, after an optional leading widget. The English preset
    // name is both the title to localise and the object name.
    auto presets = [this](const QList<std::pair<QString, QColor>>& list,
                       void (SettingsWindow::*pick)(const QColor&), QWidget* first) {
        auto* strip = new QWidget;
        auto* layout = new QHBoxLayout(strip);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (first) {
            layout->addWidget(first);
        }
        for (const auto& [name, colour] : list) {
            QPushButton* b = smallButton(name, name);
            // A copy, because the list is a temporary that is gone by the time the button is
            // clicked.
            const QColor chosen = colour;
            connect(b, &QPushButton::clicked, this, [this, pick, chosen] { (this->*pick)(chosen); });
            layout->addWidget(b);
        }
        return strip;
    };

    if (c == u"barColor") {
        ColourWell* w = well(c, Settings::barColor(), &SettingsWindow::pickBarColour);
        // Remembered so that a click on a quick colour, which is a separate control, can repaint
        // this well.
        m_colourWell = w;
        return w;
    }
    if (c == u"quickColours") {
        return presets(SettingsEdits::barPresets(), &SettingsWindow::pickBarColour, nullptr);
    }
    if (c == u"finderColor") {
        ColourWell* w = well(c, Settings::fileManagerColor(), &SettingsWindow::pickFileManagerColour);
        m_finderWell = w;
        return presets(SettingsEdits::fileManagerPresets(), &SettingsWindow::pickFileManagerColour, w);
    }
    if (c == u"colorStrength") {
        QSlider* s = slider(c, 0, 1, 0, fractionSteps);
        // Not limited on reading: a stored 3 shows the slider at its end and stays 3 until moved.
        s->setValue(int(std::lround(std::clamp(Settings::colorStrength(), 0.0, 1.0) * fractionSteps)));
        // Connected after the position is set. The other way round, building the page would store
        // the limited value, and a stored 3 would turn into 1 without the user touching the
        // slider.
        connect(s, &QSlider::valueChanged, s,
            [](int v) { SettingsEdits::colorStrength(double(v) / fractionSteps); });
        m_strength = s;
        return s;
    }
    if (c == u"strengthNote") {
        return new QLabel(L(QStringLiteral("Left = see-through blur · Right = solid colour")));
    }
    if (c == u"barHeight" || c == u"iconSize") {
        const bool height = c == u"barHeight";
        QSlider* s = height ? slider(c, 32, 64, SettingsEdits::shownBarHeight(), 1)
                            : slider(c, 18, 44, SettingsEdits::shownIconSize(), 1);
        // The small bar's state is read before the edit, because the edit itself turns smallBar
        // off and a later read would say false. While the small bar is on, the sliders show 32 and
        // 20, so moving one starts from the small size.
        connect(s, &QSlider::valueChanged, this, [this, height](int v) {
            const bool wasSmall = Settings::smallBar();
            if (height) {
                SettingsEdits::barHeight(v);
            } else {
                SettingsEdits::iconSize(v);
            }
            if (wasSmall) {
                untickSmallBar();
            }
        });
        return s;
    }
    if (c == u"opacity") {
        QSlider* s = slider(c, 0.3, 1, SettingsEdits::shownOpacity(), fractionSteps);
        connect(
            s, &QSlider::valueChanged, s, [](int v) { SettingsEdits::opacity(double(v) / fractionSteps); });
        // Only a compositor lets the desktop show through the bar; without one the slider would
        // change nothing.
        auto* strip = new QWidget;
        auto* layout = new QHBoxLayout(strip);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* why = new QLabel(L(QStringLiteral("Needs a compositor, and none runs on this desktop")));
        why->setObjectName(QStringLiteral("needsCompositor"));
        why->setForegroundRole(QPalette::PlaceholderText);
        why->setWordWrap(true);
        layout->addWidget(s);
        layout->addWidget(why, 1);
        // Holds plain pointers to the slider and the note. Both are children of strip, so the
        // function may run as long as strip exists.
        const auto follow = [s, why] {
            const bool composited = ShellLook::composited();
            s->setEnabled(composited);
            why->setVisible(!composited);
        };
        // Run once here so that the row is right when it first appears; the same function is then
        // handed to followCompositing().
        follow();
        followCompositing(strip, follow);
        return strip;
    }
    if (c == u"resetOrder") {
        auto* b = new QPushButton(L(item.text));
        b->setObjectName(c);
        connect(b, &QPushButton::clicked, b, [] { SettingsEdits::resetOrder(); });
        return b;
    }
    if (c == u"titleBarAction") {
        auto* p = new QComboBox;
        p->setObjectName(c);
        p->addItems({ L(QStringLiteral("Maximise it")), L(QStringLiteral("Minimise it")),
            L(QStringLiteral("Leave it to the window manager")) });
        p->setCurrentIndex(SettingsEdits::titleBarIndex());
        // activated is sent when the user chooses an item and not by setCurrentIndex(), so showing
        // the stored choice writes nothing. The other pop-ups use it for the same reason.
        connect(p, &QComboBox::activated, p, [](int i) { SettingsEdits::titleBarAction(i); });
        return p;
    }
    if (c == u"searchEngine") {
        auto* p = new QComboBox;
        p->setObjectName(c);
        // Without a function that supplies names the pop-up is empty: count() is 0, so even a
        // stored 0 is not below it and nothing is selected.
        p->addItems(shell.searchEngineNames ? shell.searchEngineNames() : QStringList());
        // An index that names no engine selects none.
        p->setCurrentIndex(Settings::searchEngine() < p->count() ? Settings::searchEngine() : -1);
        connect(p, &QComboBox::activated, p, [](int i) { SettingsEdits::searchEngine(i); });
        return p;
    }
    if (c == u"keyLayout") {
        auto* p = new QComboBox;
        p->setObjectName(c);
        for (KeyLayout layout : KeyLayouts::offered()) {
            p->addItem(KeyLayouts::title(layout), int(layout));
        }
        // Each item carries its layout's number as data, and the stored number is looked up there.
        // The position in the list therefore does not matter, and a stored layout that is not
        // offered gives -1, which selects nothing.
        p->setCurrentIndex(p->findData(Settings::keyLayout()));
        connect(
            p, &QComboBox::activated, p, [p](int i) { SettingsEdits::keyLayout(p->itemData(i).toInt()); });
        return p;
    }
    if (c == u"weatherCity") {
        auto* field = new QLineEdit(Settings::weatherCity());
        field->setObjectName(c);
        field->setPlaceholderText(L(QStringLiteral("Leave blank to use your location")));
        field->setFixedWidth(230);
        QPointer<QLineEdit> guard(field);
        // editingFinished comes on Return and again when the field loses focus. Comparing with the
        // stored city keeps an unchanged field from storing it again and fetching the weather for
        // nothing.
        connect(field, &QLineEdit::editingFinished, this, [this, guard] {
            if (guard && guard->text() != Settings::weatherCity()) {
                SettingsEdits::city(guard->text(), shell.refreshWeather);
            }
        });
        return field;
    }
    if (c == u"secondZone") {
        auto* p = new QComboBox;
        p->setObjectName(c);
        // The titles are in the order of zoneIds(), as the chosen index is passed on to
        // SettingsEdits::zone(), which takes it as an index into that list.
        p->addItems(SettingsEdits::zoneTitles());
        p->setCurrentIndex(SettingsEdits::zoneIndex());
        connect(p, &QComboBox::activated, p, [](int i) { SettingsEdits::zone(i); });
        return p;
    }
    if (c == u"finderSetup") {
        auto* b = new QPushButton(L(item.text));
        b->setObjectName(c);
        // The shell's function is looked up at the click, so it may be set after the page was
        // built. Until then the button does nothing.
        connect(b, &QPushButton::clicked, this, [this] {
            if (shell.setUpFileManager) {
                shell.setUpFileManager();
            }
        });
        return b;
    }
    if (c == u"keyboardSettings") {
        auto* b = new QPushButton(L(item.text));
        b->setObjectName(c);
        connect(b, &QPushButton::clicked, this, [this] { openKeyboardSettings(); });
        return b;
    }
    if (c == u"updateRow") {
        // One row for the life of the process: a rebuilt window takes the same row into its page.
        return UpdateRow::shared().view();
    }
    if (c == u"backupButtons") {
        auto* strip = new QWidget;
        auto* layout = new QHBoxLayout(strip);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* backup = new QPushButton(L(QStringLiteral("Back up settings…")));
        backup->setObjectName(QStringLiteral("backup"));
        auto* restore = new QPushButton(L(QStringLiteral("Restore settings…")));
        restore->setObjectName(QStringLiteral("restore"));
        // Later, not now: a restore drops the window whose button is on the stack.
        connect(backup, &QPushButton::clicked, this, [this] { backupSettings(); });
        connect(restore, &QPushButton::clicked, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { restoreSettings(); }, Qt::QueuedConnection);
        });
        layout->addWidget(backup);
        layout->addWidget(restore);
        layout->addStretch();
        return strip;
    }
    return new QWidget;
}

// Goes through the items twice: first to find how wide the label column must be, then to create
// the widgets in page order. The width has to be known before the first row is made, because each
// row fixes its label to it.
QWidget* SettingsWindow::buildPage(const QList<PageItem>& items, int spacing)
{
    QStringList labels;
    for (const PageItem& item : items) {
        if (item.kind == K::Row) {
            labels << item.text;
        }
    }
    // Labels of Row items alone count here. With a least width of 150, a widest label of 180 gives
    // a column of 181, and one of 300 is held at 225 and wraps.
    const int column = SettingsRows::labelColumn(labels, labelWidth);
    const auto labelledRow = [column](const QString& text, QWidget* control) {
        return SettingsRows::labelledRow(text, control, column);
    };
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (const PageItem& item : items) {
        switch (item.kind) {
        case K::Header:
            stack->addWidget(SettingsRows::sectionHeader(item.text), 0, Qt::AlignLeft);
            break;
        case K::Check:
        case K::RowCheck: {
            // Check and RowCheck items must carry an id; it is read here without a test.
            const Id id = *item.id;
            auto* box = new WrappingCheckBox(L(item.text));
            // The setting's own name is the object name. untickSmallBar() and
            // pickFileManagerColour() find their boxes by it, so another name here would leave
            // those boxes showing an old state.
            box->setObjectName(Settings::row(id).name);
            box->setChecked(SettingsBox::value(id));
            if (!item.help.isEmpty()) {
                box->setToolTip(L(item.help));
            }
            // Connected after setChecked(), so that ticking the box to match the store does not
            // count as the user's change.
            connect(box, &QCheckBox::toggled, box, [id](bool on) { SettingsEdits::toggle(id, on); });
            stack->addWidget(item.kind == K::Check ? static_cast<QWidget*>(box) : labelledRow(QString(), box),
                0, Qt::AlignLeft);
            break;
        }
        case K::Row:
            stack->addWidget(labelledRow(item.text, control(item)), 0, Qt::AlignLeft);
            break;
        case K::Button:
            // resetOrder gets an empty label so that it lines up with the labelled controls above
            // it; the other buttons start at the page's left edge.
            stack->addWidget(
                item.control == u"resetOrder" ? labelledRow(QString(), control(item)) : control(item), 0,
                Qt::AlignLeft);
            break;
        case K::Custom:
            stack->addWidget(control(item), 0, Qt::AlignLeft);
            break;
        case K::Note: {
            auto* note = new QLabel(L(item.text));
            note->setWordWrap(true);
            note->setTextFormat(Qt::PlainText);
            // Wrapped at 480 points and as tall as that makes it: the page is held at its own size.
            note->setFixedWidth(480);
            note->setMinimumHeight(note->heightForWidth(480));
            stack->addWidget(note, 0, Qt::AlignLeft);
            break;
        }
        }
    }
    return page;
}

namespace {

// The title and the path are UTF-8 text to localise. The target is the word openSetup() acts on,
// and it also names the row's button; several rows share one target, so a button's object name is
// not unique on this page.
struct SetupRow {
    const char* title;
    const char* path;
    const char* target;
};

// The recommended settings of the desktop and the file manager that the shell cannot change itself.
const SetupRow setupRows[] = {
    { "Minimize windows into the app icon", "Settings → Window Manager", "wm-settings" },
    { "Tap to click", "Settings → Mouse and Touchpad → Tap to click", "mouse-settings" },
    { "Sleep after 20 minutes", "Settings → Power Manager → Display", "power-settings" },
    { "Search the current folder", "File manager → Edit → Preferences", "files-settings" },
    { "Path bar", "File manager → View → Location Selector", "files" },
    { "Status bar", "File manager → View → Statusbar", "files" },
    { "Folders above files", "File manager → Edit → Preferences → Display", "files-settings" },
    { "Show file extensions", "File manager → Edit → Preferences → Display", "files-settings" },
    { "New windows open Home", "File manager → Edit → Preferences", "files-settings" },
};

std::optional<QString> settingsTool()
{
    UtilityApps* apps = platform().utilityApps;
    return apps ? apps->counterpart(UtilityApp::systemSettings) : std::nullopt;
}

// The installed tool for a settings row's job (or the keyboard button's). The settings manager
// stands in only where it carries that job's page itself; a window manager's or power manager's
// settings come with that program, or not at all.
std::optional<QString> settingsToolFor(const QString& target)
{
    UtilityApps* apps = platform().utilityApps;
    if (!apps) {
        return std::nullopt;
    }
    if (target == u"wm-settings") {
        return apps->counterpart(UtilityApp::windowManagerSettings);
    }
    if (target == u"power-settings") {
        return apps->counterpart(UtilityApp::powerSettings);
    }
    if (target == u"mouse-settings") {
        if (auto tool = apps->counterpart(UtilityApp::mouseSettings)) {
            return tool;
        }
    } else if (target == u"keyboard-settings") {
        if (auto tool = apps->counterpart(UtilityApp::keyboardSettings)) {
            return tool;
        }
    }
    // Reached by the mouse and keyboard jobs when they have no tool of their own, and by a target
    // without a case above, such as "settings".
    return settingsTool();
}

// Tells the desktop's settings from the file manager's: "settings" and "mouse-settings" are true,
// while "files" and "files-settings" are false although the latter has the same ending.
bool isSettingsTarget(const QString& target)
{
    return target == u"settings"
        || (target.endsWith(QLatin1String("-settings")) && !target.startsWith(u"files"));
}

std::optional<QString> fileManagerApp()
{
    UtilityApps* apps = platform().utilityApps;
    return apps ? apps->counterpart(UtilityApp::fileManager) : std::nullopt;
}

// The file manager's own preferences tool where it ships one as an application of its own, named
// after it ("thunar-settings" beside "thunar").
std::optional<QString> fileManagerPreferences()
{
    AppCatalogue* catalogue = platform().appCatalogue;
    const std::optional<QString> app = fileManagerApp();
    if (!catalogue || !app) {
        return std::nullopt;
    }
    const std::optional<InstalledApp> manager = catalogue->application(*app);
    // An empty identifier would make the name searched for just "-settings", which belongs to no
    // particular file manager.
    if (!manager || manager->bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    const QString wanted = manager->bundleIdentifier + QStringLiteral("-settings");
    for (const InstalledApp& candidate : catalogue->installedApplications()) {
        if (candidate.bundleIdentifier == wanted) {
            return candidate.path;
        }
    }
    return std::nullopt;
}

} // namespace

// Builds one row for each entry of setupRows, with a button, a title and the place to look.
// Nothing is stored here. Whether a tool is present is asked once, while the page is built, so a
// tool installed later shows up when the window is next rebuilt.
QWidget* SettingsWindow::setupPage()
{
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(SettingsRows::sectionHeader(QStringLiteral(
                         "Set-up checklist (changed in the desktop's settings and the file manager)")),
        0, Qt::AlignLeft);
    QFont titleFont = QApplication::font("QLabel");
    titleFont.setPointSizeF(titleFont.pointSizeF() * 12 / 13);
    titleFont.setWeight(QFont::Medium);
    // The paths line up 230 points in, or after the longest title where that is longer.
    int titleWidth = 230;
    for (const SetupRow& r : setupRows) {
        // Measured on the localised title in the font the labels get. A widest title of 251 makes
        // the column 252 for all rows, so the paths still start at one edge.
        titleWidth = std::max(
            titleWidth, QFontMetrics(titleFont).horizontalAdvance(L(QString::fromUtf8(r.title))) + 1);
    }
    for (const SetupRow& r : setupRows) {
        const QString target = QString::fromLatin1(r.target);
        // Follows the split in openSetup(): a settings target needs a tool, a file manager target
        // needs either an application or the platform's own file manager. It says that something
        // was found, not that it will start; a failed start is reported on the click.
        const bool present = isSettingsTarget(target)
            ? settingsToolFor(target).has_value()
            : (fileManagerApp().has_value() || platform().fileManager);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QPushButton* open = smallButton(QStringLiteral("Open"), target);
        open->setEnabled(present);
        connect(open, &QPushButton::clicked, this, [this, target] { openSetup(target); });
        auto* title = new QLabel(L(QString::fromUtf8(r.title)));
        title->setFont(titleFont);
        title->setFixedWidth(titleWidth);
        QString where = L(QString::fromUtf8(r.path));
        if (!present) {
            where = L(QStringLiteral("Not on this computer"));
        }
        auto* path = new QLabel(where);
        path->setObjectName(QStringLiteral("setupPath"));
        path->setForegroundRole(QPalette::PlaceholderText);
        QFont small = path->font();
        small.setPointSizeF(small.pointSizeF() * 11 / 13);
        path->setFont(small);
        layout->addWidget(open);
        layout->addWidget(title);
        layout->addWidget(path);
        layout->addStretch();
        stack->addWidget(row, 0, Qt::AlignLeft);
    }
    return page;
}

// Does nothing while a window exists, so callers may call it freely. After drop() there is none,
// and the next call creates all the table pages anew from the stored values.
void SettingsWindow::build()
{
    if (m_window) {
        return;
    }
    m_window
        = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setObjectName(QStringLiteral("MalvorySettings"));
    m_window->setWindowTitle(L(QStringLiteral("Malvory Settings")));
    m_window->setFixedSize(contentWidth, contentHeight);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Owned by the window through its layout. This pointer is only borrowed, which is why drop()
    // has to clear it.
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);

    // The order must match SettingsPages::tabNames(), because names are given to pages by index
    // below. A page moved in one list and not in the other would appear under the wrong title.
    QList<QWidget*> pages = { buildPage(SettingsPages::look(), 8),
        buildPage(SettingsPages::features(), featuresSpacing), buildPage(SettingsPages::keyboard(), 8),
        SwitcherPane::shared().view(), buildPage(SettingsPages::more(), 6), setupPage() };
    if (extraPage) {
        // Called at each build. Its page comes last and, being past the end of the names, is
        // called "Test".
        pages.append(extraPage());
    }
    const QStringList& names = SettingsPages::tabNames();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The page keeps its own size at the container's top-left corner; it scrolls where the screen
        // gives the window less than the page needs.
        auto* container = new QWidget;
        auto* holder = new QVBoxLayout(container);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(pages[i], 0, Qt::AlignLeft | Qt::AlignTop);
        holder->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(container);
        const QString name = i < names.size() ? names[i] : QStringLiteral("Test");
        // The English name stays as the object name for show() to compare with, while the tab's
        // visible text is localised. Comparing the visible text would fail in another language.
        scroll->setObjectName(name);
        m_tabs->addTab(scroll, L(name));
    }
}

// Builds if needed, selects the tab, fits the size to the screen and only then places the window,
// since centring needs the final size. A tab name that matches no page leaves the current tab
// selected. With no screen to measure, the size and the position are left as they are.
void SettingsWindow::show(const std::optional<QString>& tab)
{
    build();
    if (tab) {
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (m_tabs->widget(i)->objectName() == *tab) {
                m_tabs->setCurrentIndex(i);
            }
        }
    }
    if (const std::optional<QRect> area = fitToScreen()) {
        const QMargins edges = frameEdges();
        QRect frame(QPoint(0, 0), m_window->size().grownBy(edges));
        // On a work area 1000 high starting at 0, a window of 900 with 36 of frame is 936 high and
        // its top lands at 32. On one only 200 high the frame is 236 and the top would be -18, so
        // it is held at 0 below.
        frame.moveCenter(area->center());
        // The title bar stays in reach when even the smallest frame is taller than the work area.
        frame.moveTop(std::max(frame.top(), area->top()));
        frame.moveLeft(std::max(frame.left(), area->left()));
        // A window's position is its frame's, as Qt moves windows.
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QMargins SettingsWindow::frameEdges() const
{
    // The window manager's frame, once it has drawn one; before that, a title bar's worth.
    const QRect outer = m_window->frameGeometry(), inner = m_window->geometry();
    // The gap between the outer and the inner rectangle on each side. With the content 4 in and 32
    // down from the frame's corner, the left edge is 4 and the top edge 32.
    const QMargins drawn(inner.left() - outer.left(), inner.top() - outer.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return drawn.isNull() ? QMargins(4, 32, 4, 4) : drawn;
}

// Needs a built window. It returns the whole work area, frame included, as show() centres the
// frame in it, or nothing when there is no screen.
std::optional<QRect> SettingsWindow::fitToScreen()
{
    // The design's size is the most the window takes; a smaller screen's work area is the limit.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    const QRect area = screen->availableGeometry();
    const QMargins edges = frameEdges();
    const QSize room = area.size().shrunkBy(edges);
    // With the assumed frame of 8 by 36, a work area of 1366 by 728 leaves 1358 by 692, so the
    // window becomes 760 by 692. The lower limit of 200 keeps a size that can be used when the
    // area is tiny or the frame takes more than there is.
    m_window->setFixedSize(
        std::clamp(room.width(), 200, contentWidth), std::clamp(room.height(), 200, contentHeight));
    return area;
}

// Measures every tab against the room the tab widget gives and returns one fitLine() for each. It
// needs real layout geometry, which an unshown window does not have yet, so a hidden window is
// shown off screen for the duration and put back afterwards.
QStringList SettingsWindow::fitLines(bool* fits)
{
    build();
    QStringList lines;
    bool all = true;
    // Laid out as shown, without showing it, at the size the window has: the design's until a smaller
    // screen's work area cut it.
    const bool wasVisible = m_window->isVisible();
    if (!wasVisible) {
        m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
        m_window->show();
    }
    // Forces the pending layout now; otherwise the geometry read next could be from before the
    // window was sized.
    m_window->layout()->activate();
    // The current tab's area serves for all of them, since the pages of a tab widget share one
    // place.
    const QRect content = m_tabs->currentWidget() ? m_tabs->currentWidget()->geometry() : QRect();
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* scroll = qobject_cast<QScrollArea*>(m_tabs->widget(i));
        QWidget* container = scroll ? scroll->widget() : nullptr;
        QWidget* page = nullptr;
        if (container && container->layout() && container->layout()->count() > 0) {
            page = container->layout()->itemAt(0)->widget();
        }
        // The page as its scroll area lays it out: as wide as it asks, up to the room there is (less
        // a scroll bar's width where it is taller than the room), and as tall as that width makes
        // its wrapped texts; never narrower than its narrowest.
        QSize needed(0, 0);
        // A tab in which no page is found keeps a need of 0 by 0 and so counts as fitting.
        if (page) {
            const int least = std::max(page->minimumSizeHint().width(), page->minimumWidth());
            // The width is what the page asks for, cut to the room but not below its least. With a
            // hint of 900, a least of 400 and room for 756, the height is worked out at 756; with
            // a scroll bar of 14 it is worked out at 742.
            const auto heightAt = [&](int room) {
                const int width = std::max(least, std::min(page->sizeHint().width(), room));
                const int height
                    = page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
                return std::max(height, page->minimumHeight());
            };
            int height = heightAt(content.width());
            if (height > content.height() && scroll) {
                height = heightAt(content.width() - scroll->verticalScrollBar()->sizeHint().width());
            }
            // The width reported is the least one and not the one used for the height: a page that
            // can wrap into the room is not too wide, however wide it would like to be.
            needed = QSize(least, height);
        }
        bool fails = false;
        lines.append(fitLine(
            m_tabs->tabText(i), needed.width(), needed.height(), content.width(), content.height(), &fails));
        // No early exit, so the report has a line for each tab even after one has failed.
        all = all && !fails;
    }
    if (!wasVisible) {
        m_window->hide();
        // The attribute has to be cleared, or a later show() would keep the window off the screen.
        m_window->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    if (fits) {
        *fits = all;
    }
    return lines;
}

// Prints the report to standard output and returns whether all tabs fit. The flush gets the lines
// out even if the process ends abruptly straight afterwards.
bool SettingsWindow::fitCheck()
{
    bool fits = false;
    for (const QString& line : fitLines(&fits)) {
        std::fputs(qPrintable(line + u'\n'), stdout);
    }
    std::fflush(stdout);
    return fits;
}

void SettingsWindow::backupSettings()
{
    if (!dialogs.savePath) {
        return;
    }
    const std::optional<QString> path
        = dialogs.savePath(m_window.get(), QStringLiteral("Malvory settings.plist"));
    if (!path) {
        return;
    }
    // Read after the dialog has closed, so a setting changed while it was open is in the backup.
    const plist::Dict domain = Settings::d().dictionary();
    if (domain.isEmpty()) {
        problem(L(QStringLiteral("There are no settings to back up yet.")), QString());
        return;
    }
    // write() returns a text when it fails and nothing when it succeeds; success is silent.
    if (auto failure = SettingsBackup::write(SettingsBackup::backupOf(domain), *path)) {
        problem(L(QStringLiteral("The settings could not be backed up.")), *failure);
    }
}

// The file is read and checked before the store is touched, so a cancelled dialog or an unreadable
// file leaves the settings as they were. A successful restore replaces the lot, closes the window
// and does not open it again.
void SettingsWindow::restoreSettings()
{
    if (!dialogs.openPath) {
        return;
    }
    const std::optional<QString> path = dialogs.openPath(m_window.get());
    if (!path) {
        return;
    }
    const SettingsBackup::Read read = SettingsBackup::read(*path);
    if (!read.domain) {
        problem(L(QStringLiteral("The settings could not be restored.")), read.problem);
        return;
    }
    // Values go in as data: the store's readers hold them to their types and limits.
    Settings::d().replaceAll(*read.domain);
    Settings::d().flush();
    // The stored key layout may have changed with the rest, and storing it does not apply it.
    KeyRemap::apply();
    // The controls still show the old values. Dropping the window before the change is posted
    // means that whoever hears of it no longer finds a window with the old state.
    drop();
    SettingsEdits::postChanged();
}

void SettingsWindow::drop()
{
    if (m_window) {
        m_window->close();
        // Deleted later: the restore button that called us may still be on the stack.
        m_window.release()->deleteLater();
        // release() has already emptied m_window, so from here on the code sees no window,
        // although the widgets live until the event loop deletes them. The tab pointer is cleared
        // along with it.
        m_tabs = nullptr;
    }
}

void SettingsWindow::openKeyboardSettings()
{
    openSetup(QStringLiteral("keyboard-settings"));
}

// Tries the ways to open a target in order of preference and stops at the first that works. For
// "files-settings" these are the file manager's preferences tool, the file manager on Home, then
// the platform's own file manager; "files" skips the first. The message comes when all have
// failed. A target of neither kind does nothing.
void SettingsWindow::openSetup(const QString& target)
{
    AppCatalogue* catalogue = platform().appCatalogue;
    if (isSettingsTarget(target)) {
        const std::optional<QString> tool = settingsToolFor(target);
        // No tool, no catalogue and a failed launch end in the same message, because for the user
        // the result is the same.
        if (!tool || !catalogue || !catalogue->launch(*tool)) {
            problem(L(QStringLiteral("Not on this computer")),
                L(QStringLiteral("This computer has no settings tool for this.")));
        }
        return;
    }
    if (target == u"files" || target == u"files-settings") {
        if (target == u"files-settings") {
            if (const std::optional<QString> preferences = fileManagerPreferences();
                preferences && catalogue && catalogue->launch(*preferences)) {
                return;
            }
        }
        // In Home, not in whatever folder the shell was started from.
        const std::optional<QString> app = fileManagerApp();
        if (app && platform().fileActions && platform().fileActions->openWith({ QDir::homePath() }, *app)) {
            return;
        }
        if (platform().fileManager && platform().fileManager->showFolder(QDir::homePath())) {
            return;
        }
        problem(L(QStringLiteral("This computer has no file manager to open.")), QString());
    }
}

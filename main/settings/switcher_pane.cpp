#include "main/settings/switcher_pane.h"

#include "main/core/localization.h"
#include "main/settings/settings_rows.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// ---- Keys ----

QString SwitcherKeySlots::name(quint16 code, const QString& characters)
{
    static const QHash<quint16, const char*> named = { { 122, "F1" }, { 120, "F2" }, { 99, "F3" },
        { 118, "F4" }, { 96, "F5" }, { 97, "F6" }, { 98, "F7" }, { 100, "F8" }, { 101, "F9" }, { 109, "F10" },
        { 103, "F11" }, { 111, "F12" }, { 105, "F13" }, { 107, "F14" }, { 113, "F15" }, { 106, "F16" },
        { 64, "F17" }, { 79, "F18" }, { 80, "F19" }, { 90, "F20" }, { 115, "Home" }, { 119, "End" },
        { 116, "Page Up" }, { 121, "Page Down" }, { 71, "Clear" }, { 114, "Help" } };
    if (const char* n = named.value(code)) {
        return QString::fromLatin1(n);
    }
    const QString text = characters.trimmed().toUpper();
    const QList<uint> scalars = text.toUcs4();
    const bool printable = !text.isEmpty() && std::none_of(scalars.begin(), scalars.end(), [](uint c) {
        return c <= 32 || (c >= 0xF700 && c <= 0xF8FF);
    });
    return printable ? text : LF(QStringLiteral("Key %d"), int(code));
}

SwitcherKeySlots::Recorded SwitcherKeySlots::record(int slot, quint16 code, const QString& characters)
{
    if (code == Key::escape) {
        return Recorded::Cancelled;
    }
    if (SwitcherPrefs::reservedCodes().contains(code)) {
        return Recorded::Refused;
    }
    const qsizetype preset = SwitcherPrefs::keyCodes().indexOf(code);
    if (preset >= 0) {
        SwitcherPrefs::setKey(slot, Choice::SlotKey(preset));
        return Recorded::Preset;
    }
    SwitcherPrefs::setCustom(slot, code, name(code, characters));
    return Recorded::Custom;
}

SwitcherKeySlots::Items SwitcherKeySlots::items(int slot)
{
    Items out;
    for (const QString& preset : SwitcherPrefs::keyNames()) {
        out.titles.append(preset);
    }
    const bool custom = SwitcherPrefs::customCode(slot).has_value();
    if (custom) {
        out.titles.append(SwitcherPrefs::customName(slot));
    }
    out.titles.append(QString());
    out.titles.append(L(QStringLiteral("Choose a key…")));
    const Choice::SlotKey choice = SwitcherPrefs::key(slot);
    out.selected = choice == Choice::SlotKey::custom ? (custom ? int(choice) : slot) : int(choice);
    return out;
}

bool SwitcherKeySlots::choose(int slot, int index)
{
    const bool custom = SwitcherPrefs::customCode(slot).has_value();
    if (index < (custom ? 4 : 3)) {
        SwitcherPrefs::setKey(slot, Choice::SlotKey(index));
        return false;
    }
    return true;
}

std::optional<quint16> SwitcherKeySlots::codeOfQtKey(int qtKey)
{
    static const QHash<int, quint16> codes = [] {
        QHash<int, quint16> out;
        // A key that types a character has the Qt key of that character (capitals for letters).
        for (const Key::Row& key : Key::all) {
            if (key.text) {
                out.insert(QChar::toUpper(char32_t(quint8(key.text))), key.code);
            }
        }
        const std::pair<int, quint16> named[] = { { Qt::Key_Return, Key::returnKey },
            { Qt::Key_Tab, Key::tab }, { Qt::Key_Backtab, Key::tab }, { Qt::Key_Backspace, Key::deleteKey },
            { Qt::Key_Escape, Key::escape }, { Qt::Key_Enter, Key::keypadEnter }, { Qt::Key_F1, Key::f1 },
            { Qt::Key_F2, Key::f2 }, { Qt::Key_F3, Key::f3 }, { Qt::Key_F4, Key::f4 },
            { Qt::Key_F5, Key::f5 }, { Qt::Key_F6, Key::f6 }, { Qt::Key_F7, Key::f7 },
            { Qt::Key_F8, Key::f8 }, { Qt::Key_F9, Key::f9 }, { Qt::Key_F10, Key::f10 },
            { Qt::Key_F11, Key::f11 }, { Qt::Key_F12, Key::f12 }, { Qt::Key_F13, Key::f13 },
            { Qt::Key_F14, Key::f14 }, { Qt::Key_F15, Key::f15 }, { Qt::Key_F16, Key::f16 },
            { Qt::Key_F17, Key::f17 }, { Qt::Key_F18, Key::f18 }, { Qt::Key_F19, Key::f19 },
            { Qt::Key_F20, Key::f20 }, { Qt::Key_Home, Key::home }, { Qt::Key_End, Key::end },
            { Qt::Key_PageUp, Key::pageUp }, { Qt::Key_PageDown, Key::pageDown },
            { Qt::Key_Clear, Key::keypadClear }, { Qt::Key_Insert, Key::insert },
            { Qt::Key_Delete, Key::forwardDelete }, { Qt::Key_Left, Key::left },
            { Qt::Key_Right, Key::right }, { Qt::Key_Down, Key::down }, { Qt::Key_Up, Key::up } };
        for (const auto& [qtKey, code] : named) {
            out.insert(qtKey, code);
        }
        return out;
    }();
    auto it = codes.constFind(qtKey);
    if (it == codes.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// ---- Application lists ----

namespace {

QStringList listFor(bool passThrough)
{
    return passThrough ? SwitcherPrefs::passApps() : SwitcherPrefs::leftOut();
}

} // namespace

QList<SwitcherAppLists::Entry> SwitcherAppLists::entries(
    bool passThrough, Workspace& workspace, AppCatalogue* catalogue)
{
    const QStringList listed = listFor(passThrough);
    struct Running {
        QString name;
        QString id;
    };
    QList<Running> running;
    const qint32 own = workspace.ownPid();
    for (const AppRef& app : workspace.runningApplications()) {
        if (!app || app->activationPolicy() != ActivationPolicy::Regular || app->processIdentifier() == own) {
            continue;
        }
        const std::optional<QString> id = app->bundleIdentifier();
        if (!id || id->isEmpty()) {
            continue;
        }
        running.append({ app->localizedName().value_or(QString()), *id });
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(running.begin(), running.end(),
        [&](const Running& a, const Running& b) { return collator.compare(a.name, b.name) < 0; });

    QList<Entry> out;
    QStringList seen;
    for (const Running& app : running) {
        if (seen.contains(app.id)) {
            continue;
        }
        seen.append(app.id);
        out.append({ app.name.isEmpty() ? app.id : app.name, app.id, listed.contains(app.id), false });
    }
    const QList<InstalledApp> installed
        = catalogue ? catalogue->installedApplications() : QList<InstalledApp>();
    bool first = true;
    for (const QString& id : listed) {
        if (seen.contains(id)) {
            continue;
        }
        auto found = std::find_if(installed.begin(), installed.end(),
            [&](const InstalledApp& app) { return app.bundleIdentifier == id; });
        if (found == installed.end()) {
            continue; // not installed here: stays in the list, not in the menu
        }
        seen.append(id);
        out.append({ found->name, id, true, first && !out.isEmpty() });
        first = false;
    }
    if (out.isEmpty()) {
        out.append({ L(QStringLiteral("No apps are open")), QString(), false, false });
    }
    return out;
}

void SwitcherAppLists::toggle(bool passThrough, const QString& bundleIdentifier)
{
    QStringList list = listFor(passThrough);
    if (!list.removeOne(bundleIdentifier)) {
        list.append(bundleIdentifier);
    }
    if (passThrough) {
        SwitcherPrefs::setPassApps(list);
    } else {
        SwitcherPrefs::setLeftOut(list);
    }
}

// ---- The page ----

SwitcherPane& SwitcherPane::shared()
{
    static SwitcherPane* pane = new SwitcherPane;
    return *pane;
}

namespace {

// The page's labels stand in a column at least this wide.
constexpr int switcherLabelWidth = 190;

QComboBox* choicePopup(const QStringList& titles, int selected, std::function<void(int)> write)
{
    auto* popup = new QComboBox;
    for (const QString& t : titles) {
        popup->addItem(L(t));
    }
    popup->setCurrentIndex(selected);
    QObject::connect(popup, &QComboBox::activated, popup, [write](int index) { write(index); });
    return popup;
}

QCheckBox* checkBox(const QString& title, bool on, std::function<void(bool)> write)
{
    auto* box = new WrappingCheckBox(L(title));
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, [write](bool checked) { write(checked); });
    return box;
}

} // namespace

void SwitcherPane::fill(QComboBox* popup, int slot)
{
    const SwitcherKeySlots::Items items = SwitcherKeySlots::items(slot);
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const QString& title : items.titles) {
        if (title.isEmpty()) {
            popup->insertSeparator(popup->count());
        } else {
            popup->addItem(title);
        }
    }
    popup->setCurrentIndex(items.selected);
}

void SwitcherPane::startRecording(QComboBox* popup, int slot)
{
    stopRecording();
    {
        const QSignalBlocker quiet(popup);
        popup->clear();
        popup->addItem(L(QStringLiteral("Press a key (Esc to cancel)")));
    }
    m_recordingSlot = slot;
    m_recordingPopup = popup;
    qApp->installEventFilter(this);
}

void SwitcherPane::stopRecording()
{
    if (m_recordingSlot) {
        qApp->removeEventFilter(this);
    }
    m_recordingSlot.reset();
    m_recordingPopup = nullptr;
}

bool SwitcherPane::keyPressed(quint16 code, const QString& characters)
{
    if (!m_recordingSlot) {
        return false;
    }
    const int slot = *m_recordingSlot;
    QPointer<QComboBox> popup = m_recordingPopup;
    stopRecording();
    if (!popup) {
        return false;
    }
    if (SwitcherKeySlots::record(slot, code, characters) == SwitcherKeySlots::Recorded::Refused) {
        if (beep) {
            beep();
        } else {
            QApplication::beep();
        }
    }
    fill(popup, slot);
    return true;
}

bool SwitcherPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_recordingSlot) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
        return false; // a modifier alone is not the key
    default:
        break;
    }
    // A key without a place on the layout is refused like a reserved one (code 53 would cancel).
    const quint16 code = SwitcherKeySlots::codeOfQtKey(key->key()).value_or(Key::deleteKey);
    return keyPressed(code, key->text());
}

void SwitcherPane::showAppMenu(QPushButton* button, bool passThrough)
{
    Workspace* workspace = platform().workspace;
    if (!workspace) {
        return;
    }
    auto* menu = new QMenu(button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const SwitcherAppLists::Entry& entry :
        SwitcherAppLists::entries(passThrough, *workspace, platform().appCatalogue)) {
        if (entry.separatorBefore) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(entry.title);
        if (entry.bundleIdentifier.isEmpty()) {
            action->setEnabled(false);
            continue;
        }
        action->setCheckable(true);
        action->setChecked(entry.listed);
        const QString id = entry.bundleIdentifier;
        connect(action, &QAction::triggered, this,
            [passThrough, id] { SwitcherAppLists::toggle(passThrough, id); });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

QWidget* SwitcherPane::view()
{
    m_keyPopups.clear();
    stopRecording();

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Alt + Tab"));
    auto* stack = new QVBoxLayout(page);
    stack->setSpacing(6);
    stack->setContentsMargins(20, 12, 20, 12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    stack->addWidget(SettingsRows::sectionHeader(QStringLiteral("Shortcuts")), 0, Qt::AlignLeft);
    // "Alt +" stands in a column of its own, at least 64 points wide and as wide as its check box.
    const int altWidth = std::max(64, QCheckBox(L(QStringLiteral("Alt +"))).sizeHint().width());
    for (int slot = 0; slot < 3; ++slot) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        QWidget* first = nullptr;
        if (slot == 0) {
            first = new QLabel(L(QStringLiteral("Alt +")));
        } else {
            auto* box = new QCheckBox(L(QStringLiteral("Alt +")));
            box->setChecked(SwitcherPrefs::slotOn(slot));
            connect(box, &QCheckBox::toggled, box, [slot](bool on) { SwitcherPrefs::setSlotOn(slot, on); });
            box->setObjectName(QStringLiteral("slotOn%1").arg(slot));
            first = box;
        }
        first->setFixedWidth(altWidth);
        layout->addWidget(first);
        auto* keys = new QComboBox;
        keys->setObjectName(QStringLiteral("swKey%1").arg(slot));
        // As wide as what it shows now: the recorder's prompt, a recorded key's name.
        keys->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        fill(keys, slot);
        m_keyPopups.insert(keys, slot);
        QPointer<QComboBox> guard(keys);
        connect(keys, &QComboBox::activated, this, [this, guard, slot](int index) {
            if (!guard || !m_keyPopups.contains(guard)) {
                return;
            }
            stopRecording();
            if (SwitcherKeySlots::choose(slot, index)) {
                startRecording(guard, slot);
            }
        });
        layout->addWidget(keys);
        layout->addWidget(new QLabel(L(QStringLiteral("shows"))));
        auto* scope = new QComboBox;
        scope->addItems(SwitcherPrefs::scopeNames());
        scope->setCurrentIndex(int(SwitcherPrefs::scope(slot)));
        scope->setObjectName(QStringLiteral("swScope%1").arg(slot));
        connect(scope, &QComboBox::activated, scope,
            [slot](int index) { SwitcherPrefs::setScope(slot, Choice::Scope(index)); });
        layout->addWidget(scope);
        layout->addStretch();
        stack->addWidget(row, 0, Qt::AlignLeft);
    }

    QStringList labels = { QStringLiteral("Show windows from"), QStringLiteral("Show windows on"),
        QStringLiteral("Minimized windows"), QStringLiteral("Full screen windows"),
        QStringLiteral("Apps with no open window"), QStringLiteral("Order"), QStringLiteral("Style"),
        QStringLiteral("Size"), QStringLiteral("Colour"), QStringLiteral("Label") };
#ifndef Q_OS_LINUX
    labels << QStringLiteral("Windows of hidden apps");
#endif
    const int column = SettingsRows::labelColumn(labels, switcherLabelWidth);
    const auto switcherRow = [column](const QString& text, QWidget* control) {
        return SettingsRows::labelledRow(text, control, column);
    };
    // A choice setting's popup: its titles in the order of the choice's values.
    auto popupRow = [&]<class E>(const char* label, const char* name, const QStringList& titles, E selected,
                        void (*write)(E)) {
        QComboBox* popup = choicePopup(titles, int(selected), [write](int index) { write(E(index)); });
        popup->setObjectName(QString::fromLatin1(name));
        stack->addWidget(switcherRow(QString::fromUtf8(label), popup), 0, Qt::AlignLeft);
    };
    const QStringList showChoices
        = { QStringLiteral("Show"), QStringLiteral("Show last"), QStringLiteral("Hide") };

    stack->addWidget(SettingsRows::sectionHeader(QStringLiteral("Which windows")), 0, Qt::AlignLeft);
    popupRow("Show windows from", "swDesktops",
        { QStringLiteral("Every desktop"), QStringLiteral("This desktop only") }, SwitcherPrefs::desktops(),
        SwitcherPrefs::setDesktops);
    popupRow("Show windows on", "swScreens",
        { QStringLiteral("Every screen"), QStringLiteral("The screen I'm using") }, SwitcherPrefs::screens(),
        SwitcherPrefs::setScreens);
    popupRow("Minimized windows", "swMinimized", showChoices, SwitcherPrefs::minimized(),
        SwitcherPrefs::setMinimized);
#ifndef Q_OS_LINUX
    // X11 has no hidden applications: a rule for them would change nothing here.
    popupRow(
        "Windows of hidden apps", "swHidden", showChoices, SwitcherPrefs::hidden(), SwitcherPrefs::setHidden);
#endif
    popupRow("Full screen windows", "swFullScreen", showChoices, SwitcherPrefs::fullScreen(),
        SwitcherPrefs::setFullScreen);
    popupRow("Apps with no open window", "swNoWindow",
        { QStringLiteral("Hide"), QStringLiteral("Show last") }, SwitcherPrefs::noWindow(),
        SwitcherPrefs::setNoWindow);
    for (bool passThrough : { false, true }) {
        auto* button
            = new QPushButton(L(passThrough ? QStringLiteral("Apps that keep Alt + Tab for themselves…")
                                            : QStringLiteral("Apps to leave out…")));
        button->setObjectName(passThrough ? QStringLiteral("swPassApps") : QStringLiteral("swLeftOut"));
        QPointer<QPushButton> guard(button);
        connect(button, &QPushButton::clicked, this, [this, guard, passThrough] {
            if (guard) {
                showAppMenu(guard, passThrough);
            }
        });
        stack->addWidget(switcherRow(QString(), button), 0, Qt::AlignLeft);
    }

    stack->addWidget(SettingsRows::sectionHeader(QStringLiteral("Order and look")), 0, Qt::AlignLeft);
    popupRow("Order", "swOrder",
        { QStringLiteral("Most recently used"), QStringLiteral("Order opened"), QStringLiteral("Name"),
            QStringLiteral("Desktop") },
        SwitcherPrefs::order(), SwitcherPrefs::setOrder);
    popupRow("Style", "swStyle",
        { QStringLiteral("Previews"), QStringLiteral("App icons"), QStringLiteral("Titles") },
        SwitcherPrefs::style(), SwitcherPrefs::setStyle);
    popupRow("Size", "swSize",
        { QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"),
            QStringLiteral("Automatic") },
        SwitcherPrefs::size(), SwitcherPrefs::setSize);
    popupRow("Colour", "swTheme",
        { QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("Match the desktop") },
        SwitcherPrefs::theme(), SwitcherPrefs::setTheme);
    popupRow("Label", "swLabel",
        { QStringLiteral("Window title"), QStringLiteral("App name"),
            QStringLiteral("App name and window title") },
        SwitcherPrefs::label(), SwitcherPrefs::setLabel);

    stack->addWidget(SettingsRows::sectionHeader(QStringLiteral("Mouse and keys")), 0, Qt::AlignLeft);
    auto addCheck = [&](const char* title, const char* name, bool on, std::function<void(bool)> write) {
        QCheckBox* box = checkBox(QString::fromUtf8(title), on, std::move(write));
        box->setObjectName(QString::fromLatin1(name));
        stack->addWidget(box, 0, Qt::AlignLeft);
    };
    addCheck("Keep the switcher open after I let go of Alt (Enter or a click picks, Esc closes)", "swStay",
        SwitcherPrefs::stay(), SwitcherPrefs::setStay);
    addCheck("Wait a moment before showing it, so a quick Alt + Tab switches without it flashing up",
        "swPause", SwitcherPrefs::pause(), SwitcherPrefs::setPause);
    addCheck("Show the highlighted window at full size behind the switcher", "swPeek", SwitcherPrefs::peek(),
        SwitcherPrefs::setPeek);
    addCheck("Point at a preview to select it", "swHover", SwitcherPrefs::hover(), SwitcherPrefs::setHover);

    auto* note = new QLabel(L(QStringLiteral(
        "While the switcher is open: arrow keys move, Enter switches, Esc cancels and S searches. Drag files "
        "onto a preview to open them in that app. Every key is in the list of keyboard shortcuts.")));
    note->setWordWrap(true);
    // Wrapped at 480 points and as tall as that makes it: the page is held at its own size.
    note->setFixedWidth(480);
    note->setMinimumHeight(note->heightForWidth(480));
    note->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note, 0, Qt::AlignLeft);
    return page;
}

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QWidget;
class Workspace;
class AppCatalogue;

// The key slots of the switcher as the "Alt + Tab" page shows and records them.
namespace SwitcherKeySlots {
// The name of a key: the 26 named keys by code (F1...F20, Home, End, Page Up, Page Down, Clear,
// Help), else its characters trimmed and in upper case when none is a control or function-key
// character, else "Key <code>".
QString name(quint16 code, const QString& characters);

enum class Recorded {
    Cancelled, // Escape: nothing stored
    Refused, // a reserved key: nothing stored, the user hears a beep
    Preset, // one of the three preset keys: its index stored
    Custom, // any other key: stored as the slot's custom key with its name
};
Recorded record(int slot, quint16 code, const QString& characters);

// The items of a slot's key pop-up (an empty text stands for the separator) and the selected one.
struct Items {
    QStringList titles;
    int selected = 0;
};
Items items(int slot);
// A choice in the key pop-up: true when it is "Choose a key…" (recording starts), else the choice
// is stored.
bool choose(int slot, int index);

// The macOS virtual key code of a Qt key, by position on a US layout; nothing for keys that have none.
std::optional<quint16> codeOfQtKey(int qtKey);
} // namespace SwitcherKeySlots

// The application menus of the page: which applications are left out of the switcher, which keep
// its keys for themselves.
namespace SwitcherAppLists {
struct Entry {
    QString title;
    QString bundleIdentifier; // empty for the "No apps are open" item
    bool listed = false;
    bool separatorBefore = false;
};
// Running applications first (regular ones with an identifier, not this program, by name), then
// listed ones that do not run, by the name of their desktop entry; one "No apps are open" entry when
// there is nothing.
QList<Entry> entries(bool passThrough, Workspace& workspace, AppCatalogue* catalogue);
// Adds the identifier to the list or takes it out.
void toggle(bool passThrough, const QString& bundleIdentifier);
} // namespace SwitcherAppLists

// The "Alt + Tab" page. view() builds a new page each time; the old page's controls are forgotten.
class SwitcherPane : public QObject {
public:
    static SwitcherPane& shared();
    QWidget* view();
    // The slot's key pop-up is recording (for tests: what a key press on the page does).
    bool recording() const { return m_recordingSlot.has_value(); }
    // What a key press does while recording; false when nothing is being recorded.
    bool keyPressed(quint16 code, const QString& characters);
    std::function<void()> beep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QComboBox* popup, int slot);
    void startRecording(QComboBox* popup, int slot);
    void stopRecording();
    void showAppMenu(QPushButton* button, bool passThrough);

    QHash<QComboBox*, int> m_keyPopups;
    std::optional<int> m_recordingSlot;
    QPointer<QComboBox> m_recordingPopup;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clipboard;
class QMenu;
class QPoint;
class QWidget;

// Pasting into the shell's text fields (QLineEdit, QTextEdit, QPlainTextEdit) without waiting for
// the clipboard's owner. On X11 Qt's own paste, its standard context menu (which asks the clipboard
// whether to offer Paste) and the middle button's paste of the primary selection all wait up to
// seconds for an owner that may never answer; these read through Clipboard::readContents instead.
namespace TextPaste {

// The most text one paste takes; a larger clipboard pastes nothing.
inline constexpr qint64 textLimit = 64 * 1024;

// The clipboard's plain text, handed to done once its owner has answered: none when there is no
// clipboard, the owner did not answer, or it holds no text under textLimit.
void readText(Clipboard* clipboard, std::function<void(std::optional<QString>)> done);

// Whether w is a text field pasted into here (for a QTextEdit or QPlainTextEdit, the edit itself).
bool isTextField(const QWidget* w);

// The clipboard's text goes in at the field's cursor once read, replacing the selection, if the
// field still exists, is editable and the focus has not moved meanwhile. A read-only field reads
// nothing.
void pasteWhenRead(QWidget* field, Clipboard* clipboard);

// The field's own menu at globalPos: Undo, Redo, Cut, Copy, Paste, Select All, with Qt's texts.
// Paste is off until the owner has answered with text. The menu deletes itself when closed.
QMenu* popUpMenu(QWidget* field, Clipboard* clipboard, const QPoint& globalPos);

// Marks a field that pastes through a clipboard of its own: TextPasteFilter leaves it alone.
void pastesOnItsOwn(QWidget* field);

} // namespace TextPaste

// Installed once on the application: every text field in it pastes through TextPaste with the
// clipboard clipboard() gives at the time (none: nothing is pasted). Paste keys (Control+V,
// Shift+Insert and the other chords Qt binds to Paste) and the context menu are taken over; the
// middle button pastes nothing. Copying and cutting stay Qt's: setting the clipboard never waits.
class TextPasteFilter final : public QObject {
    Q_OBJECT
public:
    explicit TextPasteFilter(std::function<Clipboard*()> clipboard, QObject* parent = nullptr);
    ~TextPasteFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<Clipboard*()> m_clipboard;
};

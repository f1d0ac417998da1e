#include "main/core/text_paste.h"

#include "platform/port/clipboard.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

const char* const ownPasteProperty = "malvoryPastesOnItsOwn";

// What the menu and the paste do to a field, whichever of Qt's three text widgets it is.
struct FieldEditing {
    QWidget* widget = nullptr;
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit FieldEditing(QWidget* w)
        : widget(w)
        , line(qobject_cast<QLineEdit*>(w))
        , rich(qobject_cast<QTextEdit*>(w))
        , plain(qobject_cast<QPlainTextEdit*>(w))
    {
    }

    bool readOnly() const
    {
        return line ? line->isReadOnly() : rich ? rich->isReadOnly() : plain ? plain->isReadOnly() : true;
    }
    QTextDocument* document() const { return rich ? rich->document() : plain ? plain->document() : nullptr; }
    bool undoAvailable() const { return line ? line->isUndoAvailable() : document()->isUndoAvailable(); }
    bool redoAvailable() const { return line ? line->isRedoAvailable() : document()->isRedoAvailable(); }
    bool hasSelection() const
    {
        return line ? line->hasSelectedText()
                    : (rich ? rich->textCursor() : plain->textCursor()).hasSelection();
    }
    // A password field gives nothing to the clipboard (Qt's cut and copy refuse it too).
    bool copyable() const { return !line || line->echoMode() == QLineEdit::Normal; }
    bool empty() const { return line ? line->text().isEmpty() : document()->isEmpty(); }
    void insert(const QString& text) const
    {
        if (line) {
            line->insert(text);
        } else if (rich) {
            rich->insertPlainText(text);
        } else if (plain) {
            plain->insertPlainText(text);
        }
    }
    // Qt's own slots of the field, by name: the three widgets share them without a common base.
    void run(const char* slot) const { QMetaObject::invokeMethod(widget, slot); }
};

// The text field whose events w receives: the field itself, or the edit whose viewport it is.
QWidget* fieldReceiving(QWidget* w)
{
    if (TextPaste::isTextField(w)) {
        return w;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
    if (area && area->viewport() == w && TextPaste::isTextField(area)) {
        return area;
    }
    return nullptr;
}

} // namespace

void TextPaste::readText(Clipboard* clipboard, std::function<void(std::optional<QString>)> done)
{
    if (!clipboard) {
        done(std::nullopt);
        return;
    }
    static const QStringList textTypes { QStringLiteral("text/plain;charset=utf-8"),
        QStringLiteral("text/plain") };
    QList<QPair<QString, qint64>> wanted;
    for (const QString& type : textTypes) {
        wanted.append({ type, textLimit });
    }
    clipboard->readContents(wanted, [done = std::move(done)](const ClipboardRead& read) {
        for (const QString& type : textTypes) {
            const QString text = QString::fromUtf8(read.value(type));
            if (!text.isEmpty()) {
                done(text);
                return;
            }
        }
        done(std::nullopt);
    });
}

bool TextPaste::isTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w);
}

void TextPaste::pasteWhenRead(QWidget* field, Clipboard* clipboard)
{
    if (!field || FieldEditing(field).readOnly()) {
        return;
    }
    // Text that arrives after the user went elsewhere (another field, another window, a closed
    // menu) would land where nobody is typing any more: the focus and the field's showing must be
    // as they were when the user asked.
    struct Asked {
        QPointer<QWidget> field;
        QPointer<QWidget> focus;
        bool focused = false;
        bool shown = false;
    };
    Asked asked { field, QApplication::focusWidget(), QApplication::focusWidget() != nullptr,
        field->isVisible() };
    readText(clipboard, [asked](const std::optional<QString>& text) {
        if (!asked.field || !text) {
            return;
        }
        const bool focusStayed
            = asked.focus == QApplication::focusWidget() && (asked.focus || !asked.focused);
        const bool stillShown = asked.field->isVisible() || !asked.shown;
        const FieldEditing editing(asked.field);
        if (focusStayed && stillShown && !editing.readOnly()) {
            editing.insert(*text);
        }
    });
}

QMenu* TextPaste::popUpMenu(QWidget* field, Clipboard* clipboard, const QPoint& globalPos)
{
    const FieldEditing editing(field);
    auto* menu = new QMenu(field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own texts for these, as its menu shows them.
    auto add = [&](const QString& title, bool enabled, const char* slot) {
        QAction* a = menu->addAction(title);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, field, [field, slot] { FieldEditing(field).run(slot); });
    };
    const bool editable = !editing.readOnly();
    add(QLineEdit::tr("&Undo"), editable && editing.undoAvailable(), "undo");
    add(QLineEdit::tr("&Redo"), editable && editing.redoAvailable(), "redo");
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t"), editable && editing.copyable() && editing.hasSelection(), "cut");
    add(QLineEdit::tr("&Copy"), editing.copyable() && editing.hasSelection(), "copy");
    QAction* paste = menu->addAction(QLineEdit::tr("&Paste"));
    paste->setEnabled(false);
    QObject::connect(paste, &QAction::triggered, field, [field, paste] {
        const FieldEditing editing(field);
        if (!editing.readOnly()) {
            editing.insert(paste->data().toString());
        }
    });
    if (editable) {
        readText(clipboard, [paste = QPointer<QAction>(paste)](const std::optional<QString>& text) {
            if (paste && text) {
                paste->setData(*text);
                paste->setEnabled(true);
            }
        });
    }
    menu->addSeparator();
    add(QLineEdit::tr("Select All"), !editing.empty(), "selectAll");
    menu->popup(globalPos);
    return menu;
}

void TextPaste::pastesOnItsOwn(QWidget* field)
{
    field->setProperty(ownPasteProperty, true);
}

TextPasteFilter::TextPasteFilter(std::function<Clipboard*()> clipboard, QObject* parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
{
    QCoreApplication::instance()->installEventFilter(this);
}

TextPasteFilter::~TextPasteFilter()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool TextPasteFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ContextMenu && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* receiver = static_cast<QWidget*>(watched);
    QWidget* field = fieldReceiving(receiver);
    if (!field || field->property(ownPasteProperty).toBool()) {
        return false;
    }
    switch (type) {
    case QEvent::KeyPress:
        // Keys go to the field itself, never to an edit's viewport.
        if (field != receiver || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            return false;
        }
        TextPaste::pasteWhenRead(field, m_clipboard ? m_clipboard() : nullptr);
        return true;
    case QEvent::ContextMenu:
        // A field that asked for a menu of its own, or none, keeps its choice.
        if (field->contextMenuPolicy() != Qt::DefaultContextMenu) {
            return false;
        }
        TextPaste::popUpMenu(field, m_clipboard ? m_clipboard() : nullptr,
            static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        // Qt pastes the X primary selection on the middle button's release, waiting for its owner.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton) {
            return false;
        }
        event->accept();
        return true;
    }
}

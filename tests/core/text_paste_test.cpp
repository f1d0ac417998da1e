/*
 * Drives paste in Qt's text widgets with key and context-menu events and checks what text ends up
 * in the field. Each parameterised test starts with "ab" in the field and a simulated clipboard
 * that holds its reads back, so a test can move the focus, close a menu or delete a field between
 * the request and the answer. Held reads are then settled with answerHeld or dropHeld. The last
 * test works without the fixture, on a field that opts out of the filter.
 */
#include "main/core/text_paste.h"
#include "platform/sim/sim_desktop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// One of Qt's three text widgets, made and read the same way.
enum class FieldKind { line, plain, rich };

// The result ends up in the test name, so it must differ for each kind and hold only characters
// GoogleTest accepts there.
const char* fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::line:
        return "QLineEdit";
    case FieldKind::plain:
        return "QPlainTextEdit";
    case FieldKind::rich:
        return "QTextEdit";
    }
    return "";
}

// The parent owns the new widget and deletes it with the window.
QWidget* makeTextField(FieldKind kind, const QString& text, QWidget* parent)
{
    switch (kind) {
    case FieldKind::line:
        return new QLineEdit(text, parent);
    case FieldKind::plain:
        return new QPlainTextEdit(text, parent);
    case FieldKind::rich:
        return new QTextEdit(text, parent);
    }
    return nullptr;
}

QString fieldText(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        return line->text();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        return plain->toPlainText();
    }
    // Only QTextEdit is left here, as QPlainTextEdit does not derive from it; any other widget
    // would give a null cast.
    return qobject_cast<QTextEdit*>(field)->toPlainText();
}

void setFieldReadOnly(QWidget* field)
{
    // All three classes declare a readOnly property, so setting it by name needs no cast.
    field->setProperty("readOnly", true);
}

// The cursor at the end of the field, nothing selected.
void cursorToEnd(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->end(false);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->moveCursor(QTextCursor::End);
    } else {
        qobject_cast<QTextEdit*>(field)->moveCursor(QTextCursor::End);
    }
}

// Where a right click on the field lands: a scroll area's viewport, or the line edit itself.
QWidget* clickTarget(QWidget* field)
{
    // QPlainTextEdit and QTextEdit are scroll areas, QLineEdit is not.
    auto* area = qobject_cast<QAbstractScrollArea*>(field);
    return area ? area->viewport() : field;
}

// A window with two text fields of one kind, pasting through the application-wide filter from the
// simulated clipboard, which holds "pasted" and answers when told. Qt's own clipboard holds other
// text, which no paste may take: reading it is what waits for the owner on X11.
struct TextPasteTest : ::testing::TestWithParam<FieldKind> {
    SimDesktop sim;
    // The lambda looks the clipboard up when it is called, so the filter can be built before
    // sim.install() and a test can take the clipboard away later.
    TextPasteFilter filter { [] { return hasPlatform() ? platform().clipboard : nullptr; } };
    QWidget window;
    QWidget* field = nullptr;
    QWidget* other = nullptr;

    TextPasteTest()
    {
        sim.install();
        sim.clipboard().offer({ { QStringLiteral("text/plain;charset=utf-8"), "pasted" } });
        sim.clipboard().holdAnswers(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("from Qt"));
        field = makeTextField(GetParam(), QStringLiteral("ab"), &window);
        other = makeTextField(GetParam(), QString(), &window);
    }
    // The ASSERT macros return on failure, which a constructor does not allow, so the window and
    // focus checks are here.
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        // The two multi-line widgets start with the cursor before their text, where a paste would
        // give "pastedab" instead of "abpasted".
        cursorToEnd(field);
    }
    ~TextPasteTest() override
    {
        QGuiApplication::clipboard()->clear();
        // No event loop runs between tests, so pending deleteLater calls are carried out here
        // while the window and simulator still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The event is delivered synchronously, so the menu is already a child of the field on return;
    // the QPointer turns null once the menu is deleted.
    QPointer<QMenu> openMenu()
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), window.mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(clickTarget(field), &event);
        return field->findChild<QMenu*>();
    }
    static QAction* item(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == title) {
                return a;
            }
        }
        return nullptr;
    }
};

TEST_P(TextPasteTest, PasteKeysInsertNothingUntilTheOwnerAnswersThenTheTextGoesInAtTheCursor)
{
    // The field is not reset between chords: the first pass goes from "ab" to "abpasted", the
    // second on to "abpastedpasted".
    for (const QKeySequence& chord :
        { QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert) }) {
        SCOPED_TRACE(chord.toString().toStdString());
        const QString before = fieldText(field);
        QTest::keySequence(field, chord);
        EXPECT_EQ(fieldText(field), before) << "nothing goes in before the owner answers";
        EXPECT_EQ(sim.clipboard().heldReads(), 1);
        sim.clipboard().answerHeld();
        EXPECT_EQ(fieldText(field), before + QStringLiteral("pasted"));
    }
}

TEST_P(TextPasteTest, AnOwnerThatNeverAnswersPastesNothingAndTheFieldStaysUsable)
{
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    sim.clipboard().dropHeld();
    // Typing after the dropped read shows that an unanswered paste does not block input: "ab"
    // becomes "abc".
    QTest::keyClicks(field, QStringLiteral("c"));
    EXPECT_EQ(fieldText(field), QStringLiteral("abc"));
}

TEST_P(TextPasteTest, AnswersForAFieldThatWentOrLostTheFocusOrBecameReadOnlyPasteNothing)
{
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The focus moves while the read is still held, so the answer arrives for a field the user has
    // left.
    other->setFocus();
    sim.clipboard().answerHeld();
    EXPECT_EQ(fieldText(field), QStringLiteral("ab")) << "the user went to another field";
    EXPECT_EQ(fieldText(other), QString());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    setFieldReadOnly(field);
    sim.clipboard().answerHeld();
    EXPECT_EQ(fieldText(field), QStringLiteral("ab"));

    QTest::keyClick(other, Qt::Key_V, Qt::ControlModifier);
    // Deleting a child also removes it from its parent, so the window will not delete it again.
    delete other;
    sim.clipboard().answerHeld(); // must not touch the field that went
    EXPECT_EQ(sim.clipboard().heldReads(), 0);
}

TEST_P(TextPasteTest, ANonTextClipboardOrNoClipboardPastesNothing)
{
    // Reads are answered at once from here on, so no answerHeld is needed before checking the
    // text.
    sim.clipboard().holdAnswers(false);
    sim.clipboard().offer({ { QStringLiteral("image/png"), "\x89PNG" } });
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fieldText(field), QStringLiteral("ab"));

    // One byte over the limit is the smallest size that must be refused, and the refusal leaves
    // "ab" whole rather than pasting a cut text.
    sim.clipboard().offer({ { QStringLiteral("text/plain"), QByteArray(TextPaste::textLimit + 1, 'x') } });
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fieldText(field), QStringLiteral("ab")) << "more than a paste takes";

    sim.platform().clipboard = nullptr;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fieldText(field), QStringLiteral("ab"));
}

TEST_P(TextPasteTest, TheMenuOffersPasteOnceTheOwnerAnswersWithText)
{
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu && menu->isVisible());
    QStringList titles;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            titles.append(a->text());
        }
    }
    // The titles come from QLineEdit's translations for all three kinds, so every field must show
    // the same entries in the same order.
    EXPECT_EQ(titles,
        QStringList({ QLineEdit::tr("&Undo"), QLineEdit::tr("&Redo"), QLineEdit::tr("Cu&t"),
            QLineEdit::tr("&Copy"), QLineEdit::tr("&Paste"), QLineEdit::tr("Select All") }));
    QAction* paste = item(menu, QLineEdit::tr("&Paste"));
    EXPECT_FALSE(paste->isEnabled()) << "Qt's clipboard is never asked";
    EXPECT_FALSE(item(menu, QLineEdit::tr("&Copy"))->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(item(menu, QLineEdit::tr("Select All"))->isEnabled());
    // The answer enables Paste in the menu that is already open.
    sim.clipboard().answerHeld();
    ASSERT_TRUE(paste->isEnabled());

    item(menu, QLineEdit::tr("Select All"))->trigger();
    // No second answerHeld follows, so the text must come from the read the menu already made.
    // With "ab" selected the result is "pasted", not "abpasted".
    paste->trigger();
    EXPECT_EQ(fieldText(field), QStringLiteral("pasted")) << "the pasted text takes the selection's place";
    menu->close();
    // Closing only schedules the deletion, so it has to be flushed before the pointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

TEST_P(TextPasteTest, AMenuClosedBeforeTheAnswerOrAReadOnlyFieldsMenuIsSafe)
{
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    menu->close();
    // The menu must be really gone before the answer arrives, or the test would only cover a
    // hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu.isNull());
    sim.clipboard().answerHeld();
    EXPECT_EQ(fieldText(field), QStringLiteral("ab"));

    setFieldReadOnly(field);
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(sim.clipboard().heldReads(), 0) << "a read-only field asks nothing";
    EXPECT_FALSE(item(menu, QLineEdit::tr("&Paste"))->isEnabled());
    EXPECT_FALSE(item(menu, QLineEdit::tr("&Undo"))->isEnabled());
    menu->close();
}

// Runs each TEST_P once per kind, with names ending in the widget class, such as /QLineEdit.
INSTANTIATE_TEST_SUITE_P(Fields, TextPasteTest,
    ::testing::Values(FieldKind::line, FieldKind::plain, FieldKind::rich),
    [](const ::testing::TestParamInfo<FieldKind>& info) { return std::string(fieldKindName(info.param)); });

// A field that pastes from a clipboard of its own is left to it: here Qt's own paste runs.
TEST(TextPasteOwnTest, AFieldThatPastesOnItsOwnIsLeftAlone)
{
    SimDesktop sim;
    sim.install();
    sim.clipboard().offer({ { QStringLiteral("text/plain"), "shared" } });
    const TextPasteFilter filter([] { return hasPlatform() ? platform().clipboard : nullptr; });
    // The two clipboards hold different words, so the result tells which one was read: "own" from
    // Qt's, "shared" from the simulated one.
    QGuiApplication::clipboard()->setText(QStringLiteral("own"));
    QLineEdit field;
    TextPaste::pastesOnItsOwn(&field);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("own"));
    QGuiApplication::clipboard()->clear();
}

} // namespace

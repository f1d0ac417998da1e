/*
 * Draws the bar as a frameless window that shows either a row of crumbs or a path field, and
 * passes what the user does on to AddressBar. AddressBar calls in to place it, fill the row and
 * switch the field on and off; clicks, keys and menu entries go out through m_bar, which must
 * outlive the panel. The panel holds no folder or edit state of its own and asks m_bar for both
 * when it needs them. Clipboard reads for pasting are answered later, so their results may find a
 * menu already closed.
 */
#include "main/filemanager/address_panel.h"

#include "main/core/localization.h"
#include "main/core/text_paste.h"
#include "main/filemanager/address_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace {

// Shared by the crumbs, the field and textWidth(). The row is fitted by that measurement, so
// drawing crumbs in another font would make them overflow or drop out too early.
QFont crumbFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(12.5);
    return f;
}

// Other programs' names are plain text: no mnemonic, no markup.
QString plainButtonText(QString text)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D" instead of underlining the D.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Qt guesses from a tooltip's text whether it is rich text, so a path that looks like markup would
// be rendered as such. Escaped inside a fixed wrapper it shows as it is, and runs of spaces are
// kept.
QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Window titles come through here, and a label's default is to guess at rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(crumbFont());
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

AddressField::AddressField(AddressBar& bar, QWidget* parent)
    : QLineEdit(parent)
    , m_bar(bar)
{
    setFrame(false);
    setFont(crumbFont());
    // Its bar's clipboard, not the application's.
    TextPaste::pastesOnItsOwn(this);
}

bool AddressField::event(QEvent* e)
{
    // Caught here because QWidget handles Tab as a focus change before keyPressEvent() is reached.
    // The key is used up even without a completion, so the focus stays in the field.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        if (const auto completed = m_bar.fieldTab(text())) {
            setText(*completed);
            // Puts the cursor at the end, so typing or another Tab goes on from the completed
            // name.
            setCursorPosition(int(completed->size()));
        }
        return true;
    }
    return QLineEdit::event(e);
}

void AddressField::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The result is not needed: the bar has already closed the field, or has beeped and left
        // it open.
        m_bar.fieldEnter(text());
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_bar.fieldEscape();
        return;
    }
    // Taken before QLineEdit sees it, since its own paste would wait for the clipboard's owner.
    if (e->matches(QKeySequence::Paste)) {
        TextPaste::pasteWhenRead(this, m_bar.clipboard());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Replaces the standard menu, whose Paste entry would go round the bar's clipboard.
void AddressField::contextMenuEvent(QContextMenuEvent* e)
{
    TextPaste::popUpMenu(this, m_bar.clipboard(), e->globalPos());
}

void AddressField::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt pastes the X selection here, waiting for its owner.
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

AddressPanel::AddressPanel(AddressBar& bar)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bar(bar)
{
    // Showing the bar must not take activation from the file manager. If it did, this program
    // would be in front without an edit, and the next step would hide the bar again.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("MalvoryAddressBar"));
    setWindowTitle(QStringLiteral("Malvory address bar"));
    setToolTip(L(QStringLiteral("Click to type a folder path. Tab completes a name, Enter goes there.")));
    setAutoFillBackground(true);

    m_up = symbolButton(QStringLiteral("go-up"), QStringLiteral("↑"), QStringLiteral("Up one folder"));
    m_places = symbolButton(
        QStringLiteral("computer"), QStringLiteral("⌂"), QStringLiteral("This PC: disks and folders"));
    m_search = symbolButton(
        QStringLiteral("edit-find"), QStringLiteral("⌕"), QStringLiteral("Search this folder"));
    m_new = symbolButton(QStringLiteral("list-add"), QStringLiteral("+"), QStringLiteral("New"));
    connect(m_up, &QToolButton::clicked, this, [this] { m_bar.goUp(); });
    connect(m_places, &QToolButton::clicked, this, [this] { placesClicked(); });
    connect(m_search, &QToolButton::clicked, this, [this] { m_bar.search(); });
    connect(m_new, &QToolButton::clicked, this, [this] { newClicked(); });

    m_crumbs = new QWidget(this);
    m_crumbLayout = new QHBoxLayout(m_crumbs);
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(2);
    m_field = new AddressField(bar, this);
    m_field->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 0, 3, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_places);
    layout->addSpacing(4);
    layout->addWidget(m_crumbs, 0);
    layout->addWidget(m_field, 1);
    // The crumbs take their own width and this takes the rest, which keeps search and New at the
    // right end. A click on the empty space reaches mousePressEvent() and opens the field.
    layout->addStretch(1);
    layout->addSpacing(4);
    layout->addWidget(m_search);
    layout->addWidget(m_new);
}

// Uses the theme's icon, or the fallback character when the theme has none. The tip is also the
// accessible name, as an icon alone gives a screen reader nothing to read.
QToolButton* AddressPanel::symbolButton(const QString& icon, const QString& fallback, const QString& tip)
{
    auto* b = new QToolButton(this);
    const QIcon themed = QIcon::fromTheme(icon);
    if (themed.isNull()) {
        b->setText(fallback);
    } else {
        b->setIcon(themed);
    }
    b->setAutoRaise(true);
    b->setToolTip(L(tip));
    b->setAccessibleName(L(tip));
    // Fixed, so the four buttons take 88 of the width whatever the icon theme supplies.
    b->setFixedWidth(22);
    // A click on a button must not take the keyboard from the path field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

Rect AddressPanel::frame() const
{
    return m_frame;
}

void AddressPanel::setFrame(const Rect& frame)
{
    // Kept as given, and returned by frame(). tick() compares it with the wanted place, and the
    // rounded Qt geometry could differ at each step and force a redraw every time.
    m_frame = frame;
    // The bar reckons y upwards, Qt downwards. On a screen 1080 high, a frame at y 1000 and 30
    // high comes out at 50 from the top.
    const Rect top = flipRect(frame, m_bar.mainHeight());
    // The height is the title bar's, and every part keeps within it: left to their own sizes the
    // buttons would make the bar taller than the title bar and cover the top of the window's menu.
    const int height = qRound(top.height());
    for (QWidget* part :
        { static_cast<QWidget*>(m_up), static_cast<QWidget*>(m_places), static_cast<QWidget*>(m_search),
            static_cast<QWidget*>(m_new), m_crumbs, static_cast<QWidget*>(m_field) }) {
        part->setMaximumHeight(height);
    }
    setGeometry(qRound(top.minX()), qRound(top.minY()), qRound(top.width()), height);
}

bool AddressPanel::isVisible() const
{
    return QWidget::isVisible();
}

void AddressPanel::showPanel()
{
    show();
    raise();
}

void AddressPanel::hidePanel()
{
    hide();
}

void AddressPanel::showCrumbs(const CrumbRow& row)
{
    // takeAt() only hands the item over and leaves its widget in m_crumbs, so both are deleted
    // here; otherwise the old crumbs would stay on screen.
    while (QLayoutItem* item = m_crumbLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // No crumbs means the folder is not known for certain: the row is then the label, with the
    // offer button beside it if asked for.
    if (row.crumbs.isEmpty()) {
        m_crumbLayout->addWidget(secondaryLabel(row.label, m_crumbs));
        if (row.offerFullPaths) {
            auto* offer = new QToolButton(m_crumbs);
            offer->setObjectName(QStringLiteral("fullPathsOffer"));
            offer->setText(L(QStringLiteral("Show the full path")));
            offer->setToolTip(L(QStringLiteral(
                "The file manager's window title names this folder only. Click to set up the file manager to "
                "put the whole path in its titles (your settings are kept to put back).")));
            offer->setAutoRaise(true);
            offer->setFocusPolicy(Qt::NoFocus);
            connect(offer, &QToolButton::clicked, this, [this] { m_bar.setUpFullPaths(); });
            m_crumbLayout->addWidget(offer);
        }
        return;
    }
    if (row.leftOut) {
        m_crumbLayout->addWidget(secondaryLabel(QStringLiteral("…"), m_crumbs));
    }
    for (int i = 0; i < row.crumbs.size(); ++i) {
        // With folders left out, the first crumb gets a separator too: "… › b › c". A complete row
        // starts with its first name: "a › b › c".
        if (i > 0 || row.leftOut) {
            m_crumbLayout->addWidget(secondaryLabel(QStringLiteral("›"), m_crumbs));
        }
        auto* b = new QToolButton(m_crumbs);
        b->setText(plainButtonText(row.crumbs[i].name));
        b->setFont(crumbFont());
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(plainToolTip(row.crumbs[i].path));
        b->setProperty("crumbIndex", i);
        // The button passes its position, which matches the bar's list of paths because both
        // follow the order of row.crumbs.
        connect(b, &QToolButton::clicked, this, [this, i] { m_bar.crumbClicked(i); });
        m_crumbLayout->addWidget(b);
    }
}

void AddressPanel::setButtonsEnabled(bool up, bool newItem)
{
    m_up->setEnabled(up);
    m_new->setEnabled(newItem);
}

void AddressPanel::beginEditing(const QString& text)
{
    m_crumbs->hide();
    m_field->show();
    m_field->setText(text);
    show();
    raise();
    // Needed because the panel is shown without activation, and keys go to the active window. The
    // field is made visible first so that it can take the focus.
    activateWindow();
    m_field->setFocus(Qt::OtherFocusReason);
    // Typing then replaces the whole path, while a cursor key keeps it for changing a part.
    m_field->selectAll();
}

void AddressPanel::endEditing()
{
    m_field->hide();
    m_crumbs->show();
    m_field->clearFocus();
}

double AddressPanel::textWidth(const QString& text) const
{
    return QFontMetricsF(crumbFont()).horizontalAdvance(text);
}

void AddressPanel::copyText(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

void AddressPanel::beep()
{
    QApplication::beep();
}

// Reached by clicks on the gaps and the plain labels, which do not take the press themselves; the
// crumb buttons keep their own clicks.
void AddressPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_bar.focus();
        return;
    }
    QWidget::mousePressEvent(e);
}

void AddressPanel::contextMenuEvent(QContextMenuEvent* e)
{
    // Shown without a loop of its own and left to delete itself: the clipboard's answer may come
    // while it is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(L(QStringLiteral("Copy Address")));
    copy->setEnabled(m_bar.folder().has_value());
    connect(copy, &QAction::triggered, this, [this] { m_bar.copyAddress(); });
    QAction* paste = menu->addAction(L(QStringLiteral("Paste and Go")));
    // Off until the clipboard's owner has answered with text: an owner that answers late or never
    // leaves it off rather than holding up the menu.
    paste->setEnabled(false);
    // The text is read from the action when it is chosen, since it is not known yet when this is
    // connected.
    connect(paste, &QAction::triggered, this, [this, paste] { m_bar.pasteAndGo(paste->data().toString()); });
    // The menu may be closed and its actions deleted before the answer comes. The guarded pointer
    // is then null and the text is dropped.
    m_bar.readPasted([paste = QPointer<QAction>(paste)](const std::optional<QString>& text) {
        if (paste && text) {
            paste->setData(*text);
            paste->setEnabled(true);
        }
    });
    menu->popup(e->globalPos());
}

void AddressPanel::changeEvent(QEvent* e)
{
    // Clicking into another window ends the edit. It goes through the bar, so that its flag and
    // the field change together; after Enter or Escape the edit is already over and nothing
    // happens here.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_bar.editing()) {
        m_bar.endEdit();
    }
    QWidget::changeEvent(e);
}

void AddressPanel::placesClicked()
{
    // Built on each click, so newly mounted volumes and the free space are current. exec() returns
    // when the menu closes, and the connections go with the menu.
    QMenu menu(this);
    const QFileIconProvider icons;
    for (const AddressBar::Place& place : m_bar.places()) {
        if (place.separatorBefore) {
            menu.addSeparator();
        }
        QAction* a = menu.addAction(icons.icon(QFileInfo(place.path)), plainButtonText(place.title));
        // A copy, because the list of places is gone after the loop, while the entry is chosen
        // later, in exec().
        const QString path = place.path;
        connect(a, &QAction::triggered, this, [this, path] { m_bar.goTo(path); });
    }
    menu.addSeparator();
    QAction* refresh = menu.addAction(L(QStringLiteral("Refresh")));
    refresh->setEnabled(m_bar.folder().has_value());
    connect(refresh, &QAction::triggered, this, [this] { m_bar.refresh(); });
    menu.exec(m_places->mapToGlobal(QPoint(0, m_places->height() + 5)));
}

void AddressPanel::newClicked()
{
    using AddressPaths::NewKind;
    QMenu menu(this);
    const QList<std::pair<QString, NewKind>> items = {
        { QStringLiteral("New Folder"), NewKind::Folder },
        { QStringLiteral("New Text Document"), NewKind::Text },
        { QStringLiteral("New Rich Text Document"), NewKind::RichText },
        { QStringLiteral("New Word Document"), NewKind::Word },
    };
    for (const auto& [title, kind] : items) {
        QAction* a = menu.addAction(L(title));
        // A plain variable for the lambda: capturing a name from a structured binding is not
        // allowed before C++20.
        const NewKind k = kind;
        connect(a, &QAction::triggered, this, [this, k] { m_bar.makeNew(k); });
        // Sets the folder entry apart from the documents below it.
        if (kind == NewKind::Folder) {
            menu.addSeparator();
        }
    }
    menu.exec(m_new->mapToGlobal(QPoint(0, m_new->height() + 5)));
}

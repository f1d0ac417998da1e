/*
 * Keeps the list of pinned paths in the settings and provides the widgets that show and change it.
 * Pins reads the stored list afresh for each query and asks the ports what a path is and how to
 * open it. PinButton shows one pin, acts on clicks and its context menu, and passes files dropped
 * on an application to that application. DropView accepts drops on the bar's background and hands
 * the pinnable paths to onDrop. Neither widget redraws the bars: after a change they call their
 * callbacks, whose owner must rebuild.
 */
#include "main/bar/pins.h"

#include "main/bar/buttons/button_drag.h"
#include "main/bar/buttons/button_icon.h"
#include "main/bar/buttons/button_widths.h"
#include "main/bar/buttons/jump_list.h"
#include "main/bar/folder_menus.h"
#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/settings/settings_window.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"
#include "platform/port/settings_store.h"

#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

Pins::Ports Pins::Ports::of(const Platform& platform)
{
    return { platform.appCatalogue, platform.fileActions };
}

Pins::Pins(Ports ports)
    : m_ports(ports)
{
}

QStringList Pins::all()
{
    return Settings::readList(Settings::row(Settings::Id::pins));
}

void Pins::setAll(const QStringList& paths)
{
    Settings::store(Settings::row(Settings::Id::pins), paths);
}

void Pins::add(const QStringList& paths) const
{
    QStringList list = all();
    for (const QString& path : paths) {
        // The check runs against the growing list, so adding A, B, B to a list holding A gives A,
        // B.
        if (!list.contains(path) && isPinnable(path)) {
            list.append(path);
        }
    }
    setAll(list);
}

void Pins::remove(const QString& path)
{
    QStringList list = all();
    list.removeAll(path);
    setAll(list);
}

QStringList Pins::folders() const
{
    QStringList out;
    for (const QString& path : all()) {
        // This is the exact complement of apps(): whatever is not an application counts as a
        // folder, even a path that no longer exists. Without a catalogue, a desktop entry lands
        // here too.
        if (!isApp(path)) {
            out.append(path);
        }
    }
    return out;
}

QStringList Pins::apps() const
{
    QStringList out;
    for (const QString& path : all()) {
        if (isApp(path)) {
            out.append(path);
        }
    }
    return out;
}

bool Pins::isApp(const QString& path) const
{
    // Only the text of the path is tested, so an ".app" pin stays an application after its bundle
    // is gone or when there is no catalogue. The match is case-sensitive.
    if (QFileInfo(path).suffix() == QLatin1String("app")) {
        return true;
    }
    return m_ports.catalogue && m_ports.catalogue->isApplication(path);
}

bool Pins::isPinnable(const QString& path) const
{
    if (path.isEmpty()) {
        return false;
    }
    // Stricter than isApp(): the ".app" ending alone is not enough, the folder must exist or the
    // catalogue must know the path.
    if (QFileInfo(path).isDir()) {
        return true;
    }
    return m_ports.catalogue && m_ports.catalogue->isApplication(path);
}

QString Pins::orderKey(const QString& path) const
{
    if (isApp(path) && m_ports.catalogue) {
        // An application the catalogue cannot find, or one with no identifier, falls through to
        // its path, so the key is empty only for an empty path.
        if (auto app = m_ports.catalogue->application(path); app && !app->bundleIdentifier.isEmpty()) {
            return app->bundleIdentifier;
        }
    }
    return path;
}

QString Pins::displayName(const QString& path) const
{
    if (m_ports.catalogue) {
        if (auto app = m_ports.catalogue->application(path); app && !app->name.isEmpty()) {
            return app->name;
        }
    }
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    // A name such as ".config" has an empty base name, so the whole file name is shown instead.
    return base.isEmpty() ? info.fileName() : base;
}

void Pins::launch(const QString& path) const
{
    if (m_ports.catalogue) {
        m_ports.catalogue->launch(path);
    }
}

void Pins::open(const QString& path) const
{
    if (isApp(path)) {
        launch(path);
    } else if (m_ports.files) {
        m_ports.files->open(path);
    }
}

void Pins::reveal(const QString& path) const
{
    if (m_ports.files) {
        m_ports.files->reveal(path);
    }
}

namespace {

// A folder drawn for when the icon theme has none.
QImage folderSymbol(int side)
{
    return drawnSymbol(side, [side](QPainter& p) {
        const QColor back(58, 150, 221), front(98, 182, 242);
        auto rounded = [&](const QRectF& r, double radius, const QColor& colour) {
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            p.fillPath(path, colour);
        };
        // The tab, back and front are painted in that order, each over the last. At side 100 the
        // back spans 28 to 86 from the top and the front 36 to 86, which leaves 8 pixels of the
        // darker back showing above the front.
        rounded(QRectF(side * 0.06, side * 0.18, side * 0.4, side * 0.2), side * 0.05, back);
        rounded(QRectF(side * 0.06, side * 0.28, side * 0.88, side * 0.58), side * 0.08, back);
        rounded(QRectF(side * 0.06, side * 0.36, side * 0.88, side * 0.5), side * 0.08, front);
    });
}

QImage pinIcon(AppCatalogue* catalogue, const QString& path, bool isApp, double side)
{
    std::optional<QString> identifier;
    QImage fallback;
    // The picture is sought in steps: the catalogue's icon for an application, then the system's
    // file icon, then the drawn folder. An application with none of these passes no fallback to
    // appIcon().
    if (isApp && catalogue) {
        if (auto app = catalogue->application(path); app && !app->bundleIdentifier.isEmpty()) {
            identifier = app->bundleIdentifier;
        }
        fallback = catalogue->icon(path);
    }
    // The size is cut to whole pixels and kept at 1 or more, so a tiny icon setting cannot ask for
    // an empty pixmap.
    const int px = std::max(1, int(side));
    if (fallback.isNull()) {
        fallback = QFileIconProvider().icon(QFileInfo(path)).pixmap(px, px).toImage();
    }
    if (fallback.isNull() && !isApp) {
        fallback = folderSymbol(px);
    }
    return appIcon(identifier, fallback.isNull() ? std::nullopt : std::optional<QImage>(fallback));
}

} // namespace

// The kind of pin is settled here once, and the size, title, tooltip and click behaviour follow
// from it. The titles and icon size settings are also read just here, so a change to them needs a
// new button.
PinButton::PinButton(const QString& path, const Pins& pins, QWidget* parent)
    : BarButton(parent)
    , m_path(path)
    , m_pins(pins)
    , m_isApp(pins.isApp(path))
{
    const bool showTitles = Settings::showTitles();
    const double iconSize = Settings::iconSize();
    setFixedSize(int(pinButtonWidth(m_isApp, showTitles, iconSize)), int(barHeight() - 4));
    setIcon(pinIcon(pins.catalogue(), path, m_isApp, iconSize - 2), iconSize - 2);
    const QString name = pins.displayName(path);
    if (m_isApp && showTitles) {
        QColor colour(Qt::white);
        colour.setAlphaF(0.75f);
        setTitle(QStringLiteral(" ") + name, colour);
    }
    setToolTip(
        plainToolTip(m_isApp ? name + QLatin1Char(' ') + L(QStringLiteral("(not running)"))
                             : name + QLatin1Char('\n') + L(QStringLiteral("Click to see what's inside"))));
    // A folder pin takes no drops itself, so Qt offers the drag to an ancestor that accepts them.
    setAcceptDrops(m_isApp);
}

void PinButton::clicked()
{
    if (m_isApp) {
        m_pins.launch(m_path);
        return;
    }
    // The menu is a child of the button and dies with it at the latest. The QPointer turns null
    // when the menu is deleted, so folderMenu() never returns a dangling pointer.
    QMenu* menu = FolderMenus::shared().menu(m_path, this);
    m_folderMenu = menu;
    showButtonMenu(menu, this);
}

void PinButton::open()
{
    if (m_isApp) {
        m_pins.launch(m_path);
    } else {
        m_pins.open(m_path);
    }
}

void PinButton::reveal()
{
    m_pins.reveal(m_path);
}

void PinButton::unpin()
{
    // The list is written before the callback runs, so that a rebuild started there no longer
    // finds this pin.
    Pins::remove(m_path);
    if (onChange) {
        onChange();
    }
}

QMenu* PinButton::buildContextMenu()
{
    auto* menu = new QMenu(this);
    QPointer<PinButton> self(this);
    // The helper's own reference captures last only while the menu is built. The inner lambda runs
    // later, so it copies what it needs and checks that the button still exists.
    auto act = [&](const QString& text, void (PinButton::*fn)()) {
        connect(menu->addAction(text), &QAction::triggered, this, [self, fn] {
            if (self) {
                (self.data()->*fn)();
            }
        });
    };
    act(L(QStringLiteral("Open")), &PinButton::open);
    // A strings-table key, in the design's words; Linux.strings gives this desktop's.
    act(L(QStringLiteral("Show in Finder")), &PinButton::reveal);
    menu->addSeparator();
    act(L(QStringLiteral("Unpin from taskbar")), &PinButton::unpin);
    if (m_isApp) {
        JumpList::add(menu, m_path);
    }
    return menu;
}

void PinButton::rightPress(QMouseEvent* event)
{
    QMenu* menu = buildContextMenu();
    showContextMenu(menu, event->globalPosition().toPoint());
}

void PinButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (FileDrop::files(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // An alpha of 63 makes dropHighlight() true until a leave or a drop clears it.
    setBackground(QColor(255, 255, 255, int(0.25 * 255)));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PinButton::dragLeaveEvent(QDragLeaveEvent*)
{
    setBackground(Qt::transparent);
}

void PinButton::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the files are
    // checked, and goes even when the drop is refused.
    setBackground(Qt::transparent);
    const QStringList files = FileDrop::files(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    FileDrop::open(files, m_path);
    // Reporting a copy, whatever the source proposed, keeps it from treating the drop as a move
    // and removing its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

DropView::DropView(const Pins& pins, QWidget* parent)
    : QWidget(parent)
    , m_pins(pins)
{
    setAcceptDrops(true);
}

QStringList DropView::droppedFolders(const QMimeData* data) const
{
    QStringList out;
    for (const QString& path : FileDrop::files(data)) {
        // A mixed drag is accepted for its pinnable part: a document and a folder give just the
        // folder.
        if (m_pins.isPinnable(path)) {
            out.append(path);
        }
    }
    return out;
}

void DropView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFolders(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // A link, since a pin refers to the path and the files stay where they are.
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void DropView::dropEvent(QDropEvent* event)
{
    const QStringList folders = droppedFolders(event->mimeData());
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    // Storing the pins is left to the callback; the view does not write the list.
    if (onDrop) {
        onDrop(folders);
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void DropView::openSettings()
{
    SettingsWindow::shared().show(std::nullopt);
}

QMenu* DropView::buildContextMenu()
{
    auto* menu = new QMenu(this);
    QPointer<DropView> self(this);
    connect(menu->addAction(L(QStringLiteral("Malvory settings…"))), &QAction::triggered, this, [self] {
        if (self) {
            self->openSettings();
        }
    });
    return menu;
}

void DropView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons get QWidget's default handling, which passes the press on to the parent.
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QMenu* menu = buildContextMenu();
    showContextMenu(menu, event->globalPosition().toPoint());
}

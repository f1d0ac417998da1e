#include "main/switch/switcher_panel.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/panel_paint.h"
#include "main/core/panel_window.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher_model.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/screens.h"

#include <QApplication>
#include <QBackingStore>
#include <QFileInfo>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

// The switcher's window: one frame above every other window that never takes the focus from the
// window it is about to raise. The window manager never sees it: it stays where each show raises
// it, and a stay-on-top hint for the window manager would only cost every show on X11 a write of
// the window's state and, on its notice, a read that the first frame waits for.
class SwitchPanel : public QWidget {
public:
    SwitchPanel()
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // It paints every pixel itself (below): Qt need not fill the window first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("switcherPanel"));
        shape = new PanelShape(this, ShellLook::radius());
    }
    // The tile at j, made only when no earlier opening left one of this style, size and theme:
    // making and laying out tiles is most of what an opening would cost.
    SwitchTile* tileAt(int j, int style, int preset, bool dark)
    {
        if (!made.isEmpty()
            && (made.first()->style() != style || made.first()->preset() != preset
                || made.first()->dark() != dark)) {
            qDeleteAll(made);
            made.clear();
        }
        while (made.size() <= j) {
            made.append(new SwitchTile(style, preset, dark, this));
        }
        return made[j];
    }
    // A line of plain text above the tiles (the search line, "No windows match").
    QLabel* line(QLabel*& slot, const QString& name)
    {
        if (!slot) {
            slot = new QLabel(this);
            slot->setObjectName(name);
            slot->setTextFormat(Qt::PlainText);
        }
        return slot;
    }
    // Tiles in rows of perRow, each row centred; the lines shown above them. Returns the size.
    QSize place(int count, int perRow, int rowGap, int tileGap)
    {
        const int margin = 14;
        int width = 0;
        QList<QLabel*> lines;
        for (QLabel* l : { searchLine, noMatch }) {
            if (l && !l->isHidden()) {
                l->adjustSize();
                lines.append(l);
                width = std::max(width, l->width());
            }
        }
        const QSize tile = count > 0 ? made.first()->size() : QSize();
        const int cols = std::max(1, std::min(perRow, count));
        if (count > 0) {
            width = std::max(width, cols * tile.width() + (cols - 1) * tileGap);
        }
        int y = margin;
        for (QLabel* l : lines) {
            l->move(margin, y);
            y += l->height() + rowGap;
        }
        const int rows = (count + cols - 1) / cols;
        for (int r = 0; r < rows; ++r) {
            const int first = r * cols;
            const int n = std::min(cols, count - first);
            int x = margin + (width - (n * tile.width() + (n - 1) * tileGap)) / 2;
            for (int k = 0; k < n; ++k) {
                made[first + k]->move(x, y);
                x += tile.width() + tileGap;
            }
            y += tile.height() + rowGap;
        }
        if (lines.size() + rows > 0) {
            y -= rowGap;
        }
        return QSize(width + 2 * margin, y + margin);
    }
    QList<SwitchTile*> made;
    QList<SwitchTile*> tiles;
    QLabel* searchLine = nullptr;
    QLabel* noMatch = nullptr;
    bool dark = true;
    PanelShape* shape = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const PanelLook look = shape->look(dark ? ShellLook::panelColour() : QColor(240, 240, 242, 235));
        QPainter p(this);
        paintPanel(p, rect(), look, e->region());
    }
};

// The selected window at full size over its own place, one step below the panel: an image, so it
// takes no clicks and the window itself is not disturbed before the commit.
class SwitchPeek : public QWidget {
public:
    SwitchPeek()
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("switcherPeek"));
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QRectF(rect()), image); // both axes scaled to fill
    }
};

PanelFit fitPanel(int style, int size, Size vf, int total, bool searching)
{
    const double extra = searching ? 34 : 0;
    PanelFit fit;
    fit.preset = (size >= 0 && size <= 2) ? size : (style == 2 ? 1 : 2);
    while (true) {
        const SwitchTile::Metrics m = SwitchTile::metrics(style, fit.preset);
        int cols = int(std::floor((vf.width - 80) / double(m.w + 10)));
        cols = cols < 2 ? 1 : cols;
        int rowsFit = int(std::floor((vf.height - 68 - extra) / double(m.h + m.gap)));
        rowsFit = rowsFit < 2 ? 1 : rowsFit;
        int n = style == 2 ? int(std::ceil(double(total) / rowsFit)) : total;
        fit.perRow = n < 1 ? 1 : std::min(cols, n);
        fit.rowsFit = rowsFit;
        const int needed = int(std::ceil(double(total) / fit.perRow));
        if (fit.preset == -1 || rowsFit >= needed) {
            return fit;
        }
        --fit.preset;
    }
}

SwitcherPanel::SwitcherPanel(const SwitcherDeps& deps)
    : m_deps(deps)
    , m_panel(std::make_unique<SwitchPanel>())
{
    // Its window is made now, hidden, so that an opening only shows it and draws it once.
    m_panel->winId();
}

SwitcherPanel::~SwitcherPanel()
{
    *m_alive = false;
}

QWidget* SwitcherPanel::widget() const
{
    return m_panel.get();
}

QWidget* SwitcherPanel::peekWidget() const
{
    return m_peek.get();
}

QList<SwitchTile*> SwitcherPanel::tiles() const
{
    return m_panel->tiles;
}

void SwitcherPanel::forgetTiles()
{
    m_panel->tiles.clear();
}

void SwitcherPanel::drawOffScreen()
{
    const qreal ratio = m_panel->devicePixelRatioF();
    QImage image((QSizeF(m_panel->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(ratio);
    m_panel->render(&image);
}

void SwitcherPanel::readyBackingStore()
{
    QBackingStore* store = m_panel->backingStore();
    const QSize size = m_panel->size();
    if (!store || size.isEmpty() || store->size() == size) {
        return;
    }
    store->resize(size);
    // Every page of it is touched once now, in the shell and in the X server (the flush puts it
    // into the server's pixmap; the window is not mapped, so nothing shows): a page's first touch
    // is a fault, and a panel's worth of them took 20 ms and more of the first opening on a busy
    // virtual machine.
    const QRect all(QPoint(), size);
    store->beginPaint(all);
    {
        QPainter p(store->paintDevice());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(all, Qt::transparent);
    }
    store->endPaint();
    store->flush(all);
    // The first show of a window costs Qt and the X server more than the later ones: shown once
    // now far outside every monitor (nothing of it reaches the screen) and hidden again.
    const QRect at = m_panel->geometry();
    m_panel->move(-at.width() - 4000, -at.height() - 4000);
    m_panel->show();
    m_panel->hide();
    m_panel->setGeometry(at);
    // Qt moves a hidden window at its next show; each move it is told of then costs Qt a look at
    // where the window is and at its window manager's frame, five round trips the first frame
    // waits for. Moved now, they fall at rest.
    if (QWindow* window = m_panel->windowHandle()) {
        window->setGeometry(at);
    }
    settleStore();
}

// Qt's X11 backing store, before it paints into memory it shares with the X server, waits for the
// server to have read what it last put there: a round trip at the first paint of every opening.
// Asked here, after the panel's last flush, that wait falls at rest; the memory is not touched.
void SwitcherPanel::settleStore()
{
    QBackingStore* store = m_panel->backingStore();
    if (!store || m_panel->isVisible() || store->size().isEmpty()) {
        return;
    }
    store->beginPaint(QRect(QPoint(), store->size()));
    store->endPaint();
}

QString SwitcherPanel::appName(const QString& path) const
{
    if (m_deps.catalogue) {
        if (auto app = m_deps.catalogue->application(path)) {
            return app->name;
        }
    }
    return QFileInfo(path).completeBaseName();
}

void SwitcherPanel::fill(const SwitcherModel& list, int style, const PanelFit& fit, const Rect& vf)
{
    const SwitchTile::Metrics m = SwitchTile::metrics(style, fit.preset);
    const Choice::Theme theme = SwitcherPrefs::theme();
    // Qt 6.4 cannot ask for the system's colour scheme: the palette's window lightness stands in.
    const bool dark = theme == Choice::Theme::dark
        || (theme == Choice::Theme::matchSystem
            && QApplication::palette().color(QPalette::Window).lightness() < 128);
    m_panel->dark = dark;
    const QColor text = dark ? Qt::white : Qt::black;
    QColor dim = text;
    dim.setAlphaF(0.6);
    const bool searching = list.searching();
    const QString& query = list.query();
    const QList<WinItemRef>& items = list.items();
    const QList<QString>& launch = list.launch();
    if (searching) {
        QLabel* line = m_panel->line(m_panel->searchLine, QStringLiteral("searchLine"));
        line->setText(query.isEmpty() ? L(QStringLiteral("Type to search windows"))
                                      : LF(QStringLiteral("Search: %@"), query));
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, query.isEmpty() ? dim : text);
        line->setPalette(pal);
        QFont f = line->font();
        f.setPointSize(14);
        f.setWeight(QFont::DemiBold);
        line->setFont(f);
        line->show();
        if (items.isEmpty() && launch.isEmpty()) {
            QLabel* none = m_panel->line(m_panel->noMatch, QStringLiteral("noMatch"));
            none->setText(L(QStringLiteral("No windows match")));
            QPalette npal = none->palette();
            npal.setColor(QPalette::WindowText, dim);
            none->setPalette(npal);
            none->show();
        } else if (m_panel->noMatch) {
            m_panel->noMatch->hide();
        }
    } else {
        for (QLabel* l : { m_panel->searchLine, m_panel->noMatch }) {
            if (l) {
                l->hide();
            }
        }
    }
    const int total = list.tileCount();
    for (int j = 0; j < total; ++j) {
        const std::optional<int> num = (j < 9 && !searching) ? std::optional<int>(j + 1) : std::nullopt;
        SwitchTile* tile = m_panel->tileAt(j, style, fit.preset, dark);
        if (j < items.size()) {
            const WinItemRef& item = items[j];
            tile->setContent(SwitchTile::label(*item), item->app ? item->app->icon() : QImage(), num, true);
        } else {
            const int k = j - int(items.size());
            const QString path = launch[k];
            QString name = appName(path);
            name.remove(QStringLiteral(".app"));
            const QString label = k >= list.idle()
                ? LF(QStringLiteral("Open %@"), name)
                : name + QStringLiteral("  ") + L(QStringLiteral("(no open window)"));
            tile->setContent(label, m_deps.catalogue ? m_deps.catalogue->icon(path) : QImage(), num, false);
        }
        tile->setSelected(false);
        tile->onPick = [this, j] {
            if (onPick) {
                onPick(j);
            }
        };
        tile->onClose = [this, j] {
            if (onClose) {
                onClose(j);
            }
        };
        tile->onDragOver = [this, j] {
            if (onDragOver) {
                onDragOver(j);
            }
        };
        tile->onDrop = [this, j](const QStringList& files) { return onDrop && onDrop(files, j); };
        tile->onEnter = [this, j] {
            if (onEnter) {
                onEnter(j);
            }
        };
        tile->show();
        m_panel->tiles.append(tile);
    }
    for (int j = total; j < m_panel->made.size(); ++j) {
        m_panel->made[j]->hide();
    }
    QSize size = m_panel->place(total, fit.perRow, m.gap, style == 2 ? 6 : 10);
    if (searching) {
        size.setWidth(std::max(size.width(), 320));
    }
    const double mainH
        = m_deps.screens->screens().isEmpty() ? vf.maxY() : m_deps.screens->screens().first().frame.height();
    // Qt's global coordinates start at the main screen's corner, which need not be the root's.
    const QPoint centre = QPoint(int(vf.midX()), int(mainH - vf.midY())) + qtOrigin();
    m_panel->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
}

void SwitcherPanel::fillImages(
    const SwitcherModel& list, int style, const PanelFit& fit, std::function<bool()> current)
{
    if (style != 0) {
        return;
    }
    const SwitchTile::Metrics m = SwitchTile::metrics(style, fit.preset);
    // Fitted images are kept while their capture is: reopening with cached captures scales nothing.
    for (auto it = m_fitted.begin(); it != m_fitted.end();) {
        it = m_deps.thumbs->cache().contains(it.key()) ? std::next(it) : m_fitted.erase(it);
    }
    const qreal ratio = m_panel->devicePixelRatioF();
    const QList<quint32>& shown = list.shown();
    std::weak_ptr<bool> alive = m_alive;
    QList<SwitchThumbs::Target> targets;
    for (int i = 0; i < list.items().size(); ++i) {
        if (shown[i] == 0) {
            continue;
        }
        QPointer<SwitchTile> tile = m_panel->tiles[i];
        const quint32 wid = shown[i];
        targets.append({ wid, [this, alive, tile, wid, ratio](const QImage& img) {
                            if (alive.expired() || !tile) {
                                return;
                            }
                            Fitted& f = m_fitted[wid];
                            if (f.source != img.cacheKey() || f.box != tile->imageBox() || f.ratio != ratio) {
                                f = { img.cacheKey(), tile->imageBox(), ratio,
                                    SwitchTile::fitted(img, tile->imageBox(), ratio) };
                            }
                            tile->setFitted(f.image);
                        } });
    }
    m_deps.thumbs->fill(
        targets, m.w, m.img, [alive, current = std::move(current)] { return !alive.expired() && current(); });
}

void SwitcherPanel::select(int index)
{
    const QList<SwitchTile*> list = tiles();
    for (int i = 0; i < list.size(); ++i) {
        list[i]->setSelected(i == index);
    }
}

void SwitcherPanel::show()
{
    m_panel->show();
    m_panel->raise();
}

void SwitcherPanel::hide()
{
    const bool shown = m_panel->isVisible();
    m_panel->hide();
    hidePeek();
    if (shown && m_deps.scheduler) {
        // Not at once: the window just chosen is being raised.
        std::weak_ptr<bool> alive = m_alive;
        m_deps.scheduler->after(settleDelay, [this, alive] {
            if (!alive.expired()) {
                settleStore();
            }
        });
    }
}

bool SwitcherPanel::containsOnScreen(const QPoint& at) const
{
    return m_panel->isVisible() && m_panel->frameGeometry().contains(at + qtOrigin());
}

void SwitcherPanel::peek(const QImage& image, const Rect& frame)
{
    if (!m_peek) {
        m_peek = std::make_unique<SwitchPeek>();
    }
    m_peek->image = image;
    // Window frames and Qt's screen coordinates both count from the main screen's top left.
    m_peek->setGeometry(
        QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()))
            .translated(qtOrigin()));
    m_peek->update();
    m_peek->show();
    m_peek->raise();
    show();
}

void SwitcherPanel::hidePeek()
{
    if (m_peek) {
        m_peek->hide();
    }
}

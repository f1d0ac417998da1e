/*
 * Opens, fills, places and hides the strip of window previews for one bar. Resting on a button
 * starts the show timer, which ends in show; leaving starts the hide timer, which ends in hide,
 * unless the pointer reaches the strip first. Both timers are cancelled before either is set, so
 * at most one is pending. The panel is made at the first show and reused, while its tiles are
 * replaced at each show. Images arrive later and are matched to their show by the token.
 */
#include "main/bar/previews/preview.h"

#include "main/bar/previews/hover_view.h"
#include "main/bar/previews/preview_panel.h"
#include "main/bar/previews/preview_tile.h"
#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/panel_paint.h"
#include "main/core/panel_window.h"
#include "main/core/settings.h"
#include "main/core/window_thumbs.h"
#include "platform/port/ax_names.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace PreviewStrip {

int tileLimit(double screenWidth)
{
    // The 40 points held back cover the margins that frame adds. On a screen 1440 wide, 1400 / 228
    // is cut to 6 tiles; their strip is 1376 wide and fits with 6 points free at each side.
    return std::max(1, int((screenWidth - 40) / (tileWidth + tileSpacing)));
}

Rect frame(int tiles, double buttonMidX, const Rect& screen, const Rect& bar, bool barTop)
{
    // No tiles still gives the width of one: 220 + 0 + 16 = 236. The 16 is the layout's margin of
    // 8 at either end.
    const int n = std::max(1, tiles);
    const double width = n * tileWidth + (n - 1) * tileSpacing + 16;
    double x = std::max(buttonMidX - width / 2, screen.origin.x + 6);
    // This clamp must come after the left one: a strip too wide for the screen then keeps its
    // right end inside and runs over the left edge.
    x = std::min(x, screen.origin.x + screen.size.width - width - 6);
    // y grows upwards, so a rectangle's origin is its lower edge: under a top bar the strip's own
    // height has to be subtracted as well.
    const double y = barTop ? bar.origin.y - height - 6 : bar.origin.y + bar.size.height + 6;
    return Rect(x, y, width, height);
}

} // namespace PreviewStrip

namespace {

// The strip's rounded dark background, filling its window.
class StripRoot : public HoverView {
public:
    explicit StripRoot(QWidget* window)
        : HoverView(window)
        , m_shape(new PanelShape(window, ShellLook::radius()))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintPanel(p, rect(), m_shape->look(ShellLook::panelColour()));
    }

private:
    PanelShape* m_shape;
};

} // namespace

PreviewController::PreviewController(std::unique_ptr<PreviewHost> host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
{
}

PreviewController::~PreviewController()
{
    // Cancelling goes through the platform's scheduler, so it is skipped when the platform no
    // longer exists.
    if (hasPlatform()) {
        cancelTimers();
    }
}

void PreviewController::makePanel()
{
    m_panel = std::make_unique<PreviewPanel>();
    m_panel->setObjectName(QStringLiteral("previewStrip"));
    m_root = new StripRoot(m_panel.get());
    auto* fill = new QHBoxLayout(m_panel.get());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_root);
    m_stack = new QHBoxLayout(m_root);
    // These margins and the spacing must agree with the sums in PreviewStrip: a tile 170 high plus
    // 8 above and below makes the strip's height of 186.
    m_stack->setContentsMargins(8, 8, 8, 8);
    m_stack->setSpacing(int(PreviewStrip::tileSpacing));
    QPointer<PreviewController> self(this);
    m_root->onEnter = [self] {
        if (self) {
            self->stripEntered();
        }
    };
    m_root->onExit = [self] {
        if (self) {
            self->hoverEnd();
        }
    };
}

void PreviewController::cancelTimers()
{
    for (std::optional<TimerId>* timer : { &m_showTimer, &m_hideTimer }) {
        if (*timer) {
            platform().scheduler->cancel(**timer);
            // Reset as well as cancelled, since showPending and hidePending only ask whether an id
            // is held.
            timer->reset();
        }
    }
}

void PreviewController::show(PreviewAnchor* anchor)
{
    QWidget* button = anchor ? anchor->anchorWidget() : nullptr;
    // Returns before any state changes, so a missing button leaves the strip, the token and the
    // timers as they were.
    if (!button || !button->parentWidget()) {
        return;
    }
    cancelTimers();
    // From here on, images requested by an earlier show are refused.
    const qint64 token = ++m_token;
    m_shownFor = anchor;
    m_shownWidget = button;
    m_visible = true;
    if (!m_panel) {
        makePanel();
    }
    const QList<WinItemRef> items = anchor->previewItems();
    for (PreviewTile* tile : std::as_const(m_tiles)) {
        m_stack->removeWidget(tile);
        // Deletion waits for the event loop, so a tile whose own handler is still running is not
        // freed beneath it.
        tile->deleteLater();
    }
    m_tiles.clear();

    const QList<ScreenInfo> screens = platform().screens->screens();
    const Rect fallback = screens.isEmpty() ? Rect(0, 0, 1440, 900) : screens.first().frame;
    const Rect screen = m_host ? m_host->screenFrame().value_or(fallback) : fallback;
    // Windows beyond the limit get no tile.
    const int n = std::min(PreviewStrip::tileLimit(screen.size.width), int(items.size()));
    QPointer<PreviewController> self(this);
    for (int i = 0; i < n; ++i) {
        const WinItemRef item = items[i];
        auto* tile = new PreviewTile(item, m_root);
        tile->onPick = [self, item] {
            if (self) {
                self->pick(item);
            }
        };
        tile->onClose = [self, item] {
            if (self) {
                self->close(item);
            }
        };
        // The tile's constructor has already set onEnter, so highlight can be called unchecked. It
        // is captured before the assignment replaces it, and entering a tile drops a pending hide
        // just as entering the strip does.
        tile->onEnter = [self, highlight = tile->onEnter] {
            if (self) {
                self->stripEntered();
            }
            highlight();
        };
        m_tiles.append(tile);
        m_stack->addWidget(tile);
    }

    const Rect buttonRect = fromQtRect(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    const Rect barRect = (m_host ? m_host->barFrame() : std::nullopt)
                             .value_or(Rect(screen.origin.x, screen.origin.y, 0, Settings::barHeight()));
    const Rect frame = PreviewStrip::frame(n, buttonRect.midX(), screen, barRect, Settings::barTop());
    m_panel->setGeometry(toQtRect(frame));
    m_panel->show();
    m_panel->raise();

    if (WindowThumbs* thumbs = m_host ? m_host->thumbs() : nullptr) {
        // Turns false at the next show or hide, or once the controller is gone, which stops late
        // captures from reaching the strip.
        Thumbs::fill(*thumbs, items, m_tiles, [self, token] { return self && self->m_token == token; });
    }
}

void PreviewController::hide()
{
    cancelTimers();
    // Invalidates image work still under way. The tiles themselves stay until the next show, which
    // keeps the item passed to pick or close by a tile's handler alive after this call.
    ++m_token;
    m_shownFor = nullptr;
    m_shownWidget = nullptr;
    m_visible = false;
    if (m_panel) {
        m_panel->hide();
    }
}

void PreviewController::pick(const WinItemRef& item)
{
    hide();
    // A minimized window is restored first, then raised.
    if (item->minimized) {
        Ax::setMinimized(*platform().accessibility, item->el, false);
    }
    if (m_host) {
        m_host->raise(item);
        m_host->refreshSoon();
    }
}

void PreviewController::close(const WinItemRef& item)
{
    // Presses the window's own close button, so the application handles it as it would a user's
    // click.
    Ax::pressButton(*platform().accessibility, item->el, AxName::closeButton);
    hide();
    if (m_host) {
        m_host->refreshSoon();
    }
}

void PreviewController::hoverStart(PreviewAnchor* anchor)
{
    // Also drops a pending hide, so moving from one button to the next keeps the strip open and
    // only changes its content.
    cancelTimers();
    if (m_visible) {
        show(anchor);
        return;
    }
    QPointer<PreviewController> self(this);
    // The anchor is a raw pointer that may dangle by the time the timer fires. Its widget is
    // tracked instead, and once that is gone show gets null and does nothing.
    QPointer<QWidget> alive(anchor ? anchor->anchorWidget() : nullptr);
    m_showTimer = platform().scheduler->after(showDelay, [self, anchor, alive] {
        if (self) {
            self->m_showTimer.reset();
            self->show(alive ? anchor : nullptr);
        }
    });
}

void PreviewController::hoverEnd()
{
    // Cancels a pending show too: a pointer that crosses a button in less than 0.4 s opens
    // nothing.
    cancelTimers();
    QPointer<PreviewController> self(this);
    m_hideTimer = platform().scheduler->after(hideDelay, [self] {
        if (self) {
            self->m_hideTimer.reset();
            self->hide();
        }
    });
}

void PreviewController::stripEntered()
{
    if (m_hideTimer) {
        platform().scheduler->cancel(*m_hideTimer);
        m_hideTimer.reset();
    }
}

PreviewAnchor* PreviewController::shownFor() const
{
    // m_shownFor is not cleared when its button is destroyed, so the tracked widget decides
    // whether it may still be handed out.
    return m_shownWidget ? m_shownFor : nullptr;
}

namespace Thumbs {

void fill(WindowThumbs& thumbs, const QList<WinItemRef>& items, const QList<PreviewTile*>& tiles,
    std::function<bool()> still)
{
    QList<WindowThumbs::Target> targets;
    for (qsizetype i = 0; i < items.size() && i < tiles.size(); ++i) {
        quint32 number = 0;
        if (platform().accessibility->windowNumber(items[i]->el, &number) != AxError::Success
            || number == 0) {
            // Skipping does not shift the pairing, as each target carries its own tile.
            continue; // the tile keeps the icon
        }
        // Images may arrive after a later show has deleted this tile.
        QPointer<PreviewTile> tile(tiles[i]);
        targets.append({ number, [tile](const QImage& img) {
                            if (tile) {
                                tile->setImage(img);
                            }
                        } });
    }
    // Captures of at most 440 x 260 pixels.
    thumbs.fill(targets, 220, 130, std::move(still));
}

} // namespace Thumbs

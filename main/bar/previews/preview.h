#pragma once

#include "main/core/window_model.h"
#include "platform/port/geometry.h"
#include "platform/port/scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class HoverView;
class PreviewPanel;
class PreviewTile;
class QHBoxLayout;
class QWidget;
class WindowThumbs;

// What the previews need of the bar they belong to; the bar implements it, so that the previews
// include nothing of the bar.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    // The bar's screen and the bar itself (interface coordinates); nothing once the bar is gone.
    virtual std::optional<Rect> screenFrame() const = 0;
    virtual std::optional<Rect> barFrame() const = 0;
    // The shared window images; null: the tiles keep their icons.
    virtual WindowThumbs* thumbs() const = 0;
    // A picked window to the front, as the bar raises its windows.
    virtual void raise(const WinItemRef& item) = 0;
    virtual void refreshSoon() = 0;
};

// What the pointer rests on when the previews show: a task button and the windows it stands for.
class PreviewAnchor {
public:
    virtual ~PreviewAnchor() = default;
    virtual QWidget* anchorWidget() = 0;
    virtual QList<WinItemRef> previewItems() const = 0;
};

// Where the strip of window tiles goes (interface coordinates, y upwards).
namespace PreviewStrip {
constexpr double tileWidth = 220;
constexpr double tileSpacing = 8;
constexpr double height = 186;
// How many tiles fit on a screen this wide; at least one.
int tileLimit(double screenWidth);
// The strip of n tiles centred on the button's middle, kept 6 points inside the screen (the right
// end wins), 6 points above the bar, or below it when the bar is at the top.
Rect frame(int tiles, double buttonMidX, const Rect& screen, const Rect& bar, bool barTop);
} // namespace PreviewStrip

// The hover previews of one bar: shown 0.4 s after the pointer rests on a task button, at once
// for another button while shown, hidden 0.3 s after the pointer left. Every show and hide starts
// a new generation (token): work begun for an older one must not touch the strip.
class PreviewController : public QObject {
    Q_OBJECT
public:
    static constexpr double showDelay = 0.4;
    static constexpr double hideDelay = 0.3;

    PreviewController(std::unique_ptr<PreviewHost> host, QObject* parent);
    ~PreviewController() override;

    void show(PreviewAnchor* anchor);
    void hide();
    void hoverStart(PreviewAnchor* anchor);
    void hoverEnd();
    // The pointer came onto the strip: a pending hide is dropped.
    void stripEntered();
    // Whether the strip is on screen (the bar's auto-hide stays while it is).
    bool isVisible() const { return m_visible; }
    bool showPending() const { return m_showTimer.has_value(); }
    bool hidePending() const { return m_hideTimer.has_value(); }
    qint64 token() const { return m_token; }
    // The anchor the strip was last asked to show, until hidden or gone.
    PreviewAnchor* shownFor() const;
    // The strip's window and its tiles, in button order (none before the first show).
    PreviewPanel* panel() const { return m_panel.get(); }
    const QList<PreviewTile*>& tiles() const { return m_tiles; }

private:
    void cancelTimers();
    void makePanel();
    void pick(const WinItemRef& item);
    void close(const WinItemRef& item);

    std::unique_ptr<PreviewHost> m_host;
    PreviewAnchor* m_shownFor = nullptr;
    QPointer<QWidget> m_shownWidget; // m_shownFor's widget: null once it is gone
    std::unique_ptr<PreviewPanel> m_panel;
    HoverView* m_root = nullptr;
    QHBoxLayout* m_stack = nullptr;
    QList<PreviewTile*> m_tiles;
    std::optional<TimerId> m_showTimer;
    std::optional<TimerId> m_hideTimer;
    qint64 m_token = 0;
    bool m_visible = false;
};

// Window images for the strip's tiles: tile i gets item i's image (items beyond the tiles are
// ignored), from the cache at once and from a capture that fits 440 x 260 pixels. still is asked
// before every capture and before every image is shown.
namespace Thumbs {
void fill(WindowThumbs& thumbs, const QList<WinItemRef>& items, const QList<PreviewTile*>& tiles,
    std::function<bool()> still);
} // namespace Thumbs

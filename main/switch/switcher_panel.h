#pragma once

#include "main/switch/switcher_deps.h"
#include "platform/port/geometry.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

class SwitchTile;
class SwitchPanel;
class SwitchPeek;
class SwitcherModel;
class QWidget;

// How many tiles the panel holds and at which size: the largest size step from the chosen one
// down to -1 at which every tile fits the visible frame, and the tiles per row.
struct PanelFit {
    int preset = 0;
    int perRow = 1;
    int rowsFit = 1;
    int cap() const { return perRow * rowsFit; }
};
PanelFit fitPanel(int style, int size, Size visible, int total, bool searching);

// The switcher's windows: the panel of tiles over the list and the full-size peek of the selected
// window. It shows what the list holds and reports what the mouse does to a tile; it decides
// nothing itself.
class SwitcherPanel {
public:
    explicit SwitcherPanel(const SwitcherDeps& deps);
    ~SwitcherPanel();

    // What the mouse does to the tile at j.
    std::function<void(int)> onPick;
    std::function<void(int)> onClose;
    std::function<void(int)> onDragOver;
    std::function<void(int)> onEnter;
    std::function<bool(const QStringList&, int)> onDrop;

    // Tiles for the list, laid out at this fit and centred in the visible frame vf.
    void fill(const SwitcherModel& list, int style, const PanelFit& fit, const Rect& vf);
    // The window images of the list's tiles, while current() holds.
    void fillImages(const SwitcherModel& list, int style, const PanelFit& fit, std::function<bool()> current);
    void forgetTiles();
    // The panel as filled drawn into an image, never on screen: what its first paint would load.
    void drawOffScreen();
    // The window's backing store at the panel's size as filled (on X11 the memory it shares with the
    // server and the server's pixmap), made and touched while the window stays hidden: its first
    // paint would otherwise do it.
    void readyBackingStore();
    void select(int index);
    void show();
    void hide();
    bool containsOnScreen(const QPoint& at) const; // Accessibility coordinates
    // The selected window's image over its frame, below the panel.
    void peek(const QImage& image, const Rect& frame);
    void hidePeek();

    QWidget* widget() const;
    QWidget* peekWidget() const;
    QList<SwitchTile*> tiles() const;

private:
    // Seconds from the panel's hiding to settleStore().
    static constexpr double settleDelay = 0.1;
    QString appName(const QString& path) const;
    void settleStore();

    const SwitcherDeps& m_deps;
    std::unique_ptr<SwitchPanel> m_panel;
    std::unique_ptr<SwitchPeek> m_peek;
    struct Fitted {
        qint64 source = 0;
        QSize box;
        qreal ratio = 1;
        QPixmap image;
    };
    QHash<quint32, Fitted> m_fitted;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

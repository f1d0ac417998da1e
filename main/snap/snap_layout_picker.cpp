/*
 * Turns the zone rectangles of a usable area into miniature cells once, in make(), then draws them
 * and finds the one under the pointer. open() has to come before hover() and farAway(), since both
 * measure against the panel frame it sets. hover() stores the zone it found and asks for a
 * repaint; the view reads that state back from its picker when it paints. Cells keep y counting
 * up, as interface coordinates do, and are flipped for painting.
 */
#include "main/snap/snap_layout_picker.h"

#include "main/core/bar_helpers.h"
#include "main/core/panel_paint.h"
#include "main/core/panel_window.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

// The layouts left to right, each its cells in order.
const QList<QList<SnapZone>>& layouts()
{
    static const QList<QList<SnapZone>> list {
        { SnapZone::left, SnapZone::right },
        { SnapZone::leftTwoThirds, SnapZone::rightThird },
        { SnapZone::leftThird, SnapZone::centerThird, SnapZone::rightThird },
        { SnapZone::topLeft, SnapZone::topRight, SnapZone::bottomLeft, SnapZone::bottomRight },
    };
    return list;
}

// step is thumbWidth plus margin. The panel size in the header follows from these: 10 + 4 * 106 =
// 434 wide and 60 + 2 * 10 = 80 high, so a change here or a fifth layout needs new panel sizes
// too.
constexpr double thumbWidth = 96, thumbHeight = 60, margin = 10, step = 106;

const QColor systemBlue(10, 132, 255);

} // namespace

// A dark panel above every window that the pointer goes through.
class SnapLayoutPicker::View : public QWidget {
public:
    explicit View(SnapLayoutPicker& picker)
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint)
        , m_picker(picker)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("snapLayoutPicker"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintPanel(p, rect(), m_shape->look(ShellLook::panelColour()));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const Cell& cell : m_picker.cells()) {
            // The panel's cells count up from its bottom; the widget's rows count down.
            const QRectF r(
                cell.frame.x(), height() - cell.frame.maxY(), cell.frame.width(), cell.frame.height());
            p.setBrush(m_picker.hovered() == cell.zone ? systemBlue : QColor(255, 255, 255, 64));
            p.drawRoundedRect(r, 4, 4);
        }
    }

private:
    SnapLayoutPicker& m_picker;
    PanelShape* m_shape = new PanelShape(this, ShellLook::radius());
};

std::unique_ptr<SnapLayoutPicker> SnapLayoutPicker::make(const Rect& u)
{
    // Written as negations so that a NaN size is refused as well as zero and negative ones.
    if (!(u.width() > 0) || !(u.height() > 0)) {
        return nullptr;
    }
    QList<Cell> cells;
    for (qsizetype i = 0; i < layouts().size(); ++i) {
        for (SnapZone zone : layouts()[i]) {
            // The zone becomes fractions of the area, then a share of the thumbnail inset by 2
            // points on each side. A top-left quarter in the fourth layout (i = 3) gives x = 10 +
            // 318 + 2 = 330, y = 10 + 0.5 * 60 + 2 = 42, size 44 by 26.
            const Rect r = SnapGeometry::rect(zone, u);
            const double fx = (r.minX() - u.minX()) / u.width();
            const double fy = (r.minY() - u.minY()) / u.height();
            const double fw = r.width() / u.width();
            const double fh = r.height() / u.height();
            // Zones run down from the top; the panel's cells run up from its bottom.
            cells.append({ zone,
                Rect(margin + step * double(i) + fx * thumbWidth + 2,
                    margin + (1 - fy - fh) * thumbHeight + 2, fw * thumbWidth - 4, fh * thumbHeight - 4) });
        }
    }
    return std::unique_ptr<SnapLayoutPicker>(new SnapLayoutPicker(std::move(cells)));
}

SnapLayoutPicker::SnapLayoutPicker(QList<Cell> cells)
    : m_cells(std::move(cells))
    , m_view(std::make_unique<View>(*this))
{
    m_view->resize(int(panelWidth), int(panelHeight));
}

SnapLayoutPicker::~SnapLayoutPicker() = default;

QWidget* SnapLayoutPicker::view() const
{
    return m_view.get();
}

void SnapLayoutPicker::open(int on, const Rect& frame, const Rect& visible)
{
    m_screen = on;
    // Centred on the whole frame, so a dock at one side does not shift it. With a visible top at
    // 1055 the panel's lower edge lands at 1055 - 80 - 6 = 969.
    m_frame = Rect(frame.midX() - panelWidth / 2, visible.maxY() - panelHeight - 6, panelWidth, panelHeight);
    m_open = true;
    m_view->setGeometry(toQtRect(m_frame));
    m_view->show();
    m_view->raise();
}

std::optional<SnapZone> SnapLayoutPicker::hover(Point p)
{
    std::optional<SnapZone> found;
    for (const Cell& cell : std::as_const(m_cells)) {
        // Growing by 2 undoes the inset, so neighbours meet without a dead gap: halves at 12 to 56
        // and 60 to 104 become 10 to 58 and 58 to 106.
        const Rect r(m_frame.minX() + cell.frame.minX() - 2, m_frame.minY() + cell.frame.minY() - 2,
            cell.frame.width() + 4, cell.frame.height() + 4);
        if (r.contains(p)) {
            found = cell.zone;
        }
    }
    if (found != m_hovered) {
        m_hovered = found;
        redraw();
    }
    return found;
}

void SnapLayoutPicker::close()
{
    m_open = false;
    // open() does not clear the mark, so it has to go here or the next opening would start with an
    // old cell lit.
    m_hovered.reset();
    m_view->hide();
}

bool SnapLayoutPicker::farAway(Point p) const
{
    return p.y < m_frame.minY() - 120;
}

void SnapLayoutPicker::redraw()
{
    m_view->update();
}

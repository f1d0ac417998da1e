#include "main/bar/extras.h"

#include "main/bar/desktop_hooks.h"
#include "main/core/tracking_hold.h"
#include "main/core/localization.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"

#include <QDir>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cmath>

ShowDesktopButton::ShowDesktopButton(QWidget* parent)
    : QWidget(parent)
{
    setToolTip(L(QStringLiteral("Show desktop")));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ShowDesktopButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        DesktopHooks::toggleDesktop();
    }
}

void ShowDesktopButton::paintEvent(QPaintEvent*)
{
    // One separator line along the leading edge, 8 points in from top and bottom.
    QPainter p(this);
    p.fillRect(QRect(0, 8, 1, std::max(0, height() - 16)), QColor(255, 255, 255, 60));
}

namespace FileDrop {

QStringList files(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls()) {
        return out;
    }
    for (const QUrl& url : data->urls()) {
        // Only absolute paths of this machine: "file:-e" would reach the program as its option, and
        // a relative or remote path names nothing it could open.
        const QString host = url.host();
        if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost"))) {
            continue;
        }
        const QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(u'/') && !path.startsWith(QLatin1String("//"))) {
            out.append(QDir::cleanPath(path));
        }
    }
    return out;
}

void open(const QStringList& files, const QString& appPath)
{
    if (hasPlatform() && platform().fileActions && !files.isEmpty()) {
        platform().fileActions->openWith(files, appPath);
    }
}

} // namespace FileDrop

DragHover& DragHover::shared()
{
    static DragHover instance;
    return instance;
}

void DragHover::begin(const QList<WinItemRef>&, Taskbar*)
{
}

void DragHover::cancel()
{
}

IconPress::IconPress() = default;
IconPress::~IconPress() = default;

void IconPress::press(QPoint globalPos)
{
    m_pressed = true;
    m_start = globalPos;
    m_hold = std::make_unique<TrackingHold>();
}

bool IconPress::release(QPoint globalPos)
{
    if (!m_pressed) {
        return false;
    }
    m_pressed = false;
    return std::abs(globalPos.x() - m_start.x()) <= 6;
}

void IconPress::end()
{
    m_pressed = false;
    m_hold.reset();
}

#include "main/input/key_focus.h"

#include "platform/port/event_tap.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

struct KeyScope {
    EventTap* tap = nullptr;
    quint64 time = 0;
};

std::optional<KeyScope> dispatching;
std::optional<KeyScope> acting;

// Windows that never hold the keyboard: tips, and panels that show without taking it.
bool takesKeys(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop
        && !w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
        && !w->testAttribute(Qt::WA_ShowWithoutActivating) && !w->testAttribute(Qt::WA_X11DoNotAcceptFocus);
}

// Sees every window of the application show while a key's action runs. The show event comes
// before the window is mapped and before a pop-up's grab.
class ShowWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && takesKeys(w)) {
                KeyFocus::bringForward(w);
            }
        }
        return false;
    }
};

// The action of a key running: the scope it was bound in, and the watch while it lasts.
class Acting {
public:
    explicit Acting(const KeyScope& scope)
        : m_outer(acting)
    {
        acting = scope;
        if (depth++ == 0 && qApp) {
            qApp->installEventFilter(&watch());
        }
    }
    ~Acting()
    {
        acting = m_outer;
        if (--depth == 0 && qApp) {
            qApp->removeEventFilter(&watch());
        }
    }
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;

private:
    static ShowWatch& watch()
    {
        static ShowWatch w;
        return w;
    }
    static inline int depth = 0;
    std::optional<KeyScope> m_outer;
};

} // namespace

namespace KeyFocus {

Dispatch::Dispatch(EventTap* tap, quint64 keyTime)
{
    dispatching = KeyScope { tap, keyTime };
}

Dispatch::~Dispatch()
{
    dispatching.reset();
}

std::function<void()> bind(std::function<void()> action)
{
    if (!dispatching || !action) {
        return action;
    }
    return [scope = *dispatching, action = std::move(action)] {
        const Acting running(scope);
        action();
    };
}

std::optional<quint64> actingKeyTime()
{
    return acting ? std::optional<quint64>(acting->time) : std::nullopt;
}

void bringForward(QWidget* window)
{
    if (!acting || !window) {
        return;
    }
    const KeyScope scope = *acting;
    // One window per key: what the action shows after it (a tip, a child menu) stays as it comes.
    acting.reset();
    if (scope.tap) {
        scope.tap->handKeyboardTo(quintptr(window->winId()), scope.time);
    }
}

} // namespace KeyFocus

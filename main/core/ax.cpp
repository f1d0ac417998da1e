/*
 * Reads and changes other applications' windows through the Accessibility port, and converts
 * between its coordinates and the interface's. Reads go through copy, which turns every kind of
 * failure into an empty optional; the typed readers then narrow the value to an element,
 * rectangle, flag or list. The free functions at the end supply the platform's own port and main
 * screen height to the same code, so platform() must have its accessibility and screens ports set
 * before they are called.
 */
#include "main/core/ax.h"

#include "platform/port/ax_names.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"

namespace Ax {

std::optional<AxValue> copy(Accessibility& ax, const AxElement& el, const QString& attribute)
{
    AxValue value;
    if (ax.copyAttribute(el, attribute, &value) != AxError::Success) {
        return std::nullopt;
    }
    // A successful call can still hand over a null or error value, so the status alone is not
    // enough.
    if (value.isNull() || value.kind() == AxValue::Kind::Error) {
        return std::nullopt;
    }
    return value;
}

std::optional<AxElement> element(Accessibility& ax, const AxElement& el, const QString& attribute)
{
    // Empty both when the read fails and when the value is of some other kind.
    return axElement(copy(ax, el, attribute));
}

std::optional<Rect> frame(Accessibility& ax, const AxElement& el)
{
    // Position and size are two separate reads, so a window moving in between can give a mixed
    // frame. If the position cannot be read, the size is not asked for.
    const auto position = copy(ax, el, AxName::position);
    if (!position) {
        return std::nullopt;
    }
    const auto size = copy(ax, el, AxName::size);
    if (!size || !position->isGeometry() || !size->isGeometry()) {
        return std::nullopt;
    }
    // A geometry value of the other kind leaves its part zero.
    return Rect(position->toPoint().value_or(Point {}), size->toSize().value_or(Size {}));
}

std::optional<bool> minimized(Accessibility& ax, const AxElement& el)
{
    const auto value = copy(ax, el, AxName::minimized);
    // Has three outcomes: an empty result means the state is unknown, which a caller must not
    // confuse with "not minimized".
    return value ? value->toBoolean() : std::nullopt;
}

std::optional<AxElement> focusedWindow(Accessibility& ax, const AxElement& appElement)
{
    return element(ax, appElement, AxName::focusedWindow);
}

std::optional<QList<AxValue>> windows(Accessibility& ax, const AxElement& appElement)
{
    const auto value = copy(ax, appElement, AxName::windows);
    return value ? value->toArray() : std::nullopt;
}

void setMinimized(Accessibility& ax, const AxElement& el, bool minimized)
{
    ax.setAttribute(el, AxName::minimized, AxValue::boolean(minimized));
}

void setFullScreen(Accessibility& ax, const AxElement& el, bool fullScreen)
{
    ax.setAttribute(el, AxName::fullScreen, AxValue::boolean(fullScreen));
}

void setPosition(Accessibility& ax, const AxElement& el, Point origin)
{
    ax.setAttribute(el, AxName::position, AxValue::point(origin));
}

void setSize(Accessibility& ax, const AxElement& el, Size size)
{
    ax.setAttribute(el, AxName::size, AxValue::size(size));
}

void raise(Accessibility& ax, const AxElement& el)
{
    ax.performAction(el, AxName::raise);
}

void makeMain(Accessibility& ax, const AxElement& el)
{
    ax.setAttribute(el, AxName::isMain, AxValue::boolean(true));
}

bool pressButton(Accessibility& ax, const AxElement& el, const QString& buttonAttribute)
{
    const auto button = element(ax, el, buttonAttribute);
    if (!button) {
        return false;
    }
    ax.performAction(*button, AxName::press);
    // True means that a button was found and the press was sent, not that the application acted on
    // it.
    return true;
}

} // namespace Ax

std::optional<AxValue> axCopy(const AxElement& el, const QString& attribute)
{
    return Ax::copy(*platform().accessibility, el, attribute);
}

std::optional<AxElement> axElement(const std::optional<AxValue>& value)
{
    return value ? value->toElement() : std::nullopt;
}

std::optional<Rect> axFrame(const AxElement& el)
{
    return Ax::frame(*platform().accessibility, el);
}

void axSetSize(const AxElement& el, Size size)
{
    Ax::setSize(*platform().accessibility, el, size);
}

// With a main height of 900, a rectangle at y 100 and 50 high has its far edge at 150 and lands at
// y 750. The same flip brings 750 back to 100, so both directions share it.
Rect toAxRect(const Rect& interfaceRect, double mainHeight)
{
    return flipRect(interfaceRect, mainHeight);
}

Rect toInterfaceRect(const Rect& axRect, double mainHeight)
{
    return flipRect(axRect, mainHeight);
}

Point toAxPoint(Point interfacePoint, double mainHeight)
{
    // A point has no height to account for, so with a main height of 900, y 100 becomes 800, not
    // the 750 of a rectangle.
    return Point { interfacePoint.x, mainHeight - interfacePoint.y };
}

Point toInterfacePoint(Point axPoint, double mainHeight)
{
    return Point { axPoint.x, mainHeight - axPoint.y };
}

double mainScreenHeight()
{
    const QList<ScreenInfo> screens = platform().screens->screens();
    // The first screen in the port's list counts as the main one. With the 0 given for no screens,
    // the conversions only negate y.
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

Rect toAxRect(const Rect& interfaceRect)
{
    // The height is read again on each call, so a changed screen size is taken into account.
    return toAxRect(interfaceRect, mainScreenHeight());
}

Rect toInterfaceRect(const Rect& axRect)
{
    return toInterfaceRect(axRect, mainScreenHeight());
}

/*
 * Starts the program through malvoryMain and gives the rest of it small helpers over the platform
 * port's accessibility and screen calls. Reads go through axCopy, which folds every kind of
 * failure into an empty optional, so callers test one thing. Rectangles and points change between
 * the two coordinate systems by flipping y about the main screen's height. WinFacts::read bypasses
 * axCopy and fetches a window's attributes in one call, matching them by position to the list in
 * wanted.
 */
#include "main/core/ax.h"
#include "main/core/entry.h"
#include "main/core/window_model.h"

#include "platform/port/platform.h"
#include "platform/port/screens.h"

// Weak, so that a test program's own main() takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    return malvoryMain(argc, argv);
}

// --- Accessibility access

std::optional<AxValue> axCopy(const AxElement& el, const QString& attribute)
{
    AxValue value;
    if (platform().accessibility->copyAttribute(el, attribute, &value) != AxError::Success) {
        return std::nullopt;
    }
    // A successful call may still deliver a null or an error value; both count as no value.
    if (value.isNull() || value.kind() == AxValue::Kind::Error) {
        return std::nullopt;
    }
    return value;
}

// Takes the optional as axCopy returns it, so the two calls chain without a test between them.
std::optional<AxElement> axElement(const std::optional<AxValue>& value)
{
    return value ? value->toElement() : std::nullopt;
}

std::optional<Rect> axFrame(const AxElement& el)
{
    const auto position = axCopy(el, QStringLiteral("AXPosition"));
    if (!position) {
        return std::nullopt;
    }
    const auto size = axCopy(el, QStringLiteral("AXSize"));
    if (!size || !position->isGeometry() || !size->isGeometry()) {
        return std::nullopt;
    }
    // A geometry value of the other kind leaves its part zero.
    return Rect(position->toPoint().value_or(Point {}), size->toSize().value_or(Size {}));
}

void axSetSize(const AxElement& el, Size size)
{
    platform().accessibility->setAttribute(el, QStringLiteral("AXSize"), AxValue::size(size));
}

// --- Coordinates

Rect toAxRect(const Rect& interfaceRect, double mainHeight)
{
    return flipRect(interfaceRect, mainHeight);
}

Rect toInterfaceRect(const Rect& axRect, double mainHeight)
{
    return flipRect(axRect, mainHeight);
}

// The flip is its own inverse: with a height of 900, y 100 becomes 800, and 800 becomes 100 again.
Point toAxPoint(Point interfacePoint, double mainHeight)
{
    return Point { interfacePoint.x, mainHeight - interfacePoint.y };
}

Point toInterfacePoint(Point axPoint, double mainHeight)
{
    return Point { axPoint.x, mainHeight - axPoint.y };
}

double mainScreenHeight()
{
    const QList<ScreenInfo> screens = platform().screens->screens();
    // The first screen counts as the main one. Without screens the height is 0, and flipping a
    // point then only negates its y.
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

Rect toAxRect(const Rect& interfaceRect)
{
    return toAxRect(interfaceRect, mainScreenHeight());
}

Rect toInterfaceRect(const Rect& axRect)
{
    return toInterfaceRect(axRect, mainScreenHeight());
}

// --- Window model

const QStringList& WinFacts::wanted()
{
    // The order is fixed: read picks the values by these indexes, so change both together.
    static const QStringList names
        = { QStringLiteral("AXSubrole"), QStringLiteral("AXPosition"), QStringLiteral("AXSize"),
              QStringLiteral("AXTitle"), QStringLiteral("AXMinimized"), QStringLiteral("AXFullScreen") };
    return names;
}

std::optional<WinFacts> WinFacts::read(const AxElement& el)
{
    QList<AxValue> values;
    if (platform().accessibility->copyAttributes(el, wanted(), &values) != AxError::Success) {
        return std::nullopt;
    }
    // Guards the fixed indexes below.
    if (values.size() != wanted().size()) {
        return std::nullopt;
    }
    WinFacts facts;
    facts.subrole = values[0].toText();
    // Both slots must be geometry values and yield their own kind; an error value fails.
    if (values[1].isGeometry() && values[2].isGeometry()) {
        const auto origin = values[1].toPoint();
        const auto size = values[2].toSize();
        if (origin && size) {
            facts.frame = Rect(*origin, *size);
        }
    }
    facts.title = values[3].toText().value_or(QString());
    facts.minimized = values[4].toBoolean().value_or(false);
    facts.fullScreen = values[5].toBoolean().value_or(false);
    return facts;
}

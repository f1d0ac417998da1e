/*
 * Reads a window's attributes in one request and turns the answers, matched by slot, into
 * WinFacts. It also tests an application against a set of names for film mode.
 */
#include "main/core/window_model.h"

#include "main/core/ax.h"
#include "platform/port/ax_names.h"
#include "platform/port/platform.h"

const QStringList& WinFacts::wanted()
{
    // The order is a contract with read(), which picks the answers by index 0 to 5; a change here
    // needs the same change there.
    static const QStringList names = { AxName::subrole, AxName::position, AxName::size, AxName::title,
        AxName::minimized, AxName::fullScreen };
    return names;
}

std::optional<WinFacts> WinFacts::read(const AxElement& el)
{
    return read(*platform().accessibility, el);
}

std::optional<WinFacts> WinFacts::read(Accessibility& ax, const AxElement& el)
{
    QList<AxValue> values;
    if (ax.copyAttributes(el, wanted(), &values) != AxError::Success) {
        return std::nullopt;
    }
    if (values.size() != wanted().size()) {
        return std::nullopt;
    }
    WinFacts facts;
    facts.subrole = values[0].toText();
    // Both slots must be geometry values and yield their own kind; an error value fails.
    if (values[1].isGeometry() && values[2].isGeometry()) {
        const auto origin = values[1].toPoint();
        const auto size = values[2].toSize();
        // Half a frame is not kept: a position without a size leaves frame empty, while the other
        // facts are still read.
        if (origin && size) {
            facts.frame = Rect(*origin, *size);
        }
    }
    facts.title = values[3].toText().value_or(QString());
    facts.minimized = values[4].toBoolean().value_or(false);
    facts.fullScreen = values[5].toBoolean().value_or(false);
    return facts;
}

bool filmHides(const QSet<QString>& names, const AppRef& app)
{
    if (names.isEmpty() || !app) {
        return false;
    }
    const std::optional<QString> id = app->bundleIdentifier();
    const std::optional<QString> name = app->localizedName();
    // Either match is enough, and an absent id or name matches nothing.
    return (id && names.contains(*id)) || (name && names.contains(*name));
}

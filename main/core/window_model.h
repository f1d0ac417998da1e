#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/geometry.h"
#include "platform/port/workspace.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The facts of one window, read in one Accessibility request.
struct WinFacts {
    std::optional<QString> subrole;
    std::optional<Rect> frame; // Accessibility coordinates
    QString title;
    bool minimized = false;
    bool fullScreen = false;

    // The six attributes asked for, in slot order; made once.
    static const QStringList& wanted();
    // Nothing when the request fails as a whole or does not answer six values. Missing attributes
    // give the defaults above. A frame with a non-finite part is still a frame.
    static std::optional<WinFacts> read(Accessibility& ax, const AxElement& el);
    // The same through the installed platform's Accessibility.
    static std::optional<WinFacts> read(const AxElement& el);

    friend bool operator==(const WinFacts&, const WinFacts&) = default;
};

// What is set on a window's item after it was made (by the scan that made it).
struct WinItemState {
    bool focused = false;
    std::optional<Rect> frame; // Accessibility coordinates
    bool fullScreen = false;
    bool otherDesktop = false;
    int desktop = 0; // the desktop of a window found on another one; 0 for the one in view
};

// One window of another application as the shell sees it; shared by reference between the window
// list, the bars, their buttons and previews, snapping and the switcher. The fixed fields describe
// the window when the item was made; a window whose title or minimised state changes gets a new
// item at the next scan.
class WinItem final : public WinItemState {
public:
    WinItem(const AxElement& el, AppRef app, const QString& title, bool minimized)
        : el(el)
        , app(std::move(app))
        , title(title)
        , minimized(minimized)
    {
    }

    // A new item of the same window under another title, everything else as this one has it.
    std::shared_ptr<WinItem> withTitle(const QString& newTitle) const
    {
        auto fresh = std::make_shared<WinItem>(el, app, newTitle, minimized);
        static_cast<WinItemState&>(*fresh) = *this;
        return fresh;
    }

    const AxElement el;
    const AppRef app;
    const QString title;
    const bool minimized;
};

using WinItemRef = std::shared_ptr<WinItem>;

// Whether film mode leaves app out: names holds application ids (the desktop entry's, "thunar") or
// displayed names ("Thunar File Manager"), each matched whole and as written.
bool filmHides(const QSet<QString>& names, const AppRef& app);

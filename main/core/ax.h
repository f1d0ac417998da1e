#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/geometry.h"

#include <QList>
#include <QString>

#include <optional>

// Typed verbs over the Accessibility port: what the shell reads of and does to other applications'
// windows, in its own words. None reports an error: a read that fails gives nothing, a write that
// fails is ignored. Safe from a background thread.
namespace Ax {
// One attribute; nothing on any error and for an error value.
std::optional<AxValue> copy(Accessibility& ax, const AxElement& el, const QString& attribute);
std::optional<AxElement> element(Accessibility& ax, const AxElement& el, const QString& attribute);
// Frame in Accessibility coordinates; nothing unless position and size are both geometry values.
std::optional<Rect> frame(Accessibility& ax, const AxElement& el);
std::optional<bool> minimized(Accessibility& ax, const AxElement& el);
std::optional<AxElement> focusedWindow(Accessibility& ax, const AxElement& appElement);
// The application's windows as the values the attribute holds; nothing when it cannot be read.
std::optional<QList<AxValue>> windows(Accessibility& ax, const AxElement& appElement);

void setMinimized(Accessibility& ax, const AxElement& el, bool minimized);
void setFullScreen(Accessibility& ax, const AxElement& el, bool fullScreen);
void setPosition(Accessibility& ax, const AxElement& el, Point origin);
void setSize(Accessibility& ax, const AxElement& el, Size size);
void raise(Accessibility& ax, const AxElement& el);
void makeMain(Accessibility& ax, const AxElement& el);
// Presses the window's button held in buttonAttribute (the close button); false without one.
bool pressButton(Accessibility& ax, const AxElement& el, const QString& buttonAttribute);
} // namespace Ax

// The same reads through platform().accessibility, for code that has no port of its own.

// One attribute of the element; nothing on any error (unsupported attribute, no value, time-out,
// dead element) and nothing for an error value.
std::optional<AxValue> axCopy(const AxElement& el, const QString& attribute);
// The value as an element when it is one; nothing for nothing and for every other kind.
std::optional<AxElement> axElement(const std::optional<AxValue>& value);
// The element's frame in Accessibility coordinates from "AXPosition" and "AXSize"; nothing unless
// both can be read and both are geometry values.
std::optional<Rect> axFrame(const AxElement& el);
// Sets "AXSize"; the result is ignored.
void axSetSize(const AxElement& el, Size size);

// Interface <-> Accessibility coordinates. mainHeight is the height of the main (first) screen's
// frame; a rectangle converts as (minX, H - maxY, width, height) both ways.
Rect toAxRect(const Rect& interfaceRect, double mainHeight);
Rect toInterfaceRect(const Rect& axRect, double mainHeight);
Point toAxPoint(Point interfacePoint, double mainHeight);
Point toInterfacePoint(Point axPoint, double mainHeight);
// The height of the main screen's frame from the Screens port; 0 when there is no screen.
double mainScreenHeight();
Rect toAxRect(const Rect& interfaceRect);
Rect toInterfaceRect(const Rect& axRect);

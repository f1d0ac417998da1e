#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/geometry.h"

#include <optional>

// The Accessibility access functions every subsystem uses. All go through
// platform().accessibility, report no error and are safe from a background thread.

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

#pragma once

#include "platform/port/accessibility.h"

class X11Desktop;

// The Accessibility interface over what EWMH tells of other applications' windows: an element per
// application (a process with managed windows), per managed window and per window's close button.
// Coordinates are Accessibility coordinates: the root's, less the main monitor's top-left corner.
//
// Elements: an application is (Application, pid, 0); a window (Window, pid, X window id); a
// close button (Other, pid, closeButtonTag | X window id).
class X11Accessibility : public Accessibility {
public:
    static constexpr quint64 closeButtonTag = 1ull << 32;

    explicit X11Accessibility(X11Desktop& desktop);

    bool isProcessTrusted() override;
    void promptForTrust() override { }

    AxElement systemWideElement() override;
    AxElement applicationElement(qint32 pid) override;

    AxError copyAttribute(const AxElement& el, const QString& attribute, AxValue* out) override;
    AxError copyAttributes(const AxElement& el, const QStringList& attributes, QList<AxValue>* out) override;
    AxError setAttribute(const AxElement& el, const QString& attribute, const AxValue& value) override;
    AxError performAction(const AxElement& el, const QString& action) override;
    // Requests go to the local X server, never to the application, so there is nothing to bound.
    AxError setMessagingTimeout(const AxElement& el, double seconds) override;
    AxError elementAtPosition(const AxElement& el, Point p, AxElement* out) override;
    AxError windowNumber(const AxElement& el, quint32* out) override;
    AxError pid(const AxElement& el, qint32* out) override;

private:
    // What a read of a window needs, fetched once for every attribute of a request.
    struct Seen;
    AxValue read(const AxElement& el, const QString& attribute, const Seen* seen = nullptr);

    X11Desktop& m_desktop;
};

#include "platform/x11/x11_compositing.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_reply.h"

#include <QByteArray>
#include <QList>

#include <xcb/xfixes.h>

#include <algorithm>

X11Compositing::X11Compositing(X11Display& display)
    : m_d(display)
{
    xcb_connection_t* c = m_d.connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_d.screenNumber());
    const auto atomCookie = xcb_intern_atom(c, 0, name.size(), name.constData());
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    xcb_xfixes_query_version_cookie_t versionCookie {};
    if (xfixes && xfixes->present) {
        versionCookie = xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
    }
    m_d.countRequests(xfixes && xfixes->present ? 2 : 1);
    if (const auto atom = owned(xcb_intern_atom_reply(c, atomCookie, nullptr))) {
        m_selection = atom->atom;
    }
    // The version is agreed before any other XFixes request, as the extension asks.
    if (xfixes && xfixes->present
        && owned(xcb_xfixes_query_version_reply(c, versionCookie, nullptr)) != nullptr && m_selection) {
        m_xfixesEventBase = xfixes->first_event;
        // Selected before the owner is read: a compositor that starts in between is still told.
        xcb_xfixes_select_selection_input(c, m_d.root(), m_selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        m_d.countRequests(1);
        m_d.addEventHandler([this](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
                return;
            }
            const auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
            if (n->selection == m_selection) {
                ownerChanged(n->owner != XCB_NONE);
            }
        });
    }
    if (m_selection) {
        // The server answers; the owner is not asked anything.
        m_d.countRequests(1);
        if (const auto owner
            = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr))) {
            m_running = owner->owner != XCB_NONE;
        }
    }
    m_d.flush();
}

void X11Compositing::ownerChanged(bool running)
{
    // A compositor that replaces another sets a new owner while one runs: nothing changed for us.
    if (running == m_running) {
        return;
    }
    m_running = running;
    m_observers.notify();
}

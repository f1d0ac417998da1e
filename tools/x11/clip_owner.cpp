// clip_owner TEXT [TYPE VALUE]...
// A program of the test desktop that copies: it owns the CLIPBOARD selection of $DISPLAY and offers
// TEXT as UTF8_STRING and "text/plain;charset=utf-8", and each extra TYPE with its VALUE (as a
// password manager adds its markers), until another program takes the selection or it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: clip_owner TEXT [TYPE VALUE]...\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, 0, nullptr);

    std::vector<std::pair<xcb_atom_t, std::string>> offers;
    offers.emplace_back(atom(c, "UTF8_STRING"), argv[1]);
    offers.emplace_back(atom(c, "text/plain;charset=utf-8"), argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        offers.emplace_back(atom(c, argv[i]), argv[i + 1]);
    }
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_atom_t property = request->property ? request->property : request->target;
            if (request->target == targets) {
                std::vector<xcb_atom_t> list { targets };
                for (const auto& offer : offers) {
                    list.push_back(offer.first);
                }
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                    uint32_t(list.size()), list.data());
            } else {
                property = XCB_ATOM_NONE;
                for (const auto& offer : offers) {
                    if (offer.first == request->target) {
                        property = request->property ? request->property : request->target;
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            offer.first, 8, uint32_t(offer.second.size()), offer.second.data());
                        break;
                    }
                }
            }
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(
                c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}

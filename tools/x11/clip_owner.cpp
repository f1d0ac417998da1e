// clip_owner [--delay MS | --never] [--size BYTES] [--report FILE] TEXT [TYPE VALUE]...
// A program of the test desktop that copies: it owns the CLIPBOARD selection of $DISPLAY and offers
// TEXT as UTF8_STRING and "text/plain;charset=utf-8", and each extra TYPE with its VALUE (as a
// password manager adds its markers), until another program takes the selection or it is ended.
// --delay: each answer comes MS milliseconds late (a busy program); --never: requests are never
// answered (a hung one). --size: TEXT repeated to BYTES bytes, sent in chunks (INCR) when large.
// --report: FILE holds the number of bytes of data sent so far, rewritten after each send.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Waits for the server's answer, creating the atom if it does not exist yet. A failed request
// gives XCB_ATOM_NONE; the reply is the caller's to free.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Data offered under one type: a text repeated to a size, made as it is sent.
struct Offer {
    xcb_atom_t type;
    std::string text;
    size_t size;

    // Gives up to count bytes from offset from, stopping at size: "abc" with size 8, read from 6,
    // gives "ab". From size on it is empty, which ends a transfer in chunks. The text may be empty
    // only when size is 0, because of the remainder.
    std::string bytes(size_t from, size_t count) const
    {
        std::string out;
        out.reserve(count);
        for (size_t i = from; i < from + count && i < size; ++i) {
            out.push_back(text[i % text.size()]);
        }
        return out;
    }
};

// A transfer in chunks underway.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    // Points into the list of offers in main, which must not grow once requests are served.
    const Offer* offer;
    size_t sent;
};

// Both the largest answer sent whole and the size of a piece: 262144 bytes go at once, one more
// starts a transfer in chunks.
constexpr size_t chunk = 256 * 1024;

} // namespace

int main(int argc, char** argv)
{
    int delayMs = 0;
    bool never = false;
    size_t size = 0;
    const char* report = nullptr;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        if (option == "--never") {
            never = true;
        } else if (option == "--delay" && arg + 1 < argc) {
            delayMs = std::atoi(argv[++arg]);
        } else if (option == "--size" && arg + 1 < argc) {
            size = size_t(std::strtoull(argv[++arg], nullptr, 10));
        } else if (option == "--report" && arg + 1 < argc) {
            report = argv[++arg];
        } else {
            // Together with the loop's own step this leaves arg beyond argc, so the check below
            // prints the usage before it looks at argv[arg].
            arg = argc;
        }
    }
    // What is left must be odd in number: TEXT alone is 1, with one TYPE and VALUE it is 3. An
    // empty TEXT is refused, as it could not be repeated.
    if (argc - arg < 1 || (argc - arg) % 2 != 1 || argv[arg][0] == '\0') {
        std::fprintf(stderr,
            "usage: clip_owner [--delay MS | --never] [--size BYTES] [--report FILE] TEXT "
            "[TYPE VALUE]...\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Moves on to the screen that $DISPLAY names.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    // Never mapped: it exists to own the selection and to receive its events.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, 0, nullptr);

    const std::string text = argv[arg];
    // A size of 0, also what an unreadable number gives, means the text's own length.
    const size_t textSize = size ? size : text.size();
    std::vector<Offer> offers;
    offers.push_back({ atom(c, "UTF8_STRING"), text, textSize });
    offers.push_back({ atom(c, "text/plain;charset=utf-8"), text, textSize });
    for (int i = arg + 1; i + 1 < argc; i += 2) {
        // The extra types keep their own length; --size is for TEXT only.
        offers.push_back({ atom(c, argv[i]), argv[i + 1], std::strlen(argv[i + 1]) });
    }
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t incr = atom(c, "INCR");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Waiting for events does not send what is buffered, so without this the selection would not
    // be claimed.
    xcb_flush(c);

    size_t sentTotal = 0;
    auto sent = [&](size_t bytes) {
        sentTotal += bytes;
        if (report) {
            if (FILE* f = std::fopen(report, "w")) {
                std::fprintf(f, "%zu\n", sentTotal);
                std::fclose(f);
            }
        }
    };
    // Creates the report with 0 in it before any request is answered.
    sent(0);
    std::vector<Transfer> transfers;

    // Ends when another program takes the selection, or with null when the connection breaks. Each
    // event is freed here, on the early way out too.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // The top bit only marks events sent by another client.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            // The reader took a chunk: the next one, and an empty one at the end.
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            for (auto t = transfers.begin(); t != transfers.end(); ++t) {
                // Writing a chunk raises a property event as well; only a deletion means that the
                // reader is ready for more.
                if (t->requestor != notify->window || t->property != notify->atom
                    || notify->state != XCB_PROPERTY_DELETE) {
                    continue;
                }
                // With 600000 bytes the pieces are 262144, 262144, 75712 and then 0; the empty one
                // is still written, as it tells the reader that the data is complete.
                const std::string part = t->offer->bytes(t->sent, chunk);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, t->requestor, t->property, t->offer->type, 8,
                    uint32_t(part.size()), part.data());
                xcb_flush(c);
                t->sent += part.size();
                sent(part.size());
                if (part.empty()) {
                    // Leaves the iterator invalid, so the loop must be left right after.
                    transfers.erase(t);
                }
                break;
            }
        }
        if (type == XCB_SELECTION_REQUEST && !never) {
            // Sleeps in the only loop, so other requests and chunks wait as well.
            if (delayMs > 0) {
                usleep(useconds_t(delayMs) * 1000);
            }
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            // Older clients may name no property; the target then serves as its name.
            xcb_atom_t property = request->property ? request->property : request->target;
            // The list of types is not counted as data sent.
            if (request->target == targets) {
                std::vector<xcb_atom_t> list { targets };
                for (const auto& offer : offers) {
                    list.push_back(offer.type);
                }
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                    uint32_t(list.size()), list.data());
            } else {
                // Stays none when no offer matches, which tells the requestor that it was refused.
                property = XCB_ATOM_NONE;
                for (const auto& offer : offers) {
                    if (offer.type != request->target) {
                        continue;
                    }
                    property = request->property ? request->property : request->target;
                    if (offer.size > chunk) {
                        // Asked for before the INCR property is written, or the deletion that
                        // starts the first chunk could be missed.
                        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                        xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &events);
                        // INCR carries the size to expect; the data itself follows from the
                        // property branch above.
                        const uint32_t bound = uint32_t(offer.size);
                        xcb_change_property(
                            c, XCB_PROP_MODE_REPLACE, request->requestor, property, incr, 32, 1, &bound);
                        transfers.push_back({ request->requestor, property, &offer, 0 });
                    } else {
                        const std::string bytes = offer.bytes(0, offer.size);
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            offer.type, 8, uint32_t(bytes.size()), bytes.data());
                        sent(bytes.size());
                    }
                    break;
                }
            }
            // Sent after the property is written, since the requestor reads it on this notice.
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

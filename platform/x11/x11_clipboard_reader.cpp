/*
 * Reads the clipboard on a thread with an X connection of its own, so a slow owner delays only the
 * jobs queued behind it. read() queues a job; run() takes jobs in order, and perform() asks the
 * owner for its types, fetches the wanted ones through fetch() and returns the result for the
 * callback. The queue is shared under the mutex, while the connection and all that hangs on it
 * belong to the thread. The destructor wakes either kind of wait and joins, so jobs still waiting
 * are dropped without a callback.
 */
#include "x11_clipboard_reader.h"

#include <QHash>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString utf8Mime = QStringLiteral("text/plain;charset=utf-8");
// The list of types is small; a longer one is not a list of types.
constexpr qint64 maxTargetsBytes = 256 * 1024;

struct Job {
    // Type names, each with the largest number of bytes accepted for it.
    QList<QPair<QString, qint64>> wanted;
    // Called on the reader thread. It must not destroy the reader, whose destructor would then
    // join the thread from itself.
    std::function<void(ClipboardRead)> done;
};

// Owns a reply or event from xcb, which allocates them with malloc, so free() and not delete
// releases them. Null is allowed. It must not be copied: both copies would free the same pointer.
template <typename T> struct Freed {
    T* p = nullptr;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

struct X11ClipboardReader::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Atomic because waitFor() and run() also look at it without the mutex.
    std::atomic<bool> stopping { false };
    // Polled beside the X connection, since a condition variable cannot interrupt poll(). If it
    // could not be made it stays negative, and poll() ignores negative descriptors.
    int wakeFd = -1;
    std::thread thread;

    // The reader thread's own.
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t utf8 = XCB_NONE;
    // The property on the reader's own window in which the owner leaves its data.
    xcb_atom_t property = XCB_NONE;
    // Atom names learnt on this connection. Another server may number its atoms differently, so
    // disconnect() clears them.
    QHash<xcb_atom_t, QString> names;

    // Refused also covers a property that could not be read. NoAnswer stands for a wait that ended
    // by time, by stopping or by a broken connection.
    enum class Fetch { Ok, Refused, TooLarge, NoAnswer };

    void run();
    ClipboardRead perform(const Job& job);
    bool connect();
    void disconnect();
    void newWindow();
    xcb_atom_t intern(const char* name);
    xcb_generic_event_t* waitFor(const std::function<bool(xcb_generic_event_t*)>& match);
    Fetch fetch(xcb_atom_t target, qint64 maxBytes, QByteArray* out);
};

X11ClipboardReader::X11ClipboardReader()
    : d(std::make_unique<Impl>())
{
    // Made before the thread starts, because the thread reads it without a lock.
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

X11ClipboardReader::~X11ClipboardReader()
{
    {
        // Set under the mutex: otherwise the notification could fall between the thread's check
        // and its sleep, and join() would wait forever.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    // Wakes a wait for the owner at once.
    const uint64_t one = 1;
    if (d->wakeFd >= 0 && ::write(d->wakeFd, &one, sizeof one) < 0) {
        // The flag is seen at the next look, within the bound.
    }
    // The thread may still be polling wakeFd, so the descriptor is closed only after the join.
    d->thread.join();
    if (d->wakeFd >= 0) {
        ::close(d->wakeFd);
    }
}

void X11ClipboardReader::read(
    const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done)
{
    {
        std::lock_guard lock(d->mutex);
        d->jobs.push_back({ wanted, std::move(done) });
    }
    d->wake.notify_all();
}

void X11ClipboardReader::Impl::run()
{
    for (;;) {
        Job job;
        {
            // Held just while a job is taken, so read() never waits for a transfer.
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) {
                break;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        ClipboardRead result = perform(job);
        // Stopping cuts a transfer short, so its result is dropped and not passed on as an answer.
        if (stopping) {
            break;
        }
        job.done(std::move(result));
    }
    disconnect();
}

bool X11ClipboardReader::Impl::connect()
{
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() does not return null on failure but a connection in error, which still has to
    // be disconnected.
    if (xcb_connection_has_error(c)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name chose: for ":0.1" that is one step past the first.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    root = it.data->root;
    clipboard = intern("CLIPBOARD");
    targets = intern("TARGETS");
    incr = intern("INCR");
    utf8 = intern("UTF8_STRING");
    property = intern("MALVORY_CLIPBOARD_READ");
    return !xcb_connection_has_error(c);
}

void X11ClipboardReader::Impl::disconnect()
{
    if (c) {
        xcb_disconnect(c);
    }
    c = nullptr;
    window = XCB_NONE;
    names.clear();
}

xcb_atom_t X11ClipboardReader::Impl::intern(const char* name)
{
    Freed<xcb_intern_atom_reply_t> reply { xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr) };
    return reply ? reply->atom : XCB_NONE;
}

// A window of its own for each read: an answer that comes after the reader gave up, or a chunk
// of a transfer it abandoned, lands nowhere (the owner sees the window gone and stops).
void X11ClipboardReader::Impl::newWindow()
{
    if (window != XCB_NONE) {
        xcb_destroy_window(c, window);
    }
    window = xcb_generate_id(c);
    // Chunks of an incremental transfer are announced by property changes, which arrive only if
    // selected here.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
}

// Returns the first event that match accepts, for the caller to free; the others are thrown away.
// Null means the time ran out, the reader is stopping or the connection broke. The deadline covers
// one wait, so each chunk of a long transfer gets the full time.
xcb_generic_event_t* X11ClipboardReader::Impl::waitFor(const std::function<bool(xcb_generic_event_t*)>& match)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(answerMs);
    for (;;) {
        // The queue is emptied before polling: xcb may have read events into memory while fetching
        // a reply, and the socket would not show those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if (match(event)) {
                return event;
            }
            std::free(event);
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (stopping || xcb_connection_has_error(c) || left <= 0) {
            return nullptr;
        }
        pollfd fds[2] = { { xcb_get_file_descriptor(c), POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        ::poll(fds, 2, int(left));
    }
}

X11ClipboardReader::Impl::Fetch X11ClipboardReader::Impl::fetch(
    xcb_atom_t target, qint64 maxBytes, QByteArray* out)
{
    // Clears what an earlier fetch may have left, so that data found later is this answer's.
    xcb_delete_property(c, window, property);
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const xcb_window_t requestor = window;
    Freed<xcb_selection_notify_event_t> notify { reinterpret_cast<xcb_selection_notify_event_t*>(
        waitFor([&](xcb_generic_event_t* e) {
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            // The mask drops the bit that marks events sent by a client, as an owner's answer is.
            // Comparing window and target passes over late answers to earlier requests.
            return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY && n->requestor == requestor
                && n->target == target;
        })) };
    if (!notify) {
        newWindow();
        return Fetch::NoAnswer;
    }
    // No property means that the owner cannot give this type, or that the clipboard has no owner.
    if (notify->property == XCB_NONE) {
        return Fetch::Refused;
    }
    // The size first: the data itself only when it fits.
    Freed<xcb_get_property_reply_t> head { xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr) };
    if (!head) {
        return Fetch::Refused;
    }
    if (head->type == incr) {
        // The owner's lower bound of the size: declined before any chunk comes when over the limit.
        Freed<xcb_get_property_reply_t> bound { xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr) };
        // Some owners (xclip) give no bound: the chunks are then counted as they come.
        if (bound && xcb_get_property_value_length(bound.p) >= 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(bound.p)) > maxBytes) {
            newWindow();
            return Fetch::TooLarge;
        }
        out->clear();
        // Deleting the property asks for the first chunk.
        xcb_delete_property(c, window, property);
        xcb_flush(c);
        // Each round waits for a chunk, measures it, then reads and deletes it, which asks for the
        // next. Chunks of 65536, 65536, 10 and 0 bytes make 131082 bytes; the empty one ends the
        // transfer.
        for (;;) {
            Freed<xcb_property_notify_event_t> changed { reinterpret_cast<xcb_property_notify_event_t*>(
                waitFor([&](xcb_generic_event_t* e) {
                    const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    // The reader's own deletions raise property events too, so only new values
                    // count.
                    return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == requestor
                        && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
                })) };
            if (!changed) {
                newWindow();
                return Fetch::NoAnswer;
            }
            Freed<xcb_get_property_reply_t> size { xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr) };
            if (!size) {
                newWindow();
                return Fetch::Refused;
            }
            const qint64 chunk = size->bytes_after;
            // Checked before the chunk is fetched, so out never outgrows the limit: with 65536
            // bytes held and a limit of 100000, another 65536 is declined.
            if (out->size() + chunk > maxBytes) {
                out->clear();
                newWindow();
                return Fetch::TooLarge;
            }
            // Lengths are asked for in units of four bytes, rounded up: 10 bytes need 3 units. The
            // 1 deletes the property once it is read.
            Freed<xcb_get_property_reply_t> part { xcb_get_property_reply(c,
                xcb_get_property(
                    c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t((chunk + 3) / 4)),
                nullptr) };
            xcb_flush(c);
            if (!part) {
                newWindow();
                return Fetch::Refused;
            }
            // Tested after the read, so that the closing empty chunk is deleted as well, which
            // tells the owner it was received.
            if (chunk == 0) {
                return Fetch::Ok;
            }
            out->append(static_cast<const char*>(xcb_get_property_value(part.p)),
                xcb_get_property_value_length(part.p));
        }
    }
    // The first request asked for no data, so bytes_after is the full size.
    const qint64 bytes = head->bytes_after;
    if (bytes > maxBytes) {
        xcb_delete_property(c, window, property);
        xcb_flush(c);
        return Fetch::TooLarge;
    }
    Freed<xcb_get_property_reply_t> whole { xcb_get_property_reply(c,
        xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t((bytes + 3) / 4)),
        nullptr) };
    if (!whole) {
        return Fetch::Refused;
    }
    *out = QByteArray(
        static_cast<const char*>(xcb_get_property_value(whole.p)), xcb_get_property_value_length(whole.p));
    return Fetch::Ok;
}

// answered stays unset without a connection or when the owner keeps silent, and is set with no
// types when there is nothing to offer. Callers can thus tell an empty clipboard from an unknown
// one.
ClipboardRead X11ClipboardReader::Impl::perform(const Job& job)
{
    ClipboardRead result;
    // Connects on the first job, and again on the job after a broken connection was dropped.
    if (!c && !connect()) {
        return result;
    }
    newWindow();
    QByteArray list;
    switch (fetch(targets, maxTargetsBytes, &list)) {
    case Fetch::NoAnswer:
    case Fetch::TooLarge:
        if (xcb_connection_has_error(c)) {
            disconnect();
        }
        return result;
    case Fetch::Refused:
        // No owner, or one that offers nothing.
        result.answered = true;
        return result;
    case Fetch::Ok:
        break;
    }
    // The names of the types, asked all at once; known ones from before.
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.constData());
    // Whole atoms only: a list of 10 bytes counts as 2.
    const qsizetype count = list.size() / qsizetype(sizeof(xcb_atom_t));
    QList<QPair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (qsizetype i = 0; i < count; ++i) {
        if (atoms[i] != XCB_NONE && !names.contains(atoms[i])) {
            asked.append({ atoms[i], xcb_get_atom_name(c, atoms[i]) });
        }
    }
    // Replies are collected after all requests went out, so many unknown names cost about one
    // round trip.
    for (const auto& [atom, cookie] : asked) {
        Freed<xcb_get_atom_name_reply_t> name { xcb_get_atom_name_reply(c, cookie, nullptr) };
        if (name) {
            names.insert(atom,
                QString::fromUtf8(xcb_get_atom_name_name(name.p), xcb_get_atom_name_name_length(name.p)));
        }
    }
    QHash<QString, xcb_atom_t> offered;
    for (qsizetype i = 0; i < count; ++i) {
        // Keeps the owner's order, leaves out TARGETS itself, and lets the first atom win where
        // two have the same name.
        if (names.contains(atoms[i]) && atoms[i] != targets && !offered.contains(names[atoms[i]])) {
            offered.insert(names[atoms[i]], atoms[i]);
            result.types.append(names[atoms[i]]);
        }
    }
    // An owner with UTF8_STRING alone is also listed under the MIME name, which leads to the same
    // atom, so callers can ask for either.
    if (offered.contains(QStringLiteral("UTF8_STRING")) && !offered.contains(utf8Mime)) {
        result.types.append(utf8Mime);
        offered.insert(utf8Mime, utf8);
    }
    for (const auto& [type, maxBytes] : job.wanted) {
        const auto target = offered.constFind(type);
        if (target == offered.constEnd()) {
            continue;
        }
        QByteArray bytes;
        switch (fetch(*target, maxBytes, &bytes)) {
        case Fetch::Ok:
            result.data.append({ type, bytes });
            break;
        case Fetch::TooLarge:
            result.tooLarge.append(type);
            break;
        // The type stays in types but gets no data; the remaining ones are still tried.
        case Fetch::Refused:
            break;
        case Fetch::NoAnswer:
            if (xcb_connection_has_error(c)) {
                disconnect();
            }
            // Silence midway discards what was already fetched, so a partial read is not taken for
            // a complete one.
            return ClipboardRead {};
        }
    }
    result.answered = true;
    // No window is kept between jobs, so anything an owner sends late has nowhere to go.
    if (window != XCB_NONE) {
        xcb_destroy_window(c, window);
        window = XCB_NONE;
        xcb_flush(c);
    }
    return result;
}

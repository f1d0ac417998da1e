#pragma once

#include "platform/port/clipboard.h"

#include <functional>
#include <memory>

// Reads the CLIPBOARD selection on a thread and an X connection of its own, so that an owner that
// answers late or never holds up nobody but this reader. Each step waits for the owner at most
// answerMs; data larger than its limit is not transferred (an INCR offer is declined before its
// first chunk, a chunked transfer that outgrows the limit is abandoned).
class X11ClipboardReader {
public:
    static constexpr int answerMs = 3000;

    X11ClipboardReader();
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // Queues a read; done runs once, on the reader's thread, when it ends. Names of the X types are
    // given as they are, and UTF8_STRING also as "text/plain;charset=utf-8".
    void read(const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

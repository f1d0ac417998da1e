#include "main/input/plain_paste.h"

#include "main/input/focus_probe.h"
#include "main/input/key_layout.h"
#include "main/input/post_key.h"
#include "platform/port/event_tap.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QUrl>

namespace PlainPaste {

namespace {

    // The one restore waiting: the clipboard as it was before the first plain paste of a run of them,
    // and what the shell wrote in its place.
    struct Pending {
        Clipboard::Contents earlier;
        QString written;
        int countAfterWrite = 0;
        TimerId timer = 0;
    };
    std::optional<Pending> pending;

    Clipboard* board()
    {
        return hasPlatform() ? platform().clipboard : nullptr;
    }

    Scheduler* clock()
    {
        return hasPlatform() ? platform().scheduler : nullptr;
    }

    // Only the plain copy the shell wrote is there (or nothing at all, its owner gone): nobody wrote
    // the clipboard since.
    bool stillOurs(const std::optional<Clipboard::Contents>& now, const QString& written)
    {
        if (!now) {
            return false;
        }
        if (now->isEmpty()) {
            return true;
        }
        for (const auto& [type, bytes] : *now) {
            if (type != transientType && !type.startsWith(QLatin1String("text/plain"))
                && type != QLatin1String("UTF8_STRING") && type != QLatin1String("STRING")
                && type != QLatin1String("TEXT")) {
                return false;
            }
        }
        return plainText(*now) == written;
    }

    void putBack()
    {
        if (!pending) {
            return;
        }
        const Pending p = *pending;
        pending.reset();
        Clipboard* pb = board();
        if (!pb || p.earlier.isEmpty()) {
            return; // with nothing saved the plain text stays
        }
        if (pb->changeCount() == p.countAfterWrite) {
            pb->writeData(p.earlier);
            return;
        }
        // The count moved: the owner may only have changed hands or gone away. Put back unless
        // something newer is there.
        pb->readAll(snapshotLimit, [p](std::optional<Clipboard::Contents> now) {
            Clipboard* pb = board();
            if (pb && !pending && stillOurs(now, p.written)) {
                pb->writeData(p.earlier);
            }
        });
    }

    void pasteWith(const Clipboard::Contents& contents)
    {
        Clipboard* pb = board();
        if (!pb) {
            return;
        }
        const std::optional<QString> text = plainText(contents);
        if (FocusProbe::frontPasteKeys() == PasteKeys::shiftInsertPrimary) {
            // Its paste key reads the primary selection, never the clipboard: the plain text goes
            // there, and the clipboard is not touched at all.
            if (text && !text->isEmpty() && pb->writeSelectionText(*text)) {
                postKey(Key::insert, KeyFlag::shift);
            }
            return;
        }
        if (offersFiles(contents)) {
            postPaste();
            return;
        }
        if (!text || text->isEmpty()) {
            postPaste();
            return;
        }
        // A plain paste while the last one is still to be put back: the clipboard now holds that
        // paste's plain copy, and what is to come back is still the one from before it.
        Clipboard::Contents earlier = contents;
        if (pending) {
            if (Scheduler* s = clock()) {
                s->cancel(pending->timer);
            }
            if (pb->changeCount() == pending->countAfterWrite) {
                earlier = pending->earlier;
            }
            pending.reset();
        }
        pb->writeData(
            { { QStringLiteral("text/plain;charset=utf-8"), text->toUtf8() }, { transientType, {} } });
        Pending p;
        p.earlier = earlier;
        p.written = *text;
        p.countAfterWrite = pb->changeCount();
        postPaste();
        if (Scheduler* s = clock()) {
            p.timer = s->after(restoreDelay, [] { putBack(); });
            pending = p;
        }
    }

} // namespace

void run()
{
    Clipboard* pb = board();
    if (!pb) {
        postPaste();
        return;
    }
    pb->readAll(snapshotLimit, [](std::optional<Clipboard::Contents> contents) {
        if (!contents) {
            // Too large to hold (or unreadable): an ordinary paste, and the clipboard left alone.
            postPaste();
            return;
        }
        pasteWith(*contents);
    });
}

void postPaste()
{
    switch (FocusProbe::frontPasteKeys()) {
    case PasteKeys::controlShiftV:
        postKey(Key::v, KeyFlag::control | KeyFlag::shift);
        return;
    case PasteKeys::shiftInsertPrimary:
        return; // its paste key would paste the primary selection, not the clipboard
    case PasteKeys::standard:
        break;
    }
    const bool habits = hasPlatform() && platform().eventTap && platform().eventTap->appsHaveWindowsHabits();
    postKey(Key::v, habits ? KeyFlag::control : KeyFlag::command);
}

std::optional<QString> plainText(const Clipboard::Contents& contents)
{
    for (const char* wanted : { "text/plain;charset=utf-8", "UTF8_STRING", "text/plain" }) {
        for (const auto& [type, bytes] : contents) {
            if (type.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                return QString::fromUtf8(bytes);
            }
        }
    }
    return std::nullopt;
}

bool offersFiles(const Clipboard::Contents& contents)
{
    for (const auto& [type, bytes] : contents) {
        if (type != QLatin1String("text/uri-list")) {
            continue;
        }
        for (const QByteArray& line : bytes.split('\n')) {
            const QByteArray l = line.trimmed();
            if (!l.isEmpty() && !l.startsWith('#') && QUrl(QString::fromUtf8(l)).isLocalFile()) {
                return true;
            }
        }
    }
    return false;
}

void reset()
{
    if (pending) {
        if (Scheduler* s = clock()) {
            s->cancel(pending->timer);
        }
    }
    pending.reset();
}

} // namespace PlainPaste

#pragma once

#include "platform/port/observers.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What one reading of the clipboard found.
struct ClipboardRead {
    // Whether the clipboard's owner answered in time (an empty clipboard answers at once).
    bool answered = false;
    QStringList types;
    // Each type asked for that is offered and fits its limit, in the order asked.
    QList<QPair<QString, QByteArray>> data;
    // Types asked for that are offered but larger than their limit: not transferred.
    QStringList tooLarge;

    QByteArray value(const QString& type) const
    {
        for (const auto& [t, bytes] : data) {
            if (t == type) {
                return bytes;
            }
        }
        return {};
    }
};

// The system clipboard. Types are MIME types ("text/plain", "image/png", "text/uri-list", and
// whatever markers other programs add). Every change, by this program or another, counts one up.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual int changeCount() const = 0;
    // Where the system tells of changes: changed runs after each one, from the event loop (never
    // inside the clipboard's own handling), until removeObserver; the token to remove it. Where it
    // does not, nothing, and the caller looks at changeCount now and then.
    virtual std::optional<ObserverId> observeChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return std::nullopt;
    }
    virtual void removeObserver(ObserverId id) { Q_UNUSED(id); }
    // Every type offered with its data, in the owner's order (types without data left out), handed
    // to done once read; nothing when they hold more than maxBytes in all or the owner did not
    // answer. Read through readContents, so it never waits on the owner either.
    using Contents = QList<QPair<QString, QByteArray>>;
    void readAll(qint64 maxBytes, std::function<void(std::optional<Contents>)> done)
    {
        readContents({}, [this, maxBytes, done = std::move(done)](ClipboardRead offered) {
            if (!offered.answered) {
                done(std::nullopt);
                return;
            }
            // MIME types only: X11's own targets (TARGETS, TIMESTAMP, UTF8_STRING...) are how a
            // clipboard is offered, not what it holds, and the text comes as its MIME type too.
            QList<QPair<QString, qint64>> wanted;
            for (const QString& type : std::as_const(offered.types)) {
                if (type.contains(u'/')) {
                    wanted.append({ type, maxBytes });
                }
            }
            readContents(wanted, [maxBytes, done](ClipboardRead read) {
                if (!read.answered || !read.tooLarge.isEmpty()) {
                    done(std::nullopt);
                    return;
                }
                Contents all;
                qint64 total = 0;
                for (const auto& [type, bytes] : std::as_const(read.data)) {
                    total += bytes.size();
                    if (total > maxBytes) {
                        done(std::nullopt);
                        return;
                    }
                    if (!bytes.isEmpty()) {
                        all.append({ type, bytes });
                    }
                }
                done(all);
            });
        });
    }

    // Reads the clipboard without waiting for its owner: its types, and the data of each wanted type
    // (MIME type, most bytes to take) it offers. done runs once, later from the event loop, even when
    // the owner never answers (answered false, after a short bound). Reads run one after another.
    // A port whose clipboard is always at hand reads at once and calls done before returning.
    // The only way to read the clipboard: an owner that answers late or never holds up nobody.
    virtual void readContents(
        const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done)
        = 0;

    // A read of a clipboard that is at hand: the types offered and, of each wanted one offered, its
    // data, or its name among those too large.
    static ClipboardRead readAtHand(const QStringList& types,
        const std::function<QByteArray(const QString&)>& data, const QList<QPair<QString, qint64>>& wanted)
    {
        ClipboardRead read;
        read.answered = true;
        read.types = types;
        for (const auto& [type, maxBytes] : wanted) {
            if (!read.types.contains(type)) {
                continue;
            }
            const QByteArray bytes = data(type);
            if (bytes.size() > maxBytes) {
                read.tooLarge.append(type);
            } else {
                read.data.append({ type, bytes });
            }
        }
        return read;
    }

    // Each write replaces the whole clipboard with one item.
    virtual void writeText(const QString& text) = 0;
    // A picture is offered as PNG.
    void writeImage(const QImage& image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        writeData({ { QStringLiteral("image/png"), png } });
    }
    virtual void writeFiles(const QStringList& paths) = 0;
    // One item offered in several types, in the order given (the preferred first).
    virtual void writeData(const QList<QPair<QString, QByteArray>>& representations) = 0;
};

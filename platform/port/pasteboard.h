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

// The system clipboard. Types are MIME types ("text/plain", "image/png", "text/uri-list", and
// whatever markers other programs add). Every change, by this program or another, counts one up.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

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
    virtual QStringList types() const = 0;
    // The raw data offered under type; empty when none.
    virtual QByteArray data(const QString& type) const = 0;
    // The local files offered (absolute paths, in the owner's order); empty when none.
    virtual QStringList filePaths() const = 0;
    // The picture offered, when one can be decoded.
    virtual std::optional<QImage> image() const = 0;
    // The plain text offered.
    virtual std::optional<QString> text() const = 0;

    // Every type offered with its data, in the owner's order (types without data left out), handed
    // to done on the main thread once read; nothing when they hold more than maxBytes in all or
    // cannot be read. A backend whose reads wait on another program answers later, never blocking
    // the caller; this one reads at once.
    using Contents = QList<QPair<QString, QByteArray>>;
    virtual void readAll(qint64 maxBytes, std::function<void(std::optional<Contents>)> done)
    {
        Contents all;
        qint64 total = 0;
        for (const QString& type : types()) {
            const QByteArray bytes = data(type);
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

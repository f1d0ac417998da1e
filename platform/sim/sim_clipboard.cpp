/*
 * Holds one item as a list of type and bytes pairs, which every write replaces whole through
 * writeData(), raising the change count even for equal data. Reads by readContents() go to
 * answer() at once or wait in m_held, and answer() runs done before it returns. The other readers
 * look straight into the item.
 */
#include "sim_clipboard.h"

#include <QUrl>

QStringList SimClipboard::types() const
{
    QStringList list;
    for (const auto& [type, bytes] : m_item) {
        list.append(type);
    }
    return list;
}

QByteArray SimClipboard::data(const QString& type) const
{
    for (const auto& [t, bytes] : m_item) {
        if (t == type) {
            return bytes;
        }
    }
    return {};
}

QStringList SimClipboard::filePaths() const
{
    QStringList paths;
    const QList<QByteArray> lines = data(QStringLiteral("text/uri-list")).split('\n');
    for (const QByteArray& line : lines) {
        const QUrl url(QString::fromUtf8(line.trimmed()));
        if (!line.startsWith('#') && url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

std::optional<QImage> SimClipboard::image() const
{
    for (const auto& [type, bytes] : m_item) {
        if (type.startsWith(QLatin1String("image/"))) {
            QImage picture;
            // An image that does not decode is passed over for the next.
            if (picture.loadFromData(bytes)) {
                return picture;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> SimClipboard::text() const
{
    // The type with the charset wins even when "text/plain" stands earlier in the item.
    for (const char* type : { "text/plain;charset=utf-8", "text/plain" }) {
        for (const auto& [t, bytes] : m_item) {
            if (t == QLatin1String(type)) {
                return QString::fromUtf8(bytes);
            }
        }
    }
    return std::nullopt;
}

void SimClipboard::readContents(
    const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done)
{
    if (m_hold) {
        m_held.emplace_back(wanted, std::move(done));
        return;
    }
    answer(wanted, std::move(done));
}

void SimClipboard::answer(
    const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done)
{
    ClipboardRead read = readAtHand(
        types(), [this](const QString& type) { return data(type); }, wanted);
    for (const auto& [type, bytes] : read.data) {
        m_transferred += bytes.size();
    }
    done(std::move(read));
}

void SimClipboard::answerHeld()
{
    // What a reader asks again from its done waits, while the owner holds its answers.
    auto held = std::move(m_held);
    // A moved-from deque need not be empty, and reads held during the loop must start a fresh
    // queue.
    m_held.clear();
    for (auto& [wanted, done] : held) {
        answer(wanted, std::move(done));
    }
}

void SimClipboard::dropHeld()
{
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [wanted, done] : held) {
        done(ClipboardRead {});
    }
}

void SimClipboard::writeText(const QString& text)
{
    writeData({ { QStringLiteral("text/plain;charset=utf-8"), text.toUtf8() } });
}

void SimClipboard::writeFiles(const QStringList& paths)
{
    QByteArray list;
    for (const QString& path : paths) {
        // Encoding turns a line break in a file name into %0A, so it cannot split the list.
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    writeData({ { QStringLiteral("text/uri-list"), list } });
}

void SimClipboard::writeData(const QList<QPair<QString, QByteArray>>& representations)
{
    m_item = representations;
    ++m_changeCount;
}

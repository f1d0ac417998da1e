#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#ifdef MALVORY_HAVE_X11
#include "platform/x11/x11_clipboard_reader.h"
#endif

QtClipboard::QtClipboard()
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard) {
            return;
        }
        ++m_changeCount;
        // Qt tells of the change while it handles the X event; reading the clipboard from there
        // would wait on the owner inside that handling.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const auto observers = m_observers;
                for (auto it = observers.begin(); it != observers.end(); ++it) {
                    if (m_observers.contains(it.key())) {
                        it.value()();
                    }
                }
            },
            Qt::QueuedConnection);
    });
}

QtClipboard::~QtClipboard()
{
#ifdef MALVORY_HAVE_X11
    // Before the object goes: the reader's thread posts its answers to it.
    m_reader.reset();
#endif
}

void QtClipboard::readContents(
    const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done)
{
#ifdef MALVORY_HAVE_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!m_reader) {
            m_reader = std::make_unique<X11ClipboardReader>();
        }
        m_reader->read(wanted, [this, done = std::move(done)](ClipboardRead read) {
            QMetaObject::invokeMethod(
                this, [done, read = std::move(read)] { done(read); }, Qt::QueuedConnection);
        });
        return;
    }
#endif
    // Without X, Qt has the answer at hand.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QStringList types = mime ? mime->formats() : QStringList();
    done(readAtHand(
        types, [mime](const QString& type) { return mime ? mime->data(type) : QByteArray(); }, wanted));
}

std::optional<ObserverId> QtClipboard::observeChanges(std::function<void()> changed)
{
    const ObserverId id = m_nextObserver++;
    m_observers.insert(id, std::move(changed));
    return id;
}

void QtClipboard::writeText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QtClipboard::writeFiles(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    mime->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void QtClipboard::writeData(const QList<QPair<QString, QByteArray>>& representations)
{
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : representations) {
        // Qt offers text to other programs (UTF8_STRING, STRING, TEXT) from the plain text type
        // alone; X11 names UTF-8 text by its charset.
        if (type == QLatin1String("text/plain;charset=utf-8")) {
            if (!mime->hasFormat(QStringLiteral("text/plain"))) {
                mime->setData(QStringLiteral("text/plain"), bytes);
            }
            continue;
        }
        mime->setData(type, bytes);
    }
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

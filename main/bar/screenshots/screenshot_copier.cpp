#include "main/bar/screenshots/screenshot_copier.h"
#include "main/core/shared_instance.h"

#include "main/core/settings.h"
#include "platform/plist/regular_file.h"
#include "platform/port/clipboard.h"
#include "platform/port/platform.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace {

const QSet<QString> imageTypes { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("heic"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("gif"),
    QStringLiteral("pdf") };

std::optional<qint64> sizeOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return info.size();
}

quint32 bigEndian(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// The horizontal resolution in dots per inch, when the file states one. PNG's is read from its pHYs
// chunk, so that the picture is not decoded for it.
std::optional<double> horizontalDpi(const QByteArray& file, const QByteArray& format)
{
    if (format == "png") {
        const QByteArray head = file.left(64 * 1024);
        qsizetype at = 8;
        while (at + 8 <= head.size()) {
            const quint32 length = bigEndian(head, at);
            const QByteArray type = head.mid(at + 4, 4);
            if (type == "pHYs" && at + 8 + 9 <= head.size()) {
                // Pixels per unit; unit 1 is the metre, 0 means only the aspect ratio is given.
                if (head[at + 16] != 1) {
                    return std::nullopt;
                }
                return bigEndian(head, at + 8) * 0.0254;
            }
            if (type == "IDAT" || type == "IEND") {
                return std::nullopt;
            }
            at += 12 + qsizetype(length);
        }
        return std::nullopt;
    }
    const QImage picture = QImage::fromData(file);
    if (picture.isNull() || picture.dotsPerMeterX() <= 0) {
        return std::nullopt;
    }
    return picture.dotsPerMeterX() * 0.0254;
}

QByteArray encode(const QImage& picture, const char* format, int quality = -1, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (compression >= 0) {
        writer.setCompression(compression);
    }
    if (!writer.write(picture)) {
        return {};
    }
    return bytes;
}

} // namespace

ScreenshotCopier& ScreenshotCopier::shared()
{
    return SharedInstance<ScreenshotCopier>::get("ScreenshotCopier");
}

ScreenshotCopier::ScreenshotCopier(ScreenshotFolder& folders, Clipboard& clipboard, Scheduler& scheduler)
    : m_folders(folders)
    , m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_folder(QDir::homePath() + QStringLiteral("/Desktop"))
    , m_self(std::make_shared<ScreenshotCopier*>(this))
{
}

ScreenshotCopier::~ScreenshotCopier()
{
    *m_self = nullptr;
    if (m_timer) {
        m_scheduler.cancel(*m_timer);
    }
    if (m_watch) {
        m_folders.cancel(*m_watch);
    }
    if (m_choiceWatch) {
        m_folders.cancel(*m_choiceWatch);
    }
    if (m_aboveWatch) {
        m_folders.cancel(*m_aboveWatch);
    }
}

void ScreenshotCopier::start()
{
    if (m_started) {
        return; // once per run
    }
    m_started = true;
    watch(m_folders.path());
    std::weak_ptr<ScreenshotCopier*> weak = m_self;
    m_choiceWatch = m_folders.watchChoice([weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->recheck();
        }
    });
    pollWhileBlind();
}

void ScreenshotCopier::recheck()
{
    if (!Settings::screenshotCopy()) {
        return;
    }
    const QString now = m_folders.path();
    // A folder deleted (or moved) and made again is a new folder to the kernel: watched anew.
    // One that is still missing is not looked into again until it is there.
    if (now != m_folder || (!watching() && QFileInfo(now).isDir())) {
        watch(now);
    }
    pollWhileBlind();
}

void ScreenshotCopier::waitForFolder()
{
    QString above;
    if (m_choiceWatch && !watching() && !QFileInfo(m_folder).isDir()) {
        above = QDir::cleanPath(QDir(m_folder).absolutePath());
        while (!QFileInfo(above).isDir() && above != QDir::rootPath()) {
            above = QFileInfo(above).absolutePath();
        }
    }
    if (m_aboveWatch && (above != m_above || !m_folders.isWatching(*m_aboveWatch))) {
        m_folders.cancel(*m_aboveWatch);
        m_aboveWatch.reset();
    }
    if (above.isEmpty() || m_aboveWatch) {
        return;
    }
    std::weak_ptr<ScreenshotCopier*> weak = m_self;
    // Any change there may be the folder (or one on the way to it) made, or this one gone.
    m_aboveWatch = m_folders.watch(above, [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->recheck();
        }
    });
    m_above = above;
}

void ScreenshotCopier::pollWhileBlind()
{
    waitForFolder();
    // Where the folder is watched and so is the choice of it, nothing is looked at until one of
    // them changes: an idle desktop costs no wake here, nor does a missing folder whose making is
    // watched. Otherwise (a choice that cannot be watched, a folder that cannot be) every few
    // seconds.
    const bool blind = !m_choiceWatch || (!watching() && !m_aboveWatch);
    if (blind && !m_timer) {
        std::weak_ptr<ScreenshotCopier*> weak = m_self;
        m_timer = m_scheduler.every(recheckInterval, recheckInterval / 10, [weak] {
            if (auto self = weak.lock(); self && *self) {
                (*self)->recheck();
            }
        });
    } else if (!blind && m_timer) {
        m_scheduler.cancel(*m_timer);
        m_timer.reset();
    }
}

bool ScreenshotCopier::watching() const
{
    return m_watch && m_folders.isWatching(*m_watch);
}

void ScreenshotCopier::watch(const QString& folder)
{
    if (m_watch) {
        m_folders.cancel(*m_watch);
        m_watch.reset();
    }
    m_folder = folder;
    const QStringList shots = currentShots();
    // Whatever is there already is never copied.
    m_known = QSet<QString>(shots.begin(), shots.end());
    std::weak_ptr<ScreenshotCopier*> weak = m_self;
    m_watch = m_folders.watch(folder, [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->check();
            // The folder may have gone with this change.
            (*self)->pollWhileBlind();
        }
    });
}

QStringList ScreenshotCopier::currentShots() const
{
    QStringList shots;
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.startsWith(u'.') || !imageTypes.contains(QFileInfo(name).suffix().toLower())) {
            continue;
        }
        if (name.startsWith(QLatin1String("Screenshot")) || name.startsWith(QLatin1String("Screen Shot"))
            || m_folders.isScreenCapture(dir.filePath(name))) {
            shots.append(name);
        }
    }
    return shots;
}

void ScreenshotCopier::check()
{
    const QStringList shots = currentShots();
    QStringList fresh;
    for (const QString& name : shots) {
        if (!m_known.contains(name)) {
            fresh.append(name);
        }
    }
    m_known = QSet<QString>(shots.begin(), shots.end());
    if (Settings::screenshotCopy() && !fresh.isEmpty()) {
        copyWhenReady(QDir(m_folder).filePath(fresh.last()), 0);
    }
}

// Waits for the file to stop growing and to be written to its end. One that never gets there within
// the tries is left alone: a half-written picture on the clipboard would be worse than none.
void ScreenshotCopier::copyWhenReady(const QString& path, int tries)
{
    const std::optional<qint64> before = sizeOf(path);
    std::weak_ptr<ScreenshotCopier*> weak = m_self;
    m_scheduler.after(sizeCheckDelay, [weak, path, tries, before] {
        auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        const std::optional<qint64> after = sizeOf(path);
        const bool still = after && *after > 0 && after == before;
        if (still) {
            // Read once and decoded from memory: what is judged complete is what is copied.
            const RegularFileRead file = readRegularFile(path, maxShotBytes);
            if (file.outcome == RegularFileRead::Outcome::NotRegular
                || file.outcome == RegularFileRead::Outcome::TooLarge) {
                return; // never a screenshot
            }
            if (file.outcome == RegularFileRead::Outcome::Read && isComplete(file.bytes)) {
                (*self)->copy(file.bytes);
                return;
            }
        }
        if (tries < maxTries) {
            (*self)->copyWhenReady(path, tries + 1);
        }
    });
}

void ScreenshotCopier::copy(const QByteArray& file)
{
    if (Settings::screenshotShrink()) {
        if (const auto item = shrunk(file)) {
            m_clipboard.writeData(*item);
            return;
        }
    }
    const QImage picture = QImage::fromData(file);
    if (!picture.isNull()) {
        m_clipboard.writeImage(picture);
    }
}

std::optional<QList<QPair<QString, QByteArray>>> ScreenshotCopier::shrunk(const QString& path)
{
    const RegularFileRead file = readRegularFile(path, maxShotBytes);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    return shrunk(file.bytes);
}

std::optional<QList<QPair<QString, QByteArray>>> ScreenshotCopier::shrunk(const QByteArray& file)
{
    QBuffer source;
    source.setData(file);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        return std::nullopt;
    }
    const std::optional<double> dpi = horizontalDpi(file, reader.format());
    const double scale = dpi && *dpi > 100 ? 72 / *dpi : 1;
    const int longest = std::max(1, int(std::round(std::max(size.width(), size.height()) * scale)));
    // Decoded at the smaller size where the format allows, never kept at full size.
    reader.setScaledSize(size.scaled(longest, longest, Qt::KeepAspectRatio));
    const QImage thumbnail = reader.read();
    if (thumbnail.isNull()) {
        return std::nullopt;
    }
    const QByteArray jpeg = encode(thumbnail.convertToFormat(QImage::Format_RGB32), "jpeg", 82);
    if (jpeg.isEmpty()) {
        return std::nullopt;
    }
    QList<QPair<QString, QByteArray>> item { { QStringLiteral("image/jpeg"), jpeg } };
    if (const QByteArray png = encode(thumbnail, "png"); !png.isEmpty()) {
        item.append({ QStringLiteral("image/png"), png });
    }
    // Compression 1 is LZW in Qt's TIFF writer.
    if (const QByteArray tiff = encode(thumbnail, "tiff", -1, 1); !tiff.isEmpty()) {
        item.append({ QStringLiteral("image/tiff"), tiff });
    }
    return item;
}

bool ScreenshotCopier::isComplete(const QByteArray& file)
{
    if (file.startsWith("\x89PNG")) {
        // The last chunk is IEND: length 0, type, CRC.
        return file.size() >= 20 && file.endsWith(QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    }
    if (file.startsWith("\xff\xd8")) {
        return file.endsWith("\xff\xd9");
    }
    return true;
}

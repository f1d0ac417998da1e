/*
 * Reads a desktop entry line by line, collects the MIME types of its main group and asks Qt's MIME
 * database for their suffixes; a path or file it cannot use gives an empty result.
 */
#include "linux_app_document_types.h"

#include "platform/plist/regular_file.h"

#include <QMimeDatabase>

DocumentTypes LinuxAppDocumentTypes::documentTypes(const QString& appPath)
{
    DocumentTypes out;
    if (!appPath.endsWith(QLatin1String(".desktop"))) {
        return out;
    }
    // A desktop entry is small; anything but a regular file there (a FIFO) has no types.
    const RegularFileRead file = readRegularFile(appPath, 1 << 20);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return out;
    }
    bool mainGroup = false;
    QStringList types;
    for (const QByteArray& bytes : file.bytes.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QLatin1String("MimeType"))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed() == QLatin1String("MimeType")) {
                // "text/plain;image/png;" gives two types, the empty part after the last semicolon
                // being dropped. A later MimeType line in the group replaces this list.
                types = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
        }
    }
    QMimeDatabase mime;
    for (QString type : std::as_const(types)) {
        type = type.trimmed();
        out.types.append(type);
        const QMimeType known = mime.mimeTypeForName(type);
        // A type the database does not know stays listed but adds no suffixes.
        if (known.isValid()) {
            out.extensions.append(known.suffixes());
        }
    }
    return out;
}

#include "linux_app_document_types.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTextStream>

DocumentTypes LinuxAppDocumentTypes::documentTypes(const QString& appPath)
{
    DocumentTypes out;
    QFile file(appPath);
    if (!appPath.endsWith(QLatin1String(".desktop")) || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return out;
    }
    QTextStream in(&file);
    bool mainGroup = false;
    QStringList types;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            mainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QLatin1String("MimeType"))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed() == QLatin1String("MimeType")) {
                types = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
        }
    }
    QMimeDatabase mime;
    for (QString type : std::as_const(types)) {
        type = type.trimmed();
        out.types.append(type);
        const QMimeType known = mime.mimeTypeForName(type);
        if (known.isValid()) {
            out.extensions.append(known.suffixes());
        }
    }
    return out;
}

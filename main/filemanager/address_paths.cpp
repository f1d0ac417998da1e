/*
 * Turns typed text into paths that exist, completes folder names, makes new items and cuts paths
 * into breadcrumbs, working straight on the file system. Typed text is tidied, turned into
 * candidate paths, and walked folder by folder from "/" so that the result has the spelling found
 * on disk. New items run the other way: a kind gives a name, an extension and starting bytes, a
 * free path is picked, and creation itself settles whether the name was still free. The Word
 * document is a zip archive assembled here byte by byte, and a small reader of the same layout
 * checks it.
 */
#include "main/filemanager/address_paths.h"

#include "main/core/localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <array>

namespace AddressPaths {

namespace {

    // QFileInfo::exists() follows links, so a link whose target is gone would count as absent. The
    // second test makes such a link count as there, and its name as taken.
    bool existsAt(const QString& path)
    {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }

    // Listing order is the name order, so that completion is the same on every file system.
    std::optional<QStringList> listing(const QString& folder)
    {
        QDir dir(folder);
        // None means the folder cannot be listed, which callers can tell from an empty list for an
        // empty folder. A path to a plain file ends here too.
        if (!dir.exists() || !dir.isReadable()) {
            return std::nullopt;
        }
        // Hidden and System bring in dot names and broken links, so that the case-insensitive walk
        // can find them as well.
        return dir.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The test keeps the root from doubling its slash: "/" and "usr" give "/usr", not "//usr".
    QString join(const QString& folder, const QString& name)
    {
        return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    }

    // A backslash is a legal character in Unix names, so it is converted only when the text has no
    // slash: "docs\work" becomes "docs/work", while "a/b\c" stays as it is.
    QString slashesForBackslashes(QString t)
    {
        if (!t.contains(QLatin1Char('/'))) {
            t.replace(QLatin1Char('\\'), QLatin1Char('/'));
        }
        return t;
    }

} // namespace

// Starts at "/" and replaces each piece with the entry the listing has for it, so "/USR/Lib" can
// come back as "/usr/lib". The last piece may be a file, since only the folders before it are
// listed. "/" has no pieces and comes back without a listing.
std::optional<QString> caseless(const QString& path)
{
    // Resolves "." and ".." in the text first; the listings leave these two out, so the walk would
    // not find them.
    const QString p = QDir::cleanPath(path);
    QString current = QStringLiteral("/");
    for (const QString& piece : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto entries = listing(current);
        if (!entries) {
            return std::nullopt;
        }
        QString found;
        if (entries->contains(piece)) {
            found = piece;
        } else {
            // Without an exact match, the first entry in name order that differs just in case is
            // taken, so the choice is repeatable when several would do.
            for (const QString& e : *entries) {
                if (e.compare(piece, Qt::CaseInsensitive) == 0) {
                    found = e;
                    break;
                }
            }
        }
        if (found.isEmpty()) {
            return std::nullopt;
        }
        current = join(current, found);
    }
    return current;
}

// Strips the text in a fixed order (spaces, quotes, URL, backslashes), then tries the candidates
// in two passes. An empty result after stripping ends the search early, because joining an empty
// name to base would otherwise find base itself.
std::optional<QString> resolve(const QString& text, const QString& base, const QString& home)
{
    QString t = text.trimmed();
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (t.size() >= 2 && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\''))
        && t.back() == t.front()) {
        t = t.mid(1, t.size() - 2);
    }
    if (t.startsWith(QLatin1String("file://"))) {
        const QUrl url(t);
        if (url.isValid() && url.isLocalFile()) {
            t = url.toLocalFile();
        }
    }
    t = slashesForBackslashes(t);
    if (t.isEmpty()) {
        return std::nullopt;
    }
    QStringList candidates;
    if (t == QLatin1String("~")) {
        candidates << home;
    } else if (t.startsWith(QLatin1String("~/"))) {
        // mid(1) drops the tilde but keeps the slash, so "~/x" with home "/home/u" gives
        // "/home/u/x".
        candidates << home + t.mid(1);
    } else if (t.startsWith(QLatin1Char('/'))) {
        candidates << t;
    } else {
        candidates << join(base, t) << join(home, t) << QLatin1Char('/') + t;
    }
    // All candidates get the listing walk before a plain existence test is made, so a match found
    // by listing under a later candidate wins over an unlisted one under an earlier candidate.
    for (const QString& c : candidates) {
        if (const auto found = caseless(c)) {
            return QDir::cleanPath(*found);
        }
    }
    // The second pass catches places behind a folder that can be entered but not listed. The walk
    // fails there, yet the path exists; it is returned with the typed spelling.
    for (const QString& c : candidates) {
        if (existsAt(c)) {
            return QDir::cleanPath(c);
        }
    }
    return std::nullopt;
}

// Splits at the last slash: "~/Down" gives head "~/" and tail "Down". The head only decides which
// folder to list and goes back as typed, so "~/" is not expanded in the field.
std::optional<QString> complete(const QString& text, const QString& base, const QString& home)
{
    const QString t = slashesForBackslashes(text);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? QString() : t.left(slash + 1);
    const QString tail = slash < 0 ? t : t.mid(slash + 1);
    // An empty tail would match every folder, so text ending in a slash has nothing to complete.
    if (tail.isEmpty()) {
        return std::nullopt;
    }
    QString folder;
    if (head.isEmpty()) {
        folder = base;
    } else if (head.startsWith(QLatin1String("~/"))) {
        folder = home + head.mid(1);
    } else if (head.startsWith(QLatin1Char('/'))) {
        folder = head;
    } else {
        folder = join(base, head);
    }
    const QString lowerTail = tail.toLower();
    QStringList matches;
    // A folder that cannot be listed counts as one without matches. The folder test comes last
    // because it asks the file system about each entry, and it follows links, so a link to a
    // folder matches too.
    for (const QString& e : listing(folder).value_or(QStringList())) {
        if (!e.startsWith(QLatin1Char('.')) && e.toLower().startsWith(lowerTail)
            && QFileInfo(join(folder, e)).isDir()) {
            matches << e;
        }
    }
    if (matches.isEmpty()) {
        return std::nullopt;
    }
    if (matches.size() == 1) {
        return head + matches.front() + QLatin1Char('/');
    }
    // Shrinks the first match, in lower case, to what all matches share: "Documents" and
    // "Downloads" leave "do".
    QString prefix = matches.front().toLower();
    for (const QString& m : matches) {
        const QString lower = m.toLower();
        qsizetype n = 0;
        while (n < prefix.size() && n < lower.size() && prefix[n] == lower[n]) {
            ++n;
        }
        prefix.truncate(n);
    }
    // Only a gain in length is worth returning. With those two folders "D" becomes "Do", spelled
    // as in the first match, while "do" gives none because nothing is added.
    if (prefix.size() > tail.size()) {
        return head + matches.front().left(prefix.size());
    }
    return std::nullopt;
}

// The path is free only at the moment of the test and nothing reserves it, so a caller must create
// it in a way that fails when the name has been taken since.
QString freeName(const QString& name, const QString& ext, const QString& folder)
{
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    for (int i = 1; i <= 999; ++i) {
        const QString candidate
            = i == 1 ? name + suffix : name + QLatin1Char(' ') + QString::number(i) + suffix;
        if (!existsAt(join(folder, candidate))) {
            return join(folder, candidate);
        }
    }
    // Reached when all 999 names are taken. This path is returned without an existence test.
    const QString random = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    return join(folder, name + QLatin1Char(' ') + random + suffix);
}

// The comparison is exact, case included; other text gives none instead of a default kind.
std::optional<NewKind> newKindNamed(const QString& raw)
{
    if (raw == QLatin1String("folder")) {
        return NewKind::Folder;
    }
    if (raw == QLatin1String("text")) {
        return NewKind::Text;
    }
    if (raw == QLatin1String("richText")) {
        return NewKind::RichText;
    }
    if (raw == QLatin1String("word")) {
        return NewKind::Word;
    }
    return std::nullopt;
}

QString baseName(NewKind kind)
{
    switch (kind) {
    case NewKind::Folder:
        return L(QStringLiteral("New Folder"));
    case NewKind::Text:
        return L(QStringLiteral("New Text Document"));
    case NewKind::RichText:
        return L(QStringLiteral("New Rich Text Document"));
    case NewKind::Word:
        return L(QStringLiteral("New Word Document"));
    }
    return QString();
}

// The extension comes without its dot, which freeName adds; the empty one for folders makes it
// leave the dot out.
QString extension(NewKind kind)
{
    switch (kind) {
    case NewKind::Folder:
        return QString();
    case NewKind::Text:
        return QStringLiteral("txt");
    case NewKind::RichText:
        return QStringLiteral("rtf");
    case NewKind::Word:
        return QStringLiteral("docx");
    }
    return QString();
}

namespace {

    // The CRC-32 that zip archives use, taking a byte at a time through a table built on the first
    // call. Empty data gives 0, as the starting value and the final inversion cancel out.
    quint32 crc32(const QByteArray& data)
    {
        static const std::array<quint32, 256> table = [] {
            std::array<quint32, 256> t {};
            for (quint32 i = 0; i < 256; ++i) {
                quint32 c = i;
                for (int k = 0; k < 8; ++k) {
                    // Each of the eight steps shifts one bit out at the low end and mixes in the
                    // polynomial when that bit was 1.
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                }
                t[i] = c;
            }
            return t;
        }();
        quint32 c = 0xFFFFFFFFu;
        for (char ch : data) {
            c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
        }
        return c ^ 0xFFFFFFFFu;
    }

    // Zip numbers are stored low byte first, so the signature 0x04034b50 is written as 50 4b 03
    // 04. Bits above the sixteenth are dropped.
    void put16(QByteArray& out, quint32 v)
    {
        out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }

    void put32(QByteArray& out, quint32 v)
    {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }

    // The caller must make sure that at and at + 1 lie inside the data. The quint8 casts matter
    // where char is signed: a byte of 0x80 or more would otherwise spread ones over the higher
    // bits.
    quint32 get16(const QByteArray& in, qsizetype at)
    {
        return quint8(in[at]) | (quint32(quint8(in[at + 1])) << 8);
    }

    quint32 get32(const QByteArray& in, qsizetype at)
    {
        return get16(in, at) | (get16(in, at + 2) << 16);
    }

    // A zip archive of stored (uncompressed) entries: all an Office Open XML package needs.
    QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& entries)
    {
        // Local headers with their data go to out while the directory records gather in central,
        // which can only be appended once all entries are written.
        QByteArray out;
        QByteArray central;
        for (const auto& entry : entries) {
            // Named, not bound: a lambda cannot capture a structured binding in clang 14.
            const QByteArray& name = entry.first;
            const QByteArray& data = entry.second;
            // Taken before the header is written, because the directory record must point at the
            // start of the entry's local header.
            const quint32 offset = quint32(out.size());
            const quint32 crc = crc32(data);
            // Both headers share their middle fields, so one lambda writes both: 30 fixed bytes
            // for the local form and 46 for the central one, each followed by the name. The order
            // of the calls is the file format.
            auto header = [&](QByteArray& to, bool isCentral) {
                put32(to, isCentral ? 0x02014b50 : 0x04034b50);
                if (isCentral) {
                    put16(to, 20);
                }
                put16(to, 20); // version needed
                put16(to, 0); // flags
                put16(to, 0); // stored
                put16(to, 0); // time
                // The day takes the low five bits and the month the next four, so 0x21 is month 1,
                // day 1; a zero would mean month 0 and day 0.
                put16(to, 0x21); // 1980-01-01
                put32(to, crc);
                // The compressed and the plain size are equal, since the data is stored as it is.
                put32(to, quint32(data.size()));
                put32(to, quint32(data.size()));
                put16(to, quint32(name.size()));
                put16(to, 0); // extra
                if (isCentral) {
                    put16(to, 0); // comment
                    put16(to, 0); // disk
                    put16(to, 0); // internal attributes
                    put32(to, 0); // external attributes
                    put32(to, offset);
                }
                to.append(name);
            };
            header(out, false);
            out.append(data);
            header(central, true);
        }
        const quint32 centralOffset = quint32(out.size());
        out.append(central);
        // The closing record is 22 bytes long with its zero comment length, which is what lets
        // zipNames find it by counting back from the end.
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint32(entries.size()));
        put16(out, quint32(entries.size()));
        put32(out, quint32(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

    // The names in a zip archive's central directory; none when it is not one.
    std::optional<QStringList> zipNames(const QByteArray& zip)
    {
        // The size test must come first, as get32 does not check its range. An archive with a
        // trailing comment is turned down, because its closing record does not start 22 bytes
        // before the end.
        if (zip.size() < 22 || get32(zip, zip.size() - 22) != 0x06054b50) {
            return std::nullopt;
        }
        // The entry count is at byte 10 of the closing record and the directory's offset at byte
        // 16, hence 12 and 6 back from the end.
        const quint32 count = get16(zip, zip.size() - 12);
        qsizetype at = get32(zip, zip.size() - 6);
        QStringList names;
        for (quint32 i = 0; i < count; ++i) {
            // Count and offset come from the data, so each record is checked to fit and to carry
            // its signature before its fields are read. One bad record rejects the whole archive.
            if (at + 46 > zip.size() || get32(zip, at) != 0x02014b50) {
                return std::nullopt;
            }
            const quint32 nameLength = get16(zip, at + 28);
            // The extra field and the comment follow the name and have their own lengths; both
            // must be stepped over to reach the next record.
            const quint32 skip = get16(zip, at + 30) + get16(zip, at + 32);
            if (at + 46 + nameLength > zip.size()) {
                return std::nullopt;
            }
            names << QString::fromUtf8(zip.mid(at + 46, nameLength));
            at += 46 + nameLength + skip;
        }
        return names;
    }

    const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

QByteArray emptyDocument(NewKind kind)
{
    switch (kind) {
    case NewKind::Folder:
    case NewKind::Text:
        return QByteArray();
    case NewKind::RichText:
        return QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n"
                                 "\\pard\\f0\\fs24 \n}\n");
    case NewKind::Word:
        // The three parts refer to each other by name: the content types and the relationship both
        // point to word/document.xml, whose body is one empty paragraph. Renaming a part means
        // changing these references, and readsBack as well.
        return storedZip({
            { "[Content_Types].xml",
                QByteArray(kXmlHead)
                    + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" "
                      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>" },
            { "_rels/.rels",
                QByteArray(kXmlHead)
                    + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                      "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>" },
            { "word/document.xml",
                QByteArray(kXmlHead)
                    + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                      "<w:body><w:p/></w:body></w:document>" },
        });
    }
    return QByteArray();
}

// A check of form, not of content: RTF needs its opening and its last brace, docx its two named
// parts in the zip directory. Plain text passes with whatever bytes, and an unknown extension
// fails.
bool readsBack(const QByteArray& data, const QString& ext)
{
    if (ext == QLatin1String("rtf")) {
        return data.startsWith("{\\rtf") && data.trimmed().endsWith('}');
    }
    if (ext == QLatin1String("docx")) {
        const auto names = zipNames(data);
        return names && names->contains(QStringLiteral("[Content_Types].xml"))
            && names->contains(QStringLiteral("word/document.xml"));
    }
    return ext == QLatin1String("txt");
}

std::optional<QString> makeNew(NewKind kind, const QString& folder)
{
    const QByteArray data = emptyDocument(kind);
    // A name can be taken between looking and making: making is exclusive, and a taken name moves
    // on to the next free one instead of replacing what is there.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Asked again on each attempt, so a name that was taken in the meantime is now passed
        // over.
        const QString path = freeName(baseName(kind), extension(kind), folder);
        if (kind == NewKind::Folder) {
            if (QDir().mkdir(path)) {
                return path;
            }
        } else {
            QFile file(path);
            // NewOnly makes opening fail when the file exists, and mkdir does the same for
            // folders; this is what keeps existing items from being overwritten.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (file.write(data) == data.size() && file.flush()) {
                    return path;
                }
                // The file was created by this call, so removing it after a failed write cannot
                // hit someone else's. There is no second attempt.
                file.close();
                file.remove();
                return std::nullopt;
            }
        }
        if (!existsAt(path)) {
            return std::nullopt; // not a taken name: the folder refuses
        }
    }
    return std::nullopt;
}

QList<Crumb> parts(const QString& path, const QString& home, const QString& rootName)
{
    const QString h = QDir::cleanPath(home);
    QString p = QDir::cleanPath(path);
    // The added slash keeps a sibling out: "/home/u2" starts with "/home/u" but is not inside it.
    const bool underHome = p == h || p.startsWith(h + QLatin1Char('/'));
    QList<Crumb> out;
    for (;;) {
        // Climbs from the innermost folder and prepends, which gives the outermost crumb first.
        // "/" has an empty file name, so it needs rootName.
        out.prepend({ p == QLatin1String("/") ? rootName : QFileInfo(p).fileName(), p });
        if (p == QLatin1String("/") || (underHome && p == h)) {
            break;
        }
        const QString parent = QDir::cleanPath(p + QLatin1String("/.."));
        if (parent == p) {
            break;
        }
        p = parent;
    }
    return out;
}

// Drops outer crumbs until the rest fits; the last one stays even when it is too wide. With texts
// of 50, 60 and 70 points and a width of 200, the room is 192 and the full row needs 244. Without
// the first crumb it needs 174, plus 16 for the mark of what is left out: 190 fits.
CrumbRow fit(const QList<Crumb>& crumbs, double width, const std::function<double(const QString&)>& textWidth)
{
    CrumbRow row;
    row.crumbs = crumbs;
    if (crumbs.size() < 2) {
        return row;
    }
    const double room = width - 8;
    auto measure = [&] {
        double m = 4;
        for (const Crumb& c : row.crumbs) {
            m += textWidth(c.name) + 20;
        }
        return m;
    };
    if (measure() <= room) {
        return row;
    }
    row.leftOut = true;
    row.crumbs.removeFirst();
    while (row.crumbs.size() > 1 && measure() + 16 > room) {
        row.crumbs.removeFirst();
    }
    return row;
}

} // namespace AddressPaths

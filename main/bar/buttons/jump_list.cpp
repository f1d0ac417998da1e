/*
 * Fills the top of a button's menu with the documents its application used recently. The types and
 * extensions the application declares are filtered by query(), written out as search terms by
 * RecentQuery::text(), and handed to the search by recentFiles(). add() shows the answer already
 * at hand, and a later one goes through the same place() call, which swaps the old entries for the
 * new. A chosen entry reaches the platform through Opener.
 */
#include "main/bar/buttons/jump_list.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/spot.h"
#include "platform/port/app_document_types.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

namespace {

// Walks whole code points rather than UTF-16 units, so letters beyond the basic plane are judged
// as one character. A space, "=" or "*" makes the name unusable, which keeps a declared name from
// adding terms to the query.
bool usableScalars(const QString& name, const QString& extra)
{
    if (name.isEmpty()) {
        return false;
    }
    for (char32_t c : name.toUcs4()) {
        // extra is compared only below 0x80, because the cast keeps just 16 bits: U+E002B would
        // otherwise pass as "+".
        const bool ok = QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'.' || c == U'_' || c == U'-'
            || (c < 0x80 && extra.contains(QChar(char16_t(c))));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The limit holds for each list by itself, so a query may carry 40 types and 40 extensions; what
// is declared after that is dropped.
void appendDistinct(QStringList& list, const QString& item)
{
    if (list.size() < JumpList::maxClauses && !list.contains(item)) {
        list.append(item);
    }
}

} // namespace

// Type text/html and extension md with the default days give "days=60 type=text/html ext=md".
QString RecentQuery::text() const
{
    // The checked names hold no space, so each stays one term.
    QStringList terms { QStringLiteral("days=%1").arg(days) };
    for (const QString& t : types) {
        terms.append(QStringLiteral("type=") + t);
    }
    for (const QString& e : extensions) {
        terms.append(QStringLiteral("ext=") + e);
    }
    return terms.join(u' ');
}

namespace JumpList {

const QSet<QString>& generic()
{
    // The same kinds as the desktop's MIME names: any data, any text, folders.
    static const QSet<QString> set { QStringLiteral("public.data"), QStringLiteral("public.item"),
        QStringLiteral("public.content"), QStringLiteral("public.folder"), QStringLiteral("public.directory"),
        QStringLiteral("public.composite-content"), QStringLiteral("public.text"),
        // Uniform type names of the design, as the file search port reports kinds.
        QStringLiteral("public.plain-text"), QStringLiteral("com.apple.package"),
        QStringLiteral("application/octet-stream"), QStringLiteral("text/plain"),
        QStringLiteral("inode/directory"), QStringLiteral("all/all"), QStringLiteral("all/allfiles") };
    return set;
}

bool usableExtension(const QString& extension)
{
    return usableScalars(extension, {});
}

bool usableType(const QString& type)
{
    // A name without "/" is one half and may hold no "+"; image/svg+xml passes as two halves;
    // a/b/c has three and is refused, and so is text/ with its empty second half.
    const QStringList halves = type.split(QLatin1Char('/'));
    if (halves.size() == 1) {
        return usableScalars(type, {});
    }
    return halves.size() == 2 && usableScalars(halves[0], QStringLiteral("+"))
        && usableScalars(halves[1], QStringLiteral("+"));
}

std::optional<RecentQuery> query(const DocumentTypes& declared)
{
    RecentQuery q;
    for (const QString& t : declared.types) {
        if (!generic().contains(t) && usableType(t)) {
            appendDistinct(q.types, t);
        }
    }
    for (const QString& e : declared.extensions) {
        if (e != QLatin1String("*") && usableExtension(e)) {
            appendDistinct(q.extensions, e);
        }
    }
    // Without this the query would be just its days term, which has nothing to do with the
    // application.
    if (q.types.isEmpty() && q.extensions.isEmpty()) {
        return std::nullopt;
    }
    return q;
}

// Returns what is known at once and leaves newer results to fresh. With no platform, no document
// types or no usable query, the list is empty and no search is asked for.
QStringList recentFiles(const QString& appPath, const QObject* context, SpotCache::Fresh fresh)
{
    if (!hasPlatform() || !platform().appDocumentTypes) {
        return {};
    }
    const std::optional<RecentQuery> q = query(platform().appDocumentTypes->documentTypes(appPath));
    return q ? Spot::recent(q->text(), maxFiles, context, std::move(fresh)) : QStringList {};
}

namespace {

    // Puts the files at the top of the menu in place of the ones shown there before (shown).
    void place(QMenu* menu, const QString& appPath, const QStringList& files, QList<QAction*>& shown)
    {
        // An open menu grows or shrinks with its entries: placed again inside the screen after.
        const QRect was = menu->geometry();
        // The geometry is read before any entry changes, and the guard runs on both ways out, so a
        // menu that only loses its entries is placed again too.
        const auto regrow = qScopeGuard([menu, was] { regrowInScreen(menu, was); });
        for (QAction* a : std::as_const(shown)) {
            menu->removeAction(a);
            delete a;
        }
        // The actions were just deleted; a later call would otherwise remove and delete them a
        // second time.
        shown.clear();
        if (files.isEmpty()) {
            return;
        }
        // Read after the old entries are gone, so it is the menu's own first action. In an empty
        // menu it is null, and insertActions() then appends.
        QAction* before = menu->actions().value(0);
        auto* header = new QAction(L("Recent"), menu);
        header->setEnabled(false);
        // Header and separator go into shown along with the files, so that the next call removes
        // the whole block.
        shown.append(header);
        static QFileIconProvider icons;
        for (const QString& file : files) {
            const QFileInfo info(file);
            auto* item = new QAction(icons.icon(info), info.fileName(), menu);
            item->setToolTip(info.absolutePath());
            QObject::connect(
                item, &QAction::triggered, menu, [file, appPath] { Opener::shared().open(file, appPath); });
            shown.append(item);
        }
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        shown.append(separator);
        menu->insertActions(before, shown);
    }

} // namespace

void add(QMenu* menu, const QString& appPath)
{
    if (!menu || !Settings::jumpLists()) {
        return;
    }
    // The search's last answer now; a newer one replaces it in the menu, open or not, as it comes.
    auto shown = std::make_shared<QList<QAction*>>();
    const QStringList files = recentFiles(appPath, menu,
        [menu, appPath, shown](const QStringList& found) { place(menu, appPath, found, *shown); });
    // The list is shared with the callback, which can run after add() has returned: it has to find
    // the entries put in here to replace them instead of adding a second block.
    place(menu, appPath, files, *shown);
}

} // namespace JumpList

Opener& Opener::shared()
{
    static Opener instance;
    return instance;
}

void Opener::open(const QString& file, const QString& appPath)
{
    if (hasPlatform() && platform().fileActions) {
        platform().fileActions->openWith({ file }, appPath);
    }
}

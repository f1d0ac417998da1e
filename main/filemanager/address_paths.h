#pragma once

#include "main/filemanager/address_view.h"

#include <QString>

#include <functional>
#include <optional>

// Typed text to places, completion, new-item names and breadcrumbs: plain functions over the file
// system, the same for the bar, its report and its tests. home is the user's home folder's path.
namespace AddressPaths {

// The place typed text names, tried under base, then home, then "/"; none when nothing is there.
// "~" and "~/..." mean home; quotes around the text, a file:// URL and backslash-only paths are
// accepted. Everything else is a name as it stands: "~user" or "$HOME" are folder names, never
// expanded, so that text reaches the file system as data.
std::optional<QString> resolve(const QString& text, const QString& base, const QString& home);
// The same path spelled as on disk (an exact name wins over one that differs in case); none when a
// folder on the way cannot be listed or has no such entry.
std::optional<QString> caseless(const QString& path);
// The text with its last name completed to a folder name ending in "/"; none when nothing new.
std::optional<QString> complete(const QString& text, const QString& base, const QString& home);
// The first free path for name (+ "." + ext) in folder: "name.ext", "name 2.ext" ... "name 999.ext",
// then a random suffix.
QString freeName(const QString& name, const QString& ext, const QString& folder);

// What the New menu makes.
enum class NewKind { Folder, Text, RichText, Word };
std::optional<NewKind> newKindNamed(const QString& raw); // "folder", "text", "richText", "word"
QString baseName(NewKind kind); // localised
QString extension(NewKind kind);
// The bytes of an empty document of that kind (empty for folders and plain text).
QByteArray emptyDocument(NewKind kind);
// Whether data reads back as a document of that extension ("rtf", "docx").
bool readsBack(const QByteArray& data, const QString& ext);
// Makes a new item in folder under the first free name, never replacing anything: a name taken in
// the meantime moves on to the next free one. The new item's path; none when it could not be made.
std::optional<QString> makeNew(NewKind kind, const QString& folder);

// The breadcrumbs of path, outermost first: from home (named by its folder name) down when path is
// inside home, else from "/" (named rootName) down.
QList<Crumb> parts(const QString& path, const QString& home, const QString& rootName);
// The crumbs that fit room points, leaving out outer ones (then with "…" first).
CrumbRow fit(
    const QList<Crumb>& crumbs, double width, const std::function<double(const QString&)>& textWidth);

} // namespace AddressPaths

#pragma once

#include <QString>

// Which files of the home folder searches show: not the Library folder right below it, nothing
// hidden (a path component below it that begins with ".").
namespace SearchScope {
// True when path may be shown. Paths outside home, and home itself, are shown.
bool isPersonal(const QString& path, const QString& home);
// The check behind "--search-scope-test"; prints its findings, true when every case passes.
bool selfTest();
} // namespace SearchScope

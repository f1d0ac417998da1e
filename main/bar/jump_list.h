#pragma once

#include <QString>

class QMenu;

// Jump lists: an application's recent files at the top of its bar button's menu. Built with jump
// lists; until then no menu gains a section.
namespace JumpList {
void add(QMenu* menu, const QString& appPath);
}

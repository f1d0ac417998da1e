/*
 * Records each file request in a list instead of carrying it out; only open() and run() can
 * refuse, and a refused request is not recorded.
 */
#include "platform/sim/sim_file_actions.h"

bool SimFileActions::open(const QString& path)
{
    if (!m_canOpen) {
        return false;
    }
    m_opened.append(path);
    return true;
}

bool SimFileActions::run(const QStringList& words)
{
    // The empty check comes first because first() needs at least one word.
    if (words.isEmpty() || !m_programs.contains(words.first())) {
        return false;
    }
    m_ran.append(words);
    return true;
}

bool SimFileActions::openWith(const QStringList& paths, const QString& appPath)
{
    m_openedWith.append({ paths, appPath });
    return true;
}

bool SimFileActions::reveal(const QString& path)
{
    m_revealed.append(path);
    return true;
}

#pragma once

#include <QString>

// Text without spaces and tabs at its ends; line breaks stay (QString::trimmed takes those too).
inline QString trimSpacesAndTabs(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) {
        ++from;
    }
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) {
        --to;
    }
    return text.mid(from, to - from);
}

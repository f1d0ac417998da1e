/*
 * Counts a badges() call before looking at failing, so reads grows by failed reads as well as by
 * good ones.
 */
#pragma once

#include "platform/port/badge_source.h"

// Badges a test sets; unreadable while `failing`.
class SimBadgeSource final : public BadgeSource {
public:
    std::optional<QHash<QString, QString>> badges() override
    {
        ++reads;
        if (failing) {
            return std::nullopt;
        }
        return current;
    }

    QHash<QString, QString> current;
    bool failing = false;
    int reads = 0;
};

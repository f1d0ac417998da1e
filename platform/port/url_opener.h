#pragma once

#include <QString>

// Web addresses through the desktop's handler for them (the default browser).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler could be asked.
    virtual bool openUrl(const QString& url) = 0;
};

#pragma once

#include <QString>

// The Finder address bar in the menu bar.
class FinderAddressBar {
public:
    static FinderAddressBar& shared();
    void start();
    // The diagnostic text behind "--addressbar-report".
    static QString report();
};

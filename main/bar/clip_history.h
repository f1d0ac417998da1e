#pragma once

class QMenu;

// The clipboard history.
class ClipHistory {
public:
    static ClipHistory& shared();
    void start();
    // A new menu of the history each time it opens; the caller owns it.
    QMenu* menu();
};

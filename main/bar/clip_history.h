#pragma once

// The clipboard history.
class ClipHistory {
public:
    static ClipHistory& shared();
    void start();
};

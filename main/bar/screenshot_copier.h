#pragma once

// Copies new screenshots to the clipboard.
class ScreenshotCopier {
public:
    static ScreenshotCopier& shared();
    void start();
};

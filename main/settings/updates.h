#pragma once

// Checking for, downloading and installing new versions.
namespace Updates {
// The check behind "--update-check-test"; prints one line per case, true when every case passes.
bool selfTest();
// Sets up the update checker once.
void startWatching();
} // namespace Updates

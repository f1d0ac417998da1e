#pragma once

// The program's own memory.
class ProcessMemory {
public:
    virtual ~ProcessMemory() = default;
    // Hands the pages the allocator keeps free back to the system: for the end of a burst of work
    // (start-up) after which the program idles for long and would otherwise hold them.
    virtual void releaseFree() = 0;
};

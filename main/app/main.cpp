#include "main/app/entry.h"

// Weak, so that a test program's own main() takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    return malvoryMain(argc, argv);
}

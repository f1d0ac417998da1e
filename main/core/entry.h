#pragma once

// The program: command-line flags, then the shell's start. Returns the exit status.
int malvoryMain(int argc, char** argv);

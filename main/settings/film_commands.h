#pragma once

// The film-mode commands other than the switcher's, driven by outside scripts.
namespace FilmCommands {
// Adds their observers; called once, only in film mode.
void install();
} // namespace FilmCommands

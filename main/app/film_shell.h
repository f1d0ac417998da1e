#pragma once

// Hands film mode's commands the first bar's previews and Start menu and the bar manager's window list.
void wireFilmShell();

#include "main/settings/film_commands.h"

// The commands arrive with film mode's own issue.
void FilmCommands::install()
{
}

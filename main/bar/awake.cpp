#include "main/bar/awake.h"

// The power assertion arrives with the tray's services; until then nothing is held.
bool Awake::isOn()
{
    return false;
}

void Awake::toggle()
{
}

void Awake::off()
{
}

void Awake::restore()
{
}

#include "main/input/wheel_zoom.h"

// The event tap arrives with the input hooks.
void WheelZoom::install()
{
}

void WheelZoom::watchPermission()
{
}

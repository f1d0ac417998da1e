#pragma once

#include "main/core/window_thumbs.h"

// The switcher's thumbnails are the shared window images.
using SwitchThumbs = WindowThumbs;

#pragma once

// The program's one event tap (keys, scroll wheel, mouse buttons) and its permission watch.
namespace WheelZoom {
void install();
// Once: reinstalls the tap when access returns, removes it when access goes.
void watchPermission();
} // namespace WheelZoom

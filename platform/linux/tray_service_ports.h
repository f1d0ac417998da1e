#pragma once

struct Platform;

// Fills the ports of the tray's services: the clipboard, the screenshot folder, HTTP and the
// location service. Needs the GUI application object for the clipboard.
void addTrayServicePorts(Platform& platform);

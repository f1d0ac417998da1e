/*
 * Fills a Platform's ports with service objects kept in function statics, so repeated calls hand
 * out the same instances.
 */
#include "tray_service_ports.h"

#include "geoclue_location.h"
#include "linux_http.h"
#include "linux_screenshot_folder.h"
#include "platform/port/platform.h"
#include "qt_clipboard.h"

#include <QGuiApplication>

void addTrayServicePorts(Platform& platform)
{
    // Live as long as the process: the services that use them are never destroyed.
    static LinuxScreenshotFolder* screenshots = new LinuxScreenshotFolder;
    static LinuxHttp* http = new LinuxHttp;
    platform.screenshotFolder = screenshots;
    platform.http = http;
    static GeoClueLocation* location = new GeoClueLocation;
    platform.location = location;
    // The cast gives null for a plain QCoreApplication and also when no application object exists;
    // the clipboard port then keeps the value it had.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        static QtClipboard* clipboard = new QtClipboard;
        platform.clipboard = clipboard;
    }
}

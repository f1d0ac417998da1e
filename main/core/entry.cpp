/*
 * Builds the QApplication before assemblePlatform, then returns its event loop's exit status.
 */
#include "main/core/entry.h"

#include "platform/port/platform.h"

#include <QApplication>

int malvoryMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    assemblePlatform();
    return app.exec();
}

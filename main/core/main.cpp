#include "platform/port/platform.h"

#include <QApplication>

// Weak, so that a test program's own main() takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    assemblePlatform();
    return app.exec();
}

#include "main/core/localization.h"

#include <QApplication>

#include <gtest/gtest.h>

// Widget tests need an application object; the offscreen platform needs no display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Tests read the English texts whatever the developer's own language; a test of another
    // language picks it itself.
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

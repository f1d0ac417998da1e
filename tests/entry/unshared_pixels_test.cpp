#include "main/app/entry.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<QByteArray> variable()
{
    return qEnvironmentVariableIsSet(Entry::UnsharedPixels::variable)
        ? std::optional(qgetenv(Entry::UnsharedPixels::variable))
        : std::nullopt;
}

void setVariable(const std::optional<QByteArray>& value)
{
    if (value) {
        qputenv(Entry::UnsharedPixels::variable, *value);
    } else {
        qunsetenv(Entry::UnsharedPixels::variable);
    }
}

// Qt's connection is made without shared pixels (a value the user set is kept: Qt reads any as no);
// once it is made, programs the shell starts get the environment the shell was started with.
TEST(UnsharedPixels, OnlyWhileTheConnectionIsMadeWithTheUsersValueKept)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        std::optional<QByteArray> during;
    };
    const Case cases[] = {
        { "not set", std::nullopt, QByteArray("1") },
        { "the user's 1", QByteArray("1"), QByteArray("1") },
        { "the user's empty value", QByteArray(), QByteArray() },
    };
    const std::optional<QByteArray> outside = variable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVariable(c.before);
        {
            Entry::UnsharedPixels pixels;
            EXPECT_EQ(variable(), c.during);
            pixels.release();
            EXPECT_EQ(variable(), c.before) << "what a started program inherits";
        }
        EXPECT_EQ(variable(), c.before);
        {
            const Entry::UnsharedPixels unreleased;
        }
        EXPECT_EQ(variable(), c.before) << "put back at the end without a release too";
    }
    setVariable(outside);
}

} // namespace

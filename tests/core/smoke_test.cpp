/*
 * Checks that the number 1 is not readable as a boolean.
 */
#include "platform/port/accessibility.h"

#include <gtest/gtest.h>

TEST(AxValue, KindsStayApart)
{
    EXPECT_EQ(AxValue::boolean(true).kind(), AxValue::Kind::Boolean);
    EXPECT_FALSE(AxValue::number(1).toBoolean().has_value());
}

/*
 * Pins down whom a NotificationCenter calls on a post: the observers of that name, in the order
 * they were added. Each test has a center of its own, and its observers record their calls in
 * local variables captured by reference. Some observers change the list while they are being
 * called, where a removal counts at once and an addition from the next post on.
 */
#include "main/core/notification_center.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(NotificationCenter, DeliversToObserversOfTheNameInOrder)
{
    NotificationCenter center;
    QStringList calls;
    center.observe(u"a"_s, [&] { calls.append(u"first"_s); });
    center.observe(u"b"_s, [&] { calls.append(u"other name"_s); });
    center.observe(u"a"_s, [&] { calls.append(u"second"_s); });
    center.post(u"a"_s);
    EXPECT_EQ(calls, (QStringList { u"first"_s, u"second"_s }));
}

TEST(NotificationCenter, RemovedObserverIsNotCalled)
{
    NotificationCenter center;
    int calls = 0;
    const ObserverId id = center.observe(u"a"_s, [&] { ++calls; });
    center.post(u"a"_s);
    center.removeObserver(id);
    center.post(u"a"_s);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    QStringList calls;
    // The first callback captures this by reference, so it can be declared empty and filled in
    // below; it is read only when post runs.
    ObserverId second = 0;
    center.observe(u"a"_s, [&] {
        calls.append(u"first"_s);
        center.removeObserver(second);
    });
    second = center.observe(u"a"_s, [&] { calls.append(u"second"_s); });
    center.post(u"a"_s);
    center.post(u"a"_s);
    EXPECT_EQ(calls, (QStringList { u"first"_s, u"first"_s }));
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileCalled)
{
    NotificationCenter center;
    int calls = 0;
    ObserverId self = 0;
    self = center.observe(u"a"_s, [&] {
        ++calls;
        center.removeObserver(self);
    });
    center.post(u"a"_s);
    center.post(u"a"_s);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverAddedDuringDeliveryWaitsForTheNextPost)
{
    NotificationCenter center;
    int late = 0;
    center.observe(u"a"_s, [&] { center.observe(u"a"_s, [&] { ++late; }); });
    center.post(u"a"_s);
    EXPECT_EQ(late, 0);
    // The outer observer adds another one during this post as well, which again has to wait, so
    // late is 1 and not 2.
    center.post(u"a"_s);
    EXPECT_EQ(late, 1);
}

TEST(NotificationCenter, ObserversTakeTheObjectOrLeaveIt)
{
    NotificationCenter center;
    QStringList calls;
    center.observe(u"a"_s, [&](const QString& object) { calls.append(u"told "_s + object); });
    center.observe(u"a"_s, [&] { calls.append(u"untold"_s); });
    center.post(u"a"_s, u"opacity"_s);
    // A post without an object hands over an empty text, hence "told " with nothing behind it.
    center.post(u"a"_s);
    EXPECT_EQ(calls, (QStringList { u"told opacity"_s, u"untold"_s, u"told "_s, u"untold"_s }));
}

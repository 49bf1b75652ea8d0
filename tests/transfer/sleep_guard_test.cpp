/*
 * Checks that a guard holds logind's sleep lock while it lives and lets it go when it ends. The
 * bus is set through a static call and so outlasts any one guard, which is why each test that sets
 * it calls useBus again at the end. A fake logind on a private bus keeps the calls it got and
 * tells whether the lock is still held.
 */
#include "tests/support/private_bus.h"
#include "tests/support/test_support.h"
#include "transfer/sleep_guard.h"

#include <poll.h>

using namespace ferrily;

TEST(SleepGuard, HoldsNothingWithoutABus) {
    // A connection name that was never opened stands for a machine without a system bus.
    SleepGuard::useBus(QStringLiteral("ferrily-no-such-bus"));
    {
        SleepGuard guard(QStringLiteral("Copying files over USB"));
        test::settleMain();
        EXPECT_FALSE(guard.held());
    }
    SleepGuard::useBus({});
}

TEST(SleepGuard, TakesLogindsLockAndReleasesItWhenGone) {
    test::PrivateBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon on this machine";
    test::FakeLogind logind(bus);
    ASSERT_TRUE(logind.registered());
    SleepGuard::useBus(bus.client());

    auto guard = std::make_unique<SleepGuard>(QStringLiteral("Copying files over USB"));
    ASSERT_TRUE(test::waitUntil([&] { return guard->held(); }));
    ASSERT_EQ(logind.calls.size(), 1);
    EXPECT_EQ(logind.calls[0],
              (QStringList{QStringLiteral("idle:sleep"), QStringLiteral("Ferrily"),
                           QStringLiteral("Copying files over USB"), QStringLiteral("block")}));
    EXPECT_TRUE(logind.holding());

    // The guard is on the heap so that it can end here, while the fake logind is still there to
    // see the release.
    guard.reset();
    EXPECT_TRUE(test::waitUntil([&] { return !logind.holding(); }))
        << "the lock's descriptor stayed open after the guard ended";
    SleepGuard::useBus({});
}

TEST(SleepGuard, EndedBeforeTheAnswerLeavesNothingHeld) {
    test::PrivateBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon on this machine";
    test::FakeLogind logind(bus);
    ASSERT_TRUE(logind.registered());
    SleepGuard::useBus(bus.client());
    { SleepGuard guard(QStringLiteral("Copying files over USB")); }
    // Wait for the call first: holding is also false before the request arrives, so the next check
    // alone could pass too early.
    ASSERT_TRUE(test::waitUntil([&] { return logind.calls.size() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return !logind.holding(); }))
        << "an answer that came after the guard ended kept the lock";
    SleepGuard::useBus({});
}

#include "phone/plug_listener.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace ferrily;

namespace {

// Whether or not this machine has udev, a listener is made, stays quiet while nothing is plugged,
// and is released cleanly (with its monitor and notifier) on the main thread.
TEST(PlugListener, QuietWithoutPlugEventsAndReleasedCleanly) {
    int calls = 0;
    {
        PlugListener listener([&calls] { ++calls; });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace

/*
 * Checks how work on the phone is run and reported: a job's throttled progress and its cancelling,
 * the one thread of a lane, a task's tie to its connection, and the way results return to the main
 * thread. Most job tests drive a manual clock, so no real time passes. The lane tests post work
 * that writes to local variables, and wait for the lane to go idle or settle before reading them.
 */
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"

#include <QObject>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

using namespace ferrily;

namespace {

struct Report {
    QString detail;
    // Absent when there is no total to measure against.
    std::optional<double> fraction;
    friend bool operator==(const Report&, const Report&) = default;
};

struct RecordingJob {
    Job job;
    QList<Report> reports;
    // The callback keeps this object's address, so a RecordingJob has to stay where it was made.
    RecordingJob() {
        job.progress = [this](const QString& detail, std::optional<double> fraction) {
            reports.append({detail, fraction});
        };
    }
};

// A phone that notes whether it was released and on which thread.
std::unique_ptr<Phone> markerPhone(std::atomic<bool>& released, std::thread::id& where) {
    auto phone = std::make_unique<test::TestPhone>();
    phone->whenReleased = [&released, &where] {
        where = std::this_thread::get_id();
        // Set last, so whoever sees true can also read the thread noted before it.
        released = true;
    };
    return phone;
}

} // namespace

TEST(Job, BeginNumbersItemsAndReportsZero) {
    // The clock never moves, yet all three reports arrive: begin() is not throttled.
    test::ManualClock clock;
    RecordingJob r;
    r.job.begin(QStringLiteral("A"));
    r.job.begin(QStringLiteral("B"));
    r.job.begin(QStringLiteral("C"));
    const QList<Report> expected{{QStringLiteral("1   \u00B7   A"), 0.0},
                                 {QStringLiteral("2   \u00B7   B"), 0.0},
                                 {QStringLiteral("3   \u00B7   C"), 0.0}};
    EXPECT_EQ(r.reports, expected);
    EXPECT_EQ(r.job.index(), 3);
}

TEST(Job, UpdateThrottlesButNeverSkipsTheEnd) {
    test::ManualClock clock(1000.0);
    RecordingJob r;
    r.job.begin(QStringLiteral("f"));
    // Drops the report from begin(), but its time, 1000.0, still starts the wait for the next one.
    r.reports.clear();

    clock.advance(0.01);
    // Zero tells the caller to carry on, even when the report itself was held back.
    EXPECT_EQ(r.job.update(10, 100), 0);
    EXPECT_TRUE(r.reports.isEmpty()) << "0.01 s after the last report";

    clock.set(1000.075);
    EXPECT_EQ(r.job.update(20, 100), 0);
    EXPECT_TRUE(r.reports.isEmpty()) << "0.075 s after the last report";

    // The wait runs from the last report, not the last call. Counted from the silent update at
    // 1000.075 only 0.01 s would have passed, and this one would be held back too.
    clock.set(1000.085);
    r.job.update(30, 100);
    ASSERT_EQ(r.reports.size(), 1);
    EXPECT_DOUBLE_EQ(*r.reports[0].fraction, 0.3);

    clock.advance(0.01);
    r.job.update(100, 100);
    ASSERT_EQ(r.reports.size(), 2) << "the final report comes even 0.01 s later";
    EXPECT_DOUBLE_EQ(*r.reports[1].fraction, 1.0);
}

TEST(Job, StepsNumberTheirItemsAndReportTheShareDoneThrottled) {
    test::ManualClock clock(1000.0);
    RecordingJob r;
    // Moves away from the start, so the first step is not held back.
    clock.advance(1);
    r.job.step(QStringLiteral("a.jpg"), 1, 4);
    clock.advance(0.01);
    // Held back but still counted, which is why the next report is numbered 3 and not 2.
    r.job.step(QStringLiteral("b.jpg"), 2, 4);
    clock.advance(0.5);
    r.job.step(QStringLiteral("c.jpg"), 3, 4);
    clock.advance(0.01);
    r.job.step(QStringLiteral("Trip"), 4, 4);
    const QList<Report> expected{{QStringLiteral("1   \u00B7   a.jpg"), 0.25},
                                 {QStringLiteral("3   \u00B7   c.jpg"), 0.75},
                                 {QStringLiteral("4   \u00B7   Trip"), 1.0}};
    EXPECT_EQ(r.reports, expected) << "the second step came 0.01 s after the first; the last never "
                                      "waits";
    EXPECT_EQ(r.job.index(), 4);
}

TEST(Job, FractionIsAbsentForAZeroTotalAndCappedAtOne) {
    test::ManualClock clock;
    RecordingJob r;
    // A second before each update keeps the throttle out of this test.
    clock.advance(1);
    r.job.update(5, 0);
    clock.advance(1);
    // 200 of 100 would be 2.0 and is reported as 1.0.
    r.job.update(200, 100);
    ASSERT_EQ(r.reports.size(), 2);
    EXPECT_FALSE(r.reports[0].fraction.has_value());
    EXPECT_EQ(r.reports[1].fraction, 1.0);
}

TEST(Job, StoppedJobAbandonsTheFirstUpdateForGood) {
    RecordingJob r;
    // Cancelled from another thread, and joined so that the stop is certain to be seen below.
    std::thread other([&] { r.job.cancel(); });
    other.join();
    EXPECT_TRUE(r.job.stopped());
    EXPECT_EQ(r.job.update(0, 100), 1);
    // Even the final update, which otherwise always gets past the throttle, is refused and reports
    // nothing.
    EXPECT_EQ(r.job.update(100, 100), 1);
    EXPECT_TRUE(r.reports.isEmpty());
}

TEST(Lane, RunsWorkInOrderOnOneThreadOffMain) {
    Lane lane;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 100; ++i) {
        // Only the lane's thread touches order and threads until waitIdle() returns, so they need
        // no lock.
        lane.post([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            EXPECT_TRUE(lane.onLane());
        });
    }
    lane.waitIdle();
    ASSERT_EQ(order.size(), 100U);
    // Each number is added once, so 100 sorted entries mean the work ran in the order it was
    // posted.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threads.size(), 1U);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0U);
    EXPECT_FALSE(lane.onLane());
}

// A failure that escapes lane work ends that work alone: its job hears one sentence, and the
// lane runs what was queued after it, on the same thread.
TEST(Lane, AFailureThatEscapesWorkIsReportedThroughItsJobAndTheLaneGoesOn) {
    const QString unexpected = QStringLiteral("Something went wrong during the copy. Try again.");
    struct Row {
        const char* label;
        std::function<void()> work;
        QString sentence;
    };
    const QList<Row> rows{
        {"a standard exception without a sentence", [] { throw std::runtime_error("bad"); },
         unexpected},
        {"a throw of something that is no exception", [] { throw 7; }, unexpected},
        {"a transfer error keeps its sentence",
         [] { throw TransferError(QStringLiteral("The phone went away.")); },
         QStringLiteral("The phone went away.")},
        {"a file error keeps the system's description", [] { throw FileError(ENOSPC); },
         FileError(ENOSPC).description()},
    };
    Lane lane;
    std::thread::id first;
    // Noted before anything fails, to compare with the thread that runs the work after each
    // failure.
    lane.post([&] { first = std::this_thread::get_id(); });
    for (const Row& row : rows) {
        auto job = std::make_shared<Job>();
        QStringList heard;
        // Writes to a list that lives for this round only, so the round has to wait for the lane
        // before it ends.
        job->failed = [&heard](const QString& sentence) { heard.append(sentence); };
        lane.post(row.work, job);
        std::thread::id after;
        lane.post([&] { after = std::this_thread::get_id(); });
        lane.waitIdle();
        // Compares the whole list, so a failure reported twice would be caught as well as one
        // never reported.
        EXPECT_EQ(heard, QStringList{row.sentence}) << row.label;
        EXPECT_EQ(after, first) << row.label << ": the work after it ran on the same lane";
    }

    // Without a job the failure has nowhere to go, and the lane still goes on.
    std::atomic<bool> ran{false};
    lane.post([] { throw std::logic_error("no job"); });
    lane.post([] { throw 'x'; });
    lane.post([&] { ran = true; });
    lane.waitIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(lane.idle());
}

TEST(Lane, ReleasesItsPhoneOnTheLaneWhenDestroyed) {
    // Declared outside the block because the release hook writes to them while the lane is being
    // destroyed.
    std::atomic<bool> released{false};
    std::thread::id where;
    std::thread::id laneThread;
    {
        Lane lane;
        lane.post([&] {
            lane.phone = markerPhone(released, where);
            laneThread = std::this_thread::get_id();
        });
        lane.waitIdle();
        // An idle lane keeps its phone; only its end lets go of it.
        EXPECT_FALSE(released);
    }
    // Checked without waiting: the lane's destructor returns only after the phone has been
    // released.
    EXPECT_TRUE(released);
    EXPECT_EQ(where, laneThread);
}

TEST(Lane, WorkNotedForAnEarlierConnectionDoesNotReachTheNewPhone) {
    Lane lane;
    std::atomic<bool> released{false};
    std::thread::id where;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    lane.post([&] {
        lane.phone = markerPhone(released, where);
        lane.session = first;
    });
    // Queued for the first connection, runs after the link changed.
    bool touched = false;
    // Plays a reconnect: the old phone goes, and a new phone and session take its place on the
    // same lane.
    lane.post([&] {
        lane.phone.reset();
        lane.phone = markerPhone(released, where);
        lane.session = second;
    });
    bool current = false;
    // Both tasks ask the same lane at the same moment, so only their sessions can make the answers
    // differ.
    lane.post([&, earlier = Task(first), now = Task(second)] {
        touched = earlier.phone(lane) != nullptr;
        // The second half rules out a match between two null pointers.
        current = now.phone(lane) == lane.phone.get() && lane.phone;
    });
    lane.waitIdle();
    EXPECT_FALSE(touched);
    EXPECT_TRUE(current);
}

// belongs() compares the session alone, while wanted() also needs a job that has not been stopped.
TEST(Task, AStoppedResultStillBelongsButIsNoLongerWanted) {
    const QUuid session = QUuid::createUuid();
    const Task task(session);
    EXPECT_TRUE(task.wanted(session));
    EXPECT_FALSE(task.wanted(QUuid::createUuid())) << "another connection";
    EXPECT_FALSE(task.belongs(QUuid::createUuid()));

    const Task copy = task;
    copy.job().cancel();
    EXPECT_TRUE(task.job().stopped()) << "copies share one job";
    EXPECT_FALSE(task.wanted(session));
    EXPECT_TRUE(task.belongs(session));
}

TEST(Lane, ResultsHopToMainAndAreDroppedWithTheirReceiver) {
    Lane lane;
    QObject alive;
    auto gone = std::make_unique<QObject>();
    int delivered = 0;
    bool droppedRan = false;
    // The lane's work needs a pointer of its own, as gone is reset later on this thread.
    QObject* goneRaw = gone.get();
    lane.post([&] {
        toMain(&alive, [&] {
            EXPECT_FALSE(lane.onLane());
            ++delivered;
        });
        toMain(goneRaw, [&] { droppedRan = true; });
    });
    // Both calls have to be queued before the receiver goes, since toMain() must be given a living
    // object.
    lane.waitIdle();
    gone.reset();
    test::settle(lane);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(droppedRan);
    // The dropped call has to leave the count as well, or anyone waiting for it to reach zero
    // would wait forever.
    EXPECT_EQ(pendingOnMain(), 0);
}

TEST(Lane, SettleFollowsWorkThatBouncesBetweenThreads) {
    Lane lane;
    QObject context;
    int hops = 0;
    // A std::function held by name, so that the work can post itself again.
    std::function<void()> bounce = [&] {
        // The first run makes hops 1 and nine more posts bring it to 10, where the chain ends.
        // Waiting once for the lane and once for the main thread would stop far short of that.
        if (++hops < 10)
            lane.post([&] { toMain(&context, bounce); });
    };
    lane.post([&] { toMain(&context, bounce); });
    test::settle(lane);
    EXPECT_EQ(hops, 10);
}

// A file written at most a second after a change: at once when the last
// write is a second old, else by a thread timer while the thread lets its
// messages through, however many changes come meanwhile, and for each of
// several writers at once.
#include "toolkit/late_write.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "support/test_services.h"

namespace lumbrel {
namespace {

// Lets the thread's messages through (the timers' among them) until the
// condition holds or the time is up, as a batch's wait does.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds most) {
    const auto end = std::chrono::steady_clock::now() + most;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
}

TEST(LateWrite, AChangeIsWrittenBeforeASecondHasPassedAfterItEvenWithNothingAfterIt) {
    int first = 0, second = 0;
    LateWrite one(nullptr, [&] {
        ++first;
        return true;
    });
    LateWrite other(nullptr, [&] {
        ++second;
        return true;
    });
    one.WriteNow();
    other.WriteNow();
    ASSERT_EQ(first, 1);

    // Within the second after the last write: nothing yet, then one write for both changes.
    one.Changed();
    one.Changed();
    other.Changed();
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(PumpUntil([&] { return first == 2 && second == 2; }, std::chrono::seconds(30)))
        << first << " " << second;

    // A second after the last write, at once.
    test::TestServices services;
    services.clock = 10000u;
    int third = 0;
    LateWrite clocked(&services, [&] {
        ++third;
        return true;
    });
    clocked.WriteNow();
    *services.clock = 11000;
    clocked.Changed();
    EXPECT_EQ(third, 2);
}

// A reader that holds the file open refuses its replacement: the write is
// tried again a second later, again while it fails, with no further change.
TEST(LateWrite, AWriteTheFileRefusedIsTriedAgainASecondLaterUntilItIsDone) {
    test::TestServices services;
    services.clock = 5000u;
    int tries = 0;
    bool refused = true;
    LateWrite write(&services, [&] {
        ++tries;
        return !refused;
    });
    write.WriteNow();
    ASSERT_EQ(tries, 1);
    write.Changed();
    EXPECT_EQ(tries, 1) << "tried again within the second";

    *services.clock = 6000;
    EXPECT_TRUE(PumpUntil([&] { return tries == 2; }, std::chrono::seconds(30))) << tries;
    refused = false;
    *services.clock = 7000;
    EXPECT_TRUE(PumpUntil([&] { return tries == 3; }, std::chrono::seconds(30))) << tries;
}

}  // namespace
}  // namespace lumbrel

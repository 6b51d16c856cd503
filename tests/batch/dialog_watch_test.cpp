// The dialog watch alone: one build looked at every 250 ms by a clock of the
// test's, its processor time and its windows given by the case.
#include "batch/dialog_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumbrel {
namespace {

struct WatchCase {
    const char* name;
    bool on;
    bool idle;
    bool busy;  // its processor time grows between looks
    const wchar_t* className;
    std::uint32_t shownFrom, shownTo;  // the times at which the window shows
    std::optional<std::uint32_t> endedAt;
    bool walks;  // whether the system's windows are ever walked
};

TEST(DialogWatch, NamesABuildThatHasStoodOnABoxUsingNoProcessorTime) {
    const WatchCase cases[] = {
        // First look at 0 only notes the time used; from 500 the box counts, 2 s later it ends.
        {"box", true, true, false, L"#32770", 0, 10000, 2500, true},
        {"box shown late", true, true, false, L"#32770", 1200, 10000, 3500, true},
        {"at work", true, true, true, L"#32770", 0, 10000, std::nullopt, false},
        {"no box", true, true, false, L"ThunderRT6FormDC", 0, 10000, std::nullopt, true},
        {"gone again", true, true, false, L"#32770", 0, 2000, std::nullopt, true},
        {"not yet idle", true, false, false, L"#32770", 0, 10000, std::nullopt, false},
        {"rule off", false, true, false, L"#32770", 0, 10000, std::nullopt, false},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWatch watch(c.on, 3);
        std::uint64_t time = 40000;
        std::uint32_t now = 0;
        int walks = 0;
        std::optional<std::uint32_t> endedAt;
        std::vector<BuildOnBox> named;
        const WatchedBuild build{
            2, c.idle, [&]() -> std::optional<std::uint64_t> { return c.busy ? ++time : time; },
            [] { return std::vector<std::uint32_t>{700, 701}; }};
        const auto windowsOf = [&](const std::vector<std::uint32_t>& ids) {
            ++walks;
            EXPECT_EQ(ids, (std::vector<std::uint32_t>{700, 701}));
            std::vector<ProcessWindow> windows{{700, L"ThunderRT6Main", L"Project1", {}},
                                               {999, L"#32770", L"Another program's box", {}}};
            if (now >= c.shownFrom && now <= c.shownTo)
                windows.push_back({701, c.className, L"Microsoft Visual Basic", {L"Errors during load.", L"OK"}});
            return windows;
        };
        for (now = 0; now <= 6000 && !endedAt; now += 250) {
            named = watch.Look(now, {build}, windowsOf);
            if (!named.empty()) endedAt = now;
        }
        EXPECT_EQ(endedAt, c.endedAt);
        EXPECT_EQ(walks > 0, c.walks);
        if (endedAt) {
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0].project, 2u);
            ASSERT_EQ(named[0].boxes.size(), 1u) << "only its own box";
            EXPECT_EQ(named[0].boxes[0].title, L"Microsoft Visual Basic");
        }
    }
}

// Of several running builds, the windows are walked once for the quiet ones only.
TEST(DialogWatch, WalksTheWindowsOnceForTheQuietBuildsOnly) {
    DialogWatch watch(true, 4);
    std::uint64_t busyTime = 0;
    std::vector<std::vector<std::uint32_t>> asked;
    const std::vector<WatchedBuild> running{
        {0, true, [] { return std::optional<std::uint64_t>(5); }, [] { return std::vector<std::uint32_t>{10}; }},
        {1, true, [&] { return std::optional<std::uint64_t>(++busyTime); },
         [] { return std::vector<std::uint32_t>{20}; }},
        {3, true, [] { return std::optional<std::uint64_t>(); }, [] { return std::vector<std::uint32_t>{30, 31}; }},
    };
    const auto windowsOf = [&](const std::vector<std::uint32_t>& ids) {
        asked.push_back(ids);
        return std::vector<ProcessWindow>{};
    };
    watch.Look(0, running, windowsOf);
    watch.Look(500, running, windowsOf);
    EXPECT_EQ(asked, (std::vector<std::vector<std::uint32_t>>{{10, 30, 31}}));
}

// When the engine may sleep until: the rest of the look's period, nothing while no look is to come.
TEST(DialogWatch, TellsWhenTheNextLookIsDue) {
    DialogWatch watch(true, 1);
    EXPECT_EQ(watch.MsToNextLook(100, true), 0u) << "never looked yet";
    const WatchedBuild build{0, true, [] { return std::optional<std::uint64_t>(1); },
                             [] { return std::vector<std::uint32_t>{1}; }};
    watch.Look(100, {build}, [](const std::vector<std::uint32_t>&) { return std::vector<ProcessWindow>{}; });
    EXPECT_EQ(watch.MsToNextLook(300, true), 300u);
    EXPECT_EQ(watch.MsToNextLook(700, true), 0u);
    EXPECT_EQ(watch.MsToNextLook(300, false), std::nullopt);
    EXPECT_EQ(DialogWatch(false, 1).MsToNextLook(300, true), std::nullopt);
}

}  // namespace
}  // namespace lumbrel

// The sharing rule alone: builds taken and given back by hand, then the
// question the engine asks before it starts a ready project.
#include "plan/sharing_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrel {
namespace {

using Kind = SharingConflict::Kind;

struct SharingCase {
    const char* name;
    std::vector<SharingNeeds> projects;
    // In order: "take N", "give N" (its build ended), "missing N" / "written N"
    // (what the batch found of control N's cache), "reserve N" (held back, it
    // waits), "drop" (a new pass).
    std::vector<std::string> steps;
    std::set<size_t> ended;  // what the batch says has ended
    size_t ready;
    std::optional<SharingConflict> expected;
};

void PrintTo(const SharingCase& c, std::ostream* os) {
    *os << c.name;
}

class SharingRuleCases : public testing::TestWithParam<SharingCase> {};

TEST_P(SharingRuleCases, SaysWhatHoldsAReadyProjectBack) {
    const SharingCase& c = GetParam();
    SharingRule rule(c.projects);
    for (const std::string& step : c.steps) {
        std::istringstream words(step);
        std::string verb;
        size_t project = 0;
        words >> verb >> project;
        if (verb == "take") {
            rule.Take(project);
        } else if (verb == "give") {
            rule.GiveBack(project);
        } else if (verb == "reserve") {
            rule.Reserve(project);
        } else if (verb == "drop") {
            rule.DropReservations();
        } else {
            ASSERT_TRUE(verb == "missing" || verb == "written") << verb;
            rule.SetCacheWritten(project, verb == "written");
        }
    }
    const auto ended = [&](size_t project) { return c.ended.contains(project); };
    EXPECT_EQ(rule.WhyNotBesideRunning(c.ready, ended), c.expected);
    EXPECT_EQ(rule.MayStartBesideRunning(c.ready, ended), !c.expected.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharingRuleCases,
    testing::Values(
        SharingCase{"a file a running build writes too", {{{3, 7}}, {{7}}, {{3}}}, {"take 0"}, {}, 1,
                    SharingConflict{Kind::SharedFile, 0, 7}},
        SharingCase{"the one that holds the file is named", {{{3}}, {{5}}, {{3, 5}}}, {"take 0", "take 1"}, {}, 2,
                    SharingConflict{Kind::SharedFile, 0, 3}},
        SharingCase{"nothing in common", {{{3, 7}}, {{5}}}, {"take 0"}, {}, 1, std::nullopt},
        SharingCase{"the file given back", {{{3}}, {{3}}}, {"take 0", "give 0"}, {0}, 1, std::nullopt},
        SharingCase{"a cycle's member before the one before it has ended",
                    {{{}, {}, 0}, {{}, {}, std::nullopt}, {{}, {}, 0}}, {}, {}, 2,
                    SharingConflict{Kind::CycleMember, 0, 0}},
        SharingCase{"a cycle's member once the one before it has ended",
                    {{{}, {}, 0}, {{}, {}, 0}}, {"take 0", "give 0"}, {0}, 1, std::nullopt},
        SharingCase{"the first member of a cycle", {{{}, {}, 0}, {{}, {}, 0}}, {}, {}, 0, std::nullopt},
        SharingCase{"a second user while the control's cache is missing", {{}, {{}, {0}}, {{}, {0}}},
                    {"missing 0", "take 1"}, {0}, 2, SharingConflict{Kind::ControlCache, 1, 0}},
        SharingCase{"users side by side once the cache is written", {{}, {{}, {0}}, {{}, {0}}, {{}, {0}}},
                    {"missing 0", "take 1", "give 1", "written 0", "take 2"}, {0, 1}, 3, std::nullopt},
        SharingCase{"none beside the user that writes the cache, even once it is there",
                    {{}, {{}, {0}}, {{}, {0}}}, {"missing 0", "take 1", "written 0"}, {0}, 2,
                    SharingConflict{Kind::ControlCache, 1, 0}},
        SharingCase{"a user that ended without writing it leaves the next alone again",
                    {{}, {{}, {0}}, {{}, {0}}, {{}, {0}}}, {"missing 0", "take 1", "give 1", "take 2"}, {0, 1}, 3,
                    SharingConflict{Kind::ControlCache, 2, 0}},
        SharingCase{"users of a control whose cache is there", {{}, {{}, {0}}, {{}, {0}}}, {"take 1"}, {0}, 2,
                    std::nullopt},
        SharingCase{"a file that a waiting project reserved", {{{0}}, {{0, 1}}, {{1}}}, {"take 0", "reserve 1"}, {},
                    2, SharingConflict{Kind::SharedFile, 1, 1}},
        SharingCase{"its own reservation", {{{0}}, {{0, 1}}}, {"take 0", "reserve 1", "give 0"}, {0}, 1,
                    std::nullopt},
        SharingCase{"reservations of an earlier pass", {{{0}}, {{0, 1}}, {{1}}}, {"take 0", "reserve 1", "drop"},
                    {}, 2, std::nullopt},
        SharingCase{"a missing cache that a waiting user reserved", {{}, {{}, {0}}, {{9}, {0}}, {{}, {0}}},
                    {"missing 0", "reserve 2"}, {0}, 3, SharingConflict{Kind::ControlCache, 2, 0}}),
    [](const testing::TestParamInfo<SharingCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace lumbrel

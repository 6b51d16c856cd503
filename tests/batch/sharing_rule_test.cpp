// The sharing rule alone: builds taken and given back by hand, then the
// question the engine asks before it starts a ready project.
#include "batch/sharing_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrel {
namespace {

using Kind = SharingConflict::Kind;

// One row of the table. Project numbers in the steps, in ended, in ready and in the expected
// conflict are places in projects, counted from 0.
struct SharingCase {
    const char* name;
    // Each entry gives the files the project writes, then the controls it loads, then its cycle if
    // it has one. {{9}, {0}} writes file 9 and loads the control that project 0 builds; {{}, {},
    // 0} only belongs to cycle 0.
    std::vector<SharingNeeds> projects;
    // In order: "take N", "give N" (its build ended), "built N" (a control of
    // the batch built), "reserve N" (held back, it waits), "drop" (a new pass).
    std::vector<std::string> steps;
    // Kept apart from the steps: "give 0" does not add 0 here, so a row whose build has ended
    // states both.
    std::set<size_t> ended;  // what the batch says has ended
    size_t ready;
    // Empty when the project may start; otherwise the kind, the project in the way and what they
    // share, so {SharedFile, 0, 7} is project 0 holding file 7.
    std::optional<SharingConflict> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SharingCase.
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
        // "drop" has no number, so this read fails and project stays 0, which that branch does not
        // use.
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
            // A misspelt verb stops the test here instead of passing for "built".
            ASSERT_EQ(verb, "built");
            rule.ControlBuilt(project);
        }
    }
    const auto ended = [&](size_t project) { return c.ended.contains(project); };
    EXPECT_EQ(rule.WhyNotBesideRunning(c.ready, ended), c.expected);
    // Asked of the same state as the line above: the yes-or-no answer has to agree with the
    // reason, whatever the row.
    EXPECT_EQ(rule.MayStartBesideRunning(c.ready, ended), !c.expected.has_value());
}

// Step order matters for the control rows. With "built 0, take 1, give 1, take 2", loader 1 ended
// after the control was built, so project 3 may start beside 2. With "take 1, give 1, built 0,
// take 2", loader 1 came too early to count, and 3 is held back by 2.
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
        SharingCase{"a second loader of a control just built", {{}, {{}, {0}}, {{}, {0}}},
                    {"built 0", "take 1"}, {0}, 2, SharingConflict{Kind::ControlCache, 1, 0}},
        SharingCase{"the loaders after one has ended", {{}, {{}, {0}}, {{}, {0}}, {{}, {0}}},
                    {"built 0", "take 1", "give 1", "take 2"}, {0, 1}, 3, std::nullopt},
        SharingCase{"loaders of a control that did not build here", {{}, {{}, {0}}, {{}, {0}}}, {"take 1"}, {0},
                    2, std::nullopt},
        SharingCase{"a loader that ended before the control was built wrote no cache",
                    {{}, {{}, {0}}, {{}, {0}}, {{}, {0}}}, {"take 1", "give 1", "built 0", "take 2"}, {0, 1}, 3,
                    SharingConflict{Kind::ControlCache, 2, 0}},
        SharingCase{"a file that a waiting project reserved", {{{0}}, {{0, 1}}, {{1}}}, {"take 0", "reserve 1"}, {},
                    2, SharingConflict{Kind::SharedFile, 1, 1}},
        SharingCase{"its own reservation", {{{0}}, {{0, 1}}}, {"take 0", "reserve 1", "give 0"}, {0}, 1,
                    std::nullopt},
        SharingCase{"reservations of an earlier pass", {{{0}}, {{0, 1}}, {{1}}}, {"take 0", "reserve 1", "drop"},
                    {}, 2, std::nullopt},
        SharingCase{"a new control's cache that a waiting loader reserved", {{}, {{}, {0}}, {{9}, {0}}, {{}, {0}}},
                    {"built 0", "reserve 2"}, {0}, 3, SharingConflict{Kind::ControlCache, 2, 0}}),
    [](const testing::TestParamInfo<SharingCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "a cycle's
        // member" turns into a_cycle_s_member. Row names must still differ after that.
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace lumbrel

// The toolkit services for tests: the real ones underneath (real files, a real
// message pump), plus what a test needs to steer them. A test answers message
// boxes and reads what they said, acts at the n-th yield, sets the clock and
// the screen measures.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/forwarding_services.h"

namespace lumbrel::test {

struct ShownMessage {
    std::wstring text;
    unsigned flags = 0;
    std::optional<std::wstring> title;  // as given; nullopt means the application title
};

class TestServices final : public ForwardingServices {
public:
    // --- what the test sets ---
    // Answers for the next message boxes, in order; OK when none is left.
    std::deque<int> answers;
    // Actions run at the n-th yield (counted from 1), before the pending messages are processed.
    std::map<int, std::function<void()>> atYield;
    // Run at every yield with its number, after atYield's action.
    std::function<void(int)> onYield;
    // Run while a message box is shown, before it is answered, as the box's
    // own message loop would handle clicks that reach the window meanwhile.
    std::function<void()> whileMessageShown;
    // Whether a yield processes the pending messages, every one of them at
    // every yield (the real one may leave them for a later yield).
    bool pumpOnYield = true;
    // When set, the clock reads this value; otherwise the real tick count.
    std::optional<std::uint32_t> clock;
    // Added to the set clock after each reading: time that passes with the work.
    std::uint32_t clockStep = 0;
    ScreenMeasures screen{1280 * 15, 1024 * 15, 15, 15};
    // When set, the visible windows of other processes are what it gives;
    // otherwise the real ones.
    std::function<std::vector<ProcessWindow>(const std::vector<std::uint32_t>&)> windowsOf;
    // When set, what each output's type library is, by path (a path not in it
    // has none); otherwise the real reading.
    std::optional<std::map<std::wstring, TypeLibraryIdentity>> typeLibraries;

    // --- what the test reads ---
    std::vector<ShownMessage> messages;
    int yields = 0;
    // How often the windows of other processes were walked.
    int windowLooks = 0;
    // How often each path's type library was read.
    std::map<std::wstring, int> typeLibraryReads;

    int ShowMessage(const std::wstring& text, unsigned flags,
                    const std::optional<std::wstring>& title = std::nullopt) override {
        messages.push_back({text, flags, title});
        if (whileMessageShown) whileMessageShown();
        if (answers.empty()) return kAnswerOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void YieldToMessageLoop() override {
        const int number = ++yields;
        if (auto action = atYield.find(number); action != atYield.end()) action->second();
        if (onYield) onYield(number);
        if (pumpOnYield) real().PumpPendingMessages();
    }
    // Counted and acted on like every other yield: tests act at the n-th one
    // whichever kind it is.
    void YieldToWaitingMessages() override { YieldToMessageLoop(); }

    std::vector<ProcessWindow> VisibleWindowsOf(const std::vector<std::uint32_t>& processIds) override {
        ++windowLooks;
        return windowsOf ? windowsOf(processIds) : real().VisibleWindowsOf(processIds);
    }

    ScreenMeasures Screen() override { return screen; }
    std::uint32_t TickCount() override {
        if (!clock) return real().TickCount();
        const std::uint32_t now = *clock;
        *clock += clockStep;
        return now;
    }
    std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) override {
        ++typeLibraryReads[path];
        if (!typeLibraries) return real().ReadTypeLibrary(path);
        const auto found = typeLibraries->find(path);
        if (found == typeLibraries->end()) return std::nullopt;
        return found->second;
    }
};

}  // namespace lumbrel::test

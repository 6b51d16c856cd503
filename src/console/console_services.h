// The toolkit services for a program without a window: the real ones, except
// that nobody is there to answer a message box, so its text goes to standard
// error and it counts as answered with OK.
#pragma once

#include "console/text_output.h"
#include "toolkit/real_services.h"
#include "toolkit/services.h"

namespace lumbrel {

class ConsoleServices final : public Services {
public:
    explicit ConsoleServices(TextOutput& errors) : errors_(errors) {}

    std::wstring FindFirstName(const std::wstring& pattern) override { return real_.FindFirstName(pattern); }
    std::wstring FindNextName() override { return real_.FindNextName(); }
    bool ReadDirectory(const std::wstring& directory, std::vector<DirectoryEntry>& entries) override {
        return real_.ReadDirectory(directory, entries);
    }
    bool CopyFileTo(const std::wstring& source, const std::wstring& target) override {
        return real_.CopyFileTo(source, target);
    }
    bool DeleteFileAt(const std::wstring& path) override { return real_.DeleteFileAt(path); }
    int ShowMessage(const std::wstring& text, unsigned flags,
                    const std::optional<std::wstring>& title = std::nullopt) override;
    // No window to keep answering while the search walks: its yields cost
    // nothing here.
    void YieldToMessageLoop() override {}
    // Still a real pump: the wait for a builder sleeps until messages come,
    // and must find them gone when it wakes, or it would not sleep again.
    void YieldToWaitingMessages() override { real_.YieldToWaitingMessages(); }
    ScreenMeasures Screen() override { return real_.Screen(); }
    std::uint32_t TickCount() override { return real_.TickCount(); }
    std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) override {
        return real_.ReadTypeLibrary(path);
    }

private:
    TextOutput& errors_;
    RealServices real_;
};

}  // namespace lumbrel

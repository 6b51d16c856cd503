// The real toolkit services behind an interface whose calls can be replaced one
// at a time: a test or a bench overrides only what it steers or measures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/real_services.h"
#include "toolkit/services.h"

namespace lumbrel::test {

class ForwardingServices : public Services {
public:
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
                    const std::optional<std::wstring>& title = std::nullopt) override {
        return real_.ShowMessage(text, flags, title);
    }
    void YieldToMessageLoop() override { real_.YieldToMessageLoop(); }
    void YieldToWaitingMessages() override { real_.YieldToWaitingMessages(); }
    ScreenMeasures Screen() override { return real_.Screen(); }
    std::uint32_t TickCount() override { return real_.TickCount(); }
    std::optional<TypeLibraryIdentity> ReadTypeLibrary(const std::wstring& path) override {
        return real_.ReadTypeLibrary(path);
    }

    RealServices& real() noexcept { return real_; }

private:
    RealServices real_;
};

}  // namespace lumbrel::test

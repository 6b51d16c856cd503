#include "toolkit/later_windows.h"

#include <string>

namespace lumbrel {

FARPROC SystemFunction(const wchar_t* dll, const char* name) noexcept {
    // kernel32 and user32 are loaded in every process of ours; nothing is loaded here.
    const HMODULE module = GetModuleHandleW(dll);
    return module ? GetProcAddress(module, name) : nullptr;
}

SetThreadErrorModeFunction SystemSetThreadErrorMode() noexcept {
    // Looked up once: the search asks for it in every directory. Constant-initialized,
    // so no guard; the first callers may race to store the same answer.
    static std::atomic<bool> looked{false};
    static std::atomic<SetThreadErrorModeFunction> found{nullptr};
    if (!looked.load(std::memory_order_acquire)) {
        found.store(SystemFunctionAs<SetThreadErrorModeFunction>(L"kernel32.dll", "SetThreadErrorMode"),
                    std::memory_order_relaxed);
        looked.store(true, std::memory_order_release);
    }
    return found.load(std::memory_order_relaxed);
}

namespace {

using CompareStringOrdinalFunction = int(WINAPI*)(LPCWCH, int, LPCWCH, int, BOOL);

std::wstring InvariantUpperCase(std::wstring_view text) {
    std::wstring upper(text);
    if (!upper.empty()) {
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), upper.data(),
                     static_cast<int>(upper.size()));
    }
    return upper;
}

}  // namespace

int OrdinalCompareIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept {
    try {
        const int order = InvariantUpperCase(a).compare(InvariantUpperCase(b));
        return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
    } catch (...) {  // out of memory: the unmapped texts still give a fixed order
        const int order = a.compare(b);
        return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
    }
}

namespace {

int WINAPI OwnCompareStringOrdinal(LPCWCH a, int aLength, LPCWCH b, int bLength, BOOL) {
    return OrdinalCompareIgnoringCase({a, static_cast<size_t>(aLength)}, {b, static_cast<size_t>(bLength)});
}

}  // namespace

int CompareOrdinalIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept {
    // Constant-initialized, so no guard: the first callers may race to store the same value.
    static std::atomic<CompareStringOrdinalFunction> source{nullptr};
    CompareStringOrdinalFunction compare = source.load(std::memory_order_acquire);
    if (!compare) {
        compare = SystemFunctionAs<CompareStringOrdinalFunction>(L"kernel32.dll", "CompareStringOrdinal");
        if (!compare) compare = &OwnCompareStringOrdinal;
        source.store(compare, std::memory_order_release);
    }
    return compare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

namespace {

using TickCount64Function = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI ExtendedTickCount() {
    static TickExtender extender;
    return extender.Extend(GetTickCount());
}

TickCount64Function TickSource() noexcept {
    static std::atomic<TickCount64Function> source{nullptr};
    TickCount64Function found = source.load(std::memory_order_acquire);
    if (!found) {
        found = SystemFunctionAs<TickCount64Function>(L"kernel32.dll", "GetTickCount64");
        if (!found) found = &ExtendedTickCount;
        source.store(found, std::memory_order_release);
    }
    return found;
}

ULONGLONG WINAPI RuntimeTickCount64() {
    return TickSource()();
}

}  // namespace

std::uint64_t TickCount64() noexcept {
    return TickSource()();
}

}  // namespace lumbrel

// The threads library of the C++ runtime (winpthreads) calls GetTickCount64
// through its import pointer in its timed waits. Defined here, that pointer
// leads to the look-up above, and the programs import no GetTickCount64 from
// kernel32.dll, which XP lacks. The toolkit's link options pull this object
// into every program (-u), before the system's import library is searched.
extern "C" {
extern ULONGLONG(WINAPI* const lumbrelTickCount64Import)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* const lumbrelTickCount64Import)() = &lumbrel::RuntimeTickCount64;
}

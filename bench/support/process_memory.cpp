#include "support/process_memory.h"

#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <cstdio>

namespace lumbrel::bench {

Memory ReadMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    constexpr double mb = 1024.0 * 1024.0;
    return {counters.PeakWorkingSetSize / mb, counters.PagefileUsage / mb, counters.PeakPagefileUsage / mb};
}

void PrintMemory(const char* label, const Memory& memory) {
    std::printf("  %-28s peak working set %.1f MB, pagefile %.1f MB (peak %.1f MB)\n", label,
                memory.peakWorkingSetMb, memory.pagefileMb, memory.peakPagefileMb);
}

}  // namespace lumbrel::bench
